// SPDX-License-Identifier: GPL-3.0-or-later
#include "SandboxHost.h"

#include "FolderMonitor.h"
#include "MachineFiles.h"
#include "PathString.h"
#include "UniqueFd.h"

#include <fcntl.h>

namespace platform {

// Places a fake system under one root folder: resolve() prefixes the root to paths within
// "/Volumes" or "/Tracebox", and the volume listing, its monitor and the request log build on that
// same root. Trailing slashes are stripped here so that appending "/Volumes" doubles none; a lone
// "/" stays.
SandboxHost::SandboxHost(std::string root, std::string home) : root_(std::move(root)), home_(std::move(home))
{
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
    while (home_.size() > 1 && home_.back() == '/')
        home_.pop_back();
}

std::string SandboxHost::expandTilde(std::string_view path) const
{
    // Another user's "~ann" is not the given home, so it takes the general expansion. With home
    // "/tmp/h", "~/Desktop" becomes "/tmp/h/Desktop".
    if (home_.empty() || !path.starts_with("~") || (path.size() > 1 && path[1] != '/'))
        return stringByExpandingTildeInPath(path);
    return home_ + std::string(path.substr(1));
}

std::string SandboxHost::resolve(std::string_view path) const
{
    if (pathWithinFolder(path, "/Volumes") || pathWithinFolder(path, "/Tracebox"))
        return root_ + std::string(path);
    if (path.starts_with("~"))
        return expandTilde(path);
    return std::string(path);
}

// Returns system paths without the root, ready for resolve(); an unreadable folder gives an empty
// list.
std::vector<std::string> SandboxHost::mountedRemovableMedia() const
{
    std::vector<std::string> media;
    const auto names = MachineFiles::listFolder(root_ + "/Volumes");
    for (const std::string& name : names.value_or(std::vector<std::string>{})) {
        if (MachineFiles::isFolderNoFollow(root_ + "/Volumes/" + name))
            media.push_back("/Volumes/" + name);
    }
    return media;
}

std::unique_ptr<VolumeMonitor> SandboxHost::monitorVolumes() const
{
    return std::make_unique<FolderMonitor>(root_ + "/Volumes");
}

bool SandboxHost::openFolder(std::string_view path, std::string_view application, const FolderOpener&) const
{
    // Not resolve(): a "/Volumes/X" path is logged without the root.
    const std::string line = std::string(application) + "\t" + expandTilde(path) + "\n";
    const std::string log = root_ + "/opened.log";
    // O_APPEND keeps earlier requests.
    const UniqueFd fd(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    return fd.valid() && MachineFiles::writeAll(fd.get(), line, "write", log).ok();
}

} // namespace platform
