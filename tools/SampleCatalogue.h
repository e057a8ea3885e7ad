// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
};

std::vector<Track> tracks();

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
