// SPDX-License-Identifier: GPL-3.0-or-later
#include "RescueCopy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>

namespace recovery {
namespace {

constexpr std::size_t pieceSize = std::size_t{64} << 10;

// Whether a read that failed with the system's reason `code` means that the player is gone
// (unplugged, or its file system ended): no later read of it can succeed.
bool meansPlayerGone(int code) { return code == ENOTCONN || code == ENODEV || code == ENXIO || code == ENOMEDIUM; }

platform::Status writeAt(int out, std::span<const std::byte> bytes, std::uint64_t offset, std::string_view shownName)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::pwrite(out, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return platform::Status::fromErrno("write copy of", shownName);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(wrote));
        offset += static_cast<std::uint64_t>(wrote);
    }
    return platform::Status::success();
}

// The reading of one song: the ranges still unreadable, the bytes kept, the end it reached.
class Reading {
public:
    Reading(const player::PlayerFile& song, int out, std::uint64_t size, std::string_view shownName)
        : song_(song), out_(out), end_(size), shownName_(shownName), buffer_(pieceSize) {}

    // Reads [offset, offset + length) in pieces of at most `piece` bytes, writing what reads;
    // each piece that fails goes to `failed` (joined to the range before it where they touch).
    // False when it must stop: status_ says why.
    bool readRange(std::uint64_t offset, std::uint64_t length, std::uint64_t piece, int tries,
                   std::vector<RescueCopy::Range>& failed, bool growSkip,
                   const platform::MachineFiles::CopyProgress& progress)
    {
        std::uint64_t skip = RescueCopy::firstSkip;
        const std::uint64_t last = offset + length;
        while (offset < last && offset < end_) {
            const std::uint64_t take = std::min({piece, last - offset, end_ - offset});
            const std::span<std::byte> into(buffer_.data(), static_cast<std::size_t>(take));
            std::optional<std::size_t> got;
            for (int attempt = 0; attempt < tries && !got; ++attempt) {
                platform::Status why;
                got = song_.readAt(offset, into, why);
                if (!got) {
                    readFailure_ = why;
                    if (meansPlayerGone(why.code())) {
                        status_ = why;
                        return false;
                    }
                }
            }
            if (got && *got == 0) {  // the file ends before its listed size
                end_ = offset;
                break;
            }
            if (got) {
                status_ = writeAt(out_, into.first(*got), offset, shownName_);
                if (!status_.ok())
                    return false;
                kept_ += *got;
                if (progress)
                    progress(*got);
                offset += *got;
                skip = RescueCopy::firstSkip;
                continue;
            }
            const std::uint64_t passed = std::min({growSkip ? std::max(skip, take) : take, last - offset, end_ - offset});
            if (!failed.empty() && failed.back().offset + failed.back().length == offset)
                failed.back().length += passed;
            else
                failed.push_back({offset, passed});
            if (progress)
                progress(static_cast<std::size_t>(passed));
            offset += passed;
            if (growSkip)
                skip = std::min(skip * 2, RescueCopy::mostSkip);
        }
        return true;
    }

    // The marked `ranges` read again, in pieces, then the pieces that fail in parts, and the
    // parts that fail sector by sector.
    bool returnTo(const std::vector<RescueCopy::Range>& ranges, std::vector<RescueCopy::Range>& unreadable)
    {
        std::vector<RescueCopy::Range> pieces;
        for (const RescueCopy::Range& range : ranges)
            if (!readRange(range.offset, range.length, pieceSize, 1, pieces, false, {}))
                return false;
        std::vector<RescueCopy::Range> parts;
        for (const RescueCopy::Range& range : pieces)
            if (!readRange(range.offset, range.length, RescueCopy::part, 1, parts, false, {}))
                return false;
        for (const RescueCopy::Range& range : parts)
            if (!readRange(range.offset, range.length, RescueCopy::sector, RescueCopy::triesOfASector, unreadable,
                           false, {}))
                return false;
        return true;
    }

    // The result once the passes are done: the copy cut to the end reached.
    RescueCopy::Result finish(std::vector<RescueCopy::Range> unreadable)
    {
        // A range past a shortened end is no part of the file.
        std::erase_if(unreadable, [this](const RescueCopy::Range& range) { return range.offset >= end_; });
        if (!unreadable.empty())
            unreadable.back().length = std::min(unreadable.back().length, end_ - unreadable.back().offset);
        RescueCopy::Result result{status_, std::move(unreadable), end_};
        if (result.status.ok() && ::ftruncate(out_, static_cast<off_t>(end_)) != 0)
            result.status = platform::Status::fromErrno("write copy of", shownName_);
        return result;
    }

    const platform::Status& readFailure() const { return readFailure_; }
    std::uint64_t kept() const { return kept_; }

private:
    const player::PlayerFile& song_;
    int out_;
    std::uint64_t end_;
    std::string_view shownName_;
    std::vector<std::byte> buffer_;
    platform::Status status_ = platform::Status::success();
    platform::Status readFailure_ = platform::Status::success();
    std::uint64_t kept_ = 0;
};

} // namespace

std::uint64_t RescueCopy::Result::unreadableBytes() const { return bytesOf(unreadable); }

std::uint64_t RescueCopy::bytesOf(const std::vector<Range>& ranges)
{
    std::uint64_t bytes = 0;
    for (const Range& range : ranges)
        bytes += range.length;
    return bytes;
}

std::vector<RescueCopy::Range> RescueCopy::doubtfulOf(const player::PlayerFile& song, std::uint64_t size,
                                                      const std::vector<Range>& unreadable)
{
    std::vector<Range> doubtful;
    auto zeros = unreadable.begin();
    for (const player::PlayerFile::ByteRange& range : song.doubtfulRanges()) {
        std::uint64_t at = range.offset;
        const std::uint64_t end = std::min(range.offset + range.length, size);
        // The pieces of [at, end) between the unreadable ranges, both lists being in order.
        while (at < end) {
            while (zeros != unreadable.end() && zeros->offset + zeros->length <= at)
                ++zeros;
            const std::uint64_t stop = zeros == unreadable.end() ? end : std::min(end, std::max(at, zeros->offset));
            if (stop > at)
                doubtful.push_back({at, stop - at});
            if (zeros == unreadable.end() || zeros->offset >= end)
                break;
            at = std::max(stop, zeros->offset + zeros->length);
        }
    }
    return doubtful;
}

RescueCopy::Result RescueCopy::copy(const player::PlayerFile& song, std::uint64_t from, std::uint64_t size, int out,
                                    std::string_view shownName, const platform::MachineFiles::CopyProgress& progress)
{
    Reading reading(song, out, size, shownName);
    std::vector<Range> marked;
    std::vector<Range> unreadable;
    if (from < size && reading.readRange(from, size - from, pieceSize, 1, marked, true, progress))
        reading.returnTo(marked, unreadable);
    Result result = reading.finish(std::move(unreadable));
    // A file of which not a byte reads is not copied at all: it fails as an unreadable one.
    if (result.status.ok() && from == 0 && reading.kept() == 0 && !result.unreadable.empty())
        result.status = reading.readFailure();
    return result;
}

RescueCopy::Result RescueCopy::reread(const player::PlayerFile& song, const std::vector<Range>& ranges,
                                      std::uint64_t size, int out, std::string_view shownName)
{
    Reading reading(song, out, size, shownName);
    std::vector<Range> unreadable;
    reading.returnTo(ranges, unreadable);
    return reading.finish(std::move(unreadable));
}

} // namespace recovery
