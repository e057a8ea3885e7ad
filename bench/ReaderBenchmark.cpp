// SPDX-License-Identifier: GPL-3.0-or-later
// The reader on a large database: the whole decode (allSongs and allPlaylists) against a plain
// sequential read of the same file through the same file handle, measured in the same run, and
// the system calls the decode makes per record read.
#include "BenchDatabase.h"
#include "DatabaseWriter.h"
#include "FileHandle.h"
#include "iTunesDBParser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
    std::string path;
    std::size_t bytes = 0;
    double bestDecode = std::numeric_limits<double>::max();
    double bestRead = std::numeric_limits<double>::max();
    double callsPerRecord = 0;

    Fixture()
    {
        path = (std::filesystem::temp_directory_path() / ("reader-bench-" + std::to_string(::getpid()) + ".db")).string();
        const std::string database = bench::largeDatabase();
        bytes = database.size();
        std::ofstream(path, std::ios::binary) << database;
    }
    ~Fixture() { std::filesystem::remove(path); }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The records the decode reads: each track with its 7 string records; each playlist's name
// record, the master playlist's eleven further string records, and every item.
double recordsRead(const platform::PlistValue::Array& songs, const platform::PlistValue::Array& playlists)
{
    double records = static_cast<double>(songs.size()) * 8 + 11;
    for (const auto& playlist : playlists)
        records += 2 + static_cast<double>(playlist.find("songs")->array().size());
    return records;
}

void BM_Decode(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto file = platform::FileHandle::fileHandleForReadingAtPath(f.path);
        platform::FileHandle::ReadCounts counts;
        file->countReadsInto(&counts);
        auto parser = itunesdb::iTunesDBParser::initWithHandle(file);
        const auto songs = parser->allSongs();
        const auto playlists = parser->allPlaylists();
        f.bestDecode = std::min(f.bestDecode, seconds(start));
        f.callsPerRecord = static_cast<double>(counts.systemCalls) / recordsRead(songs, playlists);
        benchmark::DoNotOptimize(songs.data());
    }
    state.counters["syscalls/record"] = f.callsPerRecord;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

void BM_SequentialRead(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = Clock::now();
        auto file = platform::FileHandle::fileHandleForReadingAtPath(f.path);
        std::size_t total = 0;
        for (;;) {
            const auto chunk = file->readDataOfLength(1 << 20);
            if (chunk.empty())
                break;
            total += chunk.size();
        }
        f.bestRead = std::min(f.bestRead, seconds(start));
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

// The crafted files whose records all point at one shared run of children (range 0: 0 tracks
// sharing string records, 1 playlists sharing items; range 1: how many records): the time per
// record must stay flat when the records double.
void BM_SharedChildren(benchmark::State& state)
{
    const auto kind = state.range(0) == 0 ? dbwriter::SharedChildren::TrackStrings : dbwriter::SharedChildren::PlaylistItems;
    const auto count = static_cast<std::uint32_t>(state.range(1));
    const std::string path = fixture().path + ".shared";
    const std::string bytes = dbwriter::DatabaseWriter::sharedChildren(kind, count);
    std::ofstream(path, std::ios::binary) << bytes;
    for (auto _ : state) {
        auto parser = itunesdb::iTunesDBParser::initWithPath(path);
        benchmark::DoNotOptimize(parser->allSongs().size() + parser->allPlaylists().size());
    }
    std::filesystem::remove(path);
    state.counters["records"] = count;
    state.counters["per record"] = benchmark::Counter(static_cast<double>(count) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SharedChildren)->Args({0, 7500})->Args({0, 15000})->Args({1, 3000})->Args({1, 6000})->Unit(benchmark::kMillisecond);

// Interleaved, so that a noisy stretch of the machine hits both; the figures take the best run.
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Fixture& f = fixture();
    std::printf("\ndatabase: %.1f MB, 100000 tracks, 101 playlists\n", static_cast<double>(f.bytes) / 1e6);
    std::printf("plain read (best): %.1f ms\n", f.bestRead * 1e3);
    std::printf("decode (best):     %.1f ms = %.2f x the plain read (goal: under 8)\n", f.bestDecode * 1e3,
                f.bestDecode / f.bestRead);
    std::printf("system calls per record read: %.4f (goal: under 0.05)\n", f.callsPerRecord);
    return 0;
}
