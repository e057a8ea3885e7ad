#pragma once

#include "Host.h"
#include "MountTable.h"

#include <mutex>

namespace platform {

// This machine's own mounts. Each removable mount is presented as "/Volumes/NAME", NAME being
// the last component of its mount point, and a path below "/Volumes/NAME" resolves to that mount
// point. When two removable mounts share a last component, the first in mount-table order wins
// and the other is not presented. Paths below a real "/Volumes/NAME" that no removable mount
// claims pass through unchanged.
// The entries of "/Volumes" are the names of the presented volumes, with those of a real
// /Volumes folder where one exists. "~/Desktop" is the desktop folder the host was given
// (HOME/Desktop without one), and "~" is HOME.
class RealHost final : public Host {
public:
    explicit RealHost(std::string mountInfo = "/proc/self/mountinfo", std::string sysfs = "/sys",
                      std::string desktopFolder = {});
    ~RealHost() override;

    std::string resolve(std::string_view path) const override;
    std::vector<std::string> mountedRemovableMedia() const override;
    // "/Volumes" lists the presented volumes, and the entries of a real /Volumes folder too.
    std::optional<std::vector<std::string>> presentedContents(std::string_view path) const override;
    std::optional<std::string> sandboxRoot() const override { return std::nullopt; }

private:
    struct Volume {
        std::string name;
        std::string mountPoint;
    };
    // The removable volumes, re-read whenever the kernel has flagged a change of the table.
    std::vector<Volume> volumes() const;

    std::string mountInfo_;
    std::string sysfs_;
    std::string desktopFolder_;
    int watch_ = -1;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::vector<Volume> volumes_;
};

} // namespace platform
