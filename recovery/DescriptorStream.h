#pragma once

#include <taglib/tiostream.h>

#include <cstdint>

namespace recovery {

// A read-only TagLib stream over an open file descriptor. It reads with pread, so the
// descriptor's own offset is left where it was, and it never closes the descriptor. A request
// for more bytes than the file holds past the position is cut to what is there, so that a
// damaged length in a tag never makes TagLib allocate more than the file's size. Counts every
// byte it hands out. Not thread-safe; one stream per read.
class DescriptorStream final : public TagLib::IOStream {
public:
    // `fd` must stay open for the stream's lifetime; `name` is what TagLib reports as the name.
    // A read that starts more than `edge` bytes away from both ends of the file yields nothing,
    // as if the file ended there: the middle of a file, where its audio lies, is never read.
    DescriptorStream(int fd, const char* name, long edge = noEdge);

    static constexpr long noEdge = -1;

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

private:
    int fd_;
    const char* name_;
    long length_;
    long edge_;
    long position_ = 0;
    std::uint64_t bytesRead_ = 0;
};

} // namespace recovery
