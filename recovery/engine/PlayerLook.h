// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FileManager.h"
#include "OpenFolder.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace recovery {

// One look at each file of a copy list on the player, before the copy: what the counts of bytes
// and the quick check need of it, its size and its modification time. Each file is looked at in
// its folder (fstatat, no link followed), the folder opened beneath the player's music folder
// through no link, the file itself never opened; the folders are shared out among a few threads
// that end with the look. Only regular files are looked at: a link or anything else has no state.
class PlayerLook {
public:
    using CopyList = std::vector<platform::FileManager::TreeEntry>;

    // Looks at the files of `list`, below the music folder of `player` (none without the player).
    // Gives up, the rest having no state, once `stop` is requested or a look fails as it does on
    // a player that no longer answers.
    PlayerLook(const std::optional<platform::OpenFolder>& player, const CopyList& list, std::stop_token stop);

    // What the look found of entry `index`: the description of a regular file; none for
    // anything else, for a file that could not be looked at and for one not reached.
    const std::optional<struct stat>& state(std::size_t index) const { return states_[index]; }
    // The size of each entry: that of a regular file, 0 where state() is none.
    std::vector<std::uint64_t> sizes() const;

private:
    std::vector<std::optional<struct stat>> states_;
};

} // namespace recovery
