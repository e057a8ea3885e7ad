// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the large benchmark database to a file, for measurements of whole programs; with
// --compressed in the compressed form of later players.
#include "BenchDatabase.h"
#include "CompressedDatabaseWriter.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    const bool compressed = argc == 3 && std::string(argv[1]) == "--compressed";
    if (argc != 2 && !compressed) {
        std::fprintf(stderr, "usage: %s [--compressed] FILE\n", argv[0]);
        return 2;
    }
    std::string bytes = bench::largeDatabase();
    if (compressed)
        bytes = dbwriter::CompressedDatabaseWriter::compress(bytes);
    std::ofstream(argv[argc - 1], std::ios::binary) << bytes;
    std::printf("%zu bytes\n", bytes.size());
    return 0;
}
