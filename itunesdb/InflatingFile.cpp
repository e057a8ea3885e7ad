// SPDX-License-Identifier: GPL-3.0-or-later
#include "InflatingFile.h"

#include "BadFileFormat.h"
#include "FileHandle.h"
#include "FileReadError.h"
#include "WorkerThreads.h"

#include <zlib.h>

#include <new>

namespace itunesdb {
namespace {

// What is read of the input at a time.
constexpr std::size_t inputChunk = 256 * 1024;
// What is inflated and written at a time: the decode reads each piece once it is written, so the
// smaller the piece the closer the decode follows and the less of it is left when the inflating
// ends; the larger, the fewer and cheaper the writes. For the databases of real players (a few
// megabytes inflated) 256 KiB was faster than 1 MiB and no slower than 128 KiB.
constexpr std::size_t pieceLength = 256 * 1024;

// One inflate stream of the zlib format, which zlib checks whole: the two bytes that open it
// (deflate, a window of at most 32 KiB, their own check) and the check of the inflated bytes
// that ends it. Ended however the inflating ends.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit2(&stream_, MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
};

} // namespace

InflatingFile::InflatingFile(std::shared_ptr<platform::FileHandle> in, platform::UnnamedTemporaryFile out,
                             std::uint64_t written, std::uint64_t cap)
    : in_(std::move(in)), out_(std::move(out)), cap_(cap), length_(written)
{
    inflater_ = platform::WorkerThreads::start([this] { inflateAll(); });
    if (!inflater_.joinable())
        inflateAll();
}

InflatingFile::~InflatingFile()
{
    stopping_ = true;
    if (inflater_.joinable())
        inflater_.join();
}

std::uint64_t InflatingFile::waitForLength(std::uint64_t length)
{
    std::unique_lock lock(mutex_);
    grown_.wait(lock, [&] { return ended_ || length_ >= length; });
    if (length_ < length && failure_)
        std::rethrow_exception(failure_);
    return length_;
}

void InflatingFile::inflateAll()
{
    std::exception_ptr failure;
    try {
        inflateStream();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        failure_ = std::move(failure);
    }
    grown_.notify_all();
}

void InflatingFile::inflateStream()
{
    // Neither buffer is cleared: only what is read or inflated into them is ever touched.
    const auto input = std::make_unique_for_overwrite<std::byte[]>(inputChunk);
    const auto piece = std::make_unique_for_overwrite<std::byte[]>(pieceLength);
    std::uint64_t inflated = 0;
    Inflater inflater;
    z_stream& stream = inflater.stream();
    bool fileEnded = false;
    for (int result = Z_OK; result != Z_STREAM_END;) {
        if (stopping_)
            return;
        if (stream.avail_in == 0 && !fileEnded) {
            const std::size_t got = in_->readInto(std::span(input.get(), inputChunk));
            fileEnded = got == 0;
            stream.next_in = reinterpret_cast<Bytef*>(input.get());
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece.get());
        stream.avail_out = static_cast<uInt>(pieceLength);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        // A damaged block, a failed check, a preset dictionary (which nobody can give), or a
        // stream that wants more than the file has; what was inflated before is kept all the same.
        const bool damaged =
            (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || (result == Z_BUF_ERROR && fileEnded);
        const std::size_t size = pieceLength - stream.avail_out;
        inflated += size;
        if (inflated > cap_)
            throw BadFileFormat();
        if (size != 0)
            append(std::span(piece.get(), size));
        if (damaged)
            throw BadFileFormat();
    }
}

void InflatingFile::append(std::span<const std::byte> bytes)
{
    const platform::Status status = out_.append(bytes);
    if (!status.ok())
        throw platform::FileReadError(status.message());
    {
        const std::lock_guard lock(mutex_);
        length_ += bytes.size();
    }
    grown_.notify_all();
}

} // namespace itunesdb
