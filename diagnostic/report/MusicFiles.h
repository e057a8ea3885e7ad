// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OpenFolder.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diagnostic {

// The regular files below a player's iPod_Control/Music, found as the player's file systems
// (FAT, HFS+) find a name: without regard to case, folded for ASCII letters only, other bytes as
// they are, ":" and "/" both parting the components. Links are never followed: a link is no file
// of the folder. Folders are walked eight deep, the music folder being the first; a folder that
// cannot be opened or read, or an entry that vanishes while listed, is passed over.
//
// The music folder's subfolders are walked on a few threads, each folder read with one large
// buffer and the entries' own types, nothing looked up per file; the names are kept in one
// buffer. The listing needs nothing but the player's folder, so it may be made while the
// database is decoded.
class MusicFiles {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // The files below `player`'s iPod_Control/Music; none when that folder cannot be opened.
    static std::optional<MusicFiles> list(const platform::OpenFolder& player);

    // How many files there are; they are numbered from 0 in the order of the walk.
    std::size_t size() const { return files_.size(); }
    // The first file (in the walk's order) whose path, below the player's folder, is `path`
    // ("iPod_Control:Music:F00:ABCD.mp3") to the player's file systems; `none` when no file is.
    std::size_t find(std::string_view path) const;
    // What find gives for each of `paths`, many looked up at once so that their fetches from
    // memory overlap.
    std::vector<std::size_t> findEach(const std::vector<std::string_view>& paths) const;
    // The first file that is the same file as file `index` to the player's file systems: `index`
    // itself unless a file earlier in the walk differs from it only in case.
    std::size_t first(std::size_t index) const { return files_[index].first; }
    // File `index` in the player's form, ":iPod_Control:Music:F00:ABCD.mp3".
    std::string playerPath(std::size_t index) const;

    // The hash of `path` folded as the comparison folds it, which the index is keyed on.
    static std::uint64_t foldedHash(std::string_view path);

    // A folder walked: its path below the player's folder, "/" between the components.
    struct Folder {
        std::string path;
    };
    struct File {
        std::uint64_t hash = 0;  // of the whole path, folded
        std::size_t offset = 0;  // of the name in names_
        std::uint32_t folder = 0;
        std::uint32_t first = 0;
        std::uint32_t length = 0;
    };
    // What one thread found in the folders it walked, the files' `first` not yet set.
    struct Listing {
        std::vector<Folder> folders;
        std::vector<File> files;
        std::string names;
    };

private:
    explicit MusicFiles(std::vector<Listing>& listings);
    std::string_view name(const File& file) const { return std::string_view(names_).substr(file.offset, file.length); }
    bool same(const File& file, std::string_view path) const;
    // The slot of `hash` and `path` in table_: one that holds the file, or the empty one where it
    // would go.
    std::size_t slot(std::uint64_t hash, std::string_view path) const;
    std::size_t slot(const File& file) const;
    static std::size_t found(std::uint64_t held) { return held == 0 ? none : static_cast<std::size_t>(held & 0xFFFFFFFFU) - 1; }

    std::vector<Folder> folders_;
    std::vector<File> files_;
    std::string names_;
    // Open addressing on the folded paths: each slot holds the upper half of a file's hash and
    // its number + 1 in its lower half; 0 for an empty slot.
    std::vector<std::uint64_t> table_;
};

} // namespace diagnostic
