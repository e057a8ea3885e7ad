/*
 * Builds the two windows, hands pointers to their widgets to the controller as outlets, and routes
 * clicks and choices back to the controller's actions. The constructor only assembles; the list of
 * volumes is left to awakeFromNib, which the application's calls reach through this class.
 */
#include "MainWindowFile.h"

#include "Controller.h"
#include "ProgressIndicator.h"
#include "ProgressWindow.h"
#include "SelectionWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace recovery {

MainWindowFile::MainWindowFile()
    : selectionWindow_(std::make_unique<SelectionWindow>()), progressWindow_(std::make_unique<ProgressWindow>())
{
    // The controller gets plain pointers into windows owned here, so both windows must exist
    // before it.
    Controller::Outlets outlets;
    outlets.button = selectionWindow_->recoverButton();
    outlets.progress = new platform::ProgressIndicator(progressWindow_->bar());
    outlets.progressWindow = progressWindow_.get();
    outlets.select = selectionWindow_->volumes();
    outlets.selectWindow = selectionWindow_.get();
    outlets.songs = selectionWindow_->message();
    controller_ = std::make_unique<Controller>(outlets);

    Controller* controller = controller_.get();
    // The lambdas hold a bare pointer and have no context object, so each connection lasts as long
    // as its button or box.
    QObject::connect(selectionWindow_->recoverButton(), &QPushButton::clicked, [controller] { controller->recover(); });
    QObject::connect(selectionWindow_->quitButton(), &QPushButton::clicked, [controller] { controller->cancelSelect(); });
    QObject::connect(selectionWindow_->volumes(), &QComboBox::activated, [controller] { controller->select(); });
    QObject::connect(progressWindow_->quitButton(), &QPushButton::clicked, [controller] { controller->cancelProgress(); });
}

// Defined here, where the window and controller types are complete, as unique_ptr needs to delete
// them. Members go in reverse order, so the controller goes before the windows it points into.
MainWindowFile::~MainWindowFile() = default;

void MainWindowFile::awakeFromNib() { controller_->awakeFromNib(); }

bool MainWindowFile::applicationShouldTerminateAfterLastWindowClosed()
{
    return controller_->applicationShouldTerminateAfterLastWindowClosed();
}

} // namespace recovery
