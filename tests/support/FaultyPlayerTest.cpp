// SPDX-License-Identifier: GPL-3.0-or-later
// The faulty player that the tests of failing players stand on: it must show the player as it is
// and fail exactly as asked, and leave no mount behind.
#include "FaultyPlayer.h"
#include "PlayerLayout.h"
#include "PollFor.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

// The player's folders and its database, below the top of its volume.
const std::string music = player::PlayerLayout::pathOfMusic("");
const std::string database = player::PlayerLayout::pathOf(player::PlayerLayout::ControlFile::Database);
const std::string databaseFolder(player::PlayerLayout::databaseFolder);
const std::string controlFolder(player::PlayerLayout::controlFolder);

// The bytes of the file at `path` and the errno that ended its opening or reading (0 for none).
struct Read {
    // At most one of the two errors is set: a failed open returns before the first read, and a
    // read error ends the loop. Tests may therefore add them up when either is acceptable. `bytes`
    // keeps what arrived before a read error.
    std::string bytes;
    int openError = 0;
    int readError = 0;
};

// Asks for 64 KiB at a time until a read gives nothing (end of file) or fails. A short read is no
// end in itself, so the loop goes on after one.
Read readWhole(const std::string& path)
{
    Read result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.openError = errno;
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // Kept before the close below, which may set errno itself.
            result.readError = errno;
            break;
        }
        if (got == 0)
            break;
        result.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return result;
}

// Returns 0 or the errno of the lookup. A symbolic link at the end of the path is looked at
// itself, not followed.
int statError(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

// Reads the folder to its end and returns 0, or the errno of whichever step failed. A caller
// cannot tell a failed opening from a failed listing; a test that needs the difference opens the
// folder itself.
int listError(const std::string& path)
{
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr)
        return errno;
    // readdir gives null both at the end and on an error, and leaves errno alone at the end.
    // Without this reset, a stale errno would be taken for a listing error.
    errno = 0;
    while (::readdir(folder) != nullptr) {
    }
    const int error = errno;
    ::closedir(folder);
    return error;
}

// Looks for the path as a whole field of the mount table: with the blanks on both sides, ".../Pod"
// does not match ".../Pod2". The table shows resolved paths, so the parent's links are resolved
// first. That parent must exist, or fs::canonical throws, while the folder itself may be gone.
bool mountedOn(const std::string& path)
{
    // The folder itself may answer nothing: only its parent is resolved.
    const std::string point = (fs::canonical(fs::path(path).parent_path()) / fs::path(path).filename()).string();
    std::ifstream table("/proc/thread-self/mountinfo");
    for (std::string line; std::getline(table, line);)
        if (line.find(" " + point + " ") != std::string::npos)
            return true;
    return false;
}

// Makes contents that betray a misplaced read. The offsets added to the seed run 0, 7, 14 and so
// on modulo 251, so with seed 'a' byte 1 is 'h' and byte 36 is 'b' (252 % 251 = 1). The pattern
// repeats after 251 bytes, which does not divide 512, so neighbouring sectors differ, and files
// with different seeds differ at every shared offset.
std::string song(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return bytes;
}

// Gives a test its own source folder and mount point in a temporary tree. The players are local to
// the test bodies, so they are destroyed, and their mounts taken down, before `tree` goes with the
// fixture.
class FaultyPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp returns from it at once and keeps the test body from running, so no test
        // has to ask again.
        if (const std::string why = FaultyPlayer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        // The thresholds in the tests below rest on these sizes. BBBB's 1000 bytes stay under
        // limits of 1500 and 2500, and CCCC's 2000 after them make 3000, which passes both. Change
        // a size and those limits must be worked out again.
        tree.write("source/" + music + "F00/AAAA.mp3", song(300000, 'a'));
        tree.write("source/" + music + "F00/BBBB.mp3", song(1000, 'b'));
        tree.write("source/" + music + "F01/CCCC.mp3", song(2000, 'c'));
        tree.write("source/" + database, song(5000, 'd'));
    }

    std::string source(const std::string& relative) const { return tree / ("source/" + relative); }
    std::string player(const std::string& relative) const { return tree / ("Volumes/Pod/" + relative); }
    std::string point() const { return tree / "Volumes/Pod"; }

    TempTree tree;
};

TEST_F(FaultyPlayerTest, ShowsThePlayerAsItIsReadOnly)
{
    // The byte 0xE9 followed by the end of the name is not valid UTF-8, so this name comes through
    // only if names are passed on as plain bytes.
    tree.write("source/Caf\xe9", "latin-1 name");
    tree.link("source/Link", databaseFolder);
    // The first entry is the access time, the second the modification time. The odd nanoseconds of
    // the second show below that the time is not cut to whole seconds.
    const timespec times[2] = {{1000000000, 5}, {1200000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source(database).c_str(), times, 0), 0);
    FaultyPlayer faulty(tree / "source", point());
    ASSERT_EQ(faulty.failure(), "");

    EXPECT_EQ(readWhole(player(music + "F00/AAAA.mp3")).bytes, song(300000, 'a'));
    EXPECT_EQ(readWhole(player("Caf\xe9")).bytes, "latin-1 name");
    EXPECT_EQ(tree.list("Volumes/Pod"), (std::vector<std::string>{"Caf\xe9", "Link", controlFolder}));
    EXPECT_EQ(fs::read_symlink(player("Link")), databaseFolder);
    struct stat shown {};
    struct stat real {};
    ASSERT_EQ(::stat(player(database).c_str(), &shown), 0);
    ASSERT_EQ(::stat(source(database).c_str(), &real), 0);
    EXPECT_EQ(shown.st_ino, real.st_ino);
    EXPECT_EQ(shown.st_size, 5000);
    EXPECT_EQ(shown.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(shown.st_mtim.tv_nsec, 123456789);

    EXPECT_EQ(::open(player(database).c_str(), O_WRONLY), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::mkdir(player("New").c_str(), 0755), -1);
    EXPECT_EQ(errno, EROFS);
}

TEST_F(FaultyPlayerTest, ChosenReadsFailWithEioWhileTheirOpenAndEverythingElseSucceed)
{
    FaultyPlayer::Faults faults;
    // One exact path and one pattern, so both ways of naming files are tried.
    faults.failedReads = {database, music + "F01/*"};
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    for (const std::string& failing : {database, music + "F01/CCCC.mp3"}) {
        SCOPED_TRACE(failing);
        const Read read = readWhole(player(failing));
        EXPECT_EQ(read.openError, 0);
        EXPECT_EQ(read.readError, EIO);
        EXPECT_EQ(read.bytes, "");
        EXPECT_EQ(statError(player(failing)), 0);
    }
    EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).bytes, song(1000, 'b'));
    // Failing the reads of a folder's files must not touch the listing of the folder that holds
    // them.
    EXPECT_EQ(listError(player(music + "F01")), 0);
}

TEST_F(FaultyPlayerTest, APulledCableFailsEverythingFromThenOn)
{
    // Both limits let BBBB be read and the database be opened, then strike at CCCC. With two opens
    // allowed, CCCC's open is the third and fails. With 2500 bytes allowed, CCCC opens, but its
    // read would take the total from 1000 to 3000 and fails.
    const struct {
        const char* name;
        std::function<void(FaultyPlayer::Faults&)> set;
        int error;
    } cases[] = {
        {"after two opens", [](FaultyPlayer::Faults& f) { f.failAfterOpens = 2; }, EIO},
        {"after two opens, ENODEV", [](FaultyPlayer::Faults& f) { f.failAfterOpens = 2; f.pulledError = "ENODEV"; }, ENODEV},
        {"past 2500 bytes", [](FaultyPlayer::Faults& f) { f.failAfterBytes = 2500; }, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyPlayer::Faults faults;
        c.set(faults);
        // Lives for one round of the loop, so its mount is gone before the next round mounts on
        // the same folder.
        FaultyPlayer faulty(tree / "source", point(), faults);
        ASSERT_EQ(faulty.failure(), "");
        EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).bytes, song(1000, 'b'));
        // Open before the cable goes, read after.
        const int open = ::open(player(database).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(open, 0) << std::strerror(errno);
        const Read third = readWhole(player(music + "F01/CCCC.mp3"));
        // The pull strikes at the open in some cases and at the read in others. One of the two
        // errors is 0, so the sum is the errno that came.
        EXPECT_EQ(third.openError + third.readError, c.error);
        char byte = 0;
        EXPECT_EQ(::read(open, &byte, 1), -1);
        EXPECT_EQ(errno, c.error);
        ::close(open);
        EXPECT_EQ(statError(point()), c.error);
        EXPECT_EQ(statError(player(music + "F00/BBBB.mp3")), c.error);
        EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).openError, c.error);
    }
    EXPECT_FALSE(mountedOn(point()));
}

// A cable pulled on a desktop: the operation that meets it fails as the device does, then the
// mount goes with the device, and what was open on it is no longer connected.
TEST_F(FaultyPlayerTest, APulledCableThatUnmountsLeavesTheBareMountPoint)
{
    const struct {
        const char* name;
        std::function<void(FaultyPlayer::Faults&)> set;
    } cases[] = {
        {"after two opens", [](FaultyPlayer::Faults& f) { f.failAfterOpens = 2; }},
        {"past 2500 bytes", [](FaultyPlayer::Faults& f) { f.failAfterBytes = 2500; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyPlayer::Faults faults;
        c.set(faults);
        faults.pulledUnmounts = true;
        FaultyPlayer faulty(tree / "source", point(), faults);
        ASSERT_EQ(faulty.failure(), "");
        EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).bytes, song(1000, 'b'));
        const int open = ::open(player(database).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(open, 0) << std::strerror(errno);
        const Read third = readWhole(player(music + "F01/CCCC.mp3"));
        EXPECT_EQ(third.openError + third.readError, EIO);
        // The process answers the failing operation first and ends afterwards, so the mount may
        // still be in the table when the reader has its error. Hence the polling.
        EXPECT_TRUE(pollFor([&] { return !mountedOn(point()); }, std::chrono::seconds(10)));
        // Success here comes from the plain folder under the former mount; a player still mounted
        // would answer EIO.
        EXPECT_EQ(statError(point()), 0);
        EXPECT_FALSE(std::filesystem::exists(player(database)));
        char byte = 0;
        // The descriptor still belongs to the detached file system, whose process is gone, so it
        // fails although its path now leads to an empty folder.
        EXPECT_EQ(::read(open, &byte, 1), -1);
        EXPECT_EQ(errno, ENOTCONN);
        ::close(open);
        // Taking down a mount that has already gone counts as success.
        EXPECT_EQ(faulty.unmount(), "");
    }
}

TEST_F(FaultyPlayerTest, AVanishedPlayerAnswersNotConnectedAndItsMountIsTakenDown)
{
    {
        FaultyPlayer faulty(tree / "source", point());
        ASSERT_EQ(faulty.failure(), "");
        // Held open past unmount() below, so that taking the dead mount down is tried while it is
        // busy.
        const int open = ::open(player(database).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(open, 0);
        faulty.vanish();
        EXPECT_EQ(statError(point()), ENOTCONN);
        EXPECT_EQ(listError(point()), ENOTCONN);
        char byte = 0;
        EXPECT_EQ(::read(open, &byte, 1), -1);
        EXPECT_EQ(errno, ENOTCONN);
        // With the process dead there is nobody to report counts, so the optional is empty rather
        // than zero.
        EXPECT_FALSE(faulty.counts());
        // Still busy with `open` when the player goes.
        EXPECT_TRUE(mountedOn(point()));
        EXPECT_EQ(faulty.unmount(), "");
        ::close(open);
    }
    EXPECT_FALSE(mountedOn(point()));
    // The fixture never makes this folder. The player made it for the mount, so it must also
    // remove it.
    EXPECT_FALSE(tree.exists("Volumes/Pod"));
}

TEST_F(FaultyPlayerTest, APlayerThatVanishesMidReadEndsThatRead)
{
    FaultyPlayer::Faults faults;
    // A third of the way into the 300000 bytes of the song, so the process dies while the file is
    // being read.
    faults.vanishAfterBytes = 100000;
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    const Read read = readWhole(player(music + "F00/AAAA.mp3"));
    EXPECT_LT(read.bytes.size(), 300000U);
    // Which error ends the read depends on timing: the kernel may have had a request in hand when
    // the connection broke, or may have made one after it.
    EXPECT_TRUE(read.readError == ENOTCONN || read.readError == ECONNABORTED) << std::strerror(read.readError);
    EXPECT_EQ(statError(point()), ENOTCONN);
}

TEST_F(FaultyPlayerTest, AMountBusyWithAnOpenFileIsTakenDownAllTheSame)
{
    // Declared outside the block so that the descriptor outlives the player, whose destructor then
    // meets a busy mount.
    int open = -1;
    {
        FaultyPlayer faulty(tree / "source", point());
        ASSERT_EQ(faulty.failure(), "");
        open = ::open(player(database).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(open, 0);
    }
    EXPECT_FALSE(mountedOn(point()));
    ::close(open);
}

TEST_F(FaultyPlayerTest, ReadsAreThrottledToTheRate)
{
    FaultyPlayer::Faults faults;
    faults.bytesPerSecond = 1000000;
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(readWhole(player(music + "F00/AAAA.mp3")).bytes.size(), 300000U);
    // 300000 bytes at 1000000 a second take 300 ms; the bound leaves 50 ms of slack. There is no
    // upper bound, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(FaultyPlayerTest, FaultsChangeAtRunTimeAndTheCountsTellWhatWasRead)
{
    FaultyPlayer faulty(tree / "source", point());
    ASSERT_EQ(faulty.failure(), "");
    EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).bytes.size(), 1000U);
    const std::optional<FaultyPlayer::Counts> counts = faulty.counts();
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->opens, 1U);
    EXPECT_EQ(counts->bytes, 1000U);

    FaultyPlayer::Faults pulled;
    // With no opens allowed, the next open meets the pull. The order of the two checks below
    // matters: the open pulls the cable, and the stat then finds it pulled.
    pulled.failAfterOpens = 0;
    faulty.change(pulled);
    EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).openError, EIO);
    EXPECT_EQ(statError(point()), EIO);
    // Plugged in again, with one file failing.
    FaultyPlayer::Faults failing;
    // The star spans several folders here, as slashes are not special in these patterns.
    failing.failedReads = {"*/BBBB.mp3"};
    faulty.change(failing);
    EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).readError, EIO);
    EXPECT_EQ(readWhole(player(music + "F01/CCCC.mp3")).bytes.size(), 2000U);
    const std::optional<FaultyPlayer::Counts> after = faulty.counts();
    ASSERT_TRUE(after);
    // The counts run on through change(). The opens are BBBB before the pull, BBBB again (it
    // opens, though its read fails) and CCCC; the open refused while pulled is not counted. The
    // bytes are 1000 + 0 + 2000.
    EXPECT_EQ(after->opens, 3U);
    EXPECT_EQ(after->bytes, 3000U);
}


// What one read through an open descriptor gave: its bytes, or the errno that failed it.
struct Piece {
    std::string bytes;
    int error = 0;
};

// Reads at an offset without moving the descriptor's position, so calls can come in any order and
// from several threads on one descriptor. Near the end of the file the piece is cut to what was
// given; on an error it is empty.
Piece readAt(int fd, std::uint64_t offset, std::size_t size)
{
    Piece piece;
    piece.bytes.resize(size);
    const ssize_t got = ::pread(fd, piece.bytes.data(), size, static_cast<off_t>(offset));
    if (got < 0) {
        piece.error = errno;
        piece.bytes.clear();
    } else {
        piece.bytes.resize(static_cast<std::size_t>(got));
    }
    return piece;
}

// Waits until `ready` holds, which the player's process or a reader's makes true.
bool waitFor(const std::function<bool()>& ready)
{
    return testing_support::pollFor(ready, std::chrono::seconds(20));
}

// Polls until exactly `reads` reads are waiting, and gives false if that does not come in time or
// the player no longer reports counts. Tests use it to know that a reader is blocked before they
// take the next step.
bool waitingReads(FaultyPlayer& faulty, std::uint64_t reads)
{
    return waitFor([&] {
        const std::optional<FaultyPlayer::Counts> counts = faulty.counts();
        return counts && counts->waiting == reads;
    });
}

// Built from `music`, so these must stay below it: objects at namespace scope in one file are
// initialised in the order they are written.
const std::string songA = music + "F00/AAAA.mp3";
const std::string songB = music + "F00/BBBB.mp3";
const std::string songC = music + "F01/CCCC.mp3";

TEST_F(FaultyPlayerTest, AReadThatTouchesABadSectorFailsWholeAndTheReadsBesideItSucceed)
{
    FaultyPlayer::Faults faults;
    // The first range is exactly sector 8, bytes 4096 to 4607. The second, bytes 1000 to 1009,
    // lies inside sector 1 and so stands for bytes 512 to 1023.
    faults.badRanges = {{songA, 4096, 512}, {songC, 1000, 10}};
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    const struct {
        // A reference, so the table may name only strings that outlive it, such as the songs
        // above.
        const std::string& file;
        std::uint64_t offset;
        std::size_t size;
        bool fails;
    } cases[] = {
        {songA, 2048, 4096, true},   // 4 KiB over the bad sector
        {songA, 4096, 4096, true},   // 4 KiB from it
        {songA, 0, 4096, false},     // 4 KiB that end where it begins
        {songA, 3584, 512, false},   // the sector before it
        {songA, 4608, 512, false},   // the sector after it
        {songA, 4096, 512, true},
        {songA, 4607, 1, true},      // its last byte
        {songA, 4095, 2, true},      // a byte of it and one before
        {songA, 8192, 65536, false},
        {songC, 512, 1, true},       // a range within a sector takes the whole sector
        {songC, 1023, 10, true},
        {songC, 0, 512, false},
        {songC, 1024, 976, false},
        {songB, 0, 1000, false},     // a file that no range names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " at " + std::to_string(c.offset) + ", " + std::to_string(c.size) + " bytes");
        const int fd = ::open(player(c.file).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        // A bad sector stays bad, and a good one good, read after read.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Both attempts go through one descriptor, so a page kept by the kernel from the first
            // would show in the second.
            const Piece piece = readAt(fd, c.offset, c.size);
            if (c.fails) {
                EXPECT_EQ(piece.error, EIO);
            } else {
                EXPECT_EQ(piece.error, 0) << std::strerror(piece.error);
                EXPECT_EQ(piece.bytes, tree.read("source/" + c.file).substr(c.offset, c.size));
            }
        }
        ::close(fd);
    }
}

TEST_F(FaultyPlayerTest, AReaderThatSkipsTheBadSectorsGetsEveryOtherByte)
{
    FaultyPlayer::Faults faults;
    // 5000 / 512 is 9 and a bit, and the last byte, 7999, gives 15 and a bit. Whole sectors fail,
    // so bytes 4608 to 8191 are lost, not just the 3000 named.
    faults.badRanges = {{songA, 5000, 3000}};  // the sectors from 9 to 15
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    const std::string source = tree.read("source/" + songA);
    const int fd = ::open(player(songA).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::vector<std::uint64_t> failed;
    // Covers sectors 0 to 585. The last starts at 299520 and holds 480 bytes; the read and substr
    // both stop there, so they still compare equal.
    for (std::uint64_t sector = 0; sector * 512 < source.size(); ++sector) {
        const Piece piece = readAt(fd, sector * 512, 512);
        if (piece.error != 0) {
            EXPECT_EQ(piece.error, EIO);
            failed.push_back(sector);
        } else {
            EXPECT_EQ(piece.bytes, source.substr(sector * 512, 512)) << "sector " << sector;
        }
    }
    ::close(fd);
    EXPECT_EQ(failed, (std::vector<std::uint64_t>{9, 10, 11, 12, 13, 14, 15}));
}

TEST_F(FaultyPlayerTest, AWeakSectorFailsItsFirstReadsThenReads)
{
    using Weak = FaultyPlayer::WeakRange;
    struct Step {
        std::uint64_t offset;
        std::size_t size;
        bool fails;
    };
    // The reads of a case run in order through one descriptor, and what each expects depends on
    // those before it. In the third case the read of 1024 bytes from 8192 covers both weak sectors
    // and uses up the single failure of both. In the last, the first read fails for the bad sector
    // yet still uses up the weak one's failure, so sector 1 then reads alone, while a read over
    // both keeps failing.
    const struct {
        const char* name;
        std::vector<FaultyPlayer::ByteRange> bad;
        std::vector<Weak> weak;
        std::vector<Step> reads;
    } cases[] = {
        {"two failures, then it reads", {}, {{songA, 8192, 512, 2}},
         {{8192, 512, true}, {8192, 4096, true}, {8192, 512, false}, {8192, 4096, false}}},
        {"each range counts its own reads", {}, {{songA, 8192, 512, 1}, {songA, 16384, 512, 1}},
         {{8192, 512, true}, {8192, 512, false}, {16384, 512, true}, {16384, 512, false}}},
        {"a read over two ranges counts for both", {}, {{songA, 8192, 512, 1}, {songA, 8704, 512, 1}},
         {{8192, 1024, true}, {8192, 512, false}, {8704, 512, false}}},
        {"reads beside it leave its count", {}, {{songA, 8192, 512, 1}},
         {{7680, 512, false}, {8704, 512, false}, {8192, 512, true}, {8192, 512, false}}},
        {"a bad sector in the same read fails it all the same", {{songA, 0, 512}}, {{songA, 512, 512, 1}},
         {{0, 1024, true}, {512, 512, false}, {0, 1024, true}}},
    };
    const std::string source = tree.read("source/" + songA);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FaultyPlayer::Faults faults;
        faults.badRanges = c.bad;
        faults.weakRanges = c.weak;
        FaultyPlayer faulty(tree / "source", point(), faults);
        ASSERT_EQ(faulty.failure(), "");
        const int fd = ::open(player(songA).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            SCOPED_TRACE("read " + std::to_string(i + 1));
            const Piece piece = readAt(fd, c.reads[i].offset, c.reads[i].size);
            EXPECT_EQ(piece.error, c.reads[i].fails ? EIO : 0);
            if (!c.reads[i].fails) {
                EXPECT_EQ(piece.bytes, source.substr(c.reads[i].offset, c.reads[i].size));
            }
        }
        ::close(fd);
    }
}

TEST_F(FaultyPlayerTest, RangesSetAtRunTimeReachEveryReadAndCountAfresh)
{
    FaultyPlayer faulty(tree / "source", point());
    ASSERT_EQ(faulty.failure(), "");
    FaultyPlayer::Faults weak;
    weak.weakRanges = {{songA, 0, 512, 1}};
    weak.failDelay = std::chrono::milliseconds(1);
    for (int change = 0; change < 2; ++change) {
        SCOPED_TRACE("change " + std::to_string(change + 1));
        // Comes before the open, because a file already open keeps its old caching. The second
        // round sets the same faults again, and its first read must fail once more: the count of
        // failures starts anew.
        faulty.change(weak);
        const int fd = ::open(player(songA).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(readAt(fd, 0, 4096).error, EIO);
        const Piece again = readAt(fd, 0, 4096);
        EXPECT_EQ(again.error, 0);
        EXPECT_EQ(again.bytes, song(300000, 'a').substr(0, 4096));
        // Served by the player, not by the kernel's cache of the read before.
        EXPECT_EQ(readAt(fd, 512, 512).bytes, song(300000, 'a').substr(512, 512));
        ::close(fd);
    }
    const std::optional<FaultyPlayer::Counts> counts = faulty.counts();
    ASSERT_TRUE(counts);
    // A failed read gives no bytes, so a round counts 4096 + 512. The bytes at 512 had just been
    // read as part of the 4096; had the kernel served them from its cache, the total would be 8192
    // instead of 9216.
    EXPECT_EQ(counts->bytes, 2 * (4096U + 512U));
}

TEST_F(FaultyPlayerTest, ReadsWaitingForAFailingSectorEndWithEioWhenThePlayerIsUnmounted)
{
    FaultyPlayer::Faults faults;
    faults.badRanges = {{songA, 4096, 512}};
    // Far longer than the test's own waits, so a read that ends in time was ended by the unmount
    // and not by the delay running out.
    faults.failDelay = std::chrono::minutes(10);
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    const int fd = ::open(player(songA).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // Written by the two threads and looked at only after both are joined.
    Piece failing, behind;
    std::thread first([&] { failing = readAt(fd, 4096, 512); });
    // The failing read must be in its delay before the second thread starts, or the good sector
    // could be served first and nothing would wait behind the other.
    ASSERT_TRUE(waitingReads(faulty, 1));
    // A good sector waits behind the failing one, as on a disk busy retrying.
    std::thread second([&] { behind = readAt(fd, 0, 512); });
    EXPECT_TRUE(waitingReads(faulty, 2));
    // The player answers both before it goes, rather than being killed with them in hand.
    EXPECT_EQ(faulty.unmount(), "");
    // Joined only after the unmount, which is what frees the threads; before it, the join would
    // last as long as the delay.
    first.join();
    second.join();
    ::close(fd);
    EXPECT_EQ(failing.error, EIO) << std::strerror(failing.error);
    EXPECT_EQ(behind.error, EIO) << std::strerror(behind.error);
    EXPECT_FALSE(mountedOn(point()));
}

// The first failures asked to come at once do not wait, and the failures after them do.
TEST_F(FaultyPlayerTest, QuickFailuresComeAtOnceAndTheLaterOnesWait)
{
    FaultyPlayer::Faults faults;
    faults.badRanges = {{songA, 4096, 512}};
    faults.failDelay = std::chrono::minutes(10);
    faults.quickFailures = 2;
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    const int fd = ::open(player(songA).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // Atomic because the test polls it while the reader still runs. `third` needs no such care,
    // being read after the join.
    std::atomic<int> failed{0};
    Piece third;
    std::thread reader([&] {
        for (int i = 0; i < 2; ++i)
            if (readAt(fd, 4096, 512).error == EIO)
                ++failed;
        third = readAt(fd, 4096, 512);
    });
    // Should the quick ones wait, the unmount below ends their wait.
    EXPECT_TRUE(pollFor([&] { return failed == 2; }, std::chrono::seconds(20))) << failed << " failed at once";
    // Two failures have come by now, so the one read waiting is the third, the first to get the
    // delay.
    EXPECT_TRUE(waitingReads(faulty, 1));
    EXPECT_EQ(faulty.unmount(), "");
    reader.join();
    ::close(fd);
    EXPECT_EQ(third.error, EIO) << std::strerror(third.error);
}

TEST_F(FaultyPlayerTest, AReaderBlockedInAFailingReadCanBeAbandoned)
{
    const struct {
        const char* name;
        bool kill;  // SIGKILL to the reader, or its process ending while one of its threads reads
    } cases[] = {{"killed", true}, {"its process ends", false}};
    FaultyPlayer::Faults faults;
    faults.badRanges = {{songA, 4096, 512}};
    faults.failDelay = std::chrono::minutes(10);
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        // The pipe tells the child when to end: closing the test's write end gives the child's
        // read an end of file.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        const std::string path = player(songA);
        const pid_t reader = ::fork();
        ASSERT_GE(reader, 0);
        // The child first closes its own copy of the write end; with that open, its read would
        // never see the end of the pipe. One thread then blocks in the bad sector while the main
        // one waits on the pipe. It leaves by _exit, which runs no destructors, so the child's
        // copy of the player does not take down the mount the test still uses.
        if (reader == 0) {
            ::close(ends[1]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            std::thread([fd] {
                char sector[512];
                [[maybe_unused]] const ssize_t got = ::pread(fd, sector, sizeof sector, 4096);
            }).detach();
            // Ends when the test closes its end of the pipe.
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(ends[0], &byte, 1);
            ::_exit(0);
        }
        ::close(ends[0]);
        // Shows that the child's thread is blocked in the failing read before the child is made to
        // end.
        EXPECT_TRUE(waitingReads(faulty, 1));
        // Sent before the write end is closed, so that this child dies of the signal and not of
        // the end of its pipe.
        if (c.kill)
            ::kill(reader, SIGKILL);
        ::close(ends[1]);
        // A reader still blocked holds the player: the test ends here, and its unmount frees it.
        int status = 0;
        // Polled with WNOHANG, so a child that cannot end fails the test after a while instead of
        // hanging it.
        ASSERT_TRUE(waitFor([&] { return ::waitpid(reader, &status, WNOHANG) == reader; }));
        // The abandoned read must leave the count too, or the next case would take it for its own
        // reader.
        ASSERT_TRUE(waitingReads(faulty, 0));
    }
    // The player is free for the next reader.
    EXPECT_EQ(readWhole(player(songB)).bytes, song(1000, 'b'));
}

// A player that resets for `length` once 1500 bytes have been read: within the second song read.
FaultyPlayer::Faults resettingFor(std::chrono::milliseconds length)
{
    FaultyPlayer::Faults faults;
    faults.resetAfterBytes = 1500;
    faults.resetFor = length;
    return faults;
}

TEST_F(FaultyPlayerTest, APlayerThatResetsFailsEverythingUntilItIsBack)
{
    // Too long to run out during the test, so it is change() that brings the player back.
    FaultyPlayer faulty(tree / "source", point(), resettingFor(std::chrono::minutes(10)));
    ASSERT_EQ(faulty.failure(), "");
    // Opened before the reset and not read, so it adds nothing to the bytes counted and leaves no
    // cached page that could answer the later read.
    const int open = ::open(player(database).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(open, 0) << std::strerror(errno);
    EXPECT_EQ(readWhole(player(songB)).bytes, song(1000, 'b'));
    // The read that would pass 1500 bytes.
    const Read crossing = readWhole(player(songC));
    // 1000 bytes were read and this song would make them 3000, past 1500. The read fails whole, so
    // none of its bytes arrive.
    EXPECT_EQ(crossing.readError, EIO);
    EXPECT_EQ(crossing.bytes, "");
    EXPECT_EQ(statError(point()), EIO);
    EXPECT_EQ(listError(point()), EIO);
    EXPECT_EQ(readWhole(player(songB)).openError, EIO);
    EXPECT_EQ(readAt(open, 0, 100).error, EIO);
    ::close(open);
    // Faults set anew end the reset.
    faulty.change({});
    EXPECT_EQ(readWhole(player(songC)).bytes, song(2000, 'c'));
}

TEST_F(FaultyPlayerTest, APlayerThatResetsComesBackOnceAndDoesNotResetAgain)
{
    FaultyPlayer faulty(tree / "source", point(), resettingFor(std::chrono::milliseconds(200)));
    ASSERT_EQ(faulty.failure(), "");
    EXPECT_EQ(readWhole(player(songB)).bytes, song(1000, 'b'));
    EXPECT_EQ(readWhole(player(songC)).readError, EIO);
    EXPECT_TRUE(waitFor([&] { return statError(point()) == 0; }));
    EXPECT_EQ(readWhole(player(songC)).bytes, song(2000, 'c'));
    // 300000 bytes more, far past the limit of 1500, show that the reset does not come a second
    // time.
    EXPECT_EQ(readWhole(player(songA)).bytes, song(300000, 'a'));
}

TEST_F(FaultyPlayerTest, AFolderThatCannotBeListedIsThereButNothingInItCanBeReached)
{
    const std::string f00 = music + "F00";
    const std::string f01 = music + "F01";
    // An error expected of a path itself comes from a damaged folder above it: F01 can be looked
    // at when F01 is damaged, but not when Music is. `listError` is checked for folders and
    // `openError` for files; the other column is left at 0 and not looked at.
    const struct {
        const char* pattern;
        const std::string& path;
        int statError;
        int listError;
        int openError;  // of a file: reading it whole
    } cases[] = {
        {"*/F01", f01, 0, EIO, 0},
        {"*/F01", songC, EIO, 0, EIO},
        {"*/F01", f00, 0, 0, 0},
        {"*/F01", songB, 0, 0, 0},
        {"*/Music", f01, EIO, EIO, 0},
        {"*/Music", songC, EIO, 0, EIO},
        {"*/Music", database, 0, 0, 0},
        {".", music, EIO, EIO, 0},
        {".", database, EIO, 0, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + ": " + c.path);
        FaultyPlayer::Faults faults;
        faults.unlistable = {c.pattern};
        FaultyPlayer faulty(tree / "source", point(), faults);
        ASSERT_EQ(faulty.failure(), "");
        EXPECT_EQ(statError(player(c.path)), c.statError);
        struct stat info {};
        // Asks the source whether the path is a folder, as the player may refuse to answer for it.
        ASSERT_EQ(::lstat(source(c.path).c_str(), &info), 0);
        if (S_ISDIR(info.st_mode)) {
            EXPECT_EQ(listError(player(c.path)), c.listError);
        } else {
            EXPECT_EQ(readWhole(player(c.path)).openError, c.openError);
        }
    }
    // The top folder itself is there and opens, as a damaged folder's own entry is in its parent.
    FaultyPlayer::Faults top;
    top.unlistable = {"."};
    FaultyPlayer faulty(tree / "source", point(), top);
    ASSERT_EQ(faulty.failure(), "");
    EXPECT_EQ(statError(point()), 0);
    // Opened by hand rather than through listError, to show that opening succeeds and that it is
    // the first readdir that fails.
    DIR* folder = ::opendir(point().c_str());
    ASSERT_NE(folder, nullptr) << std::strerror(errno);
    errno = 0;
    EXPECT_EQ(::readdir(folder), nullptr);
    EXPECT_EQ(errno, EIO);
    ::closedir(folder);
}

} // namespace
} // namespace testing_support
