// SPDX-License-Identifier: GPL-3.0-or-later
#include "PartitionMap.h"

#include "ByteView.h"
#include "FatVolume.h"
#include "Utf16.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace image {
namespace {

// Finds a disk's partitions and probes the file system at the start of each. PartitionMap::read
// tries a file system on the whole disk first, then an Apple map, then a GPT where the boot sector
// announces one, and last the MBR's four slots. The readers pass their rows to add, which drops
// those that are empty or start past the disk and has fileSystemAt probe the rest. A reader sets
// kind_ only once it has accepted its map, so a refused one leaves nothing behind for the next.
constexpr std::uint64_t sectorBytes = 512;
// The largest table of GPT entries read: 32768 entries of 128 bytes.
constexpr std::uint64_t gptEntriesLimit = 4 * 1024 * 1024;

// A C string of at most `length` bytes at `at`.
std::string text(const ByteView& bytes, std::size_t at, std::size_t length)
{
    const auto field = bytes.field(at, length);
    std::string out(reinterpret_cast<const char*>(field.data()), field.size());
    // Where there is no zero byte, find gives npos, the largest value, and the whole field is
    // kept.
    out.resize(std::min(out.find('\0'), out.size()));
    return out;
}

// The first three fields are stored little-endian and the last eight bytes in order: 28 73 2A C1
// at the start prints as C12A7328. The text has 36 characters, and the buffer one more for the
// closing zero.
std::string guidText(const ByteView& bytes, std::size_t at)
{
    char out[37];
    std::snprintf(out, sizeof out, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(bytes.le32(at)),
                  unsigned(bytes.le16(at + 4)), unsigned(bytes.le16(at + 6)), bytes.u8(at + 8), bytes.u8(at + 9),
                  bytes.u8(at + 10), bytes.u8(at + 11), bytes.u8(at + 12), bytes.u8(at + 13), bytes.u8(at + 14),
                  bytes.u8(at + 15));
    return out;
}

std::uint32_t crcOf(std::span<const std::byte> bytes)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt at once.
    for (std::size_t done = 0; done < bytes.size();) {
        // Pieces of 1 GiB fit a 32-bit uInt; the running value carries over from one piece to the
        // next.
        const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + done), static_cast<uInt>(piece));
        done += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace

std::string_view PartitionMap::nameOf(FileSystem fileSystem)
{
    switch (fileSystem) {
    case FileSystem::Fat32: return "FAT32";
    case FileSystem::Exfat: return "exFAT";
    case FileSystem::HfsPlus: return "HFS+";
    case FileSystem::Hfsx: return "HFSX";
    case FileSystem::Unknown: break;
    }
    return "unknown";
}

std::string_view PartitionMap::nameOf(MapKind map)
{
    switch (map) {
    case MapKind::Mbr: return "MBR";
    case MapKind::Apple: return "Apple partition map";
    case MapKind::Gpt: return "GPT";
    case MapKind::None: break;
    }
    return "none";
}

PartitionMap::FileSystem PartitionMap::fileSystemAt(const ByteSource& disk, std::uint64_t offset)
{
    // Three sectors, as the HFS+ header starts 1024 bytes into the volume.
    std::array<std::byte, 1536> start{};
    platform::Status status;
    // One sector is enough for exFAT and FAT32, so these are recognized even where the rest cannot
    // be read. A failed read gives Unknown, not an error.
    if (!disk.holds(offset, sectorBytes) || !disk.readAt(offset, std::span(start.data(), sectorBytes), status))
        return FileSystem::Unknown;
    const ByteView view(start);
    if (view.matches(3, "EXFAT   "))
        return FileSystem::Exfat;
    if (FatVolume::looksLike(std::span(start.data(), sectorBytes)))
        return FileSystem::Fat32;
    if (disk.holds(offset, start.size()) && disk.readAt(offset, start, status)) {
        // The signature must come with its version, 4 for HFS+ and 5 for HFSX, so that two chance
        // letters are not enough.
        if (view.matches(1024, "H+") && view.be16(1026) == 4)
            return FileSystem::HfsPlus;
        if (view.matches(1024, "HX") && view.be16(1026) == 5)
            return FileSystem::Hfsx;
    }
    return FileSystem::Unknown;
}

void PartitionMap::add(const ByteSource& disk, MapKind map, std::string type, std::string name, std::uint64_t offset,
                       std::uint64_t size)
{
    // A start past the disk is dropped, but a size that reaches past it is stored as claimed;
    // Partition cuts it when the volume is opened.
    if (size == 0 || offset >= disk.size())
        return;
    // Rows whose file system is Unknown are stored too, so whoever goes through the entries has to
    // skip them.
    entries_.push_back({map, std::move(type), std::move(name), offset, size, fileSystemAt(disk, offset)});
}

PartitionMap PartitionMap::read(const ByteSource& disk)
{
    PartitionMap map;
    std::array<std::byte, sectorBytes> sector{};
    // On a disk shorter than a sector the rest of the buffer stays zero, so the signature tests
    // below find nothing there.
    disk.read(0, std::span(sector.data(), std::min<std::uint64_t>(sectorBytes, disk.size())));
    const ByteView first(sector);
    // A file system on the whole disk first: a FAT boot sector also ends in 0x55AA.
    const FileSystem whole = fileSystemAt(disk, 0);
    if (whole != FileSystem::Unknown) {
        map.entries_.push_back({MapKind::None, "", "", 0, disk.size(), whole});
        return map;
    }
    // A refused Apple map returns false and the boot sector is still tried.
    if (first.matches(0, "ER") && map.readApple(disk, sector))
        return map;
    if (first.u8(510) == 0x55 && first.u8(511) == 0xAA) {
        bool protective = false;
        // The type byte is the fifth of each slot of 16 bytes, at 450, 466, 482 and 498. Type 0xEE
        // in any of them announces a GPT.
        for (std::size_t i = 0; i < 4; ++i)
            protective = protective || first.u8(446 + i * 16 + 4) == 0xEE;
        // Where neither copy of the GPT holds up, the slots of the MBR are read as they stand.
        if (protective && map.readGpt(disk))
            return map;
        map.readMbr(disk, sector);
    }
    return map;
}

void PartitionMap::readMbr(const ByteSource& disk, std::span<const std::byte> bytes)
{
    const ByteView sector(bytes);
    kind_ = MapKind::Mbr;
    for (std::size_t i = 0; i < 4; ++i) {
        const ByteView slot = sector.sub(446 + i * 16, 16);
        const std::uint8_t status = slot.u8(0);
        const std::uint8_t type = slot.u8(4);
        // Widened to 64 bits before it is multiplied: a 32-bit sector number times 2048 would not
        // fit in 32.
        const std::uint64_t start = slot.le32(8);
        const std::uint64_t count = slot.le32(12);
        // Type 0x00 with a place is the firmware partition of a Windows-formatted player.
        if ((status != 0x00 && status != 0x80) || start == 0 || count == 0)
            continue;
        char name[8];
        std::snprintf(name, sizeof name, "0x%02X", type);
        // Some players count the map in sectors of 2048 bytes: that size is taken where only it
        // finds a file system.
        std::uint64_t unit = sectorBytes;
        // A start of 63 means byte 32256 in sectors of 512 and byte 129024 in sectors of 2048. The
        // same unit then scales the length.
        if (fileSystemAt(disk, start * sectorBytes) == FileSystem::Unknown &&
            fileSystemAt(disk, start * 2048) != FileSystem::Unknown)
            unit = 2048;
        add(disk, MapKind::Mbr, name, "", start * unit, count * unit);
    }
}

bool PartitionMap::readApple(const ByteSource& disk, std::span<const std::byte> bytes)
{
    const ByteView block0(bytes);
    const std::uint64_t blockSize = block0.be16(2);
    // Returns before kind_ or the entries are touched, so the caller can go on to another map.
    if (blockSize != 512 && blockSize != 1024 && blockSize != 2048 && blockSize != 4096)
        return false;
    std::array<std::byte, sectorBytes> entryBytes{};
    // A view of the buffer that each round refills, so it shows the current entry without being
    // made again.
    const ByteView entry(entryBytes);
    // One is enough to enter the loop; the first entry then sets the real count.
    std::uint64_t mapBlocks = 1;
    platform::Status status;
    for (std::uint64_t slot = 1; slot <= mapBlocks; ++slot) {
        // Block 0 holds the disk's own header, so slot 1 lies at blockSize. An unreadable or
        // foreign entry ends the map, and the rows already added stay.
        if (!disk.holds(slot * blockSize, sectorBytes) || !disk.readAt(slot * blockSize, entryBytes, status))
            break;
        if (!entry.matches(0, "PM"))
            break;
        if (slot == 1)
            // The map's own length, as its first entry gives it; never past the disk.
            mapBlocks = std::min<std::uint64_t>(entry.be32(4), disk.size() / blockSize);
        add(disk, MapKind::Apple, text(entry, 48, 32), text(entry, 16, 32), entry.be32(8) * blockSize,
            entry.be32(12) * blockSize);
    }
    kind_ = MapKind::Apple;
    return true;
}

bool PartitionMap::readGpt(const ByteSource& disk)
{
    // The header at LBA 1, else its backup in the last sector, for sectors of 512 or 4096 bytes.
    for (std::uint64_t sector : {512u, 4096u}) {
        // Without room for a second sector there is no header, and the backup's place could not be
        // told from the first sector.
        if (disk.size() < 2 * sector)
            continue;
        // On a disk of 1000000 bytes, 512 gives 1953 whole sectors, so the backup is sought at
        // 1952 * 512 = 999424.
        for (std::uint64_t at : {sector, (disk.size() / sector - 1) * sector}) {
            std::vector<std::byte> header(sector);
            platform::Status status;
            if (!disk.readAt(at, header, status))
                continue;
            const ByteView view(header);
            if (!view.matches(0, "EFI PART"))
                continue;
            const std::uint32_t headerSize = view.le32(12);
            // The last field used, the table's checksum, ends at byte 92; the upper bound keeps
            // the copy below inside the sector read.
            if (headerSize < 92 || headerSize > sector)
                continue;
            std::vector<std::byte> zeroed(header.begin(), header.begin() + headerSize);
            // The header's checksum is computed with its own four bytes taken as zero.
            std::fill(zeroed.begin() + 16, zeroed.begin() + 20, std::byte{0});
            if (crcOf(zeroed) != view.le32(16))
                continue;
            const std::uint64_t entriesAt = view.le64(72);
            const std::uint64_t count = view.le32(80);
            const std::uint64_t entrySize = view.le32(84);
            // The limit is tested by division and entriesAt against the sector count first, so
            // neither product can overflow. An entry needs at least 128 bytes because its name
            // ends there: 56 + 36 * 2.
            if (entrySize < 128 || entrySize % 8 != 0 || count == 0 || count > gptEntriesLimit / entrySize ||
                entriesAt > disk.size() / sector || !disk.holds(entriesAt * sector, count * entrySize))
                continue;
            std::vector<std::byte> table(count * entrySize);
            // The table has a checksum of its own; if it fails, the next place is tried.
            if (!disk.readAt(entriesAt * sector, table, status) || crcOf(table) != view.le32(88))
                continue;
            kind_ = MapKind::Gpt;
            const ByteView entries(table);
            for (std::uint64_t i = 0; i < count; ++i) {
                const ByteView entry = entries.sub(i * entrySize, entrySize);
                const std::string type = guidText(entry, 0);
                const std::uint64_t firstLba = entry.le64(32);
                const std::uint64_t lastLba = entry.le64(40);
                // An all-zero type marks an unused entry. The bound on firstLba keeps its product
                // with the sector size in range.
                if (type == "00000000-0000-0000-0000-000000000000" || lastLba < firstLba ||
                    firstLba > disk.size() / sector)
                    continue;
                std::array<char16_t, 36> units{};
                std::size_t length = 0;
                // The length is tested first, so a name that fills all 36 units without a closing
                // zero stops at the array's end.
                while (length < units.size() && (units[length] = entry.le16(56 + length * 2)) != 0)
                    ++length;
                // lastLba is inclusive: 2048 to 4095 is 2048 sectors, 1048576 bytes at 512. The
                // cap at the disk's sector count keeps the product in range.
                add(disk, MapKind::Gpt, type, Utf16::toUtf8(std::span(units.data(), length)), firstLba * sector,
                    std::min(lastLba - firstLba + 1, disk.size() / sector) * sector);
            }
            // The first header that passes decides; the backup and the other sector size are tried
            // only after a failure.
            return true;
        }
    }
    return false;
}

} // namespace image
