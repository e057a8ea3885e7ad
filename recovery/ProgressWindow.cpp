/*
 * Puts the generated form behind a few accessors and turns a finished recovery's counts and failed
 * paths into text.
 */
#include "ProgressWindow.h"

#include "ui_ProgressWindow.h"

namespace recovery {

ProgressWindow::ProgressWindow() : ui_(std::make_unique<Ui::ProgressWindow>()) { ui_->setupUi(this); }

// The form's type is complete only in this source file, and unique_ptr needs that to delete it.
ProgressWindow::~ProgressWindow() = default;

QProgressBar* ProgressWindow::bar() const { return ui_->bar; }
QPushButton* ProgressWindow::quitButton() const { return ui_->quit; }
QString ProgressWindow::summaryText() const { return ui_->summary->text(); }
QString ProgressWindow::failuresText() const { return ui_->failures->toPlainText(); }

void ProgressWindow::showSummary(const RecoverySummary& summary)
{
    ui_->status->setText(tr("Done: the music is in the folder Songlift on your desktop."));
    // With 3 copied, 1 already there and 2 failed this reads "3 copied, 1 already there, 2 could
    // not be copied."
    ui_->summary->setText(tr("%1 copied, %2 already there, %3 could not be copied.")
                              .arg(summary.copied)
                              .arg(summary.alreadyThere)
                              .arg(summary.failed.size()));
    QStringList names;
    for (const std::string& name : summary.failed)
        names << QString::fromStdString(name);
    ui_->failures->setPlainText(names.join('\n'));
    // With no failures the list is hidden, not shown as an empty box.
    ui_->failures->setVisible(!names.isEmpty());
}

} // namespace recovery
