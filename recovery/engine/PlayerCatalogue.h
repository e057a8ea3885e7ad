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

namespace recovery {

// What the player's own database says of its songs and playlists, read once through the
// database reader: each track's title, artist, album, track number, length and file, and each playlist but the
// master one (the database's first, which holds the whole library) with its tracks in the
// player's order. The database file is the one the player reads (PlayerDatabase), opened as
// Tracebox opens it, a link followed only within the player.
class PlayerCatalogue {
public:
    struct Track {
        std::uint32_t identifier = 0;
        std::string title;
        std::string artist;
        std::uint64_t milliseconds = 0;  // 0: not known
        std::string file;  // below the music folder, "F00/ABCD.mp3"; empty when the track has none
        std::size_t position = 0;  // the track's place among the database's tracks, from 0
        std::string album;
        std::string albumArtist;
        std::string genre;
        std::uint32_t year = 0;         // 0: not known
        std::uint32_t trackNumber = 0;  // 0: not known
        std::uint32_t discNumber = 0;   // 0: not known
        // What the player counted, as its catalogue holds it: the rating 0 to 100 (20 a star),
        // and the times in the player's own form, seconds since 1904 in its local time, 0 for
        // never.
        std::uint8_t rating = 0;
        std::uint32_t plays = 0;
        std::uint32_t skips = 0;
        std::uint32_t lastPlayed = 0;
        std::uint32_t added = 0;
    };
    struct Playlist {
        std::string name;
        std::vector<std::uint32_t> songs;  // track identifiers, in the player's order
    };

    // The catalogue of `player`; none when its database is missing, cannot be read, is damaged,
    // or holds no playlist at all (every database has its master playlist). A database file
    // without a descriptor is read through a scratch copy of it.
    static std::optional<PlayerCatalogue> read(const player::PlayerFiles& player);

    // The track whose file lies at `path` below the music folder ("F00/ABCD.mp3", as the copy
    // lists it). Names are compared as the players' FAT and HFS+ file systems compare them, with
    // ASCII letters of either case alike; a track of exactly that name goes first, for a copy
    // list on a file system that tells the cases apart. None when no track has that file.
    const Track* trackOfFile(std::string_view path) const;
    const Track* track(std::uint32_t identifier) const;
    const std::vector<Playlist>& playlists() const { return playlists_; }
    // Every track, in the database's order.
    const std::vector<Track>& tracks() const { return tracks_; }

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
