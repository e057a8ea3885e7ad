// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainWindowFile.h"

#include "Controller.h"
#include "ProgressIndicator.h"
#include "ProgressWindow.h"
#include "RecoveryRun.h"
#include "SelectionWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace recovery {

// Builds both windows and the run first, then the controller from pointers into them, and last
// connects the controls to the controller's actions and the run's signals to whatever shows them.
// The controller is made in the body because its outlets must all exist by then.
MainWindowFile::MainWindowFile(ProgressWindow::Clock clock)
    : selectionWindow_(std::make_unique<SelectionWindow>()),
      progressWindow_(std::make_unique<ProgressWindow>(std::move(clock))),
      recovery_(std::make_unique<RecoveryRun>())
{
    auto* progress = new platform::ProgressIndicator(progressWindow_->bar());
    Controller::Outlets outlets;
    outlets.button = selectionWindow_->recoverButton();
    outlets.progressWindow = progressWindow_.get();
    outlets.select = selectionWindow_->volumes();
    outlets.nameAfterTags = selectionWindow_->nameAfterTags();
    outlets.writePlaylists = selectionWindow_->writePlaylists();
    outlets.keepRatings = selectionWindow_->keepRatings();
    outlets.sortIntoFolders = selectionWindow_->sortIntoFolders();
    outlets.selectWindow = selectionWindow_.get();
    outlets.message = selectionWindow_->message();
    outlets.recovery = recovery_.get();
    controller_ = std::make_unique<Controller>(outlets);

    Controller* controller = controller_.get();
    QObject::connect(selectionWindow_->recoverButton(), &QPushButton::clicked, [controller] { controller->recover(); });
    QObject::connect(selectionWindow_->quitButton(), &QPushButton::clicked, [controller] { controller->cancelSelect(); });
    QObject::connect(selectionWindow_->openImageButton(), &QPushButton::clicked,
                     [controller] { controller->chooseImage(); });
    // activated comes only when the user picks an entry, so changes the program makes to the list
    // do not call select().
    QObject::connect(selectionWindow_->volumes(), &QComboBox::activated, [controller] { controller->select(); });
    // The Quit button, Escape and closing the window all arrive as this one signal, so
    // cancelProgress decides for each of them.
    QObject::connect(progressWindow_.get(), &ProgressWindow::quitRequested, [controller] { controller->cancelProgress(); });

    // The worker's progress, in the order it was sent, on the window thread.
    RecoveryRun* run = recovery_.get();
    QObject::connect(run, &RecoveryRun::maxValueSet, progress, &platform::ProgressIndicator::setMaxValue,
                     Qt::QueuedConnection);
    QObject::connect(run, &RecoveryRun::advanced, progress, &platform::ProgressIndicator::incrementBy,
                     Qt::QueuedConnection);
    // A queued call carries a copy of the counts, so their type must be one that Qt's meta-type
    // system can store.
    QObject::connect(run, &RecoveryRun::counted, progressWindow_.get(), &ProgressWindow::showProgress,
                     Qt::QueuedConnection);
    QObject::connect(run, &RecoveryRun::folderNotShown, progressWindow_.get(), &ProgressWindow::showFolderNotShown,
                     Qt::QueuedConnection);
    // Queued like the counts, so that it runs after those sent before it; a late showProgress
    // would put the copying text back over the summary. With run as the context, a call still
    // pending when the run is destroyed is dropped.
    QObject::connect(run, &RecoveryRun::finished, run,
                     [controller](const RecoverySummary& summary) { controller->recoveryFinished(summary); },
                     Qt::QueuedConnection);
}

// Defined here, where the classes that the header only declares are complete, as unique_ptr needs
// to delete them.
MainWindowFile::~MainWindowFile() = default;

void MainWindowFile::awakeFromNib() { controller_->awakeFromNib(); }

bool MainWindowFile::applicationShouldTerminateAfterLastWindowClosed()
{
    return controller_->applicationShouldTerminateAfterLastWindowClosed();
}

} // namespace recovery
