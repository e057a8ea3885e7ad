// SPDX-License-Identifier: GPL-3.0-or-later
// The reader alone on a database file, as a whole process: opens it, takes every track and every
// playlist, and prints how many. The reference for the report's figures. With --threads N the
// records are decoded instead as the report decodes them, in batches on N threads that also write
// each batch out as property-list text, which is written to an unnamed scratch file; with
// --threads auto as many as
// WorkerThreads::forDecoding gives for the file, counted as the report counts it. With --compressed the file is a
// compressed database, inflated while it is decoded. With --repeat K the decode runs K times and
// the best wall time is printed.
#include "CompressedDatabase.h"
#include "WorkerThreads.h"
#include "FileHandle.h"
#include "PlistWriter.h"
#include "UnnamedTemporaryFile.h"
#include "iTunesDBParser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

namespace {

struct Options {
    const char* path = nullptr;
    bool batches = false;
    bool automatic = false;  // the threads that WorkerThreads::forDecoding gives
    unsigned threads = 0;
    bool compressed = false;
    int repeat = 1;
};

struct Counts {
    std::size_t tracks = 0;
    std::size_t bytes = 0;  // of text
    std::size_t playlists = 0;
};

Counts decode(const Options& options)
{
    const std::shared_ptr<platform::FileHandle> file = options.compressed
                                                           ? itunesdb::CompressedDatabase::inflateAtPath(options.path)
                                                           : platform::FileHandle::fileHandleForReadingAtPath(options.path);
    auto parser = itunesdb::iTunesDBParser::initWithHandle(file);
    if (!parser)
        std::exit(1);
    Counts counts;
    if (!options.batches) {
        counts.tracks = parser->allSongs().size();
        counts.playlists = parser->allPlaylists().size();
        return counts;
    }
    platform::Status status;
    std::optional<platform::UnnamedTemporaryFile> out = platform::UnnamedTemporaryFile::create(status);
    if (!out)
        std::exit(1);
    // As the report counts: a database still being inflated is not waited for, its compressed
    // file four times over stands for it.
    const std::uint64_t length = std::filesystem::file_size(options.path) * (options.compressed ? 4 : 1);
    const unsigned threads = options.automatic ? platform::WorkerThreads::forDecoding(length) : options.threads;
    const auto prepare = [](itunesdb::RecordBatchDecoder::Batch& batch) {
        platform::PlistWriter::appendElements(batch.text, batch.records);
    };
    const auto writeOut = [&](const itunesdb::RecordBatchDecoder::Batch& batch) {
        counts.bytes += batch.text.size();
        if (!out->append(std::as_bytes(std::span(batch.text))).ok())
            std::exit(1);
    };
    parser->decodeSongs(threads, prepare, [&](itunesdb::RecordBatchDecoder::Batch& batch) {
        counts.tracks += batch.records.size();
        writeOut(batch);
    });
    parser->decodePlaylists(threads, prepare, [&](itunesdb::RecordBatchDecoder::Batch& batch) {
        counts.playlists += batch.records.size();
        writeOut(batch);
    });
    file->waitUntilWritten();
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    int at = 1;
    for (; at < argc - 1; ++at) {
        const std::string option = argv[at];
        if (option == "--threads" && at + 2 < argc) {
            options.batches = true;
            options.automatic = std::string(argv[++at]) == "auto";
            options.threads = static_cast<unsigned>(std::atoi(argv[at]));
        } else if (option == "--compressed") {
            options.compressed = true;
        } else if (option == "--repeat" && at + 2 < argc) {
            options.repeat = std::max(std::atoi(argv[++at]), 1);
        } else {
            break;
        }
    }
    if (at != argc - 1) {
        std::fprintf(stderr, "usage: %s [--threads N|auto] [--compressed] [--repeat K] ITUNESDB\n", argv[0]);
        return 2;
    }
    options.path = argv[at];
    double best = std::numeric_limits<double>::max();
    Counts counts;
    for (int run = 0; run < options.repeat; ++run) {
        const auto start = std::chrono::steady_clock::now();
        counts = decode(options);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%zu tracks (%zu bytes of text), %zu playlists\n", counts.tracks, counts.bytes, counts.playlists);
    if (options.repeat > 1)
        std::printf("best of %d: %.2f ms\n", options.repeat, best * 1e3);
    return 0;
}
