// Writes the fuzzer's starting corpus: small databases in both playlist layouts, whole and
// damaged, made with the test writer.
#include "DatabaseWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace dbwriter;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    int written = 0;
    const auto save = [&](const std::string& bytes) {
        std::ofstream(folder / ("seed-" + std::to_string(written++)), std::ios::binary) << bytes;
    };

    Database database;
    for (std::uint32_t i = 1; i <= 3; ++i) {
        Track track;
        track.identifier = i;
        track.rating = static_cast<std::uint8_t>(20 * i);
        track.playCount = 300 * i;
        track.strings = {StringRecord{1, "Title " + std::to_string(i)}, StringRecord{2, ":iPod_Control:Music:F00:A.mp3"},
                         StringRecord{4, "Artist"}};
        database.tracks.push_back(track);
    }
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks), Playlist{}};
    database.playlists[1].name = "Mix";
    database.playlists[1].items = {3, 1};
    for (ItemLayout layout : {ItemLayout::Nested, ItemLayout::Sibling}) {
        database.layout = layout;
        const std::string bytes = DatabaseWriter::write(database);
        save(bytes);
        save(bytes.substr(0, bytes.size() / 2));
    }
    Database damaged = database;
    damaged.tracks[0].headerLength = 59;
    damaged.tracks[1].strings[0].textLength = 0xFFFFFFFFU;
    damaged.tracks[2].totalLength = 0;
    damaged.playlists[1].itemCount = 1000;
    save(DatabaseWriter::write(damaged));
    std::printf("%d seeds in %s\n", written, folder.c_str());
    return 0;
}
