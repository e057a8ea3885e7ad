// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Host.h"

#include <mutex>

namespace platform {

class MountTableMonitor;

// This machine's own mounts. Each removable mount is presented as "/Volumes/NAME", NAME being
// the last component of its mount point, and a path below "/Volumes/NAME" resolves to that mount
// point. When two removable mounts share a last component, the first in mount-table order wins
// and the other is not presented. Paths below a real "/Volumes/NAME" that no removable mount
// claims pass through unchanged. The entries of "/Volumes" are the names of the presented
// volumes, with those of a real /Volumes folder where one exists. Changes are the kernel's
// notifications of its mount table; a folder is shown by the opener each request brings.
// "~/Desktop" is the desktop folder the host was given (HOME/Desktop without one), and "~" is
// HOME.
class RealHost final : public Host {
public:
    // `mountInfo` is the table read (a file in mountinfo's format); `sysfs` where the block
    // devices' removable flags are looked up. The kernel's notification of a change of this
    // process's mount table makes the next use read the table again.
    explicit RealHost(std::string mountInfo = "/proc/self/mountinfo", std::string sysfs = "/sys",
                      std::string desktopFolder = {});
    ~RealHost() override;

    std::string resolve(std::string_view path) const override;
    std::optional<std::vector<std::string>> listFolder(std::string_view path) const override;
    std::vector<std::string> mountedRemovableMedia() const override;
    std::optional<Mount> volumeMount(std::string_view volumePath) const override;
    std::unique_ptr<VolumeMonitor> monitorVolumes() const override;
    // Whatever the application, "Finder" among them: the opener shows the folder.
    bool openFolder(std::string_view path, std::string_view application, const FolderOpener& opener) const override;

private:
    struct Volume {
        std::string name;
        std::string mountPoint;
        Mount mount;
    };
    // The removable volumes, read again whenever the kernel has signalled a change of the table.
    std::vector<Volume> volumes() const;

    std::string mountInfo_;
    std::string sysfs_;
    std::string desktopFolder_;
    std::unique_ptr<MountTableMonitor> changes_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::vector<Volume> volumes_;
};

} // namespace platform
