#pragma once

#include "ApplicationDelegate.h"

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace platform {
class ProgressIndicator;
}

namespace recovery {

class ProgressWindow;

// Songlift's controller: lists the mounted iPods in the selection window and runs a recovery of
// the chosen one on a worker thread, with the progress window in its place. It does not own
// its outlets; they belong to the windows of the main window file.
class Controller : public platform::ApplicationDelegate {
public:
    struct Outlets {
        QPushButton* button = nullptr;
        platform::ProgressIndicator* progress = nullptr;
        ProgressWindow* progressWindow = nullptr;
        QComboBox* select = nullptr;
        QWidget* selectWindow = nullptr;
        QLabel* songs = nullptr;
    };

    explicit Controller(const Outlets& outlets);

    void awakeFromNib() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

    // The names of the mounted volumes with an "iPod_Control" entry at their top level, in the
    // order of the removable media.
    static std::vector<std::string> iPods();

    // Actions; the sender is never looked at.
    void cancelSelect();
    void select();
    void recover();
    void cancelProgress();

    // The worker's body: copies the music of `volumeName`, handing every change of the bar and
    // the summary to the window thread in order, then asks the desktop to show the folder.
    void work(const std::string& volumeName);

private:
    QPushButton* button_;
    platform::ProgressIndicator* progress_;
    ProgressWindow* progressWindow_;
    QComboBox* select_;
    QWidget* selectWindow_;
    QLabel* songs_;
};

} // namespace recovery
