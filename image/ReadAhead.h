// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

namespace image {

// Where to ask the kernel to read ahead of the reads of an image, so that a stream of them keeps
// the disk busy across the small gaps between the files it reads. The copy of a player reads its
// songs in the disk's order, each in small pieces, and the end of one song's last cluster and the
// start of the next are seldom adjacent: the kernel's own read-ahead counts every such gap as a
// random read and starts over small at each song, which a cold image pays for at every song.
// A read that starts within `gap` past the previous one's end, or inside the stretch already asked
// for, continues the stream; any other read starts none, so the scattered small reads of the file
// system's tables ask for nothing. Only a hint: what is read and what fails stays as it is.
class ReadAhead {
public:
    struct Stretch {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        bool operator==(const Stretch&) const = default;
    };

    // How far ahead of a stream's last read the stretch asked for reaches; it is asked for again
    // once less than half of it is left.
    static constexpr std::uint64_t window = std::uint64_t{8} << 20;
    static constexpr std::uint64_t gap = std::uint64_t{1} << 20;

    // `size`: the image's end, past which nothing is asked for.
    explicit ReadAhead(std::uint64_t size) : size_(size) {}

    // The read of [offset, offset + length) noted; the stretch to ask the kernel for now, if any.
    std::optional<Stretch> afterRead(std::uint64_t offset, std::uint64_t length);

private:
    std::uint64_t size_;
    bool haveRead_ = false;
    std::uint64_t lastEnd_ = 0;
    bool streaming_ = false;
    std::uint64_t streamFrom_ = 0;  // the stream's reads and the stretch asked for ahead of them
    std::uint64_t askedTo_ = 0;
};

} // namespace image
