#include "ProgressWindow.h"

#include "ReadableName.h"
#include "ui_ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <cmath>

namespace recovery {
namespace {

// Input that arrives this soon after the window was shown was aimed at the window before it.
constexpr int extraGuardMilliseconds = 250;
// The estimate appears once the copy has run this long.
constexpr qint64 estimateAfterMilliseconds = 3000;

QString number(double value) { return QLocale(QLocale::English).toString(static_cast<qlonglong>(value)); }

// "708 of 10,015 files", "1 of 1 file": the noun agrees with the total.
QString countText(double value, double total)
{
    return (total == 1 ? ProgressWindow::tr("%1 of %2 file") : ProgressWindow::tr("%1 of %2 files")).arg(number(value), number(total));
}

QString reasonText(CopyFailure reason)
{
    switch (reason) {
    case CopyFailure::OutputFolderUnavailable: return ProgressWindow::tr("The folder Songlift could not be made on your desktop");
    case CopyFailure::NoSpace: return ProgressWindow::tr("No space left on the disk");
    case CopyFailure::UnreadableOnPlayer: return ProgressWindow::tr("The file could not be read from the player");
    case CopyFailure::LinkOutsidePlayer: return ProgressWindow::tr("A link that points outside the player");
    case CopyFailure::LinkToFolder: return ProgressWindow::tr("A link to a folder");
    case CopyFailure::LinkToNothing: return ProgressWindow::tr("A link that points to nothing");
    case CopyFailure::NotARegularFile: return ProgressWindow::tr("Not a file (a device or a pipe)");
    case CopyFailure::TooLargeForTheDisk: return ProgressWindow::tr("The file is too large for the disk");
    case CopyFailure::CouldNotWrite: return ProgressWindow::tr("The file could not be written on your desktop");
    }
    return {};
}

QString timeLeft(qint64 milliseconds)
{
    const qint64 seconds = (milliseconds + 999) / 1000;
    if (seconds < 60)
        return ProgressWindow::tr("about %1 seconds left").arg(std::max<qint64>(5, (seconds + 4) / 5 * 5));
    const qint64 minutes = (seconds + 30) / 60;
    return minutes == 1 ? ProgressWindow::tr("about 1 minute left") : ProgressWindow::tr("about %1 minutes left").arg(minutes);
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

} // namespace

ProgressWindow::ProgressWindow() : ui_(std::make_unique<Ui::ProgressWindow>())
{
    ui_->setupUi(this);
    connect(ui_->quit, &QPushButton::clicked, this, &ProgressWindow::quitRequested);
    qApp->installEventFilter(this);
}

ProgressWindow::~ProgressWindow() = default;

QProgressBar* ProgressWindow::bar() const { return ui_->bar; }
QPushButton* ProgressWindow::quitButton() const { return ui_->quit; }
QLabel* ProgressWindow::status() const { return ui_->status; }
QLabel* ProgressWindow::count() const { return ui_->count; }
QLabel* ProgressWindow::summary() const { return ui_->summary; }
QPlainTextEdit* ProgressWindow::failures() const { return ui_->failures; }

void ProgressWindow::showCount(double value, double maximum)
{
    if (!counting_.isValid() && maximum > 0) {
        counting_.start();
        ui_->status->setText(tr("Copying the music into the folder Songlift on your desktop…"));
    }
    QString text = countText(value, maximum);
    const qint64 elapsed = counting_.isValid() ? counting_.elapsed() : 0;
    if (elapsed >= estimateAfterMilliseconds && value > 0 && value < maximum)
        text += ", " + timeLeft(static_cast<qint64>(std::llround(double(elapsed) * (maximum - value) / value)));
    ui_->count->setText(text);
}

void ProgressWindow::showSummary(const RecoverySummary& summary)
{
    const std::size_t files = summary.files;
    if (summary.playerGone)
        ui_->status->setText(tr("The iPod \"%1\" is no longer connected.")
                                 .arg(QString::fromStdString(platform::readableName(summary.player))));
    else if (files == 0)
        ui_->status->setText(tr("This iPod holds no music files."));
    else if (summary.stoppedAnsweringAfter)
        ui_->status->setText(tr("The iPod stopped answering after %1. Connect it again and recover again to copy the rest.")
                                 .arg(countText(double(*summary.stoppedAnsweringAfter), double(files))));
    else if (summary.failed.empty())
        ui_->status->setText(tr("Done: the music is in the folder Songlift on your desktop."));
    else
        ui_->status->setText((summary.failed.size() == 1 ? tr("%1 could not be copied; it is listed below.")
                                                         : tr("%1 could not be copied; they are listed below."))
                                 .arg(countText(double(summary.failed.size()), double(files))));
    ui_->count->setText(countText(double(files), double(files)));
    ui_->summary->setText(tr("%1 copied, %2 already there, %3 could not be copied.")
                              .arg(summary.copied)
                              .arg(summary.alreadyThere)
                              .arg(summary.failed.size() + summary.notTried()));
    QStringList lines;
    for (const FailedCopy& failure : summary.failed)
        lines << QString::fromStdString(platform::readableName(failure.path)) + QStringLiteral(": ") + reasonText(failure.reason);
    ui_->failures->setPlainText(lines.join('\n'));
    ui_->failures->setVisible(!lines.isEmpty());
    setWindowTitle(tr("Songlift: recovery done"));
    // The copy is over: Return quits from now on.
    ui_->quit->setDefault(true);
    ui_->quit->setFocus();
    finished_ = true;
}

bool ProgressWindow::confirmStop(double done, double files)
{
    QMessageBox question(QMessageBox::Question, tr("Songlift"),
                         files > 0 ? (files == 1 ? tr("Stop the recovery? %1 is copied; the rest stay on the player.")
                                                 : tr("Stop the recovery? %1 are copied; the rest stay on the player."))
                                         .arg(countText(done, files))
                                   : tr("Stop the recovery? The music stays on the player."),
                         QMessageBox::NoButton, this);
    QPushButton* stop = question.addButton(tr("Stop"), QMessageBox::DestructiveRole);
    QPushButton* keepOn = question.addButton(tr("Continue"), QMessageBox::RejectRole);
    question.setDefaultButton(keepOn);
    question.setEscapeButton(keepOn);
    stopQuestion_ = &question;
    question.exec();
    return question.clickedButton() == stop;
}

void ProgressWindow::dismissStopQuestion()
{
    if (stopQuestion_ && stopQuestion_->escapeButton())
        stopQuestion_->escapeButton()->click();
}

void ProgressWindow::showEvent(QShowEvent* event)
{
    shown_.start();
    skipKeyRepeat_ = true;
    QWidget::showEvent(event);
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // Outside a dialog no key reaches the default button of itself.
    if (finished_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        ui_->quit->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // Whether closing quits is the controller's question, as for Quit.
    event->ignore();
    emit quitRequested();
}

bool ProgressWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!isInput(event->type()) || !isVisible() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget))
        return false;
    if (shown_.isValid() && shown_.elapsed() < QApplication::doubleClickInterval() + extraGuardMilliseconds)
        return true;
    // A key held down since before the window appeared repeats into it until it is let go.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            skipKeyRepeat_ = false;
        else if (skipKeyRepeat_)
            return true;
    }
    return false;
}

} // namespace recovery
