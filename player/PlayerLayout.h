// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace player {

// Where an iPod keeps what it knows, below the top of its volume: its music in a hidden tree of
// folders F00, F01, ..., its catalogue in the iTunes folder, what it says of itself in the
// Device folder. Every path here is relative to the top of the volume, "/" between components.
class PlayerLayout {
public:
    // The entry whose presence at the top of a volume makes it a player.
    static constexpr std::string_view controlFolder = "iPod_Control";
    static constexpr std::string_view musicFolder = "iPod_Control/Music";
    static constexpr std::string_view databaseFolder = "iPod_Control/iTunes";
    static constexpr std::string_view deviceFolder = "iPod_Control/Device";

    // The files of the player that are not music, each in its folder.
    enum class ControlFile {
        Database,            // iTunes/iTunesDB, the catalogue
        CompressedDatabase,  // iTunes/iTunesCDB, the catalogue of later nanos, zlib-compressed
        SysInfo,             // Device/SysInfo, "key: value" lines
        SysInfoExtended,     // Device/SysInfoExtended, a property list
        // What the player itself writes beside the catalogue, kept until the next sync merges it:
        PlayCounts,          // iTunes/Play Counts, the plays, skips and ratings since the last sync
        Statistics,          // iTunes/iTunesStats, the plays and skips of a shuffle, which keeps no Play Counts
        PlayerState,         // iTunes/iTunesPState, what was playing, the volume and the settings
        OnTheGoPlaylists,    // iTunes/OTGPlaylistInfo, the playlists made on the player
    };

    // The file's own name ("iTunesDB").
    static std::string_view nameOf(ControlFile file);
    // Its path below the top of the volume ("iPod_Control/iTunes/iTunesDB").
    static std::string pathOf(ControlFile file);
    // The path below the top of the volume of `file`, a path below the music folder.
    static std::string pathOfMusic(std::string_view file);
};

} // namespace player
