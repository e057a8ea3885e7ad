#pragma once

#include "ApplicationDelegate.h"

#include <memory>

namespace recovery {

class Controller;
class ProgressWindow;
class SelectionWindow;

// Songlift's main window file: both windows (the progress window hidden), the controller with
// its outlets connected, the actions wired to the controls. It owns the windows and the
// controller and stands for the controller before the application.
class MainWindowFile : public platform::ApplicationDelegate {
public:
    MainWindowFile();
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
};

} // namespace recovery
