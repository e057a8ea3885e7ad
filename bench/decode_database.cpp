// SPDX-License-Identifier: GPL-3.0-or-later
// The reader alone on a database file, as a whole process: opens it, takes every track and every
// playlist, and prints how many. The reference for the report's figures. With --threads N the
// tracks are decoded instead as the report decodes them, in batches on N threads that also write
// each batch out as property-list text, and only counted.
#include "PlistWriter.h"
#include "iTunesDBParser.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const bool batches = argc == 4 && std::string(argv[1]) == "--threads";
    if (argc != 2 && !batches) {
        std::fprintf(stderr, "usage: %s [--threads N] ITUNESDB\n", argv[0]);
        return 2;
    }
    auto parser = itunesdb::iTunesDBParser::initWithPath(argv[argc - 1]);
    if (!parser)
        return 1;
    std::size_t tracks = 0;
    std::size_t bytes = 0;
    if (batches) {
        parser->decodeSongs(
            static_cast<unsigned>(std::atoi(argv[2])),
            [](itunesdb::RecordBatchDecoder::Batch& batch) { platform::PlistWriter::appendElements(batch.text, batch.records); },
            [&](itunesdb::RecordBatchDecoder::Batch& batch) {
                tracks += batch.records.size();
                bytes += batch.text.size();
            });
    } else {
        tracks = parser->allSongs().size();
    }
    const auto playlists = parser->allPlaylists();
    std::printf("%zu tracks (%zu bytes of text), %zu playlists\n", tracks, bytes, playlists.size());
    return 0;
}
