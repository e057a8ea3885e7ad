/*
 * Maps "/Volumes/NAME" paths onto the mount points of removable file systems. The volume list is
 * cached under a mutex and refreshed on demand: a descriptor kept open on the mount table is
 * polled for changes whenever the list is requested. Path resolution, the listing of "/Volumes"
 * and the media list work on copies of that one list, so they follow a mount or unmount at the
 * next request.
 */
#include "RealHost.h"

#include "FileManager.h"
#include "PathString.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

RealHost::RealHost(std::string mountInfo, std::string sysfs, std::string desktopFolder)
    : mountInfo_(std::move(mountInfo)), sysfs_(std::move(sysfs)), desktopFolder_(std::move(desktopFolder))
{
    watch_ = ::open(mountInfo_.c_str(), O_RDONLY | O_CLOEXEC);
}

RealHost::~RealHost()
{
    if (watch_ >= 0)
        ::close(watch_);
}

std::vector<RealHost::Volume> RealHost::volumes() const
{
    std::lock_guard lock(mutex_);
    // Without a descriptor there is nothing to poll, so the table is then read on each call.
    bool changed = !loaded_ || watch_ < 0;
    if (!changed) {
        // The kernel flags a changed table as an exceptional condition; the table is always readable.
        pollfd event{watch_, POLLPRI, 0};
        changed = ::poll(&event, 1, 0) > 0 && (event.revents & (POLLPRI | POLLERR)) != 0;
    }
    if (changed) {
        // Acknowledging comes before reading: a change that arrives in between is flagged again
        // and picked up by the next call, whereas the reverse order could swallow it.
        if (watch_ >= 0)
            MountTable::acknowledgeChange(watch_);
        volumes_.clear();
        for (const Mount& mount : MountTable::read(mountInfo_)) {
            if (!MountTable::isRemovable(mount, sysfs_))
                continue;
            std::string name = lastPathComponent(mount.mountPoint);
            if (name.empty() || name == "/")
                continue;
            const bool taken = std::any_of(volumes_.begin(), volumes_.end(),
                                           [&](const Volume& v) { return v.name == name; });
            if (!taken)
                volumes_.push_back({std::move(name), mount.mountPoint});
        }
        loaded_ = true;
    }
    return volumes_;
}

std::string RealHost::resolve(std::string_view path) const
{
    // Tested before the general tilde case, which would otherwise take it. The check for a slash
    // or the end keeps "~/Desktop2" out.
    constexpr std::string_view desktop = "~/Desktop";
    if (!desktopFolder_.empty() && path.starts_with(desktop)
        && (path.size() == desktop.size() || path[desktop.size()] == '/'))
        return desktopFolder_ + std::string(path.substr(desktop.size()));
    if (path.starts_with("~"))
        return stringByExpandingTildeInPath(path);
    constexpr std::string_view top = "/Volumes/";
    if (!path.starts_with(top))
        return std::string(path);
    // "/Volumes/POD/a" gives the name "POD" and leaves "/a" to be added to the mount point.
    const std::string_view rest = path.substr(top.size());
    const std::string_view name = rest.substr(0, rest.find('/'));
    for (const Volume& volume : volumes())
        if (volume.name == name)
            return volume.mountPoint + std::string(rest.substr(name.size()));
    return std::string(path);
}

std::optional<std::vector<std::string>> RealHost::presentedContents(std::string_view path) const
{
    if (path != "/Volumes" && path != "/Volumes/")
        return std::nullopt;
    std::vector<std::string> names = FileManager::directoryContentsAtRealPath("/Volumes").value_or(std::vector<std::string>{});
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

} // namespace platform
