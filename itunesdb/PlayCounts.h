// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-in until the reader of the player's Play Counts file arrives; replaced at the merge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace itunesdb {

class PlayCounts {
public:
    struct Entry {
        std::uint32_t plays = 0;
        std::uint32_t skips = 0;
        std::optional<std::int64_t> lastPlayed;
        std::optional<std::int64_t> lastSkipped;
        std::optional<std::uint8_t> rating;
    };
    static PlayCounts read(std::span<const std::byte>) { return {}; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::uint64_t unsyncedPlays() const { return 0; }

private:
    std::vector<Entry> entries_;
};

} // namespace itunesdb
