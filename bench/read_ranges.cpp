// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the byte ranges of an image that RANGES lists ("OFFSET LENGTH" a line, as
// `recover_image IMAGE ROOT reads` prints a recovery's reads), in the order listed, into OUTPUT,
// as `cat` would read them: ranges that touch joined, each run read in pieces of 128 KiB. The
// reference for a recovery from the image: the same bytes in the same order, without a file
// system or a rescue to find them.
//
//     build/dev/bench/read_ranges IMAGE RANGES OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: read_ranges IMAGE RANGES OUTPUT\n");
        return 2;
    }
    std::FILE* list = std::fopen(argv[2], "r");
    if (!list) {
        std::fprintf(stderr, "read_ranges: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::vector<std::pair<unsigned long long, unsigned long long>> runs;
    unsigned long long offset = 0;
    unsigned long long length = 0;
    while (std::fscanf(list, "%llu %llu", &offset, &length) == 2) {
        if (!runs.empty() && runs.back().first + runs.back().second == offset)
            runs.back().second += length;
        else
            runs.emplace_back(offset, length);
    }
    std::fclose(list);
    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    const int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
        std::fprintf(stderr, "read_ranges: %s\n", std::strerror(errno));
        return 1;
    }
    constexpr std::size_t piece = 128 << 10;
    // Page-aligned, as the recovery's buffer is: the kernel copies into a buffer that begins
    // inside a page at half the speed.
    const std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(4096, piece)), &std::free);
    for (const auto& [at, bytes] : runs)
        for (unsigned long long done = 0; done < bytes;) {
            const std::size_t take = static_cast<std::size_t>(std::min<unsigned long long>(piece, bytes - done));
            const ssize_t got = ::pread(in, buffer.get(), take, static_cast<off_t>(at + done));
            if (got <= 0 || ::write(out, buffer.get(), static_cast<std::size_t>(got)) != got) {
                std::fprintf(stderr, "read_ranges: at %llu: %s\n", at + done, got == 0 ? "end of image" : std::strerror(errno));
                return 1;
            }
            done += static_cast<unsigned long long>(got);
        }
    ::close(in);
    return ::close(out) == 0 ? 0 : 1;
}
