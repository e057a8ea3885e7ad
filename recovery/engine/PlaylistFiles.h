// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FlatFolder.h"
#include "PlayerCatalogue.h"
#include "RecoverySummary.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace recovery {

// The player's playlists as extended M3U files in UTF-8 in the flat folder, one "NAME.m3u8" per
// playlist of the catalogue: "#EXTM3U", then for each song that is in the folder an
// "#EXTINF:SECONDS,ARTIST - TITLE" line and the song's file name in the folder, relative to it,
// so that the folder can be moved and its lists still find their songs. A song that is not in
// the folder (it failed, was not tried, or its file is not on the player) is left out and
// counted; so is one whose name in the folder holds a line break, which no M3U line can carry.
class PlaylistFiles {
public:
    // `catalogue` must outlive this.
    explicit PlaylistFiles(const PlayerCatalogue& catalogue) : catalogue_(catalogue) {}

    // The file at `path` below the music folder is in the output folder under `nameInFolder`.
    void songInFolder(std::string_view path, const std::string& nameInFolder);

    // Writes every playlist into `folder` (each complete before it is named, a name taken by
    // other content giving " 2", a list already there with the same content passed over,
    // nothing replaced) and says what became of them.
    PlaylistSummary write(const FlatFolder& folder) const;

    // The file's contents for `playlist`, and in `leftOut` the number of its songs not listed.
    std::string contents(const PlayerCatalogue::Playlist& playlist, std::size_t& leftOut) const;
    // The file name for the playlist named `name`, by the rules of song names (`nameSafeText`,
    // no leading dot, at most `fileNameLimit` bytes cut on a character boundary), with
    // ".m3u8"; "Playlist.m3u8" for a name that leaves nothing.
    static std::string fileName(std::string_view name);

private:
    const PlayerCatalogue& catalogue_;
    std::unordered_map<std::uint32_t, std::string> names_;  // by track identifier
};

} // namespace recovery
