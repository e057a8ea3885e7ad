// SPDX-License-Identifier: GPL-3.0-or-later
// What a recovery run again costs once the songs are in the folder (the quick check):
//
// 1. A re-run over an unchanged player of 20,000 files in 50 folders, local and warm in the page
//    cache, against find -type f -printf '%s %T@\n' listing the same files with their sizes and
//    times (what the quick check must learn at the least), taking turns, best of 10.
// 2. A re-run after an interruption, on a faulty player (tests/tools/faulty_player.py) that serves
//    reads at 2 MB/s: 50 songs of 400 KB each, with tags; the first full run, then a run stopped
//    after 45 songs (90 per cent), then the re-run that copies the other 5; under own names and
//    named after the tags. Needs FUSE (root, or fusermount3 for the user).
//
//     build/dev/bench/rerun_benchmark [ROUNDS [unchanged|slow]]
#include "FaultyPlayer.h"
#include "PlayerLayout.h"
#include "ProgressListener.h"
#include "RecoveryWorker.h"
#include "SandboxHost.h"
#include "StopAfter.h"
#include "TagBytes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stop_token>
#include <string>

namespace fs = std::filesystem;
using recovery::RecoveryWorker;

// Builds a scratch player tree under the temp directory, runs `RecoveryWorker::run` on it through
// a `SandboxHost`, and prints wall-clock times as ratios to a baseline. `main` makes the root and
// hands one host to `unchangedPlayer` and then `slowPlayer`; both fill their players through
// `writeSongs`. The order of runs matters in both: an earlier run leaves songs in
// `home/Desktop/Songlift`, and the timed re-run measures how quickly they are recognised, so that
// folder must be emptied before a first run and left alone before a re-run.
extern char** environ;

namespace {

constexpr int unchangedFiles = 20000;
constexpr std::size_t unchangedSize = 8 * 1024;
constexpr int slowSongs = 50;
constexpr int copiedBeforeTheStop = 45;
constexpr std::size_t slowSongSize = 400 * 1000;
// In bytes per second. 50 songs of 400,000 bytes are 20,000,000 bytes, so a full run that reads
// them whole needs about 10 s; the 5 songs left after the stop need about 1 s. That is a ratio
// near 0.1, which leaves about 0.5 s for everything else within the goal of 0.15.
constexpr std::uint64_t slowRate = 2000000;

// Ignores progress, so the timed runs carry no cost of showing it.
class Silent final : public recovery::ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// The steady clock is not moved by changes to the system time, so a difference cannot jump or go
// negative.
double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds that find takes to list the files below `folder` with their sizes and times.
double findWithSizes(const fs::path& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Applied in the child only: find still formats every line, but no terminal or pipe slows it,
    // and this program's own output stays open.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string where = folder.string();
    // The entries point into `where`, which must outlive the spawn; the null ends the list.
    const char* arguments[] = {"find", where.c_str(), "-type", "f", "-printf", "%s %T@\n", nullptr};
    // Taken before the spawn, so starting the process counts towards find's time.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = 0;
    // The short circuit waits only for a child that was started. A status other than 0 covers both
    // an error exit and death by a signal; either would make the time meaningless.
    if (posix_spawnp(&child, "find", &actions, nullptr, const_cast<char* const*>(arguments), environ) != 0
        || ::waitpid(child, &status, 0) != child || status != 0) {
        std::fprintf(stderr, "find failed\n");
        std::exit(1);
    }
    const double seconds = since(start);
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

// The tag comes first and the rest is pseudo-random filler, so `size` must be larger than the tag
// or `resize` would cut it short.
std::string songBytes(int index, std::size_t size)
{
    std::string bytes = tagbytes::id3v2("Song Number " + std::to_string(index), "The Sine Waves", 256);
    const std::size_t tag = bytes.size();
    bytes.resize(size, '\0');
    // Seeding with the index gives each song its own filler, repeatable from run to run.
    std::uint32_t state = 2166136261U ^ static_cast<std::uint32_t>(index);
    for (std::size_t i = tag; i < size; ++i) {
        state = state * 1664525U + 1013904223U;
        // Takes the top byte because the low bits of such a generator repeat quickly; the lowest
        // one merely alternates.
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Spreads songs over 50 folders by index: song 51 becomes `F01/S00051.mp3`. Names stay unique
// across folders because they carry the whole index.
void writeSongs(const fs::path& music, int count, std::size_t size)
{
    for (int i = 0; i < count; ++i) {
        char folder[8];
        char name[16];
        std::snprintf(folder, sizeof folder, "F%02d", i % 50);
        std::snprintf(name, sizeof name, "S%05d.mp3", i);
        fs::create_directories(music / folder);
        std::ofstream(music / folder / name, std::ios::binary) << songBytes(i, size);
    }
}

void unchangedPlayer(const platform::Host& host, const fs::path& root, int rounds)
{
    const fs::path music = root / "Volumes" / "Bench iPod" / player::PlayerLayout::musicFolder;
    writeSongs(music, unchangedFiles, unchangedSize);
    Silent silent;
    // Untimed: it fills the output folder that every later round compares against, so it has to
    // copy all the files.
    if (RecoveryWorker::run(host, "Bench iPod", silent).copied != unchangedFiles) {
        std::fprintf(stderr, "the first run did not copy every file\n");
        std::exit(1);
    }
    double bestFind = std::numeric_limits<double>::max();
    double bestRerun = std::numeric_limits<double>::max();
    for (int round = 0; round < rounds; ++round) {
        // Each goes first in turn.
        for (int turn = 0; turn < 2; ++turn) {
            // In round 0 the sums are 0 and 1, so find runs first; in round 1 they are 1 and 2, so
            // the re-run does. Each round times both once.
            if ((round + turn) % 2 == 0) {
                bestFind = std::min(bestFind, findWithSizes(music));
            } else {
                const auto start = std::chrono::steady_clock::now();
                const recovery::RecoverySummary summary = RecoveryWorker::run(host, "Bench iPod", silent);
                bestRerun = std::min(bestRerun, since(start));
                // A re-run that missed files would have done other work than the quick check, so
                // its time must not be reported.
                if (summary.alreadyThere != unchangedFiles) {
                    std::fprintf(stderr, "the re-run found %zu of %d files there\n", summary.alreadyThere,
                                 unchangedFiles);
                    std::exit(1);
                }
            }
        }
    }
    std::printf("Re-run of an unchanged player: %d files of %zu KiB in 50 folders, local, warm cache, best of %d\n",
                unchangedFiles, unchangedSize / 1024, rounds);
    std::printf("  find -type f -printf '%%s %%T@\\n'  %7.1f ms\n", bestFind * 1e3);
    std::printf("  re-run, own names                  %7.1f ms = %.2f x find (goal: within 1.5)\n", bestRerun * 1e3,
                bestRerun / bestFind);
    // Shows these figures before the slow part starts, even when the output is a buffered pipe.
    std::fflush(stdout);
    fs::remove_all(root / "Volumes" / "Bench iPod");
    fs::remove_all(root / "home" / "Desktop" / "Songlift");
}

// Returns instead of exiting when the player cannot be served, so `main` still removes the root.
void slowPlayer(const platform::Host& host, const fs::path& root)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty()) {
        std::printf("Re-run after an interruption: no faulty player here (%s)\n", why.c_str());
        return;
    }
    const fs::path source = root / "slow-source";
    writeSongs(source / player::PlayerLayout::musicFolder, slowSongs, slowSongSize);
    testing_support::FaultyPlayer::Faults faults;
    faults.bytesPerSecond = slowRate;
    // Serves `source` under `Volumes`, where the host looks for players; the object has to live
    // through all the runs below.
    testing_support::FaultyPlayer player(source.string(), (root / "Volumes" / "Slow iPod").string(), faults);
    if (!player.failure().empty()) {
        std::printf("Re-run after an interruption: the faulty player did not mount: %s\n", player.failure().c_str());
        return;
    }
    std::printf("Re-run after an interruption: %d songs of %zu KB with tags, player served at %.1f MB/s; "
                "%d of them copied before the stop\n",
                slowSongs, slowSongSize / 1000, static_cast<double>(slowRate) / 1e6, copiedBeforeTheStop);
    const fs::path output = root / "home" / "Desktop" / "Songlift";
    for (const auto naming : {RecoveryWorker::Naming::OwnNames, RecoveryWorker::Naming::AfterTags}) {
        fs::remove_all(output);
        Silent silent;
        auto start = std::chrono::steady_clock::now();
        // The empty stop token can never ask for a stop, so this run goes to the end.
        const std::size_t copied = RecoveryWorker::run(host, "Slow iPod", silent, {}, naming).copied;
        const double full = since(start);
        // The stopped run must start from nothing too. There is no such removal before the re-run,
        // which needs the songs the stopped run left.
        fs::remove_all(output);
        // Made anew for each naming, since a requested stop cannot be withdrawn.
        std::stop_source stop;
        testing_support::StopAfter stopper(stop, copiedBeforeTheStop);
        const std::size_t before = RecoveryWorker::run(host, "Slow iPod", stopper, stop.get_token(), naming).copied;
        const auto counted = player.counts();
        start = std::chrono::steady_clock::now();
        const recovery::RecoverySummary rerun = RecoveryWorker::run(host, "Slow iPod", silent, {}, naming);
        const double again = since(start);
        const auto after = player.counts();
        // The counts are running totals, so the difference is what the re-run alone read; it shows
        // as 0 if either count is unavailable.
        const double megabytes = counted && after ? static_cast<double>(after->bytes - counted->bytes) / 1e6 : 0.0;
        std::printf("  %-16s first run %6.2f s (%zu copied); stopped run %zu copied; re-run %5.2f s "
                    "= %.3f x the first run (goal: at most 0.15), %zu copied, %zu there, %.2f MB read\n",
                    naming == RecoveryWorker::Naming::OwnNames ? "own names" : "named after tags", full, copied, before,
                    again, again / full, rerun.copied, rerun.alreadyThere, megabytes);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Without an argument 10 rounds are run; text that is not a number reads as 0 and is raised to
    // 1, so the best times are always set.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // The process id keeps benchmarks running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("rerun-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "home");
    fs::create_directories(root / "Volumes");
    const platform::SandboxHost host(root.string(), (root / "home").string());
    const std::string only = argc > 2 ? argv[2] : "";
    // Each word only switches the other part off, so no word, or an unknown one, runs both.
    if (only != "slow")
        unchangedPlayer(host, root, rounds);
    if (only != "unchanged")
        slowPlayer(host, root);
    fs::remove_all(root);
    return 0;
}
