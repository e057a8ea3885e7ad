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

} // namespace sample
