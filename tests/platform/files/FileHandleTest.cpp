// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileHandle.h"
#include "FileReadError.h"
#include "TempTree.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {

using testing_support::TempTree;

std::string pattern(std::size_t length)
{
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

std::string asText(const std::vector<std::byte>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class FileHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = pattern(3 * FileHandle::windowSize + 123);
        tree.write("db", content);
        handle = FileHandle::fileHandleForReadingAtPath(tree / "db");
        ASSERT_TRUE(handle);
    }

    TempTree tree;
    std::string content;
    std::shared_ptr<FileHandle> handle;
};

TEST_F(FileHandleTest, ReadsAnywhereMatchTheFile)
{
    const std::uint64_t w = FileHandle::windowSize;
    const struct {
        std::uint64_t offset;
        std::uint32_t length;
    } reads[] = {{0, 12}, {w - 5, 12}, {w - 1, 2}, {w, 12}, {5, static_cast<std::uint32_t>(w + 10)},
                 {17, static_cast<std::uint32_t>(2 * w)}, {3 * w + 100, 12}, {3 * w + 123 - 12, 12}};
    for (const auto& read : reads) {
        handle->seekToFileOffset(read.offset);
        const std::string got = asText(handle->readDataOfLength(read.length));
        EXPECT_EQ(got, content.substr(read.offset, read.length)) << "at " << read.offset;
        EXPECT_EQ(handle->offsetInFile(), read.offset + got.size());
    }
}

TEST_F(FileHandleTest, ReadsAtAndPastTheEndGiveWhatIsThere)
{
    const std::uint64_t length = content.size();
    handle->seekToFileOffset(length - 3);
    EXPECT_EQ(asText(handle->readDataOfLength(12)), content.substr(length - 3));
    handle->seekToFileOffset(length);
    EXPECT_TRUE(handle->readDataOfLength(12).empty());
    handle->seekToFileOffset(length + (std::uint64_t{1} << 40));
    EXPECT_TRUE(handle->readDataOfLength(12).empty());
    handle->seekToFileOffset(~std::uint64_t{0} - 4);
    EXPECT_TRUE(handle->readDataOfLength(12).empty());
    EXPECT_EQ(handle->seekToEndOfFile(), length);
    EXPECT_EQ(handle->offsetInFile(), length);
}

TEST_F(FileHandleTest, HugeLengthReservesOnlyWhatTheFileHolds)
{
    handle->seekToFileOffset(100);
    const auto bytes = handle->readDataOfLength(0xFFFFFFFFU);
    EXPECT_EQ(bytes.size(), content.size() - 100);
    EXPECT_GE(bytes.capacity(), bytes.size());
    EXPECT_LE(bytes.capacity(), content.size());
}

TEST_F(FileHandleTest, SmallReadsShareOneSystemCallPerWindow)
{
    FileHandle::ReadCounts counts;
    handle->countReadsInto(&counts);
    std::uint64_t handedOut = 0;
    for (std::uint64_t offset = 0; offset + 12 <= FileHandle::windowSize; offset += 12) {
        handle->seekToFileOffset(offset);
        ASSERT_EQ(handle->readDataOfLength(12).size(), 12U);
        handedOut += 12;
    }
    EXPECT_EQ(counts.systemCalls, 1U);
    EXPECT_EQ(counts.bytesRead, handedOut);
    handle->countReadsInto(nullptr);
    handle->seekToFileOffset(0);
    handle->readDataOfLength(12);
    EXPECT_EQ(counts.bytesRead, handedOut) << "counted after the counting stopped";
}

TEST_F(FileHandleTest, ShrunkFileReportsItsNewLengthAndNothingPastIt)
{
    ASSERT_EQ(::truncate((tree / "db").c_str(), 1000), 0);
    EXPECT_EQ(handle->seekToEndOfFile(), 1000U);
    handle->seekToFileOffset(998);
    EXPECT_EQ(asText(handle->readDataOfLength(12)), content.substr(998, 2));
    handle->seekToFileOffset(2 * FileHandle::windowSize);
    EXPECT_TRUE(handle->readDataOfLength(12).empty());
}

TEST(FileHandle, OpensOnlyReadableFiles)
{
    TempTree tree;
    EXPECT_FALSE(FileHandle::fileHandleForReadingAtPath(tree / "missing"));
    EXPECT_FALSE(FileHandle::fileHandleForReadingAtPath(tree.path()));
    tree.write("empty", "");
    auto handle = FileHandle::fileHandleForReadingAtPath(tree / "empty");
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->readDataOfLength(12).empty());
    EXPECT_EQ(handle->seekToEndOfFile(), 0U);
}

TEST(FileHandle, FailedReadRaisesItsOwnError)
{
    // Reading a folder fails in the kernel (EISDIR) after the open succeeded: the same path
    // a read from an unplugged player takes.
    TempTree tree;
    tree.write("db", "x");
    auto handle = FileHandle::fileHandleForReadingAtPath(tree / "db");
    ASSERT_TRUE(handle);
    UniqueFd folder(::open(tree.path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_TRUE(folder.valid());
    // Put the folder under the handle's descriptor number.
    int fd = -1;
    for (int candidate = 3; candidate < 1024 && fd < 0; ++candidate) {
        if (::fcntl(candidate, F_GETFD) >= 0) {
            char link[64];
            char target[4096] = {};
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", candidate);
            if (::readlink(link, target, sizeof target - 1) > 0 && std::string(target) == tree / "db")
                fd = candidate;
        }
    }
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(folder.get(), fd), fd);
    folder.reset();
    handle->seekToFileOffset(0);
    EXPECT_THROW(handle->readDataOfLength(12), FileReadError);
}

} // namespace
} // namespace platform
