// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"
#include "SongFigures.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace recovery {

// The plays, skips and ratings made on a player since its last sync, which its Play Counts file
// holds until the next sync merges them into the catalogue: one entry for each track of the
// catalogue, in its order.
class PlaysSinceSync {
public:
    // Those of `player`; none (an empty list) where it has no such file, or one that cannot be
    // read or is damaged: the catalogue's figures are then all there is.
    static std::vector<SongFigures::Unsynced> read(const player::PlayerFiles& player);
    // Those that the bytes of a Play Counts file hold; empty for damaged bytes.
    static std::vector<SongFigures::Unsynced> parse(std::span<const std::byte> bytes);
    // The longest file read: far more than the entries of the largest library take.
    static constexpr std::uint64_t longest = 64 << 20;
};

} // namespace recovery
