#include "ProgressWindow.h"

#include "ReadableName.h"
#include "ui_ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <chrono>
#include <cmath>
#include <cstdint>

namespace recovery {
namespace {

// Input that arrives this soon after the window was shown was aimed at the window before it.
constexpr int extraGuardMilliseconds = 250;
// The estimate appears once the copy has run this long.
constexpr qint64 estimateAfterMilliseconds = 3000;

QString number(std::uint64_t value) { return QLocale(QLocale::English).toString(static_cast<qulonglong>(value)); }

// "708 of 10,015 files", "1 of 1 file": the noun agrees with the total.
QString countText(std::uint64_t value, std::uint64_t total)
{
    return (total == 1 ? ProgressWindow::tr("%1 of %2 file") : ProgressWindow::tr("%1 of %2 files")).arg(number(value), number(total));
}

// "2.1 of 38.4 GB": both in the unit that suits `total`, in decimal units as file browsers show
// sizes, with one decimal, in the user's locale ("2,1 of 38,4 GB" in German).
QString bytesText(std::uint64_t done, std::uint64_t total)
{
    const QLocale locale;
    int power = 0;
    double unit = 1;
    while (power < 6 && static_cast<double>(total) >= unit * 1000) {
        unit *= 1000;
        ++power;
    }
    // The locale's own name of the unit, as it writes a size of one such unit ("1.0 GB").
    const QString one = locale.formattedDataSize(static_cast<qint64>(unit), 1, QLocale::DataSizeSIFormat);
    const QString name = one.mid(one.lastIndexOf(u' ') + 1);
    const auto figure = [&](std::uint64_t bytes) {
        return power == 0 ? locale.toString(static_cast<qulonglong>(bytes))
                          : locale.toString(static_cast<double>(bytes) / unit, 'f', 1);
    };
    return ProgressWindow::tr("%1 of %2 %3").arg(figure(done), figure(total), name);
}

// The count line: the files in the folder and, where the files hold any, their bytes.
QString countLine(std::uint64_t filesInFolder, std::uint64_t files, std::uint64_t bytesInFolder, std::uint64_t bytes)
{
    QString text = countText(filesInFolder, files);
    if (bytes > 0)
        text += ", " + bytesText(bytesInFolder, bytes);
    return text;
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

// The stop question, with the files in the folder.
QString stopQuestionText(const ProgressCounts& counts)
{
    if (counts.files == 0)
        return ProgressWindow::tr("Stop the recovery? The music stays on the player.");
    return (counts.files == 1 ? ProgressWindow::tr("Stop the recovery? %1 is copied; the rest stay on the player.")
                              : ProgressWindow::tr("Stop the recovery? %1 are copied; the rest stay on the player."))
        .arg(countText(counts.filesInFolder, counts.files));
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

ProgressWindow::ProgressWindow(Clock clock) : ui_(std::make_unique<Ui::ProgressWindow>()), clock_(std::move(clock))
{
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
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

void ProgressWindow::showProgress(const ProgressCounts& counts)
{
    counts_ = counts;
    if (!countingSince_ && counts.files > 0) {
        countingSince_ = clock_();
        ui_->status->setText(tr("Copying the music into the folder Songlift on your desktop…"));
    }
    QString text = countLine(counts.filesInFolder, counts.files, counts.bytesInFolder, counts.bytes);
    const qint64 elapsed = countingSince_ ? clock_() - *countingSince_ : 0;
    if (elapsed >= estimateAfterMilliseconds && counts.bytesDone > 0 && counts.bytesDone < counts.bytes) {
        const double left = static_cast<double>(counts.bytes - counts.bytesDone) / static_cast<double>(counts.bytesDone);
        text += ", " + timeLeft(static_cast<qint64>(std::llround(static_cast<double>(elapsed) * left)));
    }
    ui_->count->setText(text);
    // A question left open goes on counting with the count line.
    if (stopQuestion_)
        stopQuestion_->setText(stopQuestionText(counts));
}

QString ProgressWindow::playlistLine(const RecoverySummary& summary)
{
    if (!summary.playlists)
        return {};
    const PlaylistSummary& lists = *summary.playlists;
    if (!lists.catalogueRead)
        return tr("The player's catalogue could not be read; the songs are copied, the playlists are not.");
    const bool one = lists.written == 1;
    QString line;
    if (lists.songsLeftOut == 0)
        line = one ? tr("1 playlist written.") : tr("%1 playlists written.").arg(lists.written);
    else if (lists.songsLeftOut == 1)
        line = one ? tr("1 playlist written; 1 song in it could not be copied.")
                   : tr("%1 playlists written; 1 song in them could not be copied.").arg(lists.written);
    else if (one)
        line = tr("1 playlist written; %1 songs in it could not be copied.").arg(lists.songsLeftOut);
    else
        line = tr("%1 playlists written; %2 songs in them could not be copied.").arg(lists.written).arg(lists.songsLeftOut);
    if (lists.alreadyThere > 0)
        line += u' ' + (lists.alreadyThere == 1 ? tr("1 playlist was already there.")
                                                : tr("%1 playlists were already there.").arg(lists.alreadyThere));
    if (lists.failed > 0)
        line += u' ' + (lists.failed == 1 ? tr("1 playlist could not be written.")
                                          : tr("%1 playlists could not be written.").arg(lists.failed));
    return line;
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
                                 .arg(countText(*summary.stoppedAnsweringAfter, files)));
    else if (summary.failed.empty())
        ui_->status->setText(tr("Done: the music is in the folder Songlift on your desktop."));
    else
        ui_->status->setText((summary.failed.size() == 1 ? tr("%1 could not be copied; it is listed below.")
                                                         : tr("%1 could not be copied; they are listed below."))
                                 .arg(countText(summary.failed.size(), files)));
    // The bytes are those the last counts of this recovery gave, if any came.
    const bool counted = counts_.files == files;
    ui_->count->setText(countLine(summary.copied + summary.alreadyThere, files, counted ? counts_.bytesInFolder : 0,
                                  counted ? counts_.bytes : 0));
    ui_->summary->setText(tr("%1 copied, %2 already there, %3 could not be copied.")
                              .arg(summary.copied)
                              .arg(summary.alreadyThere)
                              .arg(summary.failed.size() + summary.notTried()));
    QStringList lines;
    if (const QString playlists = playlistLine(summary); !playlists.isEmpty())
        ui_->summary->setText(ui_->summary->text() + u'\n' + playlists);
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

bool ProgressWindow::confirmStop()
{
    QMessageBox question(QMessageBox::Question, tr("Songlift"), stopQuestionText(counts_), QMessageBox::NoButton, this);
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
