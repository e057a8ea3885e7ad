// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TestBytes.h"

#include <string>
#include <vector>

namespace testing_support {

// The files of a small player, the same on each kind of volume the tests make: songs in F00 and
// F01 (one with a long name beyond ASCII, one hidden, one empty, one several clusters long, one in
// a folder of its own), the database and SysInfo.
struct PlayerTreeFile {
    std::string path;  // below the top of the volume
    std::string content;
};

inline std::vector<PlayerTreeFile> playerTree()
{
    return {
        {"iPod_Control/Music/F00/ABCD.mp3", songBytes(1, 3000)},
        {"iPod_Control/Music/F00/a long name \xC3\xA9 that needs several entries.mp3", songBytes(2, 70000)},
        {"iPod_Control/Music/F00/.hidden", "h"},
        {"iPod_Control/Music/F01/EMPTY.m4a", ""},
        {"iPod_Control/Music/F01/Sub/deep.mp3", songBytes(4, 1000)},
        {"iPod_Control/iTunes/iTunesDB", songBytes(5, 5000)},
        {"iPod_Control/Device/SysInfo", "ModelNumStr: xB029\n"},
    };
}

// The listing of the player's music that the tree gives: depth first, byte order.
inline std::vector<std::string> playerTreeMusic()
{
    return {"F00/.hidden", "F00/ABCD.mp3", "F00/a long name \xC3\xA9 that needs several entries.mp3",
            "F01/EMPTY.m4a", "F01/Sub/deep.mp3"};
}

} // namespace testing_support
