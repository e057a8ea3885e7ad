/*
 * Connects the selection window, a recovery thread and the progress window. awakeFromNib fills the
 * box with the names iPods() finds; recover() reads the chosen name and starts work() on its own
 * thread, then swaps the windows. From there, widget changes travel back as queued calls:
 * QueuedProgress posts the bar's changes, and work() posts the summary once the run has returned.
 */
#include "Controller.h"

#include "Application.h"
#include "FileManager.h"
#include "PathString.h"
#include "ProgressIndicator.h"
#include "ProgressWindow.h"
#include "RecoveryWorker.h"
#include "WindowAdditions.h"
#include "Workspace.h"

#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStringList>

#include <thread>

namespace recovery {
namespace {

// Hands the worker's progress to the window thread: one queued call per change, applied in the
// order they were made. The worker never waits and never touches a widget.
class QueuedProgress final : public ProgressListener {
public:
    // The queued calls capture the indicator and the number, not this listener, so they may still
    // run after work() has returned and its listener is gone.
    explicit QueuedProgress(platform::ProgressIndicator* indicator) : indicator_(indicator) {}

    void setMaxValue(double maximum) override
    {
        QMetaObject::invokeMethod(indicator_, [i = indicator_, maximum] { i->setMaxValue(maximum); },
                                  Qt::QueuedConnection);
    }
    void incrementBy(double delta) override
    {
        QMetaObject::invokeMethod(indicator_, [i = indicator_, delta] { i->incrementBy(delta); },
                                  Qt::QueuedConnection);
    }

private:
    platform::ProgressIndicator* indicator_;
};

} // namespace

// The outlets default to null and are used later without a check, so they must be set before
// awakeFromNib runs.
Controller::Controller(const Outlets& outlets)
    : button_(outlets.button),
      progress_(outlets.progress),
      progressWindow_(outlets.progressWindow),
      select_(outlets.select),
      selectWindow_(outlets.selectWindow),
      songs_(outlets.songs)
{
}

std::vector<std::string> Controller::iPods()
{
    std::vector<std::string> names;
    const platform::FileManager& files = platform::FileManager::defaultManager();
    for (const std::string& mountPath : platform::Workspace::sharedWorkspace().mountedRemovableMedia()) {
        if (!files.fileExistsAtPath(platform::stringByAppendingPathComponent(mountPath, "iPod_Control")))
            continue;
        // A volume outside "/Volumes" has no name component and is passed over.
        const std::vector<std::string> components = platform::pathComponents(mountPath);
        // Index 2 is read below, so a path needs at least three components.
        if (components.size() > 2)
            names.push_back(components[2]);
    }
    return names;
}

void Controller::awakeFromNib()
{
    select_->clear();
    const std::vector<std::string> names = iPods();
    // With nothing to recover from, the box and the button are disabled, but the window is still
    // shown with its message.
    if (names.empty()) {
        select_->setEnabled(false);
        songs_->setText(QStringLiteral("No iPod found"));
        button_->setEnabled(false);
    } else {
        QStringList titles;
        for (const std::string& name : names)
            titles << QString::fromStdString(name);
        select_->addItems(titles);
    }
    centerWindow(*selectWindow_);
    selectWindow_->show();
    selectWindow_->raise();
    selectWindow_->activateWindow();
}

void Controller::cancelSelect() { platform::Application::terminate(0); }

void Controller::select() {}

void Controller::recover()
{
    // The box is read here, on the window thread, and the name is copied into the thread, which
    // outlives this call.
    const std::string volume = select_->currentText().toStdString();
    // Nothing joins the detached thread, so this controller and its windows must outlive the run.
    std::thread([this, volume] { work(volume); }).detach();
    selectWindow_->close();
    centerWindow(*progressWindow_);
    progressWindow_->show();
    progressWindow_->raise();
    progressWindow_->activateWindow();
}

void Controller::cancelProgress() { platform::Application::terminate(0); }

void Controller::work(const std::string& volumeName)
{
    QueuedProgress listener(progress_);
    const RecoverySummary summary = RecoveryWorker::run(volumeName, listener);
    platform::Workspace::sharedWorkspace().openFile(
        platform::stringByExpandingTildeInPath(RecoveryWorker::outputFolder), "Finder");
    // Queued after the run's progress changes and after the folder is opened; the summary is
    // captured by value because the local one ends with this function.
    QMetaObject::invokeMethod(
        progressWindow_, [window = progressWindow_, summary] { window->showSummary(summary); },
        Qt::QueuedConnection);
}

} // namespace recovery
