// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"
#include "TestBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        {player::PlayerLayout::pathOfMusic("F00/ABCD.mp3"), songBytes(1, 3000)},
        {player::PlayerLayout::pathOfMusic("F00/a long name \xC3\xA9 that needs several entries.mp3"), songBytes(2, 70000)},
        {player::PlayerLayout::pathOfMusic("F00/.hidden"), "h"},
        {player::PlayerLayout::pathOfMusic("F01/EMPTY.m4a"), ""},
        {player::PlayerLayout::pathOfMusic("F01/Sub/deep.mp3"), songBytes(4, 1000)},
        {player::PlayerLayout::pathOf(player::PlayerLayout::ControlFile::Database), songBytes(5, 5000)},
        {player::PlayerLayout::pathOf(player::PlayerLayout::ControlFile::SysInfo), "ModelNumStr: xB029\n"},
    };
}

// The listing of the player's music that the tree gives: depth first, byte order.
inline std::vector<std::string> playerTreeMusic()
{
    return {"F00/.hidden", "F00/ABCD.mp3", "F00/a long name \xC3\xA9 that needs several entries.mp3",
            "F01/EMPTY.m4a", "F01/Sub/deep.mp3"};
}

// Checks that `player` lists the tree's music in its order and reads each song and the database
// whole, each modified at `modified`.
inline void expectPlayerTree(const player::PlayerFiles& player, std::time_t modified)
{
    platform::Status status;
    const auto music = player.listMusic(status);
    ASSERT_TRUE(music) << status.message();
    std::vector<std::string> paths;
    for (const auto& entry : *music)
        paths.push_back(entry.path);
    EXPECT_EQ(paths, playerTreeMusic());
    const auto files = playerTree();
    for (const auto& entry : *music) {
        const auto file = player.openMusic(entry, status);
        ASSERT_TRUE(file) << status.message();
        const auto expected = std::find_if(files.begin(), files.end(),
                                           [&](const auto& f) { return f.path == player::PlayerLayout::pathOfMusic("") + entry.path; });
        EXPECT_TRUE(wholeContent(*file, 777) == expected->content) << entry.path;
        EXPECT_EQ(file->state().st_mtim.tv_sec, modified) << entry.path;
    }
    const auto database = player.openControlFile(player::PlayerLayout::ControlFile::Database, status);
    ASSERT_TRUE(database) << status.message();
    EXPECT_TRUE(wholeContent(*database, 4096) == files[5].content);
}

} // namespace testing_support
