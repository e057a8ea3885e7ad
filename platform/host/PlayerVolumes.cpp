// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerVolumes.h"

#include "FileManager.h"
#include "Host.h"
#include "PathString.h"

namespace platform {

// Picks the players out of the current host's removable media by probing each mount path for
// "iPod_Control", then takes the volume name from the path's components.
std::vector<PlayerVolumes::Volume> PlayerVolumes::mounted()
{
    std::vector<Volume> players;
    const FileManager& files = FileManager::defaultManager();
    for (const std::string& mountPath : Host::current().mountedRemovableMedia()) {
        const std::string control = stringByAppendingPathComponent(mountPath, "iPod_Control");
        if (!files.fileExistsAtPath(control))
            continue;
        // "/Volumes/NAME/iPod_Control" splits into "", "Volumes", NAME, ...
        const std::vector<std::string> parts = componentsSeparatedByString(control, "/");
        // The size test comes first because it keeps parts[1] and parts[2] in range;
        // "/mnt/iPod_Control" gives only three parts.
        if (parts.size() < 4 || parts[1] != "Volumes" || parts[2].empty())
            continue;
        players.push_back({parts[2], mountPath});
    }
    return players;
}

} // namespace platform
