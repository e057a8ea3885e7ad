// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayerDatabase.h"

#include <cerrno>

namespace player {

// Settles which database to read by opening the candidates in order of preference, the first
// success winning; stands sorts the code of a failed open.
PlayerDatabase PlayerDatabase::open(const PlayerFiles& player, platform::Status& status)
{
    for (const PlayerLayout::ControlFile which : files) {
        if (std::unique_ptr<PlayerFile> file = player.openControlFile(which, status))
            return {std::move(file), which == PlayerLayout::ControlFile::CompressedDatabase};
    }
    return {};
}

bool PlayerDatabase::stands(int code)
{
    // EIO or EACCES gives true, so an unreadable database is not taken for a missing one.
    return code != ENOENT && code != ENOTDIR && code != EXDEV && code != ELOOP;
}

} // namespace player
