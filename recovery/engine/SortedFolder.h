// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AlbumPath.h"
#include "CopyNote.h"
#include "FlatFolder.h"
#include "PlayerFile.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace recovery {

// An output folder sorted into artist and album folders (AlbumPath): each album's folder is a
// FlatFolder of its own, so that every rule of the flat folder holds in it. The folders are made
// as the songs reach them, never replacing anything: an artist or album name held by a file or a
// link gives the folder " 2", " 3", ...; a name that the folder's file system refuses (a
// character it cannot store, a name too long for it) gives one with "_" for each character
// past ASCII, and then the unknown one; a song's name it refuses is tried in that ASCII form.
// Safe on any thread.
class SortedFolder {
public:
    // `top` must outlive this.
    explicit SortedFolder(const FlatFolder& top);

    // Adds `song` as FlatFolder::add does, into the album folder of `path`, under its file name
    // there; the result's name is the path of the copy relative to the top folder,
    // "ARTIST/ALBUM/NAME". Failed, with the reason, where the folders cannot be made.
    FlatFolder::Result add(const player::PlayerFile& song, const struct stat& source, const AlbumPath& path,
                           const CopyNote::Source& from, const platform::MachineFiles::CopyProgress& progress = {},
                           const FlatFolder::Amendment* amendment = nullptr) const;
    // The path relative to the top folder of the copy in an album folder whose note holds `from`,
    // found on the player as `source`, noted as named after its tags: the quick check of a song
    // to be sorted, without reading its tags. The album folders' notes are read once, at the
    // first ask (two levels below the top folder, no link followed), and give what they held then.
    // With `rated`, only a rated copy counts (CopyNote::holds).
    std::optional<std::string> findSorted(const struct stat& source, const CopyNote::Source& from,
                                          bool rated = false) const;

private:
    struct Album {
        std::string path;  // "ARTIST/ALBUM" as made
        FlatFolder folder;
    };
    // An artist's folder as made, kept open for the albums made in it.
    struct Artist {
        std::string name;  // as made
        platform::OpenFolder folder;
        std::size_t nameLimit;  // of its folder's file system
        std::unordered_map<std::string, const Album*> albums;  // by the wanted album name
    };

    // The album folder for `path`, made where it is missing; none, with `status`, where it
    // cannot be made. Called with `mutex_` held.
    const Album* albumOf(const AlbumPath& path, platform::Status& status) const;
    // The folder of the artist named `wanted`, made where it is missing. Called with `mutex_` held.
    Artist* artistOf(const std::string& wanted, platform::Status& status) const;
    // The folder named `wanted` (or a variant of it, or its fallbacks) inside `parent`, whose
    // names hold at most `limit` bytes, made where missing; `made` gets the name it has.
    // `unknown` is the last fallback.
    static std::optional<platform::OpenFolder> folderIn(const platform::OpenFolder& parent, std::size_t limit,
                                                        const std::string& wanted, std::string_view unknown,
                                                        std::string& made, platform::Status& status);
    // The album folder at `path` below the top folder, opened as it stands.
    const Album& remember(std::string path, platform::OpenFolder folder) const;
    void readNotes() const;

    const FlatFolder& top_;
    const std::size_t topNameLimit_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::unique_ptr<Album>> albums_;  // by "ARTIST/ALBUM" as made
    mutable std::unordered_map<std::string, std::unique_ptr<Artist>> artists_;  // by the wanted artist name
    mutable std::once_flag notesRead_;
    // The copies named after their tags, by player file (volume, a zero byte, path): their album
    // folder and name there.
    mutable std::unordered_multimap<std::string, std::pair<const Album*, std::string>> noted_;
};

} // namespace recovery
