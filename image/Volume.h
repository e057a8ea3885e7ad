// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteSource.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace image {

// A file system read straight from the bytes of its partition, never mounted: its folders, and
// where each file's bytes lie. The FAT32, exFAT and HFS+ readers are its kinds. Nothing is cached that
// changes after opening: every operation is safe on any thread. Throws ImageReadError where the
// image cannot be read and DamagedImage where what is read cannot be used.
class Volume {
public:
    // An entry of a folder.
    struct Entry {
        std::string name;           // UTF-8
        bool folder = false;
        std::uint64_t size = 0;     // bytes; 0 for a folder
        std::uint64_t validSize = 0;  // bytes written, past which the file reads as zeros; a folder's own length
        std::uint32_t firstCluster = 0;  // FAT32, exFAT: its first cluster; HFS+: its catalog node ID
        bool contiguous = false;    // its clusters follow one another, no chain in the FAT (exFAT)
        timespec modified{}, accessed{}, created{};
        std::uint64_t entryOffset = 0;  // where its directory entry lies in the volume: its identity
    };
    // Bytes of a file, `length` of them from `fileOffset`, lying at `volumeOffset` of the volume.
    struct Extent {
        std::uint64_t fileOffset;
        std::uint64_t volumeOffset;
        std::uint64_t length;
        bool operator==(const Extent&) const = default;
    };
    struct Range {
        std::uint64_t begin;
        std::uint64_t end;
        bool operator==(const Range&) const = default;
    };
    // Where a file's bytes lie. Bytes of the file that no extent covers (below validSize) are lost.
    struct Layout {
        std::vector<Extent> extents;  // in the file's order, none overlapping
        std::vector<Range> guessed;   // stretches of the file whose place was guessed: the chain was broken
        bool damaged = false;         // the chain was broken, or the file reaches past the volume
    };

    virtual ~Volume() = default;

    // `name` as a path component: "/" and NUL, which a damaged entry may hold, become "_".
    static std::string pathSafe(std::string name)
    {
        for (char& c : name)
            if (c == '/' || c == '\0')
                c = '_';
        return name;
    }

    // The volume's name; empty when it has none.
    virtual const std::string& label() const = 0;
    virtual std::uint32_t clusterSize() const = 0;
    // Whether the volume was not cleanly unmounted when last written.
    virtual bool dirty() const = 0;
    // The partition the volume lies on.
    virtual const ByteSource& source() const = 0;
    // The top folder.
    virtual Entry root() const = 0;
    // The entries of `folder` in the order they lie, without "." and "..". A folder whose clusters
    // cannot all be read is listed as far as they can be; one none of whose bytes can be read
    // throws ImageReadError, with the image's reason.
    virtual std::vector<Entry> list(const Entry& folder) const = 0;
    // Where the bytes of `file` lie.
    virtual Layout layout(const Entry& file) const = 0;
};

} // namespace image
