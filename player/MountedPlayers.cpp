// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountedPlayers.h"

#include "FileManager.h"
#include "Host.h"
#include "PathString.h"
#include "PlayerLayout.h"

namespace player {

// Finds the players by walking the host's removable mounts and keeping, in the host's order, those
// that hold the control folder entry and lie under /Volumes.
std::vector<MountedPlayers::Volume> MountedPlayers::mounted(const platform::Host& host)
{
    std::vector<Volume> players;
    const platform::FileManager files(host);
    for (const std::string& mountPath : host.mountedRemovableMedia()) {
        const std::string control = platform::stringByAppendingPathComponent(mountPath, std::string(PlayerLayout::controlFolder));
        if (!files.fileExistsAtPath(control))
            continue;
        // "/Volumes/NAME/iPod_Control" splits into "", "Volumes", NAME, ...
        const std::vector<std::string> parts = platform::componentsSeparatedByString(control, "/");
        // "/Volumes/NAME/iPod_Control" gives four parts with NAME at index 2;
        // "/media/NAME/iPod_Control" also gives four, but fails on parts[1].
        if (parts.size() < 4 || parts[1] != "Volumes" || parts[2].empty())
            continue;
        players.push_back({parts[2], mountPath});
    }
    return players;
}

} // namespace player
