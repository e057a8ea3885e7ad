// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The songs of the sample player: where each lies on the player and what its tone sounds like.
namespace sample {

inline constexpr const char* volumeName = "Sample iPod";

struct Track {
    std::string folder;
    std::string file;
    std::string title;
    std::string artist;
    std::string album;
    double frequency;
    double seconds;
    // The tags the file itself carries, which need not agree with the database: most songs
    // have their title and artist, some only a title, one none at all.
    bool tagged = true;
    std::string tagTitle;
    std::string tagArtist;

    // What the player's catalogue holds of the song beside its texts: an empty artist or album
    // is none. Times are the player's: seconds since 1904 in its local time, 0 for never.
    std::uint8_t rating = 0;  // 0 to 100, 20 a star
    std::uint32_t plays = 0;
    std::uint32_t skips = 0;
    std::uint32_t lastPlayed = 0;
    std::uint32_t lastSkipped = 0;
    std::uint32_t added = 0;
    std::uint32_t trackNumber = 0;
    std::uint32_t trackCount = 0;
    std::uint32_t discNumber = 0;
    std::uint32_t discCount = 0;
    std::uint32_t year = 0;

    // Played, skipped and rated on the player since its last sync: its entry of Play Counts.
    std::uint32_t newPlays = 0;
    std::uint32_t newSkips = 0;
    std::uint32_t newLastPlayed = 0;
    std::uint32_t newLastSkipped = 0;
    std::uint32_t newRating = 0;  // 0: not rated on the player
};

// The song files, with their catalogue's records.
std::vector<Track> tracks();

// The songs the catalogue names, in the order of its track records: every song file, and then
// one whose file is missing.
std::vector<Track> catalogue();

// A song the database names whose file is not on the player, as a sync cut short leaves one.
Track missingTrack();
// A file in the music folder that the database does not name.
struct StrayFile {
    std::string folder;
    std::string file;
    std::string content;
};
StrayFile strayFile();
// What the player says about itself: SysInfo and SysInfoExtended of its Device folder, of an
// iPod classic 80 GB with its FireWire GUID.
std::string sysInfo();
std::string sysInfoExtended();

} // namespace sample
