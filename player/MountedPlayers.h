// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace platform {
class Host;
}

namespace player {

// The mounted players: the removable volumes of a host that hold an "iPod_Control" entry at their
// top level (a folder, a file, or a link to either; a link that leads nowhere is no entry), each
// with its volume name.
class MountedPlayers {
public:
    struct Volume {
        std::string name;       // the volume name, bytes: NAME of "/Volumes/NAME"
        std::string mountPath;  // as the host lists it
        bool operator==(const Volume&) const = default;
    };

    // The players of `host` in the order of its removable media. The volume name is the component
    // after "/Volumes/"; a volume whose mount path lies elsewhere has no volume name and is passed
    // over, as is one whose name is empty.
    static std::vector<Volume> mounted(const platform::Host& host);
};

} // namespace player
