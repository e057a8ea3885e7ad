// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: any bytes as an iTunesDB file must give results or "Bad File Format", never a
// crash, a hang or an allocation larger than the file.
#include "BadFileFormat.h"
#include "iTunesDBParser.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

const std::string& inputPath()
{
    static const std::string path = "/tmp/reader-fuzz-" + std::to_string(::getpid()) + ".db";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(inputPath().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    auto parser = itunesdb::iTunesDBParser::initWithPath(inputPath());
    if (!parser)
        return 0;
    parser->countSongs();
    parser->countPlaylists();
    try {
        parser->allSongs();
    } catch (const itunesdb::BadFileFormat&) {
    }
    parser->allPlaylists();
    auto again = itunesdb::iTunesDBParser::initWithPath(inputPath());
    const std::uint32_t identifier = size >= 4 ? data[size - 1] | data[size - 2] << 8 : 0;
    try {
        again->songWithIdentifier(identifier);
    } catch (const itunesdb::BadFileFormat&) {
    }
    return 0;
}
