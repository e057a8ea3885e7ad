#pragma once

#include "ApplicationDelegate.h"

#include <cstdint>
#include <optional>
#include <string>

namespace diagnostic {

// Tracebox's controller: waits, without a window, until a player (see PlayerVolumes) is
// mounted, then writes the report on it into the folder "/Tracebox", tells its failures on
// standard error, asks the desktop to show the folder and ends the program with the report's
// status. Main thread only.
class First : public platform::ApplicationDelegate {
public:
    First();
    ~First() override;

    // Watches every workspace notification and checks the volumes at once.
    void awakeFromNib() override;
    // The volume check: when the number of entries of "/Volumes" has changed, reports on the
    // first player mounted.
    void trigger();
    // The volume name of the player found, or an empty string.
    std::string podName() const;
    // Writes the report on podName(), shows the folder and terminates the program.
    void startProcess();

    std::int32_t numOfItems() const { return numOfItems_; }

private:
    std::int32_t numOfItems_ = 0;
    std::optional<std::string> iPodName_;
    int observer_ = 0;
};

} // namespace diagnostic
