// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <taglib/tiostream.h>

#include <string>

namespace recovery {

// A TagLib stream that reads and writes a file of the output folder open at a descriptor, at
// offsets (the descriptor's own offset is left alone), and never closes it. A block inserted or
// removed moves the rest of the file a piece at a time, so that a tag grown at the start of a
// large song costs no more memory than one piece. It remembers whether anything was written
// and whether a write failed, which TagLib does not always pass on. Not thread-safe.
class CopyFileStream final : public TagLib::IOStream {
public:
    // `fd` must stay open for the stream's lifetime; `name` is what TagLib reports.
    CopyFileStream(int fd, std::string name);

    TagLib::FileName name() const override { return name_.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return length_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override { return position_; }
    long length() override { return length_ < 0 ? 0 : length_; }
    void truncate(long length) override;

    // Whether any byte of the file was changed, and whether a change failed (the file may then
    // hold part of it).
    bool changed() const { return changed_; }
    bool failed() const { return failed_; }

private:
    bool writeAt(const char* bytes, std::size_t length, long offset);
    // Moves the bytes from `from` to the end of the file to start at `to`.
    bool moveTail(long from, long to);

    int fd_;
    std::string name_;
    long length_;
    long position_ = 0;
    bool changed_ = false;
    bool failed_ = false;
};

} // namespace recovery
