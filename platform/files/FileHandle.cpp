// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileHandle.h"

#include "FileReadError.h"
#include "GrowingFile.h"
#include "Status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

// Serves reads from a descriptor or from a caller's function through one 64 KiB window. A read
// passes from readDataOfLength to readInto, which copies from the window when it holds all the
// bytes and otherwise turns to readThroughWindow; readAt below it is the one place that fetches
// bytes. The position and the window carry over from call to call, so two threads need two
// handles, which duplicate provides. When the file is still being written, readAt and
// currentLength wait for the writer before they look.
std::shared_ptr<FileHandle> FileHandle::fileHandleForReadingAtPath(std::string_view path)
{
    std::string local(path);
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    UniqueFd fd(::open(local.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // Opening a folder read-only succeeds, so only the mode from fstat can turn it away.
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode))
        return nullptr;
    auto handle = std::shared_ptr<FileHandle>(new FileHandle(std::move(fd), std::move(local)));
    handle->knownLength_ = static_cast<std::uint64_t>(info.st_size);
    return handle;
}

std::shared_ptr<FileHandle> FileHandle::fileHandleForReadingDescriptor(int fd, std::string name)
{
    auto handle = std::shared_ptr<FileHandle>(new FileHandle(UniqueFd(fd), std::move(name)));
    // With neither a writer nor a function set yet, this is a plain fstat, and its failure is
    // thrown, not returned as null.
    handle->knownLength_ = handle->currentLength(0);
    return handle;
}

std::shared_ptr<FileHandle> FileHandle::fileHandleForReadingWith(ReadFunction read, std::uint64_t length, std::string name)
{
    auto handle = std::shared_ptr<FileHandle>(new FileHandle(UniqueFd(), std::move(name)));
    handle->read_ = std::make_shared<const ReadFunction>(std::move(read));
    handle->knownLength_ = length;
    return handle;
}

FileHandle::FileHandle(UniqueFd fd, std::string path)
    : fd_(std::move(fd)), path_(std::move(path)), window_(std::make_unique<std::byte[]>(windowSize))
{
}

std::size_t FileHandle::readAt(std::uint64_t offset, std::byte* destination, std::size_t length, std::size_t needed)
{
    // pread takes a signed offset, so a larger one would turn negative; it counts as past the end
    // instead.
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return 0;
    // Waits for the needed bytes only: a 100-byte read at offset 1000 that fills the window waits
    // until 1100 bytes are written, not 66536. The cap keeps the sum from wrapping.
    if (writing_)
        writing_->waitForLength(offset + std::min<std::uint64_t>(needed, UINT64_MAX - offset));
    if (read_) {
        if (counts_ != nullptr)
            ++counts_->systemCalls;
        Status status;
        const std::optional<std::size_t> got = (*read_)(offset, std::span<std::byte>(destination, length), status);
        if (!got)
            throw FileReadError(status.message(), status.code());
        return *got;
    }
    for (;;) {
        if (counts_ != nullptr)
            ++counts_->systemCalls;
        const ssize_t got = ::pread(fd_.get(), destination, length, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR && errno != EAGAIN) {
            // Saved first, because building the message may change errno.
            const int code = errno;
            throw FileReadError(Status::fromErrno("read", path_).message(), code);
        }
    }
}

std::uint64_t FileHandle::currentLength(std::uint64_t wanted)
{
    // The writer is asked before the function's fixed length, which may be out of date while the
    // file grows.
    if (writing_)
        return writing_->waitForLength(wanted);
    if (read_)
        return knownLength_;  // a file read through a function keeps the length it was given
    struct stat info {};
    if (counts_ != nullptr)
        ++counts_->systemCalls;
    if (::fstat(fd_.get(), &info) != 0) {
        const int code = errno;
        throw FileReadError(Status::fromErrno("read", path_).message(), code);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

std::uint64_t FileHandle::seekToEndOfFile()
{
    // No file reaches this length, so the wait ends only when the writing has.
    const std::uint64_t length = currentLength(UINT64_MAX);
    if (length != knownLength_) {
        knownLength_ = length;
        // A fill of zero is enough to empty the window: no position passes the range test then.
        windowFilled_ = 0;
    }
    position_ = length;
    return length;
}

// Alternates copying from the window with refilling it. With the window holding bytes 0 to 65535
// and the position at 65500, a 100-byte read copies 36 bytes, refills from 65536 and copies the
// other 64.
std::size_t FileHandle::readThroughWindow(std::span<std::byte> destination)
{
    std::size_t done = 0;
    while (done < destination.size()) {
        const std::size_t wanted = destination.size() - done;
        if (position_ >= windowStart_ && position_ < windowStart_ + windowFilled_) {
            const std::size_t at = static_cast<std::size_t>(position_ - windowStart_);
            const std::size_t take = std::min(wanted, windowFilled_ - at);
            std::memcpy(destination.data() + done, window_.get() + at, take);
            done += take;
            position_ += take;
            continue;
        }
        std::size_t got;
        // A request of a window or more goes straight to the destination, which saves a copy; the
        // window keeps its old bytes and range.
        if (wanted >= windowSize) {
            got = readAt(position_, destination.data() + done, wanted, wanted);
            done += got;
            position_ += got;
        } else {
            // Emptied before the read: if readAt throws, the old bytes must not pass for those at
            // the new start.
            windowFilled_ = 0;
            windowStart_ = position_;
            got = readAt(position_, window_.get(), windowSize, wanted);
            windowFilled_ = got;
        }
        // Only a read of nothing means the end; after a short one the loop asks again.
        if (got == 0)
            break;
    }
    return done;
}

void FileHandle::waitUntilWritten()
{
    if (writing_)
        writing_->waitForLength(UINT64_MAX);
}

std::vector<std::byte> FileHandle::readDataOfLength(std::uint32_t length)
{
    std::vector<std::byte> bytes;
    // The buffer was sized for the request, so it is cut to what arrived.
    bytes.resize(readDataOfLength(length, bytes).size());
    return bytes;
}

std::span<const std::byte> FileHandle::readDataOfLength(std::uint32_t length, std::vector<std::byte>& buffer)
{
    std::size_t room = length;
    // Shorter requests skip the length check and its system call, at the cost of at most 64 KiB
    // reserved in vain.
    if (length > windowSize) {
        // A length taken from damaged data must not reserve more than the file holds.
        const std::uint64_t end = currentLength(position_ + std::min<std::uint64_t>(length, UINT64_MAX - position_));
        // The position is compared first because the unsigned subtraction would wrap past the end.
        // A request for 100000 bytes with 1000 left makes room for 1000.
        room = position_ >= end ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(length, end - position_));
    }
    if (buffer.size() < room)
        buffer.resize(room);
    // The buffer may be longer than the data, so callers must go by the size of the span.
    return {buffer.data(), readInto(std::span<std::byte>(buffer.data(), room))};
}

// The position is not carried over: the duplicate starts at offset 0 with an empty window.
std::shared_ptr<FileHandle> FileHandle::duplicate() const
{
    if (read_) {
        auto handle = std::shared_ptr<FileHandle>(new FileHandle(UniqueFd(), path_));
        handle->read_ = read_;
        handle->knownLength_ = knownLength_;
        handle->writing_ = writing_;
        return handle;
    }
    // Duplicated descriptors share one file position, but pread neither uses nor moves it, so the
    // handles do not disturb each other.
    UniqueFd fd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!fd.valid()) {
        const int code = errno;
        throw FileReadError(Status::fromErrno("read", path_).message(), code);
    }
    auto handle = std::shared_ptr<FileHandle>(new FileHandle(std::move(fd), path_));
    handle->knownLength_ = knownLength_;
    handle->writing_ = writing_;
    return handle;
}

} // namespace platform
