// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery's speed against the plain tools on the same files in the same run, round after
// round taking turns, medians (the machine is shared and noisy):
//
//   healthy    20,000 files of 64 KiB in 50 folders, player and output on the local file system
//              (the one of TMPDIR, named in the output), warm cache: the recovery without its
//              windows against find | xargs cp -t copying the same files into one folder.
//   damaged    the tests' faulty player (FUSE) over 2,000 files of 64 KiB, every read reaching
//              the player: the recovery with K ranges of one sector that fail at once, each in a
//              file of its own, against the same recovery with none; and the time of one failed
//              read, measured on the mount. Goal: the healthy time plus K x 3 failed reads, plus
//              10 per cent.
//   throttled  the faulty player serving 20 MB/s over 15 files of 4 MB: the recovery against
//              find | xargs cat > /dev/null reading the same files off the mount.
//
//     build/dev/bench/speed_figures [ROUNDS [healthy|damaged|throttled]...]
//
// The faulty player needs FUSE (root, or fusermount3 for the user); without it those cases say so.
#include "FaultyPlayer.h"
#include "PlayerLayout.h"
#include "ProgressListener.h"
#include "RecoveryWorker.h"
#include "SandboxHost.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using recovery::RecoveryWorker;
using testing_support::FaultyPlayer;

namespace {

class Silent final : public recovery::ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 != 0 ? values[half] : (values[half - 1] + values[half]) / 2;
}

std::string fileSystemOf(const fs::path& path)
{
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
        return "ext4 (or ext2/ext3)";
    case TMPFS_MAGIC:
        return "tmpfs";
    case BTRFS_SUPER_MAGIC:
        return "btrfs";
    case XFS_SUPER_MAGIC:
        return "xfs";
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(info.f_type));
        return text;
    }
    }
}

// `count` files of `size` bytes in 50 folders below `music`, each with bytes of its own.
void writeSongs(const fs::path& music, int count, std::size_t size)
{
    std::mt19937_64 random(11);
    std::string block(size, '\0');
    for (char& c : block)
        c = static_cast<char>(random());
    for (int i = 0; i < count; ++i) {
        char folder[8];
        char name[16];
        std::snprintf(folder, sizeof folder, "F%02d", i % 50);
        std::snprintf(name, sizeof name, "S%05d.mp3", i);
        fs::create_directories(music / folder);
        for (std::size_t k = 0; k < 8 && k < size; ++k)
            block[k] = static_cast<char>(i >> (8 * k));
        std::ofstream(music / folder / name, std::ios::binary) << block;
    }
}

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

struct Sandbox {
    fs::path root;
    platform::SandboxHost host;
    fs::path output;

    explicit Sandbox(const fs::path& at)
        : root(at), host((fs::create_directories(at / "home"), at.string()), (at / "home").string()),
          output(at / "home" / "Desktop" / "Songlift")
    {
        fs::create_directories(root / "Volumes");
    }
    ~Sandbox() { fs::remove_all(root); }

    void clearOutput() const
    {
        fs::remove_all(output);
        ::sync();
    }
    // Seconds that a recovery of `volume` into an emptied output folder takes; exits unless it
    // copied `files` files with `damaged` of them damaged.
    double recover(const std::string& volume, std::size_t files, std::size_t damaged = 0) const
    {
        clearOutput();
        Silent silent;
        const auto start = std::chrono::steady_clock::now();
        const recovery::RecoverySummary summary = RecoveryWorker::run(host, volume, silent);
        const double seconds = since(start);
        if (summary.copied != files || summary.damaged.size() != damaged) {
            std::fprintf(stderr, "the recovery copied %zu of %zu files, %zu damaged of %zu\n", summary.copied, files,
                         summary.damaged.size(), damaged);
            std::exit(1);
        }
        return seconds;
    }
};

// Runs each of `runs` once a round for `rounds` rounds, each round starting one further along,
// and gives each one's times.
std::vector<std::vector<double>> takingTurns(int rounds, const std::vector<std::function<double()>>& runs)
{
    std::vector<std::vector<double>> times(runs.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t turn = 0; turn < runs.size(); ++turn) {
            const std::size_t which = (turn + static_cast<std::size_t>(round)) % runs.size();
            times[which].push_back(runs[which]());
        }
    return times;
}

void printTimes(const char* label, const std::vector<double>& times)
{
    std::printf("  %-34s median %8.1f ms, best %8.1f ms (", label, median(times) * 1e3,
                *std::min_element(times.begin(), times.end()) * 1e3);
    for (std::size_t i = 0; i < times.size(); ++i)
        std::printf(i == 0 ? "%.0f" : " %.0f", times[i] * 1e3);
    std::printf(")\n");
}

void healthy(const fs::path& at, int rounds)
{
    constexpr int files = 20000;
    constexpr std::size_t size = 64 * 1024;
    const Sandbox box(at);
    const fs::path music = box.root / "Volumes" / "Bench iPod" / player::PlayerLayout::musicFolder;
    writeSongs(music, files, size);
    const std::string list = "find '" + music.string() + "' -type f -print0 | xargs -0 ";
    run(list + "cat > /dev/null");  // warms the cache
    const auto cp = [&] {
        box.clearOutput();
        fs::create_directories(box.output);
        const auto start = std::chrono::steady_clock::now();
        run(list + "cp -t '" + box.output.string() + "'");
        return since(start);
    };
    const auto recovery = [&] { return box.recover("Bench iPod", files); };
    const auto times = takingTurns(rounds, {cp, recovery});
    std::printf("Healthy player: %d files of %zu KiB in 50 folders, player and output on %s, warm cache, %d rounds\n",
                files, size / 1024, fileSystemOf(box.root).c_str(), rounds);
    printTimes("find | xargs cp -t", times[0]);
    printTimes("the recovery", times[1]);
    std::printf("  recovery = %.3f x cp (medians; goal: within 1.05)\n\n", median(times[1]) / median(times[0]));
    std::fflush(stdout);
}

// Seconds that one read of `bytes` at `offset` of `file` takes, the median of `count`; with
// `failing`, reads that must fail.
double readTime(const fs::path& file, std::uint64_t offset, std::size_t bytes, bool failing, int count = 41)
{
    std::vector<double> times;
    std::vector<char> buffer(bytes);
    for (int i = 0; i < count; ++i) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "cannot open %s\n", file.c_str());
            std::exit(1);
        }
        const auto start = std::chrono::steady_clock::now();
        const ssize_t got = ::pread(fd, buffer.data(), bytes, static_cast<off_t>(offset));
        times.push_back(since(start));
        ::close(fd);
        if ((got < 0) != failing) {
            std::fprintf(stderr, "a read of %s did not %s\n", file.c_str(), failing ? "fail" : "succeed");
            std::exit(1);
        }
    }
    return median(times);
}

std::string songPath(int index)
{
    char path[32];
    std::snprintf(path, sizeof path, "F%02d/S%05d.mp3", index % 50, index);
    return player::PlayerLayout::pathOfMusic(path);
}

void damaged(const fs::path& at, int rounds, const std::vector<int>& rangeCounts)
{
    constexpr int files = 2000;
    constexpr std::size_t size = 64 * 1024;
    const Sandbox box(at);
    const fs::path source = box.root / "source";
    writeSongs(source / player::PlayerLayout::musicFolder, files, size);
    FaultyPlayer::Faults whole;
    whole.uncachedReads = true;
    FaultyPlayer player(source.string(), (box.root / "Volumes" / "Sick iPod").string(), whole);
    if (!player.failure().empty()) {
        std::printf("Damaged player: the faulty player did not mount: %s\n\n", player.failure().c_str());
        return;
    }
    // One sector in the middle of a file, in files spread over the player. The healthy player
    // has as many ranges, in files it does not hold, so that both pay the same for the player's
    // matching of every read against its ranges.
    constexpr std::uint64_t badOffset = 20000;
    const auto faultsWith = [&](int ranges, bool held) {
        FaultyPlayer::Faults faults = whole;
        for (int i = 0; i < ranges; ++i)
            faults.badRanges.push_back({songPath(i * (files / ranges)) + (held ? "" : ".absent"), badOffset, 1});
        return faults;
    };
    player.change(faultsWith(1, true));
    const fs::path first = fs::path(player.mountPoint()) / songPath(0);
    const fs::path second = fs::path(player.mountPoint()) / songPath(1);
    const double oneFailedRead = readTime(first, badOffset, 512, true);
    const double sectorRead = readTime(second, 0, 512, false);
    const double pieceRead = readTime(second, 0, 64 * 1024, false);
    std::printf("Damaged player: %d files of %zu KiB on the faulty player, every read reaching it, %d rounds\n", files,
                size / 1024, rounds);
    std::printf("  one read, one bad range: failed %.1f us, a sector %.1f us, 64 KiB %.1f us (medians of 41)\n",
                oneFailedRead * 1e6,
                sectorRead * 1e6, pieceRead * 1e6);
    for (const int ranges : rangeCounts) {
        // A failed read as long as it takes on this player, with its K ranges.
        player.change(faultsWith(ranges, true));
        const double failedRead = readTime(first, badOffset, 512, true);
        const auto healthyRun = [&] {
            player.change(faultsWith(ranges, false));
            return box.recover("Sick iPod", files);
        };
        const auto damagedRun = [&] {
            player.change(faultsWith(ranges, true));
            return box.recover("Sick iPod", files, static_cast<std::size_t>(ranges));
        };
        const auto times = takingTurns(rounds, {healthyRun, damagedRun});
        const double goal = (median(times[0]) + ranges * 3 * failedRead) * 1.10;
        std::printf("  K = %d bad ranges of one sector (a failed read %.1f us with them):\n", ranges, failedRead * 1e6);
        printTimes("healthy", times[0]);
        printTimes("damaged", times[1]);
        std::printf("  damaged - healthy = %.1f ms = %.1f failed reads a range; goal: at most %.1f ms, %s\n",
                    (median(times[1]) - median(times[0])) * 1e3,
                    (median(times[1]) - median(times[0])) / failedRead / ranges, goal * 1e3,
                    median(times[1]) <= goal ? "met" : "not met");
        std::fflush(stdout);
    }
    std::printf("\n");
}

void throttled(const fs::path& at, int rounds)
{
    constexpr int files = 15;
    constexpr std::size_t size = 4000000;
    constexpr std::uint64_t rate = 20000000;
    const Sandbox box(at);
    const fs::path source = box.root / "source";
    writeSongs(source / player::PlayerLayout::musicFolder, files, size);
    FaultyPlayer::Faults faults;
    faults.bytesPerSecond = rate;
    FaultyPlayer player(source.string(), (box.root / "Volumes" / "Slow iPod").string(), faults);
    if (!player.failure().empty()) {
        std::printf("Throttled player: the faulty player did not mount: %s\n\n", player.failure().c_str());
        return;
    }
    const std::string music = (fs::path(player.mountPoint()) / player::PlayerLayout::musicFolder).string();
    const auto cat = [&] {
        const auto start = std::chrono::steady_clock::now();
        run("find '" + music + "' -type f -print0 | xargs -0 cat > /dev/null");
        return since(start);
    };
    const auto recovery = [&] { return box.recover("Slow iPod", files); };
    const auto times = takingTurns(rounds, {cat, recovery});
    std::printf("Throttled player: %d files of %zu MB on the faulty player at %.0f MB/s, %d rounds\n", files,
                size / 1000000, static_cast<double>(rate) / 1e6, rounds);
    printTimes("find | xargs cat > /dev/null", times[0]);
    printTimes("the recovery", times[1]);
    std::printf("  recovery = %.3f x cat (medians; goal: within 1.03)\n\n", median(times[1]) / median(times[0]));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::string> cases(argv + std::min(argc, 2), argv + argc);
    if (cases.empty())
        cases = {"healthy", "damaged", "throttled"};
    const fs::path root = fs::temp_directory_path() / ("speed-figures-" + std::to_string(::getpid()));
    const std::string why = FaultyPlayer::unavailable();
    for (const std::string& which : cases) {
        if (which == "healthy") {
            healthy(root, rounds);
        } else if ((which == "damaged" || which == "throttled") && !why.empty()) {
            std::printf("%s: no faulty player here (%s)\n\n", which.c_str(), why.c_str());
        } else if (which == "damaged") {
            damaged(root, rounds, {10, 100});
        } else if (which == "throttled") {
            throttled(root, rounds);
        } else {
            std::fprintf(stderr, "no case %s: healthy, damaged, throttled\n", which.c_str());
            return 2;
        }
    }
    return 0;
}
