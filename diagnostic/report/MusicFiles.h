// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OpenFolder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
// buffer and the entries' own types, nothing looked up per file; each subfolder's names are kept
// in one buffer, and all are indexed on their folded paths. The listing needs nothing but the
// player's folder, so it may be made while the database is decoded.
class MusicFiles {
public:
    // A file's number; there are fewer than 2^32 - 1 files.
    using Number = std::uint32_t;
    static constexpr Number none = 0xFFFFFFFFU;

    // The files below `player`'s iPod_Control/Music; none when that folder cannot be opened.
    static std::optional<MusicFiles> list(const platform::OpenFolder& player);

    // How many files there are; they are numbered from 0 in the order of the walk, which is the
    // folders' own order.
    std::size_t size() const { return fileCount_; }
    // The first file (in the walk's order) whose path, below the player's folder, is `path`
    // ("iPod_Control/Music/F00/ABCD.mp3", or "iPod_Control:Music:F00:ABCD.mp3") to the player's
    // file systems; `none` when no file is.
    Number find(std::string_view path) const;
    // What find gives for each of `locations`, each a path below the player's folder that may
    // begin with the ":" of the database's form (":iPod_Control:Music:F00:ABCD.mp3"); looked up
    // on a few threads, many at a time on each so that their fetches from memory overlap.
    std::vector<Number> findEach(const std::vector<std::string_view>& locations) const;
    // The first file that is the same file as file `index` to the player's file systems: `index`
    // itself unless a file earlier in the walk differs from it only in case.
    Number first(Number index) const { return at(index).file->first; }
    // File `index` in the player's form, ":iPod_Control:Music:F00:ABCD.mp3".
    std::string playerPath(Number index) const;

    // The hash of `path` folded as the comparison folds it, which the index is keyed on.
    static std::uint64_t foldedHash(std::string_view path);

    // What the walk gives, one Listing for each subfolder of the music folder (the first for the
    // music folder's own files): the folders walked, with their paths below the player's folder
    // ("/" between the components), and their files.
    struct File {
        std::uint64_t hash;    // of the whole path, folded
        std::uint32_t offset;  // of the name among its listing's names
        std::uint32_t folder;  // among its listing's folders
        Number first;          // set by the index
        std::uint16_t length;  // of the name: a folder's entry is shorter than 64 KiB
    };
    struct Listing {
        std::vector<std::string> folders;
        std::vector<File> files;
        std::string names;
    };

private:
    explicit MusicFiles(std::vector<Listing>&& listings);
    void index();
    // Fills the index with the files whose slots fall in part `part` of `parts`; false when the
    // part grew too full, the files' hashes falling unevenly.
    bool indexPart(std::size_t part, std::size_t parts);

    // A file and the listing that holds it.
    struct Found {
        const Listing* listing;
        const File* file;
    };
    Found at(Number index) const;
    static std::string_view name(const Listing& listing, const File& file)
    {
        return std::string_view(listing.names).substr(file.offset, file.length);
    }
    static bool same(const Found& file, std::string_view path);
    std::size_t next(std::size_t at) const { return (at & ~partMask_) | ((at + 1) & partMask_); }
    // The slot that holds the file whose path is `path`, of hash `hash`, or the empty slot where
    // it would go.
    std::size_t slot(std::uint64_t hash, std::string_view path) const;
    // The same for the path of `file`.
    std::size_t slot(const Found& file) const;
    // The file that the slot content `held` names; `none` for an empty slot.
    static Number found(std::uint64_t held) { return held == 0 ? none : static_cast<Number>(held) - 1; }
    void lookUp(const std::vector<std::string_view>& locations, std::size_t begin, std::size_t end,
                std::vector<Number>& result) const;

    // The listings as the walk left them, each file numbered after those of the listings before
    // it: first_[l] is the number of listing l's first file.
    std::vector<Listing> listings_;
    std::vector<Number> first_;
    std::size_t fileCount_ = 0;
    // Open addressing on the folded paths, in parts that are filled each on a thread of its own:
    // a file's slot is sought from the one its hash gives onwards, within that slot's part. Each
    // slot holds the upper half of a file's hash and its number + 1 in its lower half; 0 for an
    // empty slot.
    std::unique_ptr<std::uint64_t[]> table_;
    std::size_t tableSize_ = 0;
    std::size_t partMask_ = 0;
};

} // namespace diagnostic
