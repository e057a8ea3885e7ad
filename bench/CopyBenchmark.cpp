// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery's copy of a large player against cp copying the same files in the same run:
// 20,000 files of 64 KiB in 50 folders, each beginning with an ID3v2 tag (a title and an
// artist), copied under their own names and named after their tags. The three take turns, round
// after round, so that none always finds the machine as another left it. Run as root, the player
// is a tmpfs of its own, so that the copy crosses file systems as it does from a real player.
// The player also holds a database of its 20,000 tracks and 50 playlists of 400 songs, for the
// recovery with both boxes checked (names from the database, and the playlists written), which
// takes its turn with the others, and so does the recovery with those boxes and the one that
// sorts the songs into artist and album folders (albums of 12 songs) checked; then the recovery under own names with the ratings and play
// counts kept (each track rated and played, so that every copy takes them into its tags, the
// library table written), and with the four boxes checked. The player's files have times of
// whole seconds, as every player's file system keeps them (FAT32 in 2 s, HFS+ in 1 s), so that
// the copies' notes are as long as they are from a real player.
// Then the time to the first progress (the listing that precedes the bar's maximum) on a tree of
// 100,000 empty files, against find -type f on the same tree, and to the first counts (the
// listing and the sizes of its files), against find -printf '%s\n' looking at each file.
#include "DatabaseWriter.h"
#include "PlayerLayout.h"
#include "ProgressListener.h"
#include "RecoveryWorker.h"
#include "SandboxHost.h"
#include "TagBytes.h"
#include "TrackLocation.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <stop_token>

namespace fs = std::filesystem;

namespace {

constexpr int files = 20000;
constexpr std::size_t fileSize = 64 * 1024;
constexpr int rounds = 5;
constexpr int playlists = 50;

class Silent final : public recovery::ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// Stops the recovery at its first progress, the maximum, and notes when that came.
class FirstProgress final : public recovery::ProgressListener {
public:
    explicit FirstProgress(std::stop_source& stop) : stop_(stop) {}
    void setMaxValue(double) override
    {
        at = std::chrono::steady_clock::now();
        stop_.request_stop();
    }
    void incrementBy(double) override {}
    std::chrono::steady_clock::time_point at;

private:
    std::stop_source& stop_;
};

// Stops the recovery at its first counts, which come once the sizes of the listed files are
// summed, and notes when they came.
class FirstCounts final : public recovery::ProgressListener {
public:
    explicit FirstCounts(std::stop_source& stop) : stop_(stop) {}
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
    void setCounts(const recovery::ProgressCounts&) override
    {
        at = std::chrono::steady_clock::now();
        stop_.request_stop();
    }
    std::chrono::steady_clock::time_point at;

private:
    std::stop_source& stop_;
};

constexpr int listedFiles = 100000;

using player::PlayerLayout;

struct Player {
    fs::path root;
    fs::path music;
    std::unique_ptr<platform::SandboxHost> host;
    fs::path output;
    bool mounted = false;
    double bestWorker = std::numeric_limits<double>::max();
    double bestNamed = std::numeric_limits<double>::max();
    double bestCp = std::numeric_limits<double>::max();
    double bestLibrary = std::numeric_limits<double>::max();
    double bestRatings = std::numeric_limits<double>::max();
    double bestAll = std::numeric_limits<double>::max();
    std::size_t copiedRatings = 0;
    std::size_t refusedRatings = 0;
    double bestSorted = std::numeric_limits<double>::max();
    std::size_t copiedSorted = 0;
    std::size_t copied = 0;
    std::size_t copiedNamed = 0;
    std::size_t copiedLibrary = 0;
    std::size_t listsWritten = 0;

    Player()
    {
        root = fs::temp_directory_path() / ("copy-bench-" + std::to_string(::getpid()));
        const fs::path volume = root / "Volumes" / "Bench iPod";
        fs::create_directories(volume);
        mounted = ::geteuid() == 0 && ::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=1600m") == 0;
        music = volume / PlayerLayout::musicFolder;
        output = root / "home" / "Desktop" / "Songlift";
        std::mt19937 random(7);
        const time_t written = std::time(nullptr);
        for (int i = 0; i < files; ++i) {
            char folder[8];
            char name[16];
            std::snprintf(folder, sizeof folder, "F%02d", i % 50);
            std::snprintf(name, sizeof name, "S%05d.mp3", i);
            std::string content = tagbytes::id3v2("Song Number " + std::to_string(i), "The Sine Waves", 256);
            // An MPEG frame's header after the tag, as in an MP3, for the copy that writes the ratings.
            content += "\xFF\xFB\x90\x00";
            const std::size_t tagSize = content.size();
            content.resize(fileSize, '\0');
            for (std::size_t k = tagSize; k < content.size(); k += 64)
                content[k] = static_cast<char>(random());
            fs::create_directories(music / folder);
            const fs::path file = music / folder / name;
            std::ofstream(file, std::ios::binary) << content;
            const timespec dates[2] = {{written, 0}, {written, 0}};
            ::utimensat(AT_FDCWD, file.c_str(), dates, 0);
        }
        writeDatabase(volume);
        host = std::make_unique<platform::SandboxHost>(root.string(), (root / "home").string());
    }
    ~Player()
    {
        if (mounted)
            ::umount((root / "Volumes" / "Bench iPod").c_str());
        fs::remove_all(root);
    }
    // The player's database: a track for each file, titled as its tags, and the playlists.
    static void writeDatabase(const fs::path& volume)
    {
        dbwriter::Database db;
        for (int i = 0; i < files; ++i) {
            char file[24];
            std::snprintf(file, sizeof file, "F%02d/S%05d.mp3", i % 50, i);
            const std::string location = player::TrackLocation::locationOfFile(file);
            dbwriter::Track track;
            track.identifier = static_cast<std::uint32_t>(100 + i);
            track.length = 180000;
            track.strings = {{1, "Song Number " + std::to_string(i)}, {2, location}, {4, "The Sine Waves"}};
            track.rating = static_cast<std::uint8_t>(20 * (i % 6));
            track.playCount = static_cast<std::uint32_t>(i % 37);
            track.lastPlayed = track.playCount == 0 ? 0 : 3'800'000'000u + static_cast<std::uint32_t>(i);
            // Albums of 12 songs, for the recovery sorted into album folders; the others leave it.
            track.strings.push_back({3, "Album " + std::to_string(i / 12)});
            track.trackNumber = static_cast<std::uint32_t>(i % 12 + 1);
            db.tracks.push_back(std::move(track));
        }
        db.playlists.push_back(dbwriter::DatabaseWriter::masterPlaylist("Bench iPod", db.tracks));
        for (int list = 0; list < playlists; ++list) {
            dbwriter::Playlist playlist;
            playlist.name = "Playlist " + std::to_string(list);
            for (int i = list; i < files; i += playlists)
                playlist.items.push_back(static_cast<std::uint32_t>(100 + i));
            db.playlists.push_back(std::move(playlist));
        }
        fs::create_directories(volume / PlayerLayout::databaseFolder);
        std::ofstream(volume / PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), std::ios::binary)
            << dbwriter::DatabaseWriter::write(db);
    }
    void clearOutput() const
    {
        fs::remove_all(output);
        ::sync();
    }
};

Player& benchPlayer()
{
    static Player instance;
    return instance;
}

// A player of many empty files in 1,000 folders, for the listing alone.
struct ListingPlayer {
    fs::path root;
    fs::path music;
    std::unique_ptr<platform::SandboxHost> host;
    double bestWorker = std::numeric_limits<double>::max();
    double bestCounts = std::numeric_limits<double>::max();
    double bestFind = std::numeric_limits<double>::max();
    double bestFindSizes = std::numeric_limits<double>::max();

    ListingPlayer()
    {
        root = fs::temp_directory_path() / ("listing-bench-" + std::to_string(::getpid()));
        music = root / "Volumes" / "List iPod" / PlayerLayout::musicFolder;
        host = std::make_unique<platform::SandboxHost>(root.string(), (root / "home").string());
        for (int i = 0; i < listedFiles; ++i) {
            char folder[8];
            char name[16];
            std::snprintf(folder, sizeof folder, "F%03d", i % 1000);
            std::snprintf(name, sizeof name, "S%06d.mp3", i);
            if (i < 1000)
                fs::create_directories(music / folder);
            std::ofstream(music / folder / name);
        }
    }
    ~ListingPlayer() { fs::remove_all(root); }
};

ListingPlayer& listingPlayer()
{
    static ListingPlayer instance;
    return instance;
}

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs the recovery once an iteration, each into an emptied output folder, with `naming` and
// `lists`; keeps the best time in `best` and gives what the last run made.
recovery::RecoverySummary recover(benchmark::State& state, recovery::RecoveryWorker::Naming naming, double& best,
                                  recovery::RecoveryWorker::Playlists lists = recovery::RecoveryWorker::Playlists::Leave,
                                  recovery::RecoveryWorker::Folders folders = recovery::RecoveryWorker::Folders::Flat,
                                  recovery::RecoveryWorker::Ratings ratings = recovery::RecoveryWorker::Ratings::Leave)
{
    Player& p = benchPlayer();
    recovery::RecoverySummary summary;
    for (auto _ : state) {
        state.PauseTiming();
        p.clearOutput();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Silent silent;
        summary = recovery::RecoveryWorker::run(*p.host, "Bench iPod", silent, {}, naming, lists, folders, ratings);
        best = std::min(best, since(start));
    }
    return summary;
}

void BM_RecoveryWorker(benchmark::State& state)
{
    benchPlayer().copied = recover(state, recovery::RecoveryWorker::Naming::OwnNames, benchPlayer().bestWorker).copied;
}

void BM_RecoveryWorkerNamed(benchmark::State& state)
{
    benchPlayer().copiedNamed = recover(state, recovery::RecoveryWorker::Naming::AfterTags, benchPlayer().bestNamed).copied;
}

// Both boxes checked: the names after the database's titles, and the playlists written.
void BM_RecoveryWorkerLibrary(benchmark::State& state)
{
    Player& p = benchPlayer();
    const recovery::RecoverySummary summary = recover(state, recovery::RecoveryWorker::Naming::AfterTags, p.bestLibrary,
                                                      recovery::RecoveryWorker::Playlists::Write);
    p.copiedLibrary = summary.copied;
    p.listsWritten = summary.playlists ? summary.playlists->written : 0;
}

// The boxes of names, playlists and album folders checked: 1,667 album folders of one artist.
void BM_RecoveryWorkerSorted(benchmark::State& state)
{
    Player& p = benchPlayer();
    p.copiedSorted = recover(state, recovery::RecoveryWorker::Naming::AfterTags, p.bestSorted,
                             recovery::RecoveryWorker::Playlists::Write, recovery::RecoveryWorker::Folders::ByArtistAndAlbum)
                         .copied;
}

// The ratings and play counts kept, the songs under their own names.
void BM_RecoveryWorkerRatings(benchmark::State& state)
{
    Player& p = benchPlayer();
    const recovery::RecoverySummary summary = recover(state, recovery::RecoveryWorker::Naming::OwnNames, p.bestRatings,
                                                      recovery::RecoveryWorker::Playlists::Leave,
                                                      recovery::RecoveryWorker::Folders::Flat,
                                                      recovery::RecoveryWorker::Ratings::Keep);
    p.copiedRatings = summary.copied;
    p.refusedRatings = summary.ratings ? summary.ratings->refused : 0;
}

// The four boxes checked.
void BM_RecoveryWorkerAll(benchmark::State& state)
{
    recover(state, recovery::RecoveryWorker::Naming::AfterTags, benchPlayer().bestAll,
            recovery::RecoveryWorker::Playlists::Write, recovery::RecoveryWorker::Folders::ByArtistAndAlbum,
            recovery::RecoveryWorker::Ratings::Keep);
}

void BM_Cp(benchmark::State& state)
{
    Player& p = benchPlayer();
    const std::string command = "find '" + p.music.string() + "' -type f -print0 | xargs -0 cp -t '" + p.output.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        p.clearOutput();
        fs::create_directories(p.output);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
        p.bestCp = std::min(p.bestCp, since(start));
    }
}

// The time from the start of a recovery of the listing player to what `Listener` waits for, the
// best in `best`.
template <class Listener>
void timeToFirst(benchmark::State& state, double ListingPlayer::*best)
{
    ListingPlayer& p = listingPlayer();
    for (auto _ : state) {
        std::stop_source stop;
        Listener first(stop);
        const auto start = std::chrono::steady_clock::now();
        recovery::RecoveryWorker::run(*p.host, "List iPod", first, stop.get_token());
        p.*best = std::min(p.*best, std::chrono::duration<double>(first.at - start).count());
    }
}

void BM_FirstProgress(benchmark::State& state) { timeToFirst<FirstProgress>(state, &ListingPlayer::bestWorker); }

void BM_FirstCounts(benchmark::State& state) { timeToFirst<FirstCounts>(state, &ListingPlayer::bestCounts); }

void find(benchmark::State& state, const std::string& arguments, double& best)
{
    ListingPlayer& p = listingPlayer();
    const std::string command = "find '" + p.music.string() + "' -type f " + arguments + " > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("find failed");
        best = std::min(best, since(start));
    }
}

void BM_FindTypeF(benchmark::State& state) { find(state, "", listingPlayer().bestFind); }
// find looking at each file as the sizes of the copy list do.
void BM_FindSizes(benchmark::State& state) { find(state, "-printf '%s\\n'", listingPlayer().bestFindSizes); }

BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_FirstProgress)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_FindSizes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_FirstCounts)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    using Function = void (*)(benchmark::State&);
    const std::pair<const char*, Function> copies[] = {
        {"BM_Cp", BM_Cp},
        {"BM_RecoveryWorker", BM_RecoveryWorker},
        {"BM_RecoveryWorkerNamed", BM_RecoveryWorkerNamed},
        {"BM_RecoveryWorkerLibrary", BM_RecoveryWorkerLibrary},
        {"BM_RecoveryWorkerSorted", BM_RecoveryWorkerSorted},
        {"BM_RecoveryWorkerRatings", BM_RecoveryWorkerRatings},
        {"BM_RecoveryWorkerAll", BM_RecoveryWorkerAll}};
    for (int round = 1; round <= rounds; ++round)
        for (const auto& [name, function] : copies)
            benchmark::RegisterBenchmark((name + ("/round:" + std::to_string(round))).c_str(), function)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->UseRealTime();
    const bool mounted = benchPlayer().mounted;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Player& p = benchPlayer();
    std::printf("\n%d files of %zu KiB, player %s\n", files, fileSize / 1024,
                mounted ? "on a tmpfs of its own (another file system)" : "on the same file system");
    std::printf("best of %d rounds\n", rounds);
    std::printf("cp:               %.0f ms\n", p.bestCp * 1e3);
    std::printf("recovery:         %.0f ms = %.2f x cp (goal: within 1.05), %zu files copied\n", p.bestWorker * 1e3,
                p.bestWorker / p.bestCp, p.copied);
    std::printf("named after tags: %.0f ms = %.2f x cp = %.2f x the recovery under own names (goal: within 1.10), "
                "%zu files copied\n",
                p.bestNamed * 1e3, p.bestNamed / p.bestCp, p.bestNamed / p.bestWorker, p.copiedNamed);
    std::printf("both boxes (database names, %d playlists): %.0f ms = %.2f x the recovery named after tags alone "
                "(goal: within 1.10), %zu files copied, %zu lists written\n",
                playlists, p.bestLibrary * 1e3, p.bestLibrary / p.bestNamed, p.copiedLibrary, p.listsWritten);
    std::printf("and sorted into artist and album folders: %.0f ms = %.2f x the recovery under own names, "
                "%.2f x both boxes, %zu files copied\n",
                p.bestSorted * 1e3, p.bestSorted / p.bestWorker, p.bestSorted / p.bestLibrary, p.copiedSorted);
    std::printf("ratings kept (tags, Library.csv): %.0f ms = %.2f x the recovery with no box (goal: within 1.25), "
                "%zu files copied, %zu could not take them\n",
                p.bestRatings * 1e3, p.bestRatings / p.bestWorker, p.copiedRatings, p.refusedRatings);
    std::printf("four boxes: %.0f ms = %.2f x the recovery with no box (goal: within 1.25)\n", p.bestAll * 1e3,
                p.bestAll / p.bestWorker);
    const ListingPlayer& l = listingPlayer();
    std::printf("\n%d empty files in 1,000 folders, warm cache\n", listedFiles);
    std::printf("find -type f (best):    %.0f ms\n", l.bestFind * 1e3);
    std::printf("first progress (best):  %.0f ms = %.2f x find (goal: within 1.5)\n", l.bestWorker * 1e3,
                l.bestWorker / l.bestFind);
    std::printf("find -type f -printf '%%s\\n' (best): %.0f ms\n", l.bestFindSizes * 1e3);
    std::printf("first counts, the sizes summed (best): %.0f ms = %.2f x find -printf\n", l.bestCounts * 1e3,
                l.bestCounts / l.bestFindSizes);
    return 0;
}
