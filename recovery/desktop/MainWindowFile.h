// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ApplicationDelegate.h"
#include "ProgressWindow.h"

#include <memory>

namespace recovery {

class Controller;
class RecoveryRun;
class SelectionWindow;

// Songlift's main window file: both windows (the progress window hidden), the recovery run, the
// controller with its outlets connected, the actions wired to the controls and the run's progress
// wired to the windows: the one place where the parts are connected. It owns them all and
// stands for the controller before the application.
class MainWindowFile : public platform::ApplicationDelegate {
public:
    // `clock` stands in for the progress window's steady clock where given.
    explicit MainWindowFile(ProgressWindow::Clock clock = {});
    ~MainWindowFile() override;

    void awakeFromNib() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override;

    SelectionWindow& selectionWindow() const { return *selectionWindow_; }
    ProgressWindow& progressWindow() const { return *progressWindow_; }
    Controller& controller() const { return *controller_; }

private:
    std::unique_ptr<SelectionWindow> selectionWindow_;
    std::unique_ptr<ProgressWindow> progressWindow_;
    std::unique_ptr<Controller> controller_;
    // Last, so that it goes first: its worker is stopped before anything it reports to goes.
    std::unique_ptr<RecoveryRun> recovery_;
};

} // namespace recovery
