// SPDX-License-Identifier: GPL-3.0-or-later
#include "InflatingFile.h"

#include "BadFileFormat.h"
#include "FileHandle.h"
#include "FileReadError.h"

#include <zlib.h>

#include <new>
#include <span>
#include <system_error>
#include <vector>

namespace itunesdb {
namespace {

constexpr std::size_t chunk = 256 * 1024;

// One zlib inflate stream, ended however the inflating ends.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit(&stream_) != Z_OK)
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
    try {
        thread_ = std::thread(&InflatingFile::run, this);
    } catch (const std::system_error&) {
        run();
    }
}

InflatingFile::~InflatingFile()
{
    stopping_.store(true, std::memory_order_relaxed);
    if (thread_.joinable())
        thread_.join();
}

std::uint64_t InflatingFile::waitForLength(std::uint64_t length)
{
    std::unique_lock lock(mutex_);
    grown_.wait(lock, [&] { return ended_ || length_ >= length; });
    if (length_ < length && failure_)
        std::rethrow_exception(failure_);
    return length_;
}

void InflatingFile::run()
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
        failure_ = failure;
    }
    grown_.notify_all();
}

void InflatingFile::arrived(std::size_t bytes)
{
    {
        const std::lock_guard lock(mutex_);
        length_ += bytes;
    }
    grown_.notify_all();
}

void InflatingFile::inflateStream()
{
    std::vector<std::byte> input(chunk);
    std::vector<std::byte> output(chunk);
    std::uint64_t inflated = 0;
    Inflater inflater;
    z_stream& stream = inflater.stream();
    int result = Z_OK;
    bool fileEnded = false;
    while (result != Z_STREAM_END) {
        if (stopping_.load(std::memory_order_relaxed))
            return;
        if (stream.avail_in == 0 && !fileEnded) {
            const std::size_t got = in_->readInto(input);
            fileEnded = got == 0;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        // Not zlib, a damaged block, a failed check, or a stream that wants more than the file has;
        // what was inflated before the damage is kept all the same.
        const bool damaged =
            (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || (result == Z_BUF_ERROR && fileEnded);
        const std::size_t produced = output.size() - stream.avail_out;
        inflated += produced;
        if (inflated > cap_)
            throw BadFileFormat();
        const platform::Status status = out_.append(std::span(output).first(produced));
        if (!status.ok())
            throw platform::FileReadError(status.message());
        arrived(produced);
        if (damaged)
            throw BadFileFormat();
    }
}

} // namespace itunesdb
