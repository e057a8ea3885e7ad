// SPDX-License-Identifier: GPL-3.0-or-later
// The faulty player that the tests of failing players stand on: it must show the player as it is
// and fail exactly as asked, and leave no mount behind.
#include "FaultyPlayer.h"
#include "PlayerLayout.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>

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
    std::string bytes;
    int openError = 0;
    int readError = 0;
};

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

int statError(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

int listError(const std::string& path)
{
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr)
        return errno;
    errno = 0;
    while (::readdir(folder) != nullptr) {
    }
    const int error = errno;
    ::closedir(folder);
    return error;
}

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

std::string song(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return bytes;
}

class FaultyPlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = FaultyPlayer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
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
    tree.write("source/Caf\xe9", "latin-1 name");
    tree.link("source/Link", databaseFolder);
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
    EXPECT_EQ(listError(player(music + "F01")), 0);
}

TEST_F(FaultyPlayerTest, APulledCableFailsEverythingFromThenOn)
{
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
        FaultyPlayer faulty(tree / "source", point(), faults);
        ASSERT_EQ(faulty.failure(), "");
        EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).bytes, song(1000, 'b'));
        // Open before the cable goes, read after.
        const int open = ::open(player(database).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(open, 0) << std::strerror(errno);
        const Read third = readWhole(player(music + "F01/CCCC.mp3"));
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

TEST_F(FaultyPlayerTest, AVanishedPlayerAnswersNotConnectedAndItsMountIsTakenDown)
{
    {
        FaultyPlayer faulty(tree / "source", point());
        ASSERT_EQ(faulty.failure(), "");
        const int open = ::open(player(database).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(open, 0);
        faulty.vanish();
        EXPECT_EQ(statError(point()), ENOTCONN);
        EXPECT_EQ(listError(point()), ENOTCONN);
        char byte = 0;
        EXPECT_EQ(::read(open, &byte, 1), -1);
        EXPECT_EQ(errno, ENOTCONN);
        EXPECT_FALSE(faulty.counts());
        // Still busy with `open` when the player goes.
        EXPECT_TRUE(mountedOn(point()));
        EXPECT_EQ(faulty.unmount(), "");
        ::close(open);
    }
    EXPECT_FALSE(mountedOn(point()));
    EXPECT_FALSE(tree.exists("Volumes/Pod"));
}

TEST_F(FaultyPlayerTest, APlayerThatVanishesMidReadEndsThatRead)
{
    FaultyPlayer::Faults faults;
    faults.vanishAfterBytes = 100000;
    FaultyPlayer faulty(tree / "source", point(), faults);
    ASSERT_EQ(faulty.failure(), "");
    const Read read = readWhole(player(music + "F00/AAAA.mp3"));
    EXPECT_LT(read.bytes.size(), 300000U);
    EXPECT_TRUE(read.readError == ENOTCONN || read.readError == ECONNABORTED) << std::strerror(read.readError);
    EXPECT_EQ(statError(point()), ENOTCONN);
}

TEST_F(FaultyPlayerTest, AMountBusyWithAnOpenFileIsTakenDownAllTheSame)
{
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
    pulled.failAfterOpens = 0;
    faulty.change(pulled);
    EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).openError, EIO);
    EXPECT_EQ(statError(point()), EIO);
    // Plugged in again, with one file failing.
    FaultyPlayer::Faults failing;
    failing.failedReads = {"*/BBBB.mp3"};
    faulty.change(failing);
    EXPECT_EQ(readWhole(player(music + "F00/BBBB.mp3")).readError, EIO);
    EXPECT_EQ(readWhole(player(music + "F01/CCCC.mp3")).bytes.size(), 2000U);
    const std::optional<FaultyPlayer::Counts> after = faulty.counts();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->opens, 3U);
    EXPECT_EQ(after->bytes, 3000U);
}

} // namespace
} // namespace testing_support
