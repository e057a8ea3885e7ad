// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyPlayer.h"

#include "TempTree.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef FAULTY_PLAYER_PYTHON
#error "FAULTY_PLAYER_PYTHON must name the Python that runs the faulty player"
#endif
#ifndef FAULTY_PLAYER_SCRIPT
#error "FAULTY_PLAYER_SCRIPT must name tests/tools/faulty_player.py"
#endif

namespace testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long the script may take to mount, and to answer a question.
constexpr auto startLimit = 20s;
constexpr auto answerLimit = 5s;

// Takes errno as it stands, so it must be called before anything else that can change it.
std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// The mount point field of /proc/self/mountinfo, its escapes ("\040" for a space) undone.
std::string unescaped(const std::string& field)
{
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The kernel writes a backslash itself as "\134", so each one starts a three-digit octal
        // escape: "\040" is read as 040 in base 8, 32, a space. The step of 3 and the loop's own
        // step pass over all four characters.
        if (field[i] == '\\' && i + 3 < field.size()) {
            path += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

void writeAtomically(const std::string& path, const std::string& text)
{
    // The new text is written beside the old file and then renamed over it, which is one step
    // within a file system: a reader that polls the path finds the old text or the new, never half
    // of one.
    writeFile(path + ".new", text);
    fs::rename(path + ".new", path);
}

// A duration as the script takes it, in seconds with a decimal point whatever the locale.
std::string seconds(std::chrono::milliseconds duration)
{
    // A negative duration counts as zero. The parts are printed as integers, so 1500 ms gives
    // "1.500" and 50 ms "0.050".
    const auto count = static_cast<unsigned long long>(std::max<std::int64_t>(duration.count(), 0));
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%03llu", count / 1000, count % 1000);
    return text;
}

// The faults as the script's options take them: "--NAME VALUE" on its command line, or
// "NAME VALUE" lines of its control file; a flag has an empty value.
std::vector<std::pair<std::string, std::string>> options(const FaultyPlayer::Faults& faults)
{
    std::vector<std::pair<std::string, std::string>> all;
    for (const std::string& pattern : faults.failedReads)
        all.emplace_back("fail-reads", pattern);
    // The optional faults are sent whenever they hold a value, so 0 is passed on as a limit; for
    // plain numbers such as bytesPerSecond, 0 means that the option is left out.
    if (faults.failAfterOpens)
        all.emplace_back("fail-after-opens", std::to_string(*faults.failAfterOpens));
    if (faults.failAfterBytes)
        all.emplace_back("fail-after-bytes", std::to_string(*faults.failAfterBytes));
    all.emplace_back("pulled-error", faults.pulledError);
    if (faults.pulledUnmounts)
        all.emplace_back("pulled-unmounts", "");
    if (faults.vanishAfterBytes)
        all.emplace_back("vanish-after-bytes", std::to_string(*faults.vanishAfterBytes));
    if (faults.bytesPerSecond != 0)
        all.emplace_back("rate", std::to_string(faults.bytesPerSecond));
    if (faults.uncachedReads)
        all.emplace_back("uncached-reads", "");
    // The parts are joined by colons: 4096 bytes at 262144 of song.mp3 become
    // "song.mp3:262144:4096". A weak range adds its number of failures as a fourth part.
    for (const FaultyPlayer::ByteRange& range : faults.badRanges)
        all.emplace_back("bad-range",
                         range.pattern + ":" + std::to_string(range.offset) + ":" + std::to_string(range.length));
    for (const FaultyPlayer::WeakRange& range : faults.weakRanges)
        all.emplace_back("weak-range", range.pattern + ":" + std::to_string(range.offset) + ":"
                                           + std::to_string(range.length) + ":" + std::to_string(range.failures));
    if (faults.failDelay.count() > 0)
        all.emplace_back("fail-delay", seconds(faults.failDelay));
    if (faults.quickFailures != 0)
        all.emplace_back("quick-failures", std::to_string(faults.quickFailures));
    // resetFor is sent only along with resetAfterBytes; set alone, it has no effect.
    if (faults.resetAfterBytes) {
        all.emplace_back("reset-after-bytes", std::to_string(*faults.resetAfterBytes));
        all.emplace_back("reset-seconds", seconds(faults.resetFor));
    }
    for (const std::string& pattern : faults.unlistable)
        all.emplace_back("unlistable", pattern);
    return all;
}

std::string checkMachine()
{
    // Opening the device, not just looking for it, shows that this user may use it and that the
    // kernel answers.
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
        return failed("no faulty player: /dev/fuse cannot be used");
    ::close(fuse);
    // Root mounts directly; another user needs the setuid helper, under either of its names.
    if (::geteuid() != 0 && ChildProcess::programPath("fusermount3").empty()
        && ChildProcess::programPath("fusermount").empty())
        return "no faulty player: no fusermount3 on PATH to mount for a user who is not root (Debian's fuse3)";
    if (::access(FAULTY_PLAYER_PYTHON, X_OK) != 0)
        return failed("no faulty player: no Python at " FAULTY_PLAYER_PYTHON);
    // An array and not a pointer to a literal, because mkstemp writes the name it chose over the
    // X's.
    char log[] = "/tmp/faulty-player-check-XXXXXX";
    const int logFd = ::mkstemp(log);
    if (logFd < 0)
        return failed("no faulty player: no temporary file");
    ::close(logFd);
    const int status = ChildProcess::run({FAULTY_PLAYER_PYTHON, FAULTY_PLAYER_SCRIPT, "--check"}, log);
    std::string said = readFile(log);
    ::unlink(log);
    while (!said.empty() && said.back() == '\n')
        said.pop_back();
    // The script's own words come first; the fixed text stands in only when it failed without
    // saying anything.
    if (status != 0)
        return "no faulty player: " + (said.empty() ? std::string(FAULTY_PLAYER_SCRIPT " --check failed") : said)
               + " (Debian's python3-fusepy)";
    return {};
}

} // namespace

std::string FaultyPlayer::unavailable()
{
    // Checked by the first call only; a change to the machine during the test program's run is not
    // noticed.
    static const std::string why = checkMachine();
    return why;
}

// A step that fails leaves its reason in failure_ and returns without throwing. The object is then
// complete, so its destructor still runs and clears up what had been set up by that point.
FaultyPlayer::FaultyPlayer(const std::string& source, const std::string& mountPoint, const Faults& faults)
    : mountPoint_(mountPoint)
{
    std::error_code error;
    // symlink_status does not follow a link, so even a dangling link counts as existing and no
    // folder is made for it.
    if (!fs::exists(fs::symlink_status(mountPoint_, error))) {
        fs::create_directories(mountPoint_, error);
        // Set only when the folder was made here, so that unmount() leaves a folder of the
        // caller's alone. Parent folders made along the way are not removed by it.
        madeMountPoint_ = !error;
    }
    // The mount table lists resolved paths, so mounted() compares with this form; with a link in
    // mountPoint_ the plain path would never match. It is worked out before the mount covers the
    // folder.
    canonicalMountPoint_ = fs::weakly_canonical(mountPoint_, error).string();
    std::string pattern = (fs::temp_directory_path() / "faulty-player-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        failure_ = failed("no folder for the faulty player's files");
        return;
    }
    // Set only once the folder exists; the destructor takes an empty state_ to mean that there is
    // nothing to remove.
    state_ = pattern;

    int ends[2] = {-1, -1};
    // The child gets the read end and this object keeps the write end. The read end comes to
    // end-of-file when the write end closes, which the kernel sees to even if the test crashes.
    // Close-on-exec keeps other children from holding the write end open.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        failure_ = failed("no pipe for the faulty player");
        return;
    }
    // Descriptor 3 of the child: an end that is 3 already would keep its close-on-exec flag.
    int readEnd = ends[0];
    // F_DUPFD_CLOEXEC gives the lowest free descriptor from 10 up. Ends 0 to 2 are moved as well,
    // since the child's standard streams take those numbers.
    if (readEnd <= 3) {
        readEnd = ::fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
        ::close(ends[0]);
    }
    watch_ = ends[1];

    std::vector<std::string> argv = {FAULTY_PLAYER_PYTHON, FAULTY_PLAYER_SCRIPT, "--ready", file("ready"),
                                     "--control", file("control"), "--counts", file("counts"),
                                     "--ask", file("ask"), "--watch-fd", "3"};
    for (const auto& [name, value] : options(faults)) {
        // A fault with a value becomes two arguments, "--rate" and "1000"; a flag such as
        // "--uncached-reads" stands alone, without an empty argument after it.
        argv.push_back("--" + name);
        if (!value.empty())
            argv.push_back(value);
    }
    argv.push_back(source);
    argv.push_back(mountPoint_);
    process_ = ChildProcess(argv, file("log"), readEnd);
    ::close(readEnd);
    if (!process_.started()) {
        failure_ = failed("cannot start " FAULTY_PLAYER_SCRIPT);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + startLimit;
    // The ready file is looked for every 5 ms. Checking the process in each turn reports a script
    // that died at once, with its log, and not only after the 20 seconds.
    while (!fs::exists(file("ready"), error)) {
        if (!process_.running()) {
            failure_ = "the faulty player did not mount " + mountPoint_ + ": " + log();
            return;
        }
        if (std::chrono::steady_clock::now() >= end) {
            failure_ = "the faulty player did not mount " + mountPoint_ + " in time: " + log();
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (!mounted())
        failure_ = "the faulty player says it is ready, but nothing is mounted on " + canonicalMountPoint_;
}

FaultyPlayer::FaultyPlayer(const std::string& source, const std::string& mountPoint)
    : FaultyPlayer(source, mountPoint, Faults())
{
}

FaultyPlayer::~FaultyPlayer()
{
    // The process must have ended before its folder is removed, since its log and control files
    // lie there. What unmount() returns is dropped here; a test that cares calls it itself
    // beforehand.
    unmount();
    if (!state_.empty())
        removeTree(state_);
}

bool FaultyPlayer::mounted() const
{
    std::ifstream table("/proc/thread-self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE OPTIONS
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        // The number of tags before the " - " varies, so the type cannot be found by counting
        // fields from the left; it is the first word after the separator.
        const std::size_t separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream after(line.substr(separator + 3));
        std::string type;
        after >> type;
        // Both must match: another file system on the same folder, or a faulty player mounted
        // elsewhere, is not this one.
        if (type == "fuse.faulty_player" && unescaped(point) == canonicalMountPoint_)
            return true;
    }
    return false;
}

std::string FaultyPlayer::log() const
{
    std::string text = readFile(file("log"));
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    // Callers put this at the end of a message, which would otherwise stop at its colon.
    return text.empty() ? "(it said nothing)" : text;
}

void FaultyPlayer::change(const Faults& faults)
{
    // Writes the full set of faults, not the difference from the last one: a line such as "rate
    // 1000", or a bare name for a flag. It returns once the file is in place, without waiting for
    // an answer from the script.
    std::string text;
    for (const auto& [name, value] : options(faults))
        text += value.empty() ? name + "\n" : name + " " + value + "\n";
    writeAtomically(file("control"), text);
}

// SIGKILL leaves the script no chance to unmount, so the mount stays until unmount() takes it
// down; counts() returns none from here on.
void FaultyPlayer::vanish() { process_.kill(); }

std::optional<FaultyPlayer::Counts> FaultyPlayer::counts()
{
    if (!process_.running())
        return std::nullopt;
    // Each question has a new number, and only an answer that repeats it counts. On the second
    // call, a file still ending in 1 is passed over until the script has answered 2, so old counts
    // are not taken for new ones.
    const std::string serial = std::to_string(++serial_);
    writeAtomically(file("ask"), serial + "\n");
    const auto end = std::chrono::steady_clock::now() + answerLimit;
    while (std::chrono::steady_clock::now() < end && process_.running()) {
        std::istringstream answer(readFile(file("counts")));
        std::string opens, reads, bytes, waiting, asked, answered;
        Counts counts;
        // The file holds names and numbers in turn, and the names are skipped unchecked. If it is
        // empty, short or malformed, the reading stops early and `answered` stays empty, which
        // equals no serial, so the loop tries again.
        answer >> opens >> counts.opens >> reads >> counts.reads >> bytes >> counts.bytes >> waiting >> counts.waiting
            >> asked >> answered;
        if (answered == serial)
            return counts;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// May be called more than once: the descriptor and the flag are reset as they are dealt with, so
// the destructor's call after a test's own finds nothing left to do.
std::string FaultyPlayer::unmount()
{
    // libfuse ends its loop on SIGTERM and takes the mount down, detached if it is busy.
    process_.stop();
    if (watch_ >= 0) {
        ::close(watch_);
        watch_ = -1;
    }
    // A player that vanished leaves its mount behind, answering ENOTCONN.
    if (mounted()) {
        // The plain unmount is tried first; a busy mount refuses it and is then detached, which
        // takes it out of the tree at once and lets the kernel finish when the last user is gone.
        // The helper's -z below does the same.
        if (::geteuid() == 0) {
            if (::umount2(canonicalMountPoint_.c_str(), 0) != 0)
                ::umount2(canonicalMountPoint_.c_str(), MNT_DETACH);
        } else {
            std::string fusermount = ChildProcess::programPath("fusermount3");
            if (fusermount.empty())
                fusermount = ChildProcess::programPath("fusermount");
            if (ChildProcess::run({fusermount, "-u", "-q", canonicalMountPoint_}) != 0)
                ChildProcess::run({fusermount, "-u", "-q", "-z", canonicalMountPoint_});
        }
    }
    // The mount table decides, not the exit statuses above, so a failed first try does not matter
    // if the second worked.
    if (mounted())
        return "the faulty player's mount is still on " + canonicalMountPoint_;
    // Reached only when the mount is gone. rmdir removes an empty folder only, so files put there
    // in the meantime are kept.
    if (madeMountPoint_) {
        ::rmdir(mountPoint_.c_str());
        madeMountPoint_ = false;
    }
    return {};
}

} // namespace testing_support
