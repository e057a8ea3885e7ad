// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"

#include <array>
#include <memory>

namespace player {

// Which of a player's database files holds its catalogue: a player that keeps it compressed
// (iTunesCDB) reads that one, and a plain iTunesDB beside it is left over from before; any other
// player reads its iTunesDB.
class PlayerDatabase {
public:
    // The database files in the order the player prefers them.
    static constexpr std::array<PlayerLayout::ControlFile, 2> files = {PlayerLayout::ControlFile::CompressedDatabase,
                                                                       PlayerLayout::ControlFile::Database};

    // The preferred database file of `player` that can be opened, and whether it is compressed;
    // no file when neither can be, with `status` saying why the last one could not.
    std::unique_ptr<PlayerFile> file;
    bool compressed = false;
    static PlayerDatabase open(const PlayerFiles& player, platform::Status& status);
    // Whether an entry stands where a database file failed to open with the system's reason
    // `code` (a folder, a device, a file that cannot be read): anything but nothing there, or a
    // link that leads off the player, loops or ends nowhere, which counts as no file at all.
    static bool stands(int code);
};

} // namespace player
