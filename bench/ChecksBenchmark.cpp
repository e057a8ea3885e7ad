// SPDX-License-Identifier: GPL-3.0-or-later
// What Tracebox's last steps cost: the checks, the device's facts and the summary.
//
// 1. checks: LibraryChecks::run on a player of 40,000 files in F00..F49 (four-letter names as a
//    player gives them; an iPod classic holds about as many), of which 39,000 are named by a
//    track and 1,000 by none, with 1,000
//    tracks more whose files are missing and one track in 25 naming its file in another case,
//    against `find MUSIC -type f > /dev/null` on the same music folder; the two taking turns,
//    warm cache, best and median of ROUNDS.
// 2. report: the benchmark database of 40,000 tracks (an iPod classic's) in a sandbox, beside it
//    a music folder holding the files its tracks name (but one in 100) and 1,000 files more, and
//    SysInfo and SysInfoExtended. In this process: the whole report (PlayerReport::write), and its
//    last steps made alone from the same sources (Device, Checks, Summary), the walk of the music
//    folder apart; this machine's mount table read as the device step reads it. As whole
//    processes: this build's tracebox against BASE_TRACEBOX (another build's), taking turns.
// 3. nano: the same with the database of 8,000 tracks kept compressed, as the largest nano
//    keeps it, as whole processes only.
//
//     build/dev/bench/checks_benchmark [ROUNDS [checks|report|nano [BASE_TRACEBOX]]]
//
// The trees are made below TMPDIR (or /tmp) and removed at the end.
#include "BenchDatabase.h"
#include "CompressedDatabaseWriter.h"
#include "DatabaseHeader.h"
#include "DeviceReport.h"
#include "FileManager.h"
#include "Host.h"
#include "LibraryChecks.h"
#include "MountedPlayer.h"
#include "MusicFiles.h"
#include "PlayerLayout.h"
#include "PlayerReport.h"
#include "RealHost.h"
#include "ReportFolder.h"
#include "ReportSummary.h"
#include "SampleCatalogue.h"
#include "SandboxHost.h"
#include "TrackLocation.h"
#include "iTunesDBParser.h"
#include "iTunesDBSongEnumerator.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

extern char** environ;

namespace {

using player::PlayerLayout;

constexpr int folders = 50;
constexpr int files = 40000;
constexpr int extraFiles = 1000;
constexpr int missingTracks = 1000;

double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "checks_benchmark: %s\n", why.c_str());
    std::exit(1);
}

// Seconds that `arguments` take to run to their end with standard output to /dev/null and the
// environment `environment` (this process's own when empty).
double timed(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data()) != 0
        || ::waitpid(child, &status, 0) != child || status != 0)
        fail(arguments[0] + " failed");
    const double seconds = since(start);
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

struct Figures {
    std::vector<double> runs;
    double best() const { return *std::min_element(runs.begin(), runs.end()); }
    double median() const
    {
        std::vector<double> sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// Runs each of `contenders` once a round, each going first in turn, for `rounds` rounds.
std::vector<Figures> takingTurns(int rounds, const std::vector<std::function<double()>>& contenders)
{
    std::vector<Figures> figures(contenders.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
            const std::size_t which = (static_cast<std::size_t>(round) + turn) % contenders.size();
            figures[which].runs.push_back(contenders[which]());
        }
    return figures;
}

void touch(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot make " + path.string());
    ::close(fd);
}

// The four capital letters of name number `n` (below 26^4): n times a number prime to 26^4, so
// that different numbers give different names spread over the alphabet.
std::string letters(unsigned n)
{
    unsigned code = static_cast<unsigned>((std::uint64_t{n} * 7919U + 13U) % (26U * 26U * 26U * 26U));
    std::string name(4, 'A');
    for (char& c : name) {
        c = static_cast<char>('A' + code % 26);
        code /= 26;
    }
    return name;
}

std::string folderName(int i)
{
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i % folders);
    return name;
}

// Views of `strings` copied one after the other into `bytes`, as the report keeps the tracks' "p".
std::vector<std::string_view> inOneBuffer(const std::vector<std::string>& strings, std::string& bytes)
{
    bytes.clear();
    for (const std::string& text : strings)
        bytes += text;
    std::vector<std::string_view> views;
    std::size_t offset = 0;
    for (const std::string& text : strings) {
        views.push_back(std::string_view(bytes).substr(offset, text.size()));
        offset += text.size();
    }
    return views;
}

// The player `name` of the sandbox at `root`, opened.
std::unique_ptr<player::MountedPlayer> openPlayer(const platform::Host& host, const std::string& name)
{
    platform::Status status;
    std::unique_ptr<player::MountedPlayer> player = player::MountedPlayer::open(host, name, status);
    if (!player)
        fail(status.message());
    return player;
}

void checksAgainstFind(const fs::path& root, int rounds)
{
    const fs::path sandbox = root / "checks";
    const fs::path music = sandbox / "Volumes" / "Pod" / PlayerLayout::musicFolder;
    for (int f = 0; f < folders; ++f)
        fs::create_directories(music / folderName(f));
    std::vector<std::string> locations;
    std::string bytes;
    for (int i = 0; i < files; ++i) {
        const std::string folder = folderName(i);
        const std::string name = letters(static_cast<unsigned>(i / folders)) + ".mp3";
        touch(music / folder / name);
        if (i >= files - extraFiles)
            continue;  // the files no track names
        std::string named = name;
        if (i % 25 == 0)
            std::transform(named.begin(), named.end(), named.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
        locations.push_back(player::TrackLocation::locationOfFile(folder + "/" + named));
    }
    for (int j = 0; j < missingTracks; ++j)
        locations.push_back(player::TrackLocation::locationOfFile(
            folderName(j) + "/" + letters(static_cast<unsigned>(files / folders + j / folders)) + ".mp3"));
    // A database lists its tracks in no order of their folders; the report keeps their locations
    // one after the other in one buffer.
    std::shuffle(locations.begin(), locations.end(), std::mt19937(20261219));
    const std::vector<std::string_view> views = inOneBuffer(locations, bytes);

    const platform::SandboxHost host(sandbox.string());
    const std::unique_ptr<player::MountedPlayer> player = openPlayer(host, "Pod");
    const auto checks = [&] {
        const auto start = std::chrono::steady_clock::now();
        const diagnostic::LibraryChecks result = diagnostic::LibraryChecks::run(player.get(), views);
        const double seconds = since(start);
        if (result.files != files || result.missing.size() != missingTracks || result.extra.size() != extraFiles)
            fail("the checks found " + std::to_string(result.files) + " files, " + std::to_string(result.missing.size())
                 + " missing, " + std::to_string(result.extra.size()) + " extra");
        return seconds;
    };
    const auto find = [&] { return timed({"find", music.string(), "-type", "f"}); };
    checks();  // the page cache warmed
    const std::vector<Figures> figures = takingTurns(rounds, {find, checks});
    std::printf("Checks: %d files in %d folders (%d named by no track), %zu tracks (%d missing), local, warm cache, "
                "%d rounds\n",
                files, folders, extraFiles, locations.size(), missingTracks, rounds);
    std::printf("  find MUSIC -type f      best %7.1f ms, median %7.1f ms\n", figures[0].best() * 1e3,
                figures[0].median() * 1e3);
    std::printf("  LibraryChecks::run      best %7.1f ms, median %7.1f ms = %.2f x find (median %.2f x; goal: "
                "within 1.5)\n",
                figures[1].best() * 1e3, figures[1].median() * 1e3, figures[1].best() / figures[0].best(),
                figures[1].median() / figures[0].median());
    std::fflush(stdout);
}

// The "p" of every track of the plain database at `path`, in its order.
std::vector<std::string> locationsOf(const fs::path& path)
{
    const auto parser = itunesdb::iTunesDBParser::initWithPath(path.string());
    if (!parser)
        fail("cannot read " + path.string());
    std::vector<std::string> locations;
    const auto tracks = parser->songEnumerator();
    while (const std::optional<platform::PlistValue> track = tracks->nextObject()) {
        const platform::PlistValue* location = track->find("p");
        locations.emplace_back(location != nullptr && location->isString() ? location->string() : std::string_view());
    }
    return locations;
}

// Runs this build's tracebox and `base` (when given) in the sandbox at `root` in turn, and
// prints their figures.
void programsInTurn(const fs::path& root, int rounds, const std::string& self, const std::string& base)
{
    const std::vector<std::string> environment = {"SANDBOX_ROOT=" + root.string(), "HOME=" + (root / "home").string(),
                                                  "QT_QPA_PLATFORM=offscreen",
                                                  "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
    const auto program = [&](const std::string& path) {
        return [&, path] {
            fs::remove_all(root / "Tracebox");
            return timed({path}, environment);
        };
    };
    std::vector<std::function<double()>> programs = {program(self)};
    if (!base.empty())
        programs.push_back(program(base));
    const std::vector<Figures> whole = takingTurns(rounds, programs);
    std::printf("  tracebox, this build                 best %7.1f ms, median %7.1f ms\n", whole[0].best() * 1e3,
                whole[0].median() * 1e3);
    if (!base.empty())
        std::printf("  tracebox, BASE_TRACEBOX              best %7.1f ms, median %7.1f ms; this build %.2f x "
                    "(median %.2f x; goal: at most 1.10)\n",
                    whole[1].best() * 1e3, whole[1].median() * 1e3, whole[0].best() / whole[1].best(),
                    whole[0].median() / whole[1].median());
    std::fflush(stdout);
}

// Makes the player `playerName` in the sandbox at `root`: the benchmark database of `tracks`
// tracks (compressed when `compressed`), the files its tracks name but one in 100, 1,000 files
// no track names, SysInfo and SysInfoExtended. Returns the tracks' locations.
std::vector<std::string> makePlayer(const fs::path& root, const std::string& playerName, unsigned tracks, bool compressed)
{
    const fs::path player = root / "Volumes" / playerName;
    fs::create_directories(player / PlayerLayout::databaseFolder);
    fs::create_directories(player / PlayerLayout::deviceFolder);
    fs::create_directories(root / "home");
    const std::string bytes = bench::largeDatabase(tracks);
    const fs::path plain = root / "plain-database";
    std::ofstream(plain, std::ios::binary) << bytes;
    const std::vector<std::string> locations = locationsOf(plain);
    fs::remove(plain);
    const auto at = [&](PlayerLayout::ControlFile file) { return player / PlayerLayout::pathOf(file); };
    std::ofstream(at(compressed ? PlayerLayout::ControlFile::CompressedDatabase : PlayerLayout::ControlFile::Database),
                  std::ios::binary)
        << (compressed ? dbwriter::CompressedDatabaseWriter::compress(bytes) : bytes);
    std::ofstream(at(PlayerLayout::ControlFile::SysInfo), std::ios::binary) << sample::sysInfo();
    std::ofstream(at(PlayerLayout::ControlFile::SysInfoExtended), std::ios::binary) << sample::sysInfoExtended();
    for (int f = 0; f < folders; ++f)
        fs::create_directories(player / PlayerLayout::pathOfMusic(folderName(f)));
    for (std::size_t i = 0; i < locations.size(); ++i)
        if (i % 100 != 0)
            touch(player / PlayerLayout::pathOfMusic(player::TrackLocation::fileOfLocation(locations[i])));
    for (int j = 0; j < extraFiles; ++j)
        touch(player / PlayerLayout::pathOfMusic(folderName(j) + "/X" + letters(static_cast<unsigned>(j)).substr(1) + ".m4a"));
    return locations;
}

void nanoAgainstBase(const fs::path& root, int rounds, const std::string& self, const std::string& base)
{
    const fs::path sandbox = root / "nano";
    makePlayer(sandbox, "Bench nano", 8000, true);
    std::printf("Nano: the benchmark database of 8,000 tracks compressed, sandbox, warm cache, %d rounds\n", rounds);
    programsInTurn(sandbox, rounds, self, base);
}

void reportAgainstBase(const fs::path& root, int rounds, const std::string& self, const std::string& base)
{
    const std::string playerName = "Bench iPod";
    const std::vector<std::string> locations = makePlayer(root, playerName, 40000, false);
    const fs::path player = root / "Volumes" / playerName;
    const fs::path database = player / PlayerLayout::pathOf(PlayerLayout::ControlFile::Database);
    std::size_t musicFiles = 0;
    for (const auto& entry : fs::recursive_directory_iterator(player / PlayerLayout::musicFolder))
        musicFiles += entry.is_regular_file() ? 1 : 0;

    // In this process: the whole report, and its last steps alone from the same sources.
    const platform::SandboxHost host(root.string(), (root / "home").string());
    const fs::path inProcess = root / "in-process";
    const auto wholeReport = [&] {
        fs::remove_all(inProcess);
        const auto start = std::chrono::steady_clock::now();
        const diagnostic::PlayerReport::Outcome outcome = diagnostic::PlayerReport::write(host, inProcess.string(), playerName);
        const double seconds = since(start);
        if (outcome.status != 0)
            fail("the report failed: " + outcome.message);
        return seconds;
    };
    wholeReport();
    const std::unique_ptr<player::MountedPlayer> opened = openPlayer(host, playerName);
    std::string start(diagnostic::DatabaseHeader::longestRead, '\0');
    std::ifstream(database, std::ios::binary).read(start.data(), static_cast<std::streamsize>(start.size()));
    std::string bytes;
    const std::vector<std::string_view> views = inOneBuffer(locations, bytes);
    const fs::path steps = root / "steps";
    double device = 0;
    double checks = 0;
    double walk = 0;
    const auto lastSteps = [&] {
        fs::remove_all(steps);
        diagnostic::ReportFolder out(platform::FileManager(host), steps.string());
        auto begun = std::chrono::steady_clock::now();
        diagnostic::DeviceReport::Sources sources;
        sources.player = opened.get();
        sources.volumePath = "/Volumes/" + playerName;
        sources.databaseStart = std::as_bytes(std::span(start));
        sources.decoded = "iTunesDB";
        for (const PlayerLayout::ControlFile file : {PlayerLayout::ControlFile::SysInfo, PlayerLayout::ControlFile::SysInfoExtended}) {
            platform::Status status;
            const std::unique_ptr<player::PlayerFile> read = opened->openControlFile(file, status);
            if (!read)
                fail(status.message());
            (file == PlayerLayout::ControlFile::SysInfo ? sources.sysInfo : sources.sysInfoExtended) =
                diagnostic::DeviceReport::readStart(*read, diagnostic::DeviceReport::longestDeviceFile);
            (void)out.copyNewFile(*read, std::string(PlayerLayout::nameOf(file)));
        }
        const diagnostic::DeviceReport facts = diagnostic::DeviceReport::read(sources, host);
        out.writePropertyList("Device", facts.plist());
        device = since(begun);
        // The checks as the report makes them, the walk of the music folder and the comparison
        // timed apart: the walk needs nothing from the decode.
        begun = std::chrono::steady_clock::now();
        const std::optional<diagnostic::MusicFiles> listed = diagnostic::MusicFiles::list(*opened);
        walk = since(begun);
        const diagnostic::LibraryChecks found = diagnostic::LibraryChecks::run(listed, views);
        out.writePropertyList("Checks", found.plist());
        out.writeText("Summary", diagnostic::ReportSummary::text(facts, found, locations.size(), 101));
        checks = since(begun);
        return device + checks;
    };
    Figures deviceTimes;
    Figures checksTimes;
    Figures walkTimes;
    Figures comparisonTimes;
    const auto lastStepsNoted = [&] {
        const double seconds = lastSteps();
        deviceTimes.runs.push_back(device);
        checksTimes.runs.push_back(checks);
        walkTimes.runs.push_back(walk);
        comparisonTimes.runs.push_back(checks - walk);
        return seconds;
    };
    const std::vector<Figures> inside = takingTurns(rounds, {wholeReport, lastStepsNoted});
    std::printf("Report: the 40,000-track benchmark database, %zu files in its music folder, sandbox, warm cache, "
                "%d rounds\n",
                musicFiles, rounds);
    std::printf("  in this process: whole report        best %7.1f ms, median %7.1f ms\n", inside[0].best() * 1e3,
                inside[0].median() * 1e3);
    std::printf("  Device (with the two copies)         best %7.1f ms, median %7.1f ms\n", deviceTimes.best() * 1e3,
                deviceTimes.median() * 1e3);
    std::printf("  Checks and Summary                   best %7.1f ms, median %7.1f ms\n", checksTimes.best() * 1e3,
                checksTimes.median() * 1e3);
    std::printf("    of which the walk of the music folder best %7.1f ms, median %7.1f ms\n", walkTimes.best() * 1e3,
                walkTimes.median() * 1e3);
    std::printf("    and the comparison, Checks and Summary  best %7.1f ms, median %7.1f ms\n",
                comparisonTimes.best() * 1e3, comparisonTimes.median() * 1e3);
    // The report lists the music folder beside the decode: what its last steps add is the device,
    // the comparison, Checks and Summary; the walk, which the decode hides, only on a machine
    // without a core to spare.
    const double added = inside[1].median() - walkTimes.median();
    const double rest = inside[0].median() - added;
    std::printf("  the last steps, the walk beside the decode: median %.1f ms = %.1f %% on top of the rest of the report "
                "(%.1f ms; goal: at most 10 %%)\n",
                added * 1e3, 100 * added / rest, rest * 1e3);
    std::printf("  with the walk after the decode they would add median %.1f ms = %.1f %%\n", inside[1].median() * 1e3,
                100 * inside[1].median() / rest);
    std::fflush(stdout);

    // The mount table of this machine, as the device step looks its player up outside a sandbox:
    // the first lookup reads it, later ones only when the kernel says it changed.
    {
        const platform::RealHost machine;
        auto begun = std::chrono::steady_clock::now();
        (void)machine.mountedRemovableMedia();
        const double firstLookup = since(begun);
        begun = std::chrono::steady_clock::now();
        (void)machine.volumeMount("/Volumes/" + playerName);
        std::printf("  this machine's mount table: read for the volumes %.2f ms, then the device's lookup %.3f ms\n",
                    firstLookup * 1e3, since(begun) * 1e3);
    }

    // As whole processes, in the sandbox as the figures script runs them.
    programsInTurn(root, rounds, self, base);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string which = argc > 2 ? argv[2] : "";
    const std::string base = argc > 3 ? argv[3] : "";
    if (rounds < 1 || (!which.empty() && which != "checks" && which != "report" && which != "nano")) {
        std::fprintf(stderr, "usage: %s [ROUNDS [checks|report|nano [BASE_TRACEBOX]]]\n", argv[0]);
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/checks-benchmark-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("cannot make a folder in " + pattern);
    const fs::path root = pattern;
    if (which.empty() || which == "checks")
        checksAgainstFind(root, rounds);
    if (which.empty() || which == "report")
        reportAgainstBase(root, rounds, TRACEBOX, base);
    if (which.empty() || which == "nano")
        nanoAgainstBase(root, rounds, TRACEBOX, base);
    fs::remove_all(root);
    return 0;
}
