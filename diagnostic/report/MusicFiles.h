// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace diagnostic {

// The regular files below a player's music folder, found as the player's file systems (FAT,
// HFS+) find a name: without regard to case, folded for ASCII letters only, other bytes as they
// are, ":" and "/" both parting the components (TrackLocation::comparedPath). Links are never
// followed: a link is no file of the folder. Folders are looked at eight deep, the music folder
// being the first; a folder that cannot be read is passed over. The listing needs nothing but
// the player, so it may be made while the database is decoded.
class MusicFiles {
public:
    // A file's number; there are fewer than 2^32 - 1 files.
    using Number = std::uint32_t;
    static constexpr Number none = 0xFFFFFFFFU;

    // The files below `player`'s music folder; none when that folder cannot be listed.
    static std::optional<MusicFiles> list(const player::PlayerFiles& player);

    // How many files there are, numbered from 0 in the order of the listing.
    std::size_t size() const { return files_.size(); }
    // The first file whose path below the top of the volume is `path` to the player's file
    // systems, in either form ("iPod_Control/Music/F00/ABCD.mp3" or the database's
    // ":iPod_Control:Music:F00:ABCD.mp3"); `none` when no file is.
    Number find(std::string_view path) const;
    // What find gives for each of `paths`.
    std::vector<Number> findEach(const std::vector<std::string_view>& paths) const;
    // The first file that is the same file as file `index` to the player's file systems: `index`
    // itself unless a file earlier in the listing differs from it only in case.
    Number first(Number index) const { return first_[index]; }
    // File `index` in the database's form, ":iPod_Control:Music:F00:ABCD.mp3".
    std::string playerPath(Number index) const;

private:
    explicit MusicFiles(std::vector<std::string> files);
    // What find gives for `path`, made the compared path in `key`.
    Number find(std::string_view path, std::string& key) const;

    // Looked up by the views of compared paths.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };

    std::vector<std::string> files_;  // below the music folder, "F00/ABCD.mp3"
    std::vector<Number> first_;
    // The first file of each compared path below the music folder (short keys, kept in place).
    std::unordered_map<std::string, Number, KeyHash, std::equal_to<>> index_;
};

} // namespace diagnostic
