// Writes the large benchmark database to a file, for measurements of whole programs.
#include "BenchDatabase.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::string bytes = bench::largeDatabase();
    std::ofstream(argv[1], std::ios::binary) << bytes;
    std::printf("%zu bytes\n", bytes.size());
    return 0;
}
