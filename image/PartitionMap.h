// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteSource.h"

#include <string>
#include <string_view>
#include <vector>

namespace image {

// The partitions of a whole disk: an MBR (a Windows-formatted player: its firmware partition of
// type 0x00, then the FAT32 one), an Apple partition map (a Mac-formatted one), a GPT behind its
// protective MBR, or a file system that fills the disk with no map at all; and the file system
// found at the start of each partition.
class PartitionMap {
public:
    enum class MapKind { None, Mbr, Apple, Gpt };
    enum class FileSystem { Unknown, Fat32, Exfat, HfsPlus, Hfsx };
    struct Entry {
        MapKind map;
        std::string type;  // MBR "0x0B", Apple "Apple_HFS", GPT its type GUID; empty with no map
        std::string name;  // Apple's and GPT's partition name
        std::uint64_t offset;  // bytes from the start of the disk
        std::uint64_t size;    // bytes, as the map gives them (an image cut short may end sooner)
        FileSystem fileSystem;
    };

    // Reads the map of `disk`. A map that cannot be read or makes no sense gives no entries, and
    // entries that lie wholly past the disk's end are left out; never throws for what the disk
    // holds. Throws ImageReadError when the disk's first sector cannot be read.
    static PartitionMap read(const ByteSource& disk);
    // The file system that starts at `offset` of `disk`: Unknown when none is known or its first
    // sectors cannot be read.
    static FileSystem fileSystemAt(const ByteSource& disk, std::uint64_t offset);
    static std::string_view nameOf(FileSystem fileSystem);
    static std::string_view nameOf(MapKind map);

    MapKind kind() const { return kind_; }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    void readMbr(const ByteSource& disk, std::span<const std::byte> sector);
    bool readApple(const ByteSource& disk, std::span<const std::byte> sector);
    bool readGpt(const ByteSource& disk);
    void add(const ByteSource& disk, MapKind map, std::string type, std::string name, std::uint64_t offset,
             std::uint64_t size);

    MapKind kind_ = MapKind::None;
    std::vector<Entry> entries_;
};

} // namespace image
