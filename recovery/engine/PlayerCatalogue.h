// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OpenFolder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace recovery {

// What the player's own database says of its songs and playlists, read once through the
// database reader: each track's title, artist, length and file, and each playlist but the
// master one (the database's first, which holds the whole library) with its tracks in the
// player's order. The database is opened beneath the player's folder as Tracebox opens it, a
// link followed only within the player: "iPod_Control/iTunes/iTunesCDB" (compressed) when it is
// there, "iTunesDB" otherwise.
class PlayerCatalogue {
public:
    struct Track {
        std::uint32_t identifier = 0;
        std::string title;
        std::string artist;
        std::uint64_t milliseconds = 0;  // 0: not known
        std::string file;  // below the music folder, "F00/ABCD.mp3"; empty when the track has none
    };
    struct Playlist {
        std::string name;
        std::vector<std::uint32_t> songs;  // track identifiers, in the player's order
    };

    // The catalogue of the player open at `player`; none when its database is missing, cannot be
    // read, is damaged, or holds no playlist at all (every database has its master playlist).
    static std::optional<PlayerCatalogue> read(const platform::OpenFolder& player);

    // The track whose file lies at `path` below the music folder ("F00/ABCD.mp3", as the copy
    // lists it). Names are compared as the players' FAT and HFS+ file systems compare them, with
    // ASCII letters of either case alike; a track of exactly that name goes first, for a copy
    // list on a file system that tells the cases apart. None when no track has that file.
    const Track* trackOfFile(std::string_view path) const;
    const Track* track(std::uint32_t identifier) const;
    const std::vector<Playlist>& playlists() const { return playlists_; }

    // The place below the music folder of the database's location `location`
    // (":iPod_Control:Music:F00:ABCD.mp3" gives "F00/ABCD.mp3"); empty when it lies elsewhere.
    static std::string fileOfLocation(std::string_view location);
    // `path` with its ASCII letters in lower case.
    static std::string folded(std::string_view path);

    // A catalogue of tracks and playlists already read; `read` leaves the master playlist out
    // before it comes here, so every playlist given is one to write.
    PlayerCatalogue(std::vector<Track> tracks, std::vector<Playlist> playlists);

private:
    std::vector<Track> tracks_;
    std::vector<Playlist> playlists_;
    std::unordered_map<std::uint32_t, std::size_t> byIdentifier_;
    std::unordered_map<std::string, std::size_t> byFile_;
    std::unordered_map<std::string, std::size_t> byFoldedFile_;
};

} // namespace recovery
