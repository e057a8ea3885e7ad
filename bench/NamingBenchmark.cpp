// SPDX-License-Identifier: GPL-3.0-or-later
// What naming a song after its tags costs per file: reading the tags of a song of 64 KiB that
// carries them and making its name, against reading the same file whole (what its copy must do
// at the least) and against copying it into an unnamed file of the same folder, measured in the
// same run on the same files, warm in the page cache. Each kind of file is measured on its own.
// Then the names of a player of 20,000 MP3 songs of 16 KiB as the copy asks for them, each song
// opened, read whole and written into an unnamed file as its copy would: read ahead on the namer's thread, against read at the copy
// (no thread started).
#include "MountedFile.h"
#include "MountedPlayer.h"
#include "PlayerLayout.h"
#include "SandboxHost.h"
#include "SongName.h"
#include "TagBytes.h"
#include "TagNamer.h"
#include "TagReader.h"
#include "UniqueFd.h"
#include "WorkerThreads.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int filesPerKind = 1000;
constexpr std::size_t fileSize = 64 * 1024;

// A song file of `size` bytes of the kind `extension`, with a title and an artist in the place
// that kind keeps them.
std::string songOfKind(const std::string& extension, int index, std::size_t size = fileSize)
{
    const std::string title = "Song Number " + std::to_string(index);
    const std::string artist = "The Sine Waves";
    const std::string id3 = tagbytes::id3v2(title, artist, 256);
    if (extension == ".mp3") {
        std::string file = id3 + tagbytes::mpegFrames((size - id3.size()) / 417);
        file.resize(size, '\0');
        return file;
    }
    if (extension == ".m4a") {
        const std::string small = tagbytes::mp4File(title, artist, "");
        return tagbytes::mp4File(title, artist, std::string(size - small.size(), '\x11'));
    }
    const std::string chunk = tagbytes::riffChunk("id3 ", id3);
    return tagbytes::wavFile(std::string(size - tagbytes::wavFile("", chunk).size(), '\x11'), chunk);
}

const char* const kinds[] = {".mp3", ".m4a", ".wav"};

struct Songs {
    fs::path root = fs::temp_directory_path() / ("naming-bench-" + std::to_string(::getpid()));
    std::vector<std::vector<std::string>> paths;

    Songs()
    {
        fs::create_directories(root);
        for (const char* kind : kinds) {
            std::vector<std::string>& list = paths.emplace_back();
            for (int i = 0; i < filesPerKind; ++i) {
                const fs::path path = root / ("S" + std::to_string(i) + kind);
                std::ofstream(path, std::ios::binary) << songOfKind(kind, i);
                list.push_back(path.string());
            }
        }
    }
    ~Songs() { fs::remove_all(root); }
};

Songs& songs()
{
    static Songs instance;
    return instance;
}

void BM_ReadWhole(benchmark::State& state)
{
    const std::vector<std::string>& paths = songs().paths[static_cast<std::size_t>(state.range(0))];
    std::vector<char> buffer(fileSize);
    std::size_t next = 0;
    for (auto _ : state) {
        const platform::UniqueFd fd(::open(paths[next++ % paths.size()].c_str(), O_RDONLY | O_CLOEXEC));
        benchmark::DoNotOptimize(::read(fd.get(), buffer.data(), buffer.size()));
    }
    state.SetLabel(kinds[state.range(0)]);
}

void BM_CopyUnnamed(benchmark::State& state)
{
    const std::vector<std::string>& paths = songs().paths[static_cast<std::size_t>(state.range(0))];
    std::vector<char> buffer(fileSize);
    std::size_t next = 0;
    for (auto _ : state) {
        const platform::UniqueFd fd(::open(paths[next++ % paths.size()].c_str(), O_RDONLY | O_CLOEXEC));
        const platform::UniqueFd copy(::open(songs().root.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
        if (!copy.valid()) {
            state.SkipWithError("this file system has no unnamed files");
            break;
        }
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        benchmark::DoNotOptimize(::write(copy.get(), buffer.data(), static_cast<std::size_t>(got)));
    }
    state.SetLabel(kinds[state.range(0)]);
}

void BM_TagsAndName(benchmark::State& state)
{
    const std::vector<std::string>& paths = songs().paths[static_cast<std::size_t>(state.range(0))];
    std::size_t next = 0;
    std::uint64_t bytes = 0;
    std::uint64_t named = 0;
    for (auto _ : state) {
        const std::string& path = paths[next++ % paths.size()];
        platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        ::fstat(fd.get(), &info);
        const player::MountedFile file(std::move(fd), info, path);
        const std::string ownName = path.substr(path.rfind('/') + 1);
        std::uint64_t read = 0;
        const std::string name = recovery::songFileName(recovery::TagReader::read(file, ownName, &read), ownName);
        bytes += read;
        named += name.starts_with("The Sine Waves") ? 1 : 0;
    }
    state.counters["bytes_read"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.counters["named"] = benchmark::Counter(static_cast<double>(named), benchmark::Counter::kAvgIterations);
    state.SetLabel(kinds[state.range(0)]);
}

constexpr int playerSongs = 20000;
constexpr std::size_t playerSongSize = 16 * 1024;

// A mounted player of `playerSongs` MP3 songs of `playerSongSize` bytes in 50 folders.
struct PlayerOfSongs {
    fs::path root = fs::temp_directory_path() / ("naming-player-" + std::to_string(::getpid()));
    platform::SandboxHost host{root.string(), (root / "home").string()};
    std::unique_ptr<player::MountedPlayer> mounted;
    std::vector<player::PlayerFiles::MusicEntry> copyList;

    PlayerOfSongs()
    {
        const fs::path music = root / "Volumes" / "Bench iPod" / player::PlayerLayout::musicFolder;
        for (int i = 0; i < playerSongs; ++i) {
            const fs::path folder = music / ("F" + std::to_string(i % 50));
            if (i < 50)
                fs::create_directories(folder);
            std::ofstream(folder / ("S" + std::to_string(i) + ".mp3"), std::ios::binary)
                << songOfKind(".mp3", i, playerSongSize);
        }
        platform::Status status;
        mounted = player::MountedPlayer::open(host, "Bench iPod", status);
        if (mounted)
            copyList = mounted->listMusic(status).value_or(copyList);
    }
    ~PlayerOfSongs() { fs::remove_all(root); }
};

PlayerOfSongs& playerOfSongs()
{
    static PlayerOfSongs instance;
    return instance;
}

// The names of the whole player as the copy asks for them, each song opened, read whole and
// written into an unnamed file as its copy would; range 0 reads them ahead, range 1 at the copy.
void BM_NamesOfAPlayer(benchmark::State& state)
{
    PlayerOfSongs& songs = playerOfSongs();
    if (songs.copyList.size() != static_cast<std::size_t>(playerSongs)) {
        state.SkipWithError("the player could not be made");
        return;
    }
    const bool ahead = state.range(0) == 0;
    std::vector<std::byte> buffer(fileSize);
    std::uint64_t named = 0;
    for (auto _ : state) {
        std::optional<platform::WorkerThreads::Refusal> noThread;
        if (!ahead)
            noThread.emplace();
        recovery::TagNamer namer(songs.copyList, [&](const player::PlayerFiles::MusicEntry& entry, std::size_t) {
            platform::Status status;
            return songs.mounted->openMusic(entry, status);
        });
        noThread.reset();
        for (std::size_t index = 0; index < songs.copyList.size(); ++index) {
            platform::Status status;
            const std::unique_ptr<player::PlayerFile> song = songs.mounted->openMusic(songs.copyList[index], status);
            struct stat info = song->state();
            named += namer.nameOf(index, *song, info).name.starts_with("The Sine Waves") ? 1 : 0;
            // What the copy does with the song: reads it whole into an unnamed file.
            const platform::UniqueFd copy(::open(songs.root.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
            const std::size_t got = song->readAt(0, buffer, status).value_or(0);
            benchmark::DoNotOptimize(::write(copy.get(), buffer.data(), got));
        }
    }
    state.counters["us_per_song"] = benchmark::Counter(static_cast<double>(state.iterations()) * playerSongs / 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["named"] =
        benchmark::Counter(static_cast<double>(named) / playerSongs, benchmark::Counter::kAvgIterations);
    state.SetLabel(ahead ? "read ahead" : "read at the copy");
}

BENCHMARK(BM_ReadWhole)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyUnnamed)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TagsAndName)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NamesOfAPlayer)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
