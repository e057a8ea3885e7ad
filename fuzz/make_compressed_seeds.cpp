// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the compressed fuzzer's starting corpus: the compressed form of every seed in a folder
// of plain databases.
#include "CompressedDatabaseWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLAIN_FOLDER FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path to = argv[2];
    std::filesystem::create_directories(to);
    int written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (plain.size() < 12)
            continue;
        std::ofstream(to / entry.path().filename(), std::ios::binary) << dbwriter::CompressedDatabaseWriter::compress(plain);
        ++written;
    }
    std::printf("%d compressed seeds in %s\n", written, to.c_str());
    return 0;
}
