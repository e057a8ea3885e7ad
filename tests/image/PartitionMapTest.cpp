// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryImage.h"
#include "PartitionMap.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>

namespace image {
namespace {

using FileSystem = PartitionMap::FileSystem;
using MapKind = PartitionMap::MapKind;

// A disk laid out in code, written a field at a time.
class Disk {
public:
    // All bytes start as zero, so a test writes only the fields it needs and the rest reads as
    // empty.
    explicit Disk(std::size_t size) : bytes_(size) {}
    // Lowest byte first, as MBR, GPT and FAT store numbers: 0xAA55 in two bytes becomes 55 AA. A
    // field that runs past the disk makes at() throw.
    void le(std::size_t at, std::uint64_t value, int length)
    {
        for (int i = 0; i < length; ++i)
            bytes_.at(at + i) = std::byte(value >> (8 * i));
    }
    // Highest byte first, as Apple's map and HFS+ store numbers: 512 in two bytes becomes 02 00.
    void be(std::size_t at, std::uint64_t value, int length)
    {
        for (int i = 0; i < length; ++i)
            bytes_.at(at + i) = std::byte(value >> (8 * (length - 1 - i)));
    }
    // No terminator is written. The zeros already on the disk end a name that is shorter than its
    // field.
    void text(std::size_t at, std::string_view text) { std::memcpy(bytes_.data() + at, text.data(), text.size()); }
    // zlib's CRC-32 is the same checksum that GPT uses, so its result can go into a header as it
    // is.
    std::uint32_t crc(std::size_t at, std::size_t length) const
    {
        return static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(bytes_.data() + at), static_cast<uInt>(length)));
    }
    // The start of a FAT32 volume, as much of it as tells what it is.
    void fatBootSector(std::size_t at)
    {
        le(at, 0x9058EB, 3);
        le(at + 11, 512, 2);
        le(at + 13, 1, 1);
        le(at + 14, 32, 2);
        le(at + 16, 2, 1);
        le(at + 21, 0xF8, 1);
        // 100000 sectors less 32 reserved and two tables of 800 leave 98368 clusters, enough for
        // FAT32. The 16-bit table size at byte 22 stays zero, as FAT32 requires.
        le(at + 32, 100000, 4);
        le(at + 36, 800, 4);
        le(at + 44, 2, 4);
        le(at + 510, 0xAA55, 2);
    }
    void mbrSlot(int slot, std::uint8_t type, std::uint32_t start, std::uint32_t count)
    {
        // The table starts at byte 446 with 16 bytes to a slot, so slot 1 is at 462. Start and
        // count are in sectors, and nothing in the table says how large a sector is.
        const std::size_t at = 446 + std::size_t(slot) * 16;
        le(at + 4, type, 1);
        le(at + 8, start, 4);
        le(at + 12, count, 4);
        le(510, 0xAA55, 2);
    }
    PartitionMap map() const
    {
        // The map is read anew from the current bytes at each call, so a test can change the disk
        // and ask again.
        const MemoryImage disk(bytes_);
        return PartitionMap::read(disk);
    }
    std::vector<std::byte>& bytes() { return bytes_; }

private:
    std::vector<std::byte> bytes_;
};

TEST(PartitionMapTest, AnAppleMapGivesItsPartitionsInBlocksOfItsSize)
{
    struct Case {
        const char* what;
        std::uint16_t blockSize;
        std::string_view signature;
        std::uint16_t version;
        FileSystem found;
    };
    for (const Case& c : {Case{"HFS+", 512, "H+", 4, FileSystem::HfsPlus}, Case{"HFSX", 512, "HX", 5, FileSystem::Hfsx},
                          Case{"blocks of 2048", 2048, "H+", 4, FileSystem::HfsPlus},
                          Case{"a wrong version", 512, "H+", 5, FileSystem::Unknown}}) {
        Disk disk(std::size_t(c.blockSize) * 400);
        disk.text(0, "ER");
        disk.be(2, c.blockSize, 2);
        // Block 0 holds the "ER" record, so slots count from 1. Start and count are in blocks of
        // the size written at byte 2, and each entry repeats the number of entries, 3.
        const auto entry = [&](int slot, std::uint32_t start, std::uint32_t count, std::string_view name, std::string_view type) {
            const std::size_t at = std::size_t(slot) * c.blockSize;
            disk.text(at, "PM");
            disk.be(at + 4, 3, 4);
            disk.be(at + 8, start, 4);
            disk.be(at + 12, count, 4);
            disk.text(at + 16, name);
            disk.text(at + 48, type);
        };
        // The map lists itself as its first entry, which is why three are expected below. The
        // partitions follow without gaps: 1 to 63, 64 to 99 and 100 to 399, the end of the disk.
        entry(1, 1, 63, "Apple", "Apple_partition_map");
        entry(2, 64, 36, "Firmware", "Apple_MDFW");
        entry(3, 100, 300, "Pod", "Apple_HFS");
        // The HFS+ header lies 1024 bytes into its volume whatever the block size: at 51200 + 1024
        // for blocks of 512, at 204800 + 1024 for blocks of 2048.
        disk.text(100 * std::size_t(c.blockSize) + 1024, c.signature);
        disk.be(100 * std::size_t(c.blockSize) + 1026, c.version, 2);
        const PartitionMap map = disk.map();
        EXPECT_EQ(map.kind(), MapKind::Apple) << c.what;
        ASSERT_EQ(map.entries().size(), 3u) << c.what;
        EXPECT_EQ(map.entries()[1].type, "Apple_MDFW") << c.what;
        EXPECT_EQ(map.entries()[2].type, "Apple_HFS") << c.what;
        EXPECT_EQ(map.entries()[2].name, "Pod") << c.what;
        EXPECT_EQ(map.entries()[2].offset, 100u * c.blockSize) << c.what;
        EXPECT_EQ(map.entries()[2].size, 300u * c.blockSize) << c.what;
        EXPECT_EQ(map.entries()[2].fileSystem, c.found) << c.what;
    }
}

// A GPT disk of 2048 sectors: a protective MBR, the header at LBA 1 and its backup in the last
// sector, both naming the entries at LBA 2, one partition with an exFAT volume at LBA 64.
struct GptDisk {
    static constexpr std::size_t sectors = 2048;
    // The entries have to be complete before header() is called, since each header stores their
    // checksum.
    GptDisk() : disk(sectors * 512)
    {
        disk.mbrSlot(0, 0xEE, 1, sectors - 1);
        const std::uint8_t basicData[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                            0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
        const std::size_t entries = 2 * 512;
        std::memcpy(disk.bytes().data() + entries, basicData, 16);
        disk.le(entries + 16, 0x1234, 8);
        disk.le(entries + 32, 64, 8);
        // The last sector belongs to the partition, so 64 to 1063 are 1000 sectors.
        disk.le(entries + 40, 1063, 8);
        const std::u16string name = u"Data";
        for (std::size_t i = 0; i < name.size(); ++i)
            disk.le(entries + 56 + i * 2, name[i], 2);
        disk.text(64 * 512 + 3, "EXFAT   ");
        // The two headers name each other: the one in sector 1 points to 2047 and the one in 2047
        // back to 1.
        header(512, 1, sectors - 1);
        header((sectors - 1) * 512, sectors - 1, 1);
    }
    void header(std::size_t at, std::uint64_t self, std::uint64_t other)
    {
        disk.text(at, "EFI PART");
        disk.le(at + 8, 0x00010000, 4);
        disk.le(at + 12, 92, 4);
        // The header's checksum is taken with its own field at zero, so the field is cleared here
        // and filled in last. A field changed after that makes the header fail its check.
        disk.le(at + 16, 0, 4);
        disk.le(at + 24, self, 8);
        disk.le(at + 32, other, 8);
        // 128 entries of 128 bytes fill 32 sectors, 2 to 33, so sector 34 is the first one free
        // for partitions.
        disk.le(at + 40, 34, 8);
        disk.le(at + 48, sectors - 34, 8);
        disk.le(at + 72, 2, 8);
        disk.le(at + 80, 128, 4);
        disk.le(at + 84, 128, 4);
        disk.le(at + 88, disk.crc(2 * 512, 128 * 128), 4);
        disk.le(at + 16, disk.crc(at, 92), 4);
    }
    Disk disk;
};

TEST(GptTest, TheEntriesAreReadBehindTheProtectiveMbr)
{
    GptDisk gpt;
    Disk& disk = gpt.disk;
    const PartitionMap map = disk.map();
    EXPECT_EQ(map.kind(), MapKind::Gpt);
    ASSERT_EQ(map.entries().size(), 1u);
    // The first three groups are stored lowest byte first, so A2 A0 D0 EB reads as EBD0A0A2, while
    // the last two are in the order of the bytes.
    EXPECT_EQ(map.entries()[0].type, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
    EXPECT_EQ(map.entries()[0].name, "Data");
    EXPECT_EQ(map.entries()[0].offset, 64u * 512);
    EXPECT_EQ(map.entries()[0].size, 1000u * 512);
    EXPECT_EQ(map.entries()[0].fileSystem, FileSystem::Exfat);
}

TEST(GptTest, AHeaderThatFailsItsChecksumGivesWayToTheBackup)
{
    GptDisk gpt;
    Disk& disk = gpt.disk;
    // Changes the number of entries in the first header without renewing its checksum. The header
    // in the last sector is untouched and still leads to the same entries.
    disk.le(512 + 80, 127, 4);
    EXPECT_EQ(disk.map().kind(), MapKind::Gpt);
    EXPECT_EQ(disk.map().entries().size(), 1u);
}

TEST(GptTest, WithNoHeaderOrEntriesWholeTheProtectiveMbrIsWhatIsLeft)
{
    struct Case {
        const char* what;
        std::size_t at;
    };
    // Place 0 stands for spoiling both headers. The other place is the last sector of the one
    // partition entry, at byte 1064.
    for (const Case& c : {Case{"both headers", 0}, Case{"the entries", 2 * 512 + 40}}) {
        GptDisk fresh;
        constexpr std::size_t sectors = GptDisk::sectors;
        if (c.at == 0) {
            fresh.disk.le(512 + 80, 127, 4);
            fresh.disk.le((sectors - 1) * 512 + 80, 127, 4);
        } else {
            // 1064 in place of 1063 breaks the checksum of the entries. Both headers point to this
            // one table, so the backup cannot help either.
            fresh.disk.le(c.at, 1064, 8);
        }
        const PartitionMap map = fresh.disk.map();
        EXPECT_EQ(map.kind(), MapKind::Mbr) << c.what;
        ASSERT_EQ(map.entries().size(), 1u) << c.what;
        EXPECT_EQ(map.entries()[0].type, "0xEE") << c.what;
    }
}

TEST(PartitionMapTest, AnMbrInSectorsOf2048BytesIsTakenWhereOnlyThatSizeFindsAVolume)
{
    Disk disk(64 * 2048);
    disk.mbrSlot(0, 0x00, 4, 4);
    // In sectors of 2048 the partition starts at byte 32768, where the boot sector is put, and 16
    // + 48 = 64 ends with the disk. In sectors of 512 it would start at 8192, where there are only
    // zeros.
    disk.mbrSlot(1, 0x0B, 16, 48);
    disk.fatBootSector(16 * 2048);
    const PartitionMap map = disk.map();
    EXPECT_EQ(map.kind(), MapKind::Mbr);
    ASSERT_EQ(map.entries().size(), 2u);
    EXPECT_EQ(map.entries()[1].offset, 16u * 2048);
    EXPECT_EQ(map.entries()[1].size, 48u * 2048);
    EXPECT_EQ(map.entries()[1].fileSystem, FileSystem::Fat32);
}

TEST(PartitionMapTest, MbrSlotsThatAreEmptyOrLiePastTheDiskAreLeftOut)
{
    // The disk has 64 sectors. Slots 0 and 2 have no length and slot 1 starts at 100, past the
    // end. Slot 3 ends at 8 + 56 = 64, exactly the end of the disk, and is kept.
    Disk disk(64 * 512);
    disk.mbrSlot(0, 0x0C, 0, 0);
    disk.mbrSlot(1, 0x0C, 100, 10);
    disk.mbrSlot(2, 0x0B, 8, 0);
    disk.mbrSlot(3, 0x0C, 8, 56);
    const PartitionMap map = disk.map();
    EXPECT_EQ(map.kind(), MapKind::Mbr);
    ASSERT_EQ(map.entries().size(), 1u);
    EXPECT_EQ(map.entries()[0].offset, 8u * 512);
    // The type 0x0C alone does not make it FAT32: the file system is told from the content, which
    // is zeros here.
    EXPECT_EQ(map.entries()[0].fileSystem, FileSystem::Unknown);
}

TEST(PartitionMapTest, AFileSystemWithNoMapFillsTheDisk)
{
    struct Case {
        const char* what;
        FileSystem found;
    };
    for (const Case& c : {Case{"FAT32", FileSystem::Fat32}, Case{"exFAT", FileSystem::Exfat}, Case{"HFS+", FileSystem::HfsPlus}}) {
        Disk disk(8192);
        // This boot sector ends in 55 AA just as an MBR does, so the signature alone must not be
        // taken for a map.
        if (c.found == FileSystem::Fat32)
            disk.fatBootSector(0);
        if (c.found == FileSystem::Exfat)
            disk.text(3, "EXFAT   ");
        if (c.found == FileSystem::HfsPlus) {
            disk.text(1024, "H+");
            disk.be(1026, 4, 2);
        }
        const PartitionMap map = disk.map();
        EXPECT_EQ(map.kind(), MapKind::None) << c.what;
        ASSERT_EQ(map.entries().size(), 1u) << c.what;
        EXPECT_EQ(map.entries()[0].offset, 0u) << c.what;
        // The size is that of the disk, not the 100000 sectors that the FAT32 boot sector claims.
        EXPECT_EQ(map.entries()[0].size, 8192u) << c.what;
        EXPECT_EQ(map.entries()[0].fileSystem, c.found) << c.what;
    }
}

TEST(PartitionMapTest, DisksWithNothingKnownGiveNoEntries)
{
    // The sizes lie around one sector: an empty disk, some too short to hold a sector, exactly
    // one, and several. Reading must cope with each without finding anything.
    for (std::size_t size : {0u, 1u, 100u, 511u, 512u, 4096u}) {
        Disk disk(size);
        // The pattern keeps the low byte of i * 7, which puts F2 F9 at bytes 510 and 511 and so no
        // MBR signature.
        for (std::size_t i = 0; i < size; ++i)
            disk.bytes()[i] = std::byte(i * 7);
        EXPECT_TRUE(disk.map().entries().empty()) << size;
    }
}

} // namespace
} // namespace image
