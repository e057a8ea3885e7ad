// SPDX-License-Identifier: GPL-3.0-or-later
#include "InflatingFile.h"

#include "BadFileFormat.h"
#include "FileHandle.h"
#include "FileReadError.h"

#include <zlib.h>

#include <new>
#include <optional>
#include <span>
#include <system_error>

namespace itunesdb {
namespace {

// What is read of the input at a time.
constexpr std::size_t inputChunk = 256 * 1024;
// What is inflated at a time, and written at a time: large writes make the temporary file's
// pages fewer and larger, which makes both the writing and the letting go of the file cheaper.
constexpr std::size_t pieceLength = 1024 * 1024;
// Pieces between the inflating and the writing: enough that neither waits for the other's
// unevenness, few enough to be no memory worth counting.
constexpr std::size_t ringLength = 4;

// One raw deflate inflate stream, ended however the inflating ends. The zlib wrapping around it
// (the two bytes before, the check after) is read and checked by InflatingFile, so that the
// check can be summed on another thread.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
};

// Whether the two bytes that open a zlib stream are ones that zlib takes: their own check holds,
// the method is deflate, the window is at most 32 KiB, and no preset dictionary is asked for
// (which nobody can give).
bool takenHeader(std::uint8_t method, std::uint8_t flags)
{
    return ((unsigned{method} << 8) | flags) % 31 == 0 && (method & 0x0F) == Z_DEFLATED && (method >> 4) <= 7
           && (flags & 0x20) == 0;
}

} // namespace

InflatingFile::InflatingFile(std::shared_ptr<platform::FileHandle> in, platform::UnnamedTemporaryFile out,
                             std::uint64_t written, std::uint64_t cap)
    : in_(std::move(in)), out_(std::move(out)), cap_(cap), check_(static_cast<std::uint32_t>(adler32(0, nullptr, 0))),
      length_(written)
{
    ring_.resize(ringLength);
    for (Piece& piece : ring_)
        piece.bytes = std::make_unique_for_overwrite<std::byte[]>(pieceLength);
    try {
        writer_ = std::thread(&InflatingFile::writePieces, this);
    } catch (const std::system_error&) {
        writesInline_ = true;
    }
    try {
        inflater_ = std::thread(&InflatingFile::inflatePieces, this);
    } catch (const std::system_error&) {
        inflatePieces();
    }
}

InflatingFile::~InflatingFile()
{
    {
        const std::lock_guard lock(ringMutex_);
        stopping_ = true;
    }
    ringChanged_.notify_all();
    if (inflater_.joinable())
        inflater_.join();
    if (writer_.joinable())
        writer_.join();
}

std::uint64_t InflatingFile::waitForLength(std::uint64_t length)
{
    std::unique_lock lock(mutex_);
    grown_.wait(lock, [&] { return ended_ || length_ >= length; });
    if (length_ < length && failure_)
        std::rethrow_exception(failure_);
    return length_;
}

void InflatingFile::end(std::exception_ptr failure)
{
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        failure_ = std::move(failure);
    }
    grown_.notify_all();
}

void InflatingFile::inflatePieces()
{
    std::exception_ptr failure;
    std::uint32_t streamCheck = 0;
    try {
        streamCheck = inflateStream();
    } catch (...) {
        failure = std::current_exception();
    }
    if (writesInline_) {
        if (!failure && streamCheck != check_)
            failure = std::make_exception_ptr(BadFileFormat());
        end(std::move(failure));
        return;
    }
    {
        const std::lock_guard lock(ringMutex_);
        inflateEnded_ = true;
        inflateFailure_ = std::move(failure);
        streamCheck_ = streamCheck;
    }
    ringChanged_.notify_all();
}

InflatingFile::Piece* InflatingFile::freePiece()
{
    std::unique_lock lock(ringMutex_);
    ringChanged_.wait(lock, [&] { return stopping_ || writeEnded_ || handed_ - taken_ < ring_.size(); });
    if (stopping_ || writeEnded_)
        return nullptr;
    return &ring_[handed_ % ring_.size()];
}

void InflatingFile::hand(Piece& piece)
{
    if (writesInline_) {
        writePiece(piece);
        return;
    }
    {
        const std::lock_guard lock(ringMutex_);
        ++handed_;
    }
    ringChanged_.notify_all();
}

std::uint32_t InflatingFile::inflateStream()
{
    std::vector<std::byte> input(inputChunk);
    std::uint64_t inflated = 0;
    Inflater inflater;
    z_stream& stream = inflater.stream();
    bool fileEnded = false;
    // Whether the stream has input: more is read once it has used what it had, until the file ends.
    const auto refill = [&] {
        if (stream.avail_in == 0 && !fileEnded) {
            const std::size_t got = in_->readInto(input);
            fileEnded = got == 0;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        return stream.avail_in != 0;
    };
    // The next byte of the wrapping; a file that ends first is damaged.
    const auto wrapping = [&] {
        if (!refill())
            throw BadFileFormat();
        --stream.avail_in;
        return std::uint8_t{*stream.next_in++};
    };

    const std::uint8_t method = wrapping();
    if (!takenHeader(method, wrapping()))
        throw BadFileFormat();
    for (int result = Z_OK; result != Z_STREAM_END;) {
        Piece* piece = freePiece();
        if (piece == nullptr)
            return 0;
        refill();
        stream.next_out = reinterpret_cast<Bytef*>(piece->bytes.get());
        stream.avail_out = static_cast<uInt>(pieceLength);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        // A damaged block, or a stream that wants more than the file has; what was inflated before
        // the damage is kept all the same.
        const bool damaged =
            (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || (result == Z_BUF_ERROR && fileEnded);
        piece->size = pieceLength - stream.avail_out;
        inflated += piece->size;
        if (inflated > cap_)
            throw BadFileFormat();
        if (piece->size != 0)
            hand(*piece);
        if (damaged)
            throw BadFileFormat();
    }
    // The check of the inflated bytes, most significant byte first.
    std::uint32_t check = 0;
    for (int i = 0; i < 4; ++i)
        check = check << 8 | wrapping();
    return check;
}

void InflatingFile::writePiece(const Piece& piece)
{
    const std::span<const std::byte> bytes(piece.bytes.get(), piece.size);
    const platform::Status status = out_.append(bytes);
    if (!status.ok())
        throw platform::FileReadError(status.message());
    {
        const std::lock_guard lock(mutex_);
        length_ += bytes.size();
    }
    grown_.notify_all();
    check_ = static_cast<std::uint32_t>(adler32(check_, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void InflatingFile::writePieces()
{
    std::exception_ptr failure;
    for (;;) {
        const Piece* piece = nullptr;
        {
            std::unique_lock lock(ringMutex_);
            ringChanged_.wait(lock, [&] { return stopping_ || taken_ < handed_ || inflateEnded_; });
            if (stopping_)
                return;
            if (taken_ == handed_) {
                // Every piece is written: the stream's own failure, or its check.
                failure = inflateFailure_;
                if (!failure && streamCheck_ != check_)
                    failure = std::make_exception_ptr(BadFileFormat());
                break;
            }
            piece = &ring_[taken_ % ring_.size()];
        }
        try {
            writePiece(*piece);
        } catch (...) {
            failure = std::current_exception();
            {
                const std::lock_guard lock(ringMutex_);
                writeEnded_ = true;
            }
            ringChanged_.notify_all();
            break;
        }
        {
            const std::lock_guard lock(ringMutex_);
            ++taken_;
        }
        ringChanged_.notify_all();
    }
    end(std::move(failure));
}

} // namespace itunesdb
