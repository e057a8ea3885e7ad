// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the large benchmark database to a file, for measurements of whole programs; with
// --compressed in the compressed form of later players; with --tracks N a library of N tracks
// instead of 100,000, with one playlist of 1,000 items for each 1,000 tracks (at least one).
#include "BenchDatabase.h"
#include "CompressedDatabaseWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    bool compressed = false;
    unsigned tracks = 100000;
    int at = 1;
    for (; at < argc - 1; ++at) {
        const std::string option = argv[at];
        if (option == "--compressed")
            compressed = true;
        else if (option == "--tracks" && at + 2 < argc)
            tracks = static_cast<unsigned>(std::strtoul(argv[++at], nullptr, 10));
        else
            break;
    }
    if (at != argc - 1 || tracks == 0) {
        std::fprintf(stderr, "usage: %s [--compressed] [--tracks N] FILE\n", argv[0]);
        return 2;
    }
    std::string bytes = bench::largeDatabase(tracks, std::max(tracks / 1000, 1U));
    if (compressed)
        bytes = dbwriter::CompressedDatabaseWriter::compress(bytes);
    std::ofstream(argv[at], std::ios::binary) << bytes;
    std::printf("%zu bytes\n", bytes.size());
    return 0;
}
