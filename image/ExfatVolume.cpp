// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExfatVolume.h"

#include "ByteView.h"
#include "Timestamps.h"
#include "Utf16.h"

#include <algorithm>
#include <array>

namespace image {
namespace {

// A folder holds at most 256 MB of entries.
constexpr std::uint64_t folderLimit = 256ull * 1024 * 1024;
// An up-case table maps at most 65536 code units; compressed or not, it is no longer than this.
constexpr std::uint64_t upcaseLimit = 2 * 65536 * 2;
constexpr std::uint8_t typeBitmap = 0x81, typeUpcase = 0x82, typeLabel = 0x83, typeFile = 0x85,
                       typeStream = 0xC0, typeName = 0xC1;

// Rotates the sum right by one bit and adds the next byte, wrapping at 32 bits: a sum of 1
// followed by the byte 0x02 gives 0x80000000 + 0 + 2 = 0x80000002.
std::uint32_t checksum32(std::span<const std::byte> bytes, std::uint32_t sum = 0)
{
    for (std::byte b : bytes)
        sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + static_cast<std::uint8_t>(b);
    return sum;
}

std::vector<char16_t> units(const ByteView& bytes, std::size_t at, std::size_t count)
{
    std::vector<char16_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = bytes.le16(at + i * 2);
    return out;
}

} // namespace

// What parse has checked and converted for the constructor. Offsets and sizes are already in
// bytes, so nothing after parse needs the sector or cluster shift.
struct ExfatVolume::BootRegion {
    std::uint32_t bytesPerSector;
    std::uint32_t clusterBytes;
    std::vector<std::uint64_t> copies;
    std::uint64_t fatBytes;
    std::uint64_t heapOffset;
    std::uint32_t clusterCount;
    std::uint32_t rootCluster;
    std::uint16_t flags;
};

std::uint32_t ExfatVolume::bootChecksum(std::span<const std::byte> sectors)
{
    std::uint32_t sum = 0;
    // Bytes 106 and 107 are the volume flags and 112 the percentage in use. They change while the
    // volume is in use without the checksum being written again, so counting them would refuse a
    // sound boot region.
    for (std::size_t i = 0; i < sectors.size(); ++i)
        if (i != 106 && i != 107 && i != 112)
            sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + static_cast<std::uint8_t>(sectors[i]);
    return sum;
}

// The same rotate and add as bootChecksum, in 16 bits. Bytes 2 and 3 are where list finds the
// stored value to compare with.
std::uint16_t ExfatVolume::setChecksum(std::span<const std::byte> entries)
{
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i != 2 && i != 3)
            sum = static_cast<std::uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + static_cast<std::uint8_t>(entries[i]));
    return sum;
}

// Each unit is put in upper case first, so names that differ only in case hash alike, then added
// low byte first. For "a" mapped to 0x0041 the hash goes from 0 to 0x0041 and then to 0x8000 +
// 0x20 + 0 = 0x8020. Units past the end of the table stand for themselves.
std::uint16_t ExfatVolume::nameHash(std::span<const char16_t> name, const std::vector<char16_t>& upcase)
{
    std::uint16_t hash = 0;
    for (char16_t unit : name) {
        const char16_t up = unit < upcase.size() ? upcase[unit] : unit;
        for (std::uint8_t byte : {std::uint8_t(up & 0xFF), std::uint8_t(up >> 8)})
            hash = static_cast<std::uint16_t>(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + byte);
    }
    return hash;
}

// Expects the twelve sectors of one boot region. The shifts are checked before anything else
// because they decide which bytes the checksum covers, and the checksum comes before the layout
// fields are used. The first check that fails throws, so a BootRegion that is returned has passed
// them all.
ExfatVolume::BootRegion ExfatVolume::parse(std::span<const std::byte> bytes)
{
    const ByteView region(bytes);
    if (!region.matches(3, "EXFAT   "))
        throw DamagedImage("the boot sector is not an exFAT one");
    const std::uint8_t sectorShift = region.u8(108);
    const std::uint8_t clusterShift = region.u8(109);
    // Sectors of 512 to 4096 bytes and clusters of at most 32 MB: with a sector shift of 9 the
    // cluster shift may reach 16, and 1 << 25 still fits the 32-bit clusterBytes.
    if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift)
        throw DamagedImage("the sector or cluster size is out of range");
    const std::uint32_t sector = 1u << sectorShift;
    const auto first = region.field(0, std::size_t(sector) * 11);
    const ByteView checksums = region.sub(std::size_t(sector) * 11, sector);
    const std::uint32_t sum = bootChecksum(first);
    // The twelfth sector repeats the sum from end to end, 128 times in 512 bytes, and each
    // repetition must match.
    for (std::size_t at = 0; at < sector; at += 4)
        if (checksums.le32(at) != sum)
            throw DamagedImage("the boot region's checksum does not match");
    for (std::size_t at = 11; at < 64; ++at)
        if (region.u8(at) != 0)
            throw DamagedImage("the boot sector's zero field is not zero");
    if (region.u8(510) != 0x55 || region.u8(511) != 0xAA || region.u8(105) != 1)
        throw DamagedImage("the boot sector's signature or revision is wrong");
    BootRegion boot;
    boot.bytesPerSector = sector;
    boot.clusterBytes = sector << clusterShift;
    const std::uint64_t volumeSectors = region.le64(72);
    const std::uint64_t fatOffset = region.le32(80);
    const std::uint64_t fatSectors = region.le32(84);
    const std::uint64_t heapSector = region.le32(88);
    const std::uint64_t clusters = region.le32(92);
    const std::uint8_t fats = region.u8(110);
    boot.rootCluster = region.le32(96);
    boot.flags = region.le16(106);
    // Sector 24 is the first one after the main and the backup boot region of twelve sectors each.
    if (fats < 1 || fats > 2 || fatOffset < 24 || fatSectors == 0)
        throw DamagedImage("the FATs are out of range");
    // Entries 0 and 1 of a FAT belong to no cluster, hence the + 2: 1000 clusters need 4008 bytes,
    // which eight sectors of 512 can hold. The upper bound keeps the highest cluster number at
    // 0xFFFFFFF6, below the marks for a bad cluster and for the end of a chain.
    if (clusters == 0 || clusters > 0xFFFFFFF5 || (clusters + 2) * 4 > fatSectors * sector)
        throw DamagedImage("the cluster count does not fit the FAT");
    // heapSector must be compared with volumeSectors before the subtraction, which would otherwise
    // wrap to a huge number and let too large a cluster count through.
    if (heapSector < fatOffset + fats * fatSectors || heapSector > volumeSectors ||
        clusters > (volumeSectors - heapSector) >> clusterShift)
        throw DamagedImage("the cluster heap does not fit the volume");
    boot.clusterCount = static_cast<std::uint32_t>(clusters);
    if (boot.rootCluster < 2 || boot.rootCluster - 2 >= boot.clusterCount)
        throw DamagedImage("the top folder's cluster lies outside the volume");
    boot.fatBytes = fatSectors * sector;
    boot.heapOffset = heapSector * sector;
    // With two FATs, bit 0 of the flags names the one in use.
    const std::uint8_t active = (fats == 2 && (boot.flags & 1)) ? 1 : 0;
    // Only the FAT in use is passed on, so chain has a single copy to follow here. With the FATs
    // at sector 128, 64 sectors each, and the second in use, 512-byte sectors give (128 + 64) *
    // 512 = 98304.
    boot.copies.push_back((fatOffset + active * fatSectors) * sector);
    return boot;
}

std::unique_ptr<ExfatVolume> ExfatVolume::open(std::shared_ptr<const ByteSource> source)
{
    std::exception_ptr failure;
    std::array<std::byte, 512> head{};
    // The main boot region, then its backup in the twelve sectors that follow.
    for (int copy = 0; copy < 2; ++copy) {
        try {
            std::uint64_t sector = 512;
            if (copy == 1) {
                source->read(0, head);
                const std::uint8_t shift = ByteView(head).u8(108);
                sector = (shift >= 9 && shift <= 12) ? 1u << shift : 512;
            }
            // The sector shift lies in the first 512 bytes whatever the sector size, so these are
            // read before the region can be sized: 12 << 9 is 6144 bytes, 12 << 12 is 49152.
            source->read(copy * 12 * sector, head);
            const std::uint8_t shift = ByteView(head).u8(108);
            if (shift < 9 || shift > 12)
                throw DamagedImage("the sector size is out of range");
            std::vector<std::byte> region(std::size_t(12) << shift);
            source->read(copy * 12 * (std::uint64_t(1) << shift), region);
            const BootRegion boot = parse(region);
            return std::unique_ptr<ExfatVolume>(new ExfatVolume(std::move(source), boot));
        } catch (...) {
            // The first failure is the one kept, so when both attempts fail the caller learns what
            // was wrong with the main region.
            if (!failure)
                failure = std::current_exception();
        }
    }
    std::rethrow_exception(failure);
}

// source_ is declared before table_ and so is ready when table_ takes its reference to it.
// readRootEntries has to come last, since it follows chains through table_ and compares bitmaps
// with activeFat_. The mask is all ones because exFAT uses the full 32 bits of an entry.
ExfatVolume::ExfatVolume(std::shared_ptr<const ByteSource> source, const BootRegion& boot)
    : source_(std::move(source)),
      rootCluster_(boot.rootCluster),
      table_(*source_, boot.copies, boot.fatBytes, {boot.heapOffset, boot.clusterBytes, boot.clusterCount, 0xFFFFFFFF}),
      dirty_(boot.flags & 2),
      mediaFailure_(boot.flags & 4),
      activeFat_(boot.flags & 1)
{
    readRootEntries();
}

// Gives the whole table or throws. Where a chain ends early FatTable::layout guesses the rest,
// which may do for a file but not for a bitmap or an up-case table, so a damaged layout is refused
// here.
std::vector<std::byte> ExfatVolume::readWhole(std::uint32_t first, std::uint64_t length) const
{
    // Tested before the allocation, because the length comes from the image and could ask for far
    // more memory than the image has bytes.
    if (length > source_->size())
        throw DamagedImage("a table is longer than the image");
    std::vector<std::byte> out(length);
    const Layout layout = table_.layout(first, length, false);
    std::uint64_t covered = 0;
    for (const Extent& extent : layout.extents) {
        source_->read(extent.volumeOffset, std::span(out.data() + extent.fileOffset, extent.length));
        covered += extent.length;
    }
    if (layout.damaged || covered != length)
        throw DamagedImage("a table's chain is broken");
    return out;
}

// Takes the first usable bitmap, up-case table and label among the 32-byte entries of the top
// folder. An empty member means "not found yet", so a candidate that is refused leaves room for a
// later one.
void ExfatVolume::readRootEntries()
{
    const FatTable::Clusters top = table_.readFolder(rootCluster_, folderLimit, false, 0);
    const ByteView bytes(top.bytes);
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        const ByteView entry = bytes.sub(at, 32);
        const std::uint8_t type = entry.u8(0);
        if (type == 0)
            break;
        try {
            if (type == typeBitmap && bitmap_.empty() && (entry.u8(1) & 1) == activeFat_) {
                const std::uint64_t length = entry.le64(24);
                // One bit for each cluster, rounded up: 1001 clusters need 126 bytes. A shorter
                // bitmap would make the clusters past its end look free, so it is passed over; a
                // longer one is read only as far as needed.
                if (length < (std::uint64_t(clusterCount()) + 7) / 8)
                    continue;
                std::vector<std::byte> bits = readWhole(entry.le32(20), (std::uint64_t(clusterCount()) + 7) / 8);
                bitmap_.resize(bits.size());
                std::transform(bits.begin(), bits.end(), bitmap_.begin(), [](std::byte b) { return std::uint8_t(b); });
            } else if (type == typeUpcase && upcase_.empty()) {
                const std::uint64_t length = entry.le64(24);
                if (length == 0 || length > upcaseLimit || length % 2 != 0)
                    continue;
                const std::vector<std::byte> table = readWhole(entry.le32(20), length);
                // Summed over the bytes as stored, before runs are expanded. A wrong table would
                // make list drop good names, while without a table list skips the hash test.
                if (checksum32(table) != entry.le32(4))
                    continue;
                // Runs of 0xFFFF then a count stand for that many code units that map to themselves.
                std::vector<char16_t> map(65536);
                // Every unit starts out mapped to itself, so a run only has to move next forward,
                // and units after the table's end need no work.
                for (std::size_t i = 0; i < map.size(); ++i)
                    map[i] = static_cast<char16_t>(i);
                const ByteView view(table);
                std::size_t next = 0;
                for (std::size_t i = 0; i + 2 <= table.size() && next < map.size(); i += 2) {
                    const char16_t unit = view.le16(i);
                    // The pair 0xFFFF, 0x0061 at the start moves next from 0 to 0x61, so the unit
                    // after it becomes the upper case of "a". A 0xFFFF with no count behind it is
                    // stored as a plain mapping, and a run that leads past the map ends the loop.
                    if (unit == 0xFFFF && i + 4 <= table.size()) {
                        i += 2;
                        next += view.le16(i);
                    } else {
                        map[next++] = unit;
                    }
                }
                upcase_ = std::move(map);
            } else if (type == typeLabel && label_.empty()) {
                const std::size_t count = std::min<std::size_t>(entry.u8(1), 11);
                label_ = Utf16::toUtf8(units(entry, 2, count));
            }
        } catch (const std::exception&) {
            // A table that cannot be read is left out; the files can be read without it.
        }
    }
}

Volume::Entry ExfatVolume::root() const
{
    Entry top;
    top.folder = true;
    top.firstCluster = rootCluster_;
    // No entry set gives the top folder's length, so the limit for folders stands in for it.
    top.validSize = folderLimit;
    return top;
}

// Moves through the folder one entry at a time until a file entry begins a set that passes its
// checks, then jumps past that set. Damaged sets are thus stepped over and the next good one is
// still found. An entry that is not a folder gives an empty list.
std::vector<Volume::Entry> ExfatVolume::list(const Entry& folder) const
{
    std::vector<Entry> out;
    if (!folder.folder)
        return out;
    const FatTable::Clusters clusters =
        table_.readFolder(folder.firstCluster, std::min(folder.validSize, folderLimit), folder.contiguous, folder.validSize);
    // A folder none of whose bytes could be read cannot be listed; one read in part lists what was read.
    if (clusters.bytes.empty() && !clusters.failure.ok())
        throw ImageReadError(clusters.failure);
    const ByteView bytes(clusters.bytes);
    const std::uint32_t clusterBytes = clusterSize();
    for (std::size_t at = 0; at + 32 <= bytes.size();) {
        const std::uint8_t type = bytes.u8(at);
        if (type == 0)
            break;
        const std::size_t secondaries = bytes.u8(at + 1);
        // A set has one stream entry and 1 to 17 name entries after the file entry; 17 entries of
        // 15 units hold the longest name, 255 units. The last test keeps a set cut off by the end
        // of the bytes from being read past them.
        if (type != typeFile || secondaries < 2 || secondaries > 18 || at + 32 * (secondaries + 1) > bytes.size()) {
            at += 32;
            continue;
        }
        const ByteView set = bytes.sub(at, 32 * (secondaries + 1));
        const ByteView stream = set.sub(32, 32);
        const std::size_t nameLength = stream.u8(3);
        // Fifteen units to an entry, rounded up: a name of 16 units needs (16 + 14) / 15 = 2
        // entries. Requiring nameEntries <= secondaries - 1 below keeps the name loops inside the
        // set.
        const std::size_t nameEntries = (nameLength + 14) / 15;
        bool shapely = setChecksum(set.field(0, set.size())) == set.le16(2) && stream.u8(0) == typeStream &&
                       nameLength >= 1 && nameEntries <= secondaries - 1;
        for (std::size_t i = 0; shapely && i < nameEntries; ++i)
            shapely = set.u8(64 + i * 32) == typeName;
        if (!shapely) {
            // Only one entry is skipped, since the count of a set that failed its checks cannot be
            // relied on to tell where the next set begins.
            at += 32;
            continue;
        }
        std::vector<char16_t> name;
        for (std::size_t i = 0; i < nameEntries; ++i)
            for (std::size_t u = 0; u < 15 && name.size() < nameLength; ++u)
                name.push_back(set.le16(64 + i * 32 + 2 + u * 2));
        if (!upcase_.empty() && nameHash(name, upcase_) != stream.le16(4)) {
            // The checksum held, so the set's own length is believed and it is skipped whole.
            at += set.size();
            continue;
        }
        Entry found;
        found.name = pathSafe(Utf16::toUtf8(name));
        found.folder = set.le16(4) & 0x10;
        const std::uint8_t flags = stream.u8(1);
        // Without bit 0 of the flags the cluster and length fields have no meaning, and the file
        // is taken as having no clusters.
        const std::uint64_t length = (flags & 1) ? stream.le64(24) : 0;
        found.firstCluster = (flags & 1) ? stream.le32(20) : 0;
        found.contiguous = flags & 2;
        found.size = found.folder ? 0 : length;
        // Bytes past the valid length were allocated but not written, so layout stops before them:
        // a length of 10000 with 4000 valid gives size 10000 and validSize 4000. A folder keeps
        // its full length here, because list reads by validSize.
        found.validSize = found.folder ? length : std::min(stream.le64(8), length);
        found.created = Timestamps::exfat(set.le32(8), set.u8(20), set.u8(22));
        found.modified = Timestamps::exfat(set.le32(12), set.u8(21), set.u8(23));
        // The format has no 10 ms field for the access time, hence the 0.
        found.accessed = Timestamps::exfat(set.le32(16), 0, set.u8(24));
        // Neighbouring clusters in bytes may lie far apart in the volume. With 4096-byte clusters,
        // position 4128 is 32 bytes into the cluster at offsets[1].
        found.entryOffset = clusters.offsets[at / clusterBytes] + at % clusterBytes;
        if (found.name != "." && found.name != "..")
            out.push_back(std::move(found));
        at += set.size();
    }
    return out;
}

bool ExfatVolume::allocated(std::uint32_t cluster) const
{
    // Cluster 2 is the lowest bit of byte 0; cluster 12 gives index 10, so byte 1, bit 2. Numbers
    // below 2 wrap to a huge index and, like those past the bitmap, count as not in use.
    const std::uint64_t index = std::uint64_t(cluster) - 2;
    return index / 8 < bitmap_.size() && (bitmap_[index / 8] >> (index % 8)) & 1;
}

// Adds the bitmap's verdict to the table's layout: the extents stay as they are and only damaged
// can change. Without a bitmap the table's answer stands alone.
Volume::Layout ExfatVolume::layout(const Entry& file) const
{
    Layout out = table_.layout(file.firstCluster, file.validSize, file.contiguous);
    if (bitmap_.empty())
        return out;
    for (const Extent& extent : out.extents) {
        // Undoes FatTable::offsetOf to get back to cluster numbers. The count is rounded up
        // because the last cluster may be partly used: 10000 bytes touch three clusters of 4096.
        // One cluster not in use is enough to end the search.
        const std::uint64_t first = (extent.volumeOffset - table_.geometry().heapOffset) / clusterSize() + 2;
        const std::uint64_t count = (extent.length + clusterSize() - 1) / clusterSize();
        for (std::uint64_t c = first; c < first + count && !out.damaged; ++c)
            out.damaged = !allocated(static_cast<std::uint32_t>(c));
    }
    return out;
}

} // namespace image
