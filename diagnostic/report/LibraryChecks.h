// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImagePlayer.h"
#include "MusicFiles.h"
#include "PlayerFiles.h"
#include "PlistValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diagnostic {

// The report's "Checks": the tracks whose file (the track's "p", a location in the database's
// form, player::TrackLocation) is not on the player, and the files in the player's music folder
// that no track names. Names are
// compared as the player's file systems (FAT, HFS+) compare them: without regard to case, folded
// for ASCII letters only, other bytes as they are. Links are never followed: a link in the music
// folder is no file of it. A track whose file lies outside the music folder counts as missing,
// since the player plays only from there. When the music folder cannot be read, nothing is
// missing or extra, and neither is reported; a folder in it that cannot be read is named.
class LibraryChecks {
public:
    // `locations` are the "p" of the database's tracks, in their order; a track without one is
    // passed over. Without a `player` (it could not be opened) nothing is checked.
    static LibraryChecks run(const player::PlayerFiles* player, const std::vector<std::string_view>& locations);
    // The same checks against the files listed beforehand (MusicFiles::list, which needs nothing
    // from the database and may be made while it is decoded); none stands for a music folder that
    // could not be opened.
    static LibraryChecks run(const std::optional<MusicFiles>& files, const std::vector<std::string_view>& locations);

    // With a rescue map, notes the tracks among `locations` (as for run) whose files (among
    // `listed`) on `player` meet areas that the rescue did not read, and whether the database
    // files do. Nothing without a map.
    void findUnrescued(const image::ImagePlayer& player, const MusicFiles& listed,
                       const std::vector<std::string_view>& locations);

    platform::PlistValue plist() const;

    // What the rescue map says of the player's files.
    struct Unrescued {
        std::vector<std::string> tracks;     // the tracks' "p", in the database's order
        std::uint64_t bytes = 0;             // of their files, in areas not rescued
        std::vector<std::string> databases;  // "iTunesDB", "iTunesCDB": those that meet such areas
    };

    bool checked = false;                // whether the music folder could be read
    std::uint64_t tracks = 0;            // the tracks that name a file
    std::uint64_t files = 0;             // the files in the music folder
    std::vector<std::string> missing;    // the tracks' "p", in the database's order
    std::vector<std::string> extra;      // in the player's form, in byte order
    std::vector<std::string> unreadable; // the music folder's folders that could not be listed, "F03"
    std::optional<Unrescued> unrescued;  // only for an image with a rescue map
};

} // namespace diagnostic
