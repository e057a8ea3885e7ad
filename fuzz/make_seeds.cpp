// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzzers' starting corpora: for the reader, databases made with the test writer in
// every layout it knows (track headers of several lengths, both item layouts and bare items, a
// podcast data set, smart and master playlists, a file of a few hundred kilobytes, the crafted
// shared-children files), whole and damaged; for the property-list writer, a few value trees in
// its input encoding.
#include "DatabaseWriter.h"
#include "TrackLocation.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace dbwriter;

namespace {

Track sampleTrack(std::uint32_t identifier, std::uint32_t headerLength)
{
    Track track;
    track.identifier = identifier;
    track.rating = static_cast<std::uint8_t>(20 * (identifier % 6));
    track.playCount = 300 * identifier;
    track.year = 1990 + identifier % 30;
    track.modified = 3300000000U + identifier;
    track.headerLength = headerLength;
    track.strings = {StringRecord{1, "Title " + std::to_string(identifier)},
                     StringRecord{2, player::TrackLocation::locationOfFile("F00/A" + std::to_string(identifier) + ".mp3")},
                     StringRecord{4, "Artist \xC3\xA9"}, StringRecord{3, "Album"}};
    return track;
}

Database library(std::uint32_t tracks, std::uint32_t headerLength, ItemLayout layout)
{
    Database database;
    database.layout = layout;
    for (std::uint32_t i = 1; i <= tracks; ++i)
        database.tracks.push_back(sampleTrack(i, headerLength));
    Playlist mix{"Mix", 1, 2, {}, {}, {}};
    for (std::uint32_t i = 0; i < tracks; i += 2)
        mix.items.push_back(tracks - i);
    // A smart playlist: its rule string records stand before the items.
    Playlist smart{"Smart", 1, 3, {{50, "", u"", 0, {}, std::string(64, '\1')}, {51, "", u"", 0, {}, "SLst rules"}}, {}, {1}};
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks), mix, smart};
    return database;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s READER_FOLDER [PLIST_FOLDER]\n", argv[0]);
        return 2;
    }
    int written = 0;
    const auto saveIn = [&](const std::filesystem::path& folder, const std::string& bytes) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / ("seed-" + std::to_string(written++)), std::ios::binary) << bytes;
    };
    const auto save = [&](const std::string& bytes) { saveIn(argv[1], bytes); };

    Database database = library(3, 0x184, ItemLayout::Nested);
    for (ItemLayout layout : {ItemLayout::Nested, ItemLayout::Sibling, ItemLayout::Bare}) {
        database.layout = layout;
        const std::string bytes = DatabaseWriter::write(database);
        save(bytes);
        save(bytes.substr(0, bytes.size() / 2));
    }
    for (std::uint32_t headerLength : {156U, 244U, 356U, 388U})
        save(DatabaseWriter::write(library(4, headerLength, headerLength % 2 == 0 ? ItemLayout::Nested : ItemLayout::Sibling)));
    Database podcasts = library(3, 0xF4, ItemLayout::Nested);
    podcasts.podcastsFirst = true;
    save(DatabaseWriter::write(podcasts));
    save(DatabaseWriter::write(library(500, 0x184, ItemLayout::Nested)));
    for (SharedChildren kind : {SharedChildren::TrackStrings, SharedChildren::PlaylistItems})
        save(DatabaseWriter::sharedChildren(kind, 40));

    Database damaged = database;
    damaged.tracks[0].headerLength = 59;
    damaged.tracks[1].strings[0].textLength = 0xFFFFFFFFU;
    damaged.tracks[2].totalLength = 0;
    damaged.playlists[1].itemCount = 1000;
    save(DatabaseWriter::write(damaged));
    Database overhanging = library(3, 0x9C, ItemLayout::Sibling);
    overhanging.tracks[1].totalLength = 0x9C + 30;  // ends inside its first string record
    overhanging.playlists[1].totalLength = 0x6C + 20;
    save(DatabaseWriter::write(overhanging));
    std::printf("%d reader seeds in %s\n", written, argv[1]);

    if (argc == 2)
        return 0;
    // The property-list writer's input: see PlistWriterFuzzer.cpp for the encoding.
    const int readerSeeds = written;
    const auto plist = [&]<std::size_t N>(const char (&bytes)[N]) { saveIn(argv[2], std::string(bytes, N - 1)); };
    plist("\x02\x03" "\x00\x05" "hello" "\x01" "\x01\x02\x03\x04\x05\x06\x07\x08" "\x03\x01" "\x02" "\x00\x04" "A&<>");
    plist("\x03\x02" "\x01" "\x00\x04" "\xC3\xA9\xED\xA0" "\x02" "\x02\x02" "\x00\x00" "\x00\x05" "\r\n\t\x7F\xEF");
    plist("\x00\x0A" "\xF0\x9F\x8E\xB5" "\xEF\xBF\xBE" "\x01\x1F\xC0");
    std::printf("%d property-list seeds in %s\n", written - readerSeeds, argv[2]);
    return 0;
}
