// SPDX-License-Identifier: GPL-3.0-or-later
#include "RealHost.h"

#include "MachineFiles.h"
#include "MountTable.h"
#include "MountTableMonitor.h"
#include "PathString.h"

#include <algorithm>

namespace platform {

// Presents removable mounts as "/Volumes/NAME" from a cached list that volumes() refreshes when
// the kernel signals a change. Path resolution, listing and lookup all go through volumes(), so
// they share its rules for names and duplicates. The change monitor is made in the constructor,
// before the first read of the table, so no mount made between the two is missed.
RealHost::RealHost(std::string mountInfo, std::string sysfs, std::string desktopFolder)
    : mountInfo_(std::move(mountInfo)), sysfs_(std::move(sysfs)), desktopFolder_(std::move(desktopFolder)),
      changes_(std::make_unique<MountTableMonitor>())
{
}

RealHost::~RealHost() = default;

std::vector<RealHost::Volume> RealHost::volumes() const
{
    // The lock covers the monitor as well as the cache. Pending changes are consumed before the
    // table is read, so a mount that lands during the read is still signalled to the next call.
    std::lock_guard lock(mutex_);
    // Without a notification the table is read every time.
    const bool changed = changes_->takeChanges() || changes_->fd() < 0;
    if (changed || !loaded_) {
        volumes_.clear();
        for (const Mount& mount : MountTable::read(mountInfo_)) {
            if (!MountTable::isRemovable(mount, sysfs_))
                continue;
            std::string name = lastPathComponent(mount.mountPoint);
            if (name.empty() || name == "/")
                continue;
            // Names must be unique because lookups go by name alone.
            const bool taken = std::any_of(volumes_.begin(), volumes_.end(),
                                           [&](const Volume& v) { return v.name == name; });
            if (!taken)
                volumes_.push_back({std::move(name), mount.mountPoint, mount});
        }
        loaded_ = true;
    }
    // A copy is returned, so callers can loop over it after the lock is released.
    return volumes_;
}

std::optional<Mount> RealHost::volumeMount(std::string_view volumePath) const
{
    const auto below = pathWithinFolder(volumePath, "/Volumes");
    // Neither "/Volumes" nor "/Volumes/" names a volume.
    if (!below || below->size() < 2)
        return std::nullopt;
    const std::string_view name = below->substr(1);
    for (const Volume& volume : volumes())
        if (volume.name == name)
            return volume.mount;
    return std::nullopt;
}

std::string RealHost::resolve(std::string_view path) const
{
    // This case must come before the general "~" case, which would expand to HOME and ignore the
    // configured desktop folder.
    if (const auto below = pathWithinFolder(path, "~/Desktop"); below && !desktopFolder_.empty())
        return desktopFolder_ + std::string(*below);
    if (path.starts_with("~"))
        return stringByExpandingTildeInPath(path);
    // "/Volumes" itself is no volume.
    const auto below = pathWithinFolder(path, "/Volumes");
    if (!below || below->empty())
        return std::string(path);
    const std::string_view rest = below->substr(1);
    // For "/Volumes/DISK/a/b", rest is "DISK/a/b" and name is "DISK", so "/a/b" is appended to the
    // mount point. Without a further slash, name is all of rest and nothing is appended.
    const std::string_view name = rest.substr(0, rest.find('/'));
    for (const Volume& volume : volumes())
        if (volume.name == name)
            return volume.mountPoint + std::string(rest.substr(name.size()));
    return std::string(path);
}

std::optional<std::vector<std::string>> RealHost::listFolder(std::string_view path) const
{
    if (path != "/Volumes" && path != "/Volumes/")
        return Host::listFolder(path);
    // A real /Volumes that cannot be read counts as empty, so the presented volumes are still
    // listed.
    std::vector<std::string> names = MachineFiles::listFolder("/Volumes").value_or(std::vector<std::string>{});
    for (const Volume& volume : volumes())
        if (std::find(names.begin(), names.end(), volume.name) == names.end())
            names.push_back(volume.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> RealHost::mountedRemovableMedia() const
{
    std::vector<std::string> media;
    for (const Volume& volume : volumes())
        media.push_back("/Volumes/" + volume.name);
    return media;
}

std::unique_ptr<VolumeMonitor> RealHost::monitorVolumes() const
{
    // Each watch gets its own monitor, so draining it does not consume the changes volumes()
    // relies on.
    return std::make_unique<MountTableMonitor>();
}

bool RealHost::openFolder(std::string_view path, std::string_view, const FolderOpener& opener) const
{
    // The opener must be callable; an empty std::function would throw here.
    return opener(resolve(path));
}

} // namespace platform
