// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace image {

// Reads a file's content out of a disk image through the extents its volume laid out, and tells
// which stretches rest on a guess. `readAt` finds the extent for each piece, turns the file offset
// into a volume offset and asks the volume's source; a failure in one piece fails the whole read.
// `doubtfulRanges` reports the layout's guessed ranges. Both go by `validSize_`: bytes past it
// read as zeros and are not reported as doubtful.
std::optional<std::size_t> ImageFile::readAt(std::uint64_t offset, std::span<std::byte> into,
                                             platform::Status& status) const
{
    const std::uint64_t size = static_cast<std::uint64_t>(state_.st_size);
    if (offset >= size)
        return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size - offset));
    const std::vector<Volume::Extent>& extents = layout_.extents;
    for (std::size_t done = 0; done < count;) {
        const std::uint64_t at = offset + done;
        if (at >= validSize_) {
            std::memset(into.data() + done, 0, count - done);
            break;
        }
        // The extent that holds `at`: the last that starts at or before it.
        auto holder = std::upper_bound(extents.begin(), extents.end(), at,
                                       [](std::uint64_t value, const Volume::Extent& e) { return value < e.fileOffset; });
        // The search needs the extents sorted by file offset. An offset that no extent covers is
        // an error, not a hole full of zeros.
        if (holder == extents.begin() || at >= std::prev(holder)->fileOffset + std::prev(holder)->length) {
            status = platform::Status::failure("read", shownPath_, EIO);
            return std::nullopt;
        }
        const Volume::Extent& extent = *std::prev(holder);
        const std::uint64_t piece = std::min<std::uint64_t>(
            {count - done, extent.fileOffset + extent.length - at, validSize_ - at});
        const std::uint64_t onVolume = extent.volumeOffset + (at - extent.fileOffset);
        // The map counts from the start of the image, not of the volume.
        const std::uint64_t inImage = volume_->source().offsetInImage() + onVolume;
        if (map_ && map_->meetsUnrescued(inImage, inImage + piece)) {
            status = platform::Status::failure("read", shownPath_, EIO);
            return std::nullopt;
        }
        platform::Status why;
        if (!volume_->source().readAt(onVolume,
                                      into.subspan(done, static_cast<std::size_t>(piece)), why)) {
            // ERANGE becomes EIO, since the offset asked for was within the file.
            status = platform::Status::failure("read", shownPath_, why.code() == ERANGE ? EIO : why.code());
            return std::nullopt;
        }
        done += static_cast<std::size_t>(piece);
    }
    return count;
}

std::vector<player::PlayerFile::ByteRange> ImageFile::doubtfulRanges() const
{
    std::vector<ByteRange> ranges;
    for (const Volume::Range& guessed : layout_.guessed) {
        const std::uint64_t end = std::min(guessed.end, validSize_);
        if (guessed.begin >= end)
            continue;
        // Ranges that touch or overlap are joined, which relies on their order: 0 to 100 and 100
        // to 150 become one of 150 bytes.
        if (!ranges.empty() && ranges.back().offset + ranges.back().length >= guessed.begin)
            ranges.back().length = std::max(ranges.back().length, end - ranges.back().offset);
        else
            ranges.push_back({guessed.begin, end - guessed.begin});
    }
    return ranges;
}

} // namespace image
