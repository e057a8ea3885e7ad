// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diagnostic {

// The regular files below a player's music folder, found as the player's file systems (FAT,
// HFS+) find a name: without regard to case, folded for ASCII letters only, other bytes as they
// are, ":" and "/" both parting the components (TrackLocation::comparedPath). Links are never
// followed: a link is no file of the folder. Folders are looked at eight deep, the music folder
// being the first; a folder that cannot be read is passed over and named. The listing needs nothing but
// the player, so it may be made while the database is decoded.
class MusicFiles {
public:
    // A file's number; there are fewer than 2^32 - 1 files.
    using Number = std::uint32_t;
    static constexpr Number none = 0xFFFFFFFFU;

    // The files below `player`'s music folder; none when that folder cannot be listed.
    static std::optional<MusicFiles> list(const player::PlayerFiles& player);

    // The folders below the music folder that could not be listed ("F03", "F07/more"), in the
    // order of the listing: their files, if any, are none of it.
    const std::vector<std::string>& unreadableFolders() const { return unreadable_; }

    // How many files there are, numbered from 0 in the order of the listing.
    std::size_t size() const { return files_.size(); }
    // The first file whose path below the top of the volume is `path` to the player's file
    // systems, in either form: "/" between its components, or a location in the database's form
    // (player::TrackLocation); `none` when no file is.
    Number find(std::string_view path) const;
    // What find gives for each of `paths`.
    std::vector<Number> findEach(const std::vector<std::string_view>& paths) const;
    // The first file that is the same file as file `index` to the player's file systems: `index`
    // itself unless a file earlier in the listing differs from it only in case.
    Number first(Number index) const { return first_[index]; }
    // File `index` as a location in the database's form (TrackLocation::locationOfFile).
    std::string playerPath(Number index) const;
    // The path below the music folder of file `index`, as the listing gives it.
    const std::string& musicPath(Number index) const { return pathOf(index); }

private:
    MusicFiles(std::vector<player::PlayerFiles::MusicEntry> entries, std::vector<Number> files);
    // What find gives for `path`, made the compared path in `key`.
    Number find(std::string_view path, std::string& key) const;
    // The path below the music folder of file `index`.
    const std::string& pathOf(Number index) const { return entries_[files_[index]].path; }
    // The slot of the file whose compared path below the music folder is `key`, or the empty
    // slot where it would go.
    std::size_t slotOf(std::string_view key) const;

    std::vector<std::string> unreadable_;
    std::vector<player::PlayerFiles::MusicEntry> entries_;  // the listing, kept as it came
    std::vector<Number> files_;                             // which entries are the files
    std::vector<Number> first_;
    // Open addressing on the compared paths below the music folder: each slot the number of the
    // first file of its path, `none` for an empty one; never more than half full.
    std::vector<Number> slots_;
};

} // namespace diagnostic
