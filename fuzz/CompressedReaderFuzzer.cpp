// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as a compressed database must inflate and decode to results or
// give "Bad File Format", never a crash, a hang, or memory beyond the inflater's fixed pieces.
#include "BadFileFormat.h"
#include "CompressedDatabase.h"
#include "iTunesDBParser.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/compressed-fuzz-" + std::to_string(::getpid()) + ".cdb";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    try {
        auto parser = itunesdb::iTunesDBParser::initWithHandle(itunesdb::CompressedDatabase::inflateAtPath(path));
        if (!parser)
            return 0;
        parser->countPlaylists();
        parser->allPlaylists();
        parser->allSongs();
    } catch (const itunesdb::BadFileFormat&) {
    }
    return 0;
}
