// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Status.h"
#include "UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class GrowingFile;

// A file open for reading, shared by everyone who reads it (closed when the last holder lets go).
// Reads go through a window buffer, so that many small reads near each other cost one system call
// between them; the file is never mapped, so a file that goes away gives a FileReadError, not a
// crash. Bytes already in the window may still be served after the file changes; seekToEndOfFile
// drops the window when the file's length has changed. A file that another thread still writes
// is read through readWhileWritten. Not thread-safe.
class FileHandle {
public:
    static constexpr std::size_t windowSize = 64 * 1024;

    // Opens a path of this machine; none when it cannot be opened for reading or is a folder.
    static std::shared_ptr<FileHandle> fileHandleForReadingAtPath(std::string_view path);
    // Reads an open descriptor, which the handle then owns and closes; `name` stands for the file
    // in a failure's message.
    static std::shared_ptr<FileHandle> fileHandleForReadingDescriptor(int fd, std::string name);
    // How a file without a descriptor of this machine is read: up to `into.size()` bytes from
    // `offset`, fewer only at the end of the file; none on failure, with `status` saying why.
    // Called on the thread of whichever handle reads, duplicates included.
    using ReadFunction =
        std::function<std::optional<std::size_t>(std::uint64_t offset, std::span<std::byte> into, Status& status)>;
    // Reads the file of `length` bytes that `read` gives, as a descriptor's file is read (its
    // failures a FileReadError with the code of `status`); `name` stands for the file in a
    // failure's message.
    static std::shared_ptr<FileHandle> fileHandleForReadingWith(ReadFunction read, std::uint64_t length, std::string name);

    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() = default;

    // Moves to an absolute offset; past the end is allowed.
    void seekToFileOffset(std::uint64_t offset) { position_ = offset; }
    std::uint64_t offsetInFile() const { return position_; }
    // Moves to the end and returns the file's length.
    std::uint64_t seekToEndOfFile();
    // Up to `length` bytes from the position, fewer near the end, none at or past it; the
    // position moves past them. Reserves no more memory than the file holds. Throws FileReadError.
    std::vector<std::byte> readDataOfLength(std::uint32_t length);
    // The same into the front of `buffer`, which grows as needed and never shrinks, so that its
    // memory serves call after call; returns the bytes read.
    std::span<const std::byte> readDataOfLength(std::uint32_t length, std::vector<std::byte>& buffer);
    // The same into `destination`, returning how many bytes arrived.
    std::size_t readInto(std::span<std::byte> destination)
    {
        if (destination.empty())
            return 0;
        // Most reads lie inside the window: a copy, no system call.
        if (position_ >= windowStart_ && position_ - windowStart_ + destination.size() <= windowFilled_) {
            std::memcpy(destination.data(), window_.get() + (position_ - windowStart_), destination.size());
            position_ += destination.size();
            if (counts_ != nullptr)
                counts_->bytesRead += destination.size();
            return destination.size();
        }
        const std::size_t got = readThroughWindow(destination);
        if (counts_ != nullptr)
            counts_->bytesRead += got;
        return got;
    }

    // How many reads and length checks reached the operating system, and how many bytes the
    // reads handed to their callers.
    struct ReadCounts {
        std::uint64_t systemCalls = 0;
        std::uint64_t bytesRead = 0;
    };
    // Adds the work of every later read to `counts`, which must outlive the counting; none stops
    // it. The programs never count: the tests and the benchmark that hold the reader to its
    // bounds (few system calls per record, no more bytes read than the records' extents) do, and
    // only the handle sees every system call and every byte it hands out.
    void countReadsInto(ReadCounts* counts) { counts_ = counts; }

    // Reads the file as `writing` writes it: every read that reaches the file first waits until
    // the bytes it asks for are written, and a read past the end waits until the file is whole,
    // then gives what is there; a failed writer's failure is raised by the reads that ask for
    // bytes it never wrote. The length that seekToEndOfFile gives is the whole file's. Set
    // before the first read.
    void readWhileWritten(std::shared_ptr<GrowingFile> writing) { writing_ = std::move(writing); }
    bool readsWhileWritten() const { return writing_ != nullptr; }
    // Waits until a file read while written is whole, raising its writer's failure; at once for
    // any other file.
    void waitUntilWritten();

    // A second handle on the same open file, for another thread: a duplicate of the descriptor
    // with the same name, a window of its own, no counting, and the same writer to wait for when
    // the file is read while written. Throws FileReadError when the descriptor cannot be
    // duplicated.
    std::shared_ptr<FileHandle> duplicate() const;

private:
    FileHandle(UniqueFd fd, std::string path);
    // One pread at `offset`, retried on EINTR; throws on failure. A file still being written is
    // first waited for until it holds the `needed` bytes (at most `length`) that the caller
    // cannot do without; the rest of `length` is what is there by then.
    std::size_t readAt(std::uint64_t offset, std::byte* destination, std::size_t length, std::size_t needed);
    // The file's length; for a file still written, once it holds `wanted` bytes or is whole.
    std::uint64_t currentLength(std::uint64_t wanted);
    std::size_t readThroughWindow(std::span<std::byte> destination);

    UniqueFd fd_;
    std::shared_ptr<const ReadFunction> read_;  // instead of fd_, shared with the duplicates
    std::string path_;
    std::uint64_t position_ = 0;
    std::unique_ptr<std::byte[]> window_;
    std::uint64_t windowStart_ = 0;
    std::size_t windowFilled_ = 0;
    std::uint64_t knownLength_ = 0;
    ReadCounts* counts_ = nullptr;
    std::shared_ptr<GrowingFile> writing_;
};

} // namespace platform
