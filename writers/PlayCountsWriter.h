// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A writer of the player's Play Counts file, for tests, fuzzing seeds and the sample player: the
// header and one entry for each track of the catalogue, with knobs for the older entry layouts and
// for lengths that lie.
namespace dbwriter {

// One entry's words, in their order; times are the player's: seconds since 1904, 0 for never.
struct PlayCountsEntry {
    std::uint32_t plays = 0;
    std::uint32_t lastPlayed = 0;
    std::uint32_t bookmark = 0;
    std::uint32_t rating = 0;  // 0 to 100, 20 a star
    std::uint32_t unknown = 0;
    std::uint32_t skips = 0;
    std::uint32_t lastSkipped = 0;
    std::string tail;  // bytes after the seven words, where the entry length leaves room
};

struct PlayCountsFile {
    std::uint32_t headerLength = 0x60;
    // 0x1c on current players; each entry is cut or padded with zeros to it.
    std::uint32_t entryLength = 0x1c;
    std::optional<std::uint32_t> count;  // the entry count written; the number of entries by default
    std::vector<PlayCountsEntry> entries;
};

class PlayCountsWriter {
public:
    static std::string write(const PlayCountsFile& file);
};

} // namespace dbwriter
