// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFileStream.h"

#include <taglib/tiostream.h>

#include <cstdint>
#include <optional>
#include <string>

namespace recovery {

// A TagLib stream over an open file of the player that reads as PlayerFileStream does, and takes
// what the tag library writes as a splice: the bytes that replace a run of the file's bytes, kept
// here and never written to the file. Only a single write is taken (a block inserted, or written
// over the file's bytes); a second one, a removal, a truncation, a read after the write, or a read
// of the file that failed leave no splice. Not thread-safe; one stream per save.
class SpliceStream final : public TagLib::IOStream {
public:
    struct Splice {
        std::uint64_t at = 0;        // where the bytes go
        std::uint64_t replaced = 0;  // how many of the file's bytes from there they replace
        std::string bytes;
        bool operator==(const Splice&) const = default;
    };

    // `file` must stay open for the stream's lifetime; `name` is what TagLib reports.
    SpliceStream(const player::PlayerFile& file, const char* name);

    TagLib::FileName name() const override { return file_.name(); }
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return file_.isOpen(); }
    void seek(long offset, Position p = Beginning) override;
    void clear() override {}
    long tell() const override { return file_.tell(); }
    long length() override;
    void truncate(long length) override;

    // The write the tag library made, where it made exactly one that this stream could take.
    std::optional<Splice> splice() const;

private:
    // Takes `data` in place of `replace` bytes at `start`.
    void take(const TagLib::ByteVector& data, unsigned long start, unsigned long replace);

    PlayerFileStream file_;
    std::optional<Splice> splice_;
    bool refused_ = false;
};

} // namespace recovery
