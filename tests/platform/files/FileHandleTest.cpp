// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileHandle.h"
#include "FileReadError.h"
#include "GrowingFile.h"
#include "TempTree.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform {
namespace {

using testing_support::TempTree;

// Checks that FileHandle returns the right bytes, length and errors for a plain file, one that
// shrinks, one still being written and one read through a function. Tests compare reads with
// generated text, setting the position with seekToFileOffset before readDataOfLength, and place
// many of them around multiples of windowSize. For the growing file, SlowWriter appends on its own
// thread and publishes the length reached under a mutex; waitForLength blocks a reader until
// enough has arrived or the writing has ended.
std::string pattern(std::size_t length)
{
    std::string text(length, '\0');
    // Neighbouring letters are 7 apart, and every 251 bytes the sequence shifts by one more: index
    // 250 gives 'i', index 251 gives 'q' instead of 'p'. The text therefore repeats only after
    // 3263 bytes (13 * 251), and a read from a slightly wrong offset does not compare equal.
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

    // Declared before the handle, so it is destroyed after it.
    TempTree tree;
    std::string content;
    std::shared_ptr<FileHandle> handle;
};

TEST_F(FileHandleTest, ReadsAnywhereMatchTheFile)
{
    const std::uint64_t w = FileHandle::windowSize;
    // The offsets sit around the window edges: 12 bytes at w - 5 take 5 from one window and 7 from
    // the next, and the last row ends exactly on the file's last byte.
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
    // This is 2^64 - 5. Adding the 12 bytes wraps round to 7, which a check that simply adds would
    // take for an end inside the file.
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
    // Almost 4 GiB are asked for; the memory reserved must follow the file's size, not the
    // request.
    EXPECT_LE(bytes.capacity(), content.size());
}

TEST_F(FileHandleTest, SmallReadsShareOneSystemCallPerWindow)
{
    FileHandle::ReadCounts counts;
    handle->countReadsInto(&counts);
    std::uint64_t handedOut = 0;
    // Each read lies wholly inside the first window, so filling that window once serves them all.
    for (std::uint64_t offset = 0; offset + 12 <= FileHandle::windowSize; offset += 12) {
        handle->seekToFileOffset(offset);
        ASSERT_EQ(handle->readDataOfLength(12).size(), 12U);
        handedOut += 12;
    }
    EXPECT_EQ(counts.systemCalls, 1U);
    EXPECT_EQ(counts.bytesRead, handedOut);
    // The counts are local to this test while the handle belongs to the fixture, so the pointer is
    // withdrawn before they go.
    handle->countReadsInto(nullptr);
    handle->seekToFileOffset(0);
    handle->readDataOfLength(12);
    EXPECT_EQ(counts.bytesRead, handedOut) << "counted after the counting stopped";
}

TEST_F(FileHandleTest, ShrunkFileReportsItsNewLengthAndNothingPastIt)
{
    // The file is cut after the handle was opened, so a length remembered from the opening would
    // be wrong.
    ASSERT_EQ(::truncate((tree / "db").c_str(), 1000), 0);
    EXPECT_EQ(handle->seekToEndOfFile(), 1000U);
    handle->seekToFileOffset(998);
    EXPECT_EQ(asText(handle->readDataOfLength(12)), content.substr(998, 2));
    handle->seekToFileOffset(2 * FileHandle::windowSize);
    EXPECT_TRUE(handle->readDataOfLength(12).empty());
}

// `content` written into an empty file piece by piece on a thread of its own, a little slower
// than it is read; the writing fails after `failAfter` bytes when that is less than the content.
class SlowWriter final : public GrowingFile {
public:
    SlowWriter(const std::string& path, std::string content, std::size_t failAfter)
        : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)), content_(std::move(content)),
          thread_([this, failAfter] { write(failAfter); })
    {
    }
    // Destroying a thread that is still joinable would terminate the program, and the thread uses
    // the members until it ends.
    ~SlowWriter() override { thread_.join(); }

    // Returns the length reached, which may be more than was asked. It is less only when the
    // writing ended without failure, which tells the reader where the file ends. After a failure
    // it throws only for a length that was not reached; bytes written before stay readable.
    std::uint64_t waitForLength(std::uint64_t length) override
    {
        std::unique_lock lock(mutex_);
        grown_.wait(lock, [&] { return ended_ || length_ >= length; });
        if (length_ < length && failed_)
            throw FileReadError("the writer failed");
        return length_;
    }

private:
    void write(std::size_t failAfter)
    {
        constexpr std::size_t piece = 5000;
        for (std::size_t at = 0; at < std::min(failAfter, content_.size()); at += piece) {
            // The last piece is cut to whichever limit comes first: with failAfter 12000 and
            // longer content the pieces are 5000, 5000 and 2000.
            const std::size_t length = std::min({piece, content_.size() - at, failAfter - at});
            if (::write(fd_.get(), content_.data() + at, length) != static_cast<ssize_t>(length))
                break;
            {
                // The length grows only after the bytes are in the file, so a reader told of a
                // length can read that much.
                const std::lock_guard lock(mutex_);
                length_ += length;
            }
            grown_.notify_all();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Both flags change under one lock, so a waiter that sees the end also sees whether it was
        // a failure.
        const std::lock_guard lock(mutex_);
        ended_ = true;
        failed_ = failAfter < content_.size();
        grown_.notify_all();
    }

    UniqueFd fd_;
    std::string content_;
    std::mutex mutex_;
    std::condition_variable grown_;
    std::uint64_t length_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    // Declared last because members are initialised in this order: the thread must find the mutex,
    // the content and the flags ready.
    std::thread thread_;
};

TEST(FileHandle, AFileStillBeingWrittenIsReadAsItArrives)
{
    const std::string content = pattern(3 * FileHandle::windowSize + 123);
    const std::uint64_t w = FileHandle::windowSize;
    // Small reads near the writer, reads across windows, a read larger than a window, and a read
    // past the end that waits for the end.
    const struct {
        std::uint64_t offset;
        std::uint32_t length;
    } reads[] = {{0, 12},      {12, 3000},  {w - 5, 12},    {w + 9000, 12}, {100, static_cast<std::uint32_t>(2 * w)},
                 {2 * w, 12},  {3 * w, 200}, {3 * w + 100, 100}, {3 * w + 200, 12}};
    TempTree tree;
    for (const std::size_t failAfter : {content.size(), std::size_t{2 * w + 5000}}) {
        SCOPED_TRACE(failAfter);
        tree.write("growing", "");
        auto handle = FileHandle::fileHandleForReadingAtPath(tree / "growing");
        ASSERT_TRUE(handle);
        handle->readWhileWritten(std::make_shared<SlowWriter>(tree / "growing", content, failAfter));
        EXPECT_TRUE(handle->readsWhileWritten());
        for (const auto& read : reads) {
            handle->seekToFileOffset(read.offset);
            // In the failing run a read throws only if it ends past failAfter: 2 * w bytes from
            // 100 end at 2 * w + 100, below 2 * w + 5000, and still succeed.
            if (read.offset + read.length > failAfter && failAfter < content.size()) {
                EXPECT_THROW(handle->readDataOfLength(read.length), FileReadError) << "at " << read.offset;
                continue;
            }
            const std::string got = asText(handle->readDataOfLength(read.length));
            // The offset 3 * w + 200 lies past the end, where substr would throw; clamped to the
            // size, it gives the empty text expected.
            EXPECT_EQ(got, content.substr(std::min<std::uint64_t>(read.offset, content.size()), read.length)) << "at " << read.offset;
        }
        if (failAfter < content.size()) {
            EXPECT_THROW(handle->seekToEndOfFile(), FileReadError);
            EXPECT_THROW(handle->waitUntilWritten(), FileReadError);
        } else {
            EXPECT_EQ(handle->seekToEndOfFile(), content.size());
            EXPECT_NO_THROW(handle->waitUntilWritten());
        }
    }
    // Reading while written is a state of one handle, not of the file: a new handle on the same
    // path starts without it.
    EXPECT_FALSE(FileHandle::fileHandleForReadingAtPath(tree / "growing")->readsWhileWritten());
}

TEST(FileHandle, AFileReadThroughAFunctionReadsAsADescriptorsFileAndFailsWithItsReason)
{
    const std::string content = pattern(2 * FileHandle::windowSize + 77);
    std::atomic<std::uint64_t> failFrom{UINT64_MAX};
    // Stands in for the descriptor: it returns the bytes copied, 0 from the end on, and nullopt
    // with the reason in status when a read would go past failFrom.
    const auto read = [&](std::uint64_t offset, std::span<std::byte> into, Status& status) -> std::optional<std::size_t> {
        if (offset + into.size() > failFrom) {
            status = Status::failure("read", "/Volumes/Pod/file", EIO);
            return std::nullopt;
        }
        const std::size_t got = offset >= content.size() ? 0 : std::min(into.size(), content.size() - offset);
        std::memcpy(into.data(), content.data() + offset, got);
        return got;
    };
    const auto handle = FileHandle::fileHandleForReadingWith(read, content.size(), "/Volumes/Pod/file");
    EXPECT_EQ(handle->seekToEndOfFile(), content.size());
    handle->seekToFileOffset(0);
    EXPECT_EQ(asText(handle->readDataOfLength(static_cast<std::uint32_t>(content.size() + 10))), content);
    const std::shared_ptr<FileHandle> other = handle->duplicate();
    other->seekToFileOffset(FileHandle::windowSize - 3);
    EXPECT_EQ(asText(other->readDataOfLength(9)), content.substr(FileHandle::windowSize - 3, 9));
    EXPECT_EQ(other->seekToEndOfFile(), content.size());

    // From here a read that ends beyond the first window fails. The next one starts at 2 *
    // windowSize, where this handle has not read yet, so it has to ask the function.
    failFrom = FileHandle::windowSize;
    other->seekToFileOffset(2 * FileHandle::windowSize);
    try {
        (void)other->readDataOfLength(12);
        ADD_FAILURE() << "the read did not fail";
    } catch (const FileReadError& failure) {
        EXPECT_EQ(failure.code(), EIO);
        EXPECT_NE(std::string(failure.what()).find("/Volumes/Pod/file"), std::string::npos) << failure.what();
    }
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
    // Finds the handle's descriptor from outside by asking /proc which open number leads to db; 0
    // to 2 are the standard streams.
    for (int candidate = 3; candidate < 1024 && fd < 0; ++candidate) {
        if (::fcntl(candidate, F_GETFD) >= 0) {
            char link[64];
            char target[4096] = {};
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", candidate);
            // readlink writes no closing null; the zeroed buffer and the byte held back supply it.
            if (::readlink(link, target, sizeof target - 1) > 0 && std::string(target) == tree / "db")
                fd = candidate;
        }
    }
    ASSERT_GE(fd, 0);
    // dup2 closes db and puts the folder under the same number, unnoticed by the handle. The
    // folder stays open through that number after the original is reset.
    ASSERT_EQ(::dup2(folder.get(), fd), fd);
    folder.reset();
    handle->seekToFileOffset(0);
    // Nothing was read through this handle before, so the read must go to the kernel and meet the
    // folder.
    EXPECT_THROW(handle->readDataOfLength(12), FileReadError);
}

} // namespace
} // namespace platform
