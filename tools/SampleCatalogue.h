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
};

std::vector<Track> tracks();

} // namespace sample
