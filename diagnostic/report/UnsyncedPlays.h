// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace diagnostic {

// What the report found of the plays made on the player since its last sync, which its Play
// Counts file alone holds until the next sync merges and wipes it: for the Summary's line.
struct UnsyncedPlays {
    enum class Found {
        NoFile,      // the player keeps no Play Counts: every play is in the catalogue
        Counted,     // read whole: `plays` and `tracks` hold
        BadFormat,   // a Play Counts whose lengths its bytes do not hold
        TooLarge,    // longer than longestRead: not read, though copied
        Unreadable,  // not one byte of it could be read from the player
    };
    // More than any player's Play Counts holds: 28 bytes for each of a million tracks.
    static constexpr std::size_t longestRead = 32 << 20;

    Found found = Found::NoFile;
    std::uint64_t plays = 0;
    std::uint64_t tracks = 0;  // of the catalogue, with plays among them
    // Counted from a copy that holds zeros where the player could not give its bytes: the
    // plays are those that could be read, more perhaps among the zeros' entries.
    bool partial = false;
    // The files of the plays that a damaged player gave only in part, a line each
    // ("1.5 KB of Play Counts could not be read; its copy holds zeros there").
    std::vector<std::string> damage;
    // Counted: the file's entries, one for each track of the database the player wrote it beside.
    std::uint64_t entries = 0;
    // The tracks of the player's database, where every one of them was decoded: a Play Counts of
    // another number of entries belongs to another database (one that a tool rewrote without
    // deleting the file), and its plays cannot be matched to their songs.
    std::optional<std::uint64_t> databaseTracks;

    // Whether the file was counted and is known to belong to another database than the player's.
    bool unmatched() const { return found == Found::Counted && databaseTracks && entries != *databaseTracks; }

    // Counts what the bytes of a Play Counts file hold; Found::BadFormat for bytes that are none.
    static UnsyncedPlays count(std::span<const std::byte> playCounts);
};

} // namespace diagnostic
