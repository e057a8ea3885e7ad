// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A writer of iTunesDB files for tests, benchmarks, fuzzing seeds and the sample player. It lays
// records out as the player's music manager does, and has a knob for every kind of damage the
// reader must survive.
namespace dbwriter {

// How playlist items carry their string record: as the next sibling (files of the music manager
// before database version 0x0d), as a child counted in the item's total length, or not at all.
enum class ItemLayout { Sibling, Nested, Bare };

struct StringRecord {
    std::uint32_t type = 1;
    std::string text;                         // UTF-8
    std::optional<std::u16string> units;      // raw UTF-16 code units in place of `text`
    std::optional<std::uint32_t> textLength;  // the text length word, when it must lie
    std::optional<std::uint32_t> totalLength;
    std::string tail;                         // bytes after the text, counted in the record
};

struct Track {
    std::uint32_t identifier = 0;
    std::uint8_t rating = 0;
    std::uint32_t added = 0;      // record offset 32
    std::uint32_t size = 0;
    std::uint32_t length = 0;
    std::uint32_t trackNumber = 0;
    std::uint32_t trackCount = 0;
    std::uint32_t year = 0;
    std::uint32_t bitRate = 0;
    std::uint32_t playCount = 0;  // record offset 80
    std::uint32_t lastPlayed = 0; // record offset 88
    std::uint32_t discNumber = 0; // record offset 92
    std::uint32_t discCount = 0;  // record offset 96
    std::uint32_t modified = 0;   // record offset 104
    std::uint32_t skipCount = 0;  // record offset 156
    std::uint32_t lastSkipped = 0; // record offset 160
    std::vector<StringRecord> strings;
    std::uint32_t headerLength = 0x184;
    std::optional<std::uint32_t> totalLength;
    std::string between;  // raw bytes after the header, before the string records
};

struct Playlist {
    std::string name;
    std::uint32_t nameType = 1;
    std::uint32_t listIndex = 0;               // record offset 12
    std::vector<StringRecord> leadingStrings;  // after the name, before the first item
    std::optional<std::uint32_t> itemCount;    // record offset 16; the number of items by default
    std::vector<std::uint32_t> items;          // track identifiers
    std::uint32_t headerLength = 0x6C;
    std::optional<std::uint32_t> totalLength;
};

struct Database {
    std::vector<Track> tracks;
    std::vector<Playlist> playlists;
    ItemLayout layout = ItemLayout::Nested;
    // A podcast data set (type 3, holding the same playlists) before the playlist data set, as
    // newer music managers write it.
    bool podcastsFirst = false;
};

// Crafted files whose records all point at one shared run of children: every track's (or
// playlist's) header length reaches past its own total length to the same records after the last
// track (playlist). A reader that visits children outside their parent reads the shared run once
// per record.
enum class SharedChildren { TrackStrings, PlaylistItems };

class DatabaseWriter {
public:
    static std::string write(const Database& database);
    // The master playlist a music manager writes first: every track, with a dozen string records
    // (sort indexes and view settings) before its first item.
    static Playlist masterPlaylist(const std::string& name, const std::vector<Track>& tracks);
    static std::string stringRecord(const StringRecord& record);
    static std::string track(const Track& track);
    // `count` tracks sharing `count` string records, or `count` playlists sharing one name record
    // and `count` items.
    static std::string sharedChildren(SharedChildren kind, std::uint32_t count);
};

} // namespace dbwriter
