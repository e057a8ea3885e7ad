#pragma once

#include "ApplicationDelegate.h"

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace recovery {

class ProgressWindow;
class RecoveryRun;
struct RecoverySummary;

// Songlift's controller: lists the mounted iPods in the selection window and starts a recovery
// of the chosen one, with the progress window in its place. It does not own its outlets; they
// belong to the main window file, which also carries the recovery's progress to the windows.
class Controller : public platform::ApplicationDelegate {
public:
    struct Outlets {
        QPushButton* button = nullptr;
        ProgressWindow* progressWindow = nullptr;
        QComboBox* select = nullptr;
        QCheckBox* nameAfterTags = nullptr;  // checked: the songs are named after their tags
        QWidget* selectWindow = nullptr;
        QLabel* message = nullptr;  // the selection window's message line ("No iPod found")
        RecoveryRun* recovery = nullptr;
    };

    explicit Controller(const Outlets& outlets);

    void awakeFromNib() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

    // The volume names (bytes) of the mounted players (see PlayerVolumes), in the order of the
    // removable media.
    static std::vector<std::string> iPods();

    // Actions; the sender is never looked at.
    void cancelSelect();
    void select();
    void recover();
    // While the copy runs, asks first and quits only when the user chooses to stop.
    void cancelProgress();

    // The recovery has ended: closes a stop question that is still open, as Continue would, and
    // shows what it did; from now on Quit quits at once.
    void recoveryFinished(const RecoverySummary& summary);

private:
    QPushButton* button_;
    ProgressWindow* progressWindow_;
    QComboBox* select_;
    QCheckBox* nameAfterTags_;
    QWidget* selectWindow_;
    QLabel* message_;
    RecoveryRun* recovery_;
    bool copying_ = false;
};

} // namespace recovery
