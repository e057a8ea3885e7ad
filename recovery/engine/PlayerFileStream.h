// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"

#include <taglib/tiostream.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace recovery {

// A read-only TagLib stream over an open file of the player. It reads at offsets (the file's
// readAt), so a descriptor's own offset is left where it was, and it never closes the file. A request for more bytes than the file
// holds past the position is cut to what is there, so that a damaged length in a tag never makes
// TagLib allocate more than the file's size, nor more than `longestRead` (no tag is that long; a
// file of video may be longer). Small requests (TagLib reads box and chunk headers of 8 bytes)
// are served from one block of the file read at a time, so that a tag costs a few reads. Counts
// every byte it reads from the file. Not thread-safe; one stream per read.
class PlayerFileStream final : public TagLib::IOStream {
public:
    // `file` must stay open for the stream's lifetime; only a regular file (by its state) is
    // read. `name` is what TagLib reports as the name. A read that starts more than `edge` bytes
    // away from both ends of the file yields nothing, as if the file ended there: the middle of
    // a file, where its audio lies, is never read.
    PlayerFileStream(const player::PlayerFile& file, const char* name, long edge = noEdge);

    static constexpr long noEdge = -1;
    static constexpr std::size_t longestRead = 64 << 20;

    TagLib::FileName name() const override { return name_; }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return length_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override { return position_; }
    long length() override { return length_ < 0 ? 0 : length_; }
    void truncate(long) override {}

    std::uint64_t bytesRead() const { return bytesRead_; }
    // Whether a read of the file failed or came back short of the file's size: what TagLib
    // parsed is then not all that the file holds there.
    bool readFailed() const { return readFailed_; }

private:
    // Reads `length` bytes at `offset` into `into`; how many there were.
    std::size_t readAt(char* into, std::size_t length, long offset);
    // Makes the block hold `offset` (and as much around it as one block takes).
    void fillBlockAround(long offset);

    static constexpr std::size_t blockSize = 4096;

    const player::PlayerFile& file_;
    const char* name_;
    long length_;
    long edge_;
    long position_ = 0;
    std::uint64_t bytesRead_ = 0;
    bool readFailed_ = false;
    std::array<char, blockSize> block_;
    std::size_t blockLength_ = 0;
    long blockStart_ = 0;
};

} // namespace recovery
