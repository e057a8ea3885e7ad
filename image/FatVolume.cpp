// SPDX-License-Identifier: GPL-3.0-or-later
#include "FatVolume.h"

#include "ByteView.h"
#include "Timestamps.h"
#include "Utf16.h"
#include "Utf8.h"

#include <algorithm>
#include <array>

namespace image {
namespace {

// Turns the raw bytes of a FAT32 volume into entries and file layouts. `open` tries the first
// sector and then the places a backup can be; the first that `parse` accepts gives the constructor
// the geometry for its `FatTable`, and the constructor then reads the volume's state bits and
// label. After that `list` turns a folder's clusters into entries, and an entry's `firstCluster`
// is what a later `list` or `layout` follows through the table. Folder entries must be walked in
// disk order, since `LongName` gathers the pieces of a name that come before their short entry.
constexpr std::uint64_t bootSectorBytes = 512;
// A FAT folder holds at most 65536 entries of 32 bytes.
constexpr std::uint64_t folderLimit = 65536 * 32;
// The long-name mark 0x0F includes the volume label bit 0x08, so long-name pieces have to be ruled
// out before that bit is taken for a label.
constexpr std::uint8_t attrVolumeId = 0x08, attrFolder = 0x10, attrLongName = 0x0F;

// A power of two has one bit set, so clearing its lowest bit leaves nothing: 8 & 7 is 0, while 12
// & 11 is 8. Zero would pass that test and is refused first.
bool powerOfTwo(std::uint64_t value) { return value != 0 && (value & (value - 1)) == 0; }

// A short name's eleven bytes as UTF-8: trailing spaces gone, the dot put back, the lower-case
// `flags` (byte 12 of a directory entry) applied; bytes of the OEM code page beyond ASCII are kept
// as U+FFFD.
std::string shortName(const ByteView& entry, bool withDot, std::uint8_t flags)
{
    const auto part = [&](std::size_t from, std::size_t length, bool lower) {
        std::string out;
        for (std::size_t i = from; i < from + length; ++i) {
            std::uint8_t byte = entry.u8(i);
            // A first byte of 0xE5 marks a deleted entry, so a name that really starts with that
            // byte is stored with 0x05 instead.
            if (i == 0 && byte == 0x05)
                byte = 0xE5;
            if (byte >= 0x80)
                platform::appendUtf8(out, 0xFFFD);
            else
                out.push_back(lower && byte >= 'A' && byte <= 'Z' ? char(byte + 32) : char(byte));
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    };
    // Flag 0x08 lowers the eight-byte base and 0x10 the three-byte extension: "README  TXT" with
    // 0x10 gives "README.txt".
    std::string name = part(0, 8, flags & 0x08);
    const std::string extension = part(8, 3, flags & 0x10);
    if (!withDot)
        return name + extension;
    return extension.empty() ? name : name + "." + extension;
}

// Rotates the eight-bit sum right by one before adding each raw name byte: a sum of 0x03 turns
// into 0x81, then the byte is added and the carry dropped. Padding counts, and a leading 0x05 is
// added as stored.
std::uint8_t shortNameChecksum(const ByteView& entry)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry.u8(i));
    return sum;
}

// The long name being gathered from the entries before a short one.
class LongName {
public:
    void reset() { active_ = false; }
    // Pieces lie on disk last first. The one with bit 0x40 has the highest number and starts a
    // name; each one after it must have the next lower number and the same checksum, so a name of
    // three pieces comes as 0x43, 0x02, 0x01. A piece out of step drops what was gathered, and the
    // short name is used.
    void take(const ByteView& entry)
    {
        const std::uint8_t order = entry.u8(0);
        const std::uint8_t sequence = order & 0x3F;
        const std::uint8_t checksum = entry.u8(13);
        const bool shapely = entry.u8(12) == 0 && entry.le16(26) == 0 && sequence >= 1 && sequence <= 20;
        if (shapely && (order & 0x40)) {
            active_ = true;
            // The starting piece fixes the room for the whole name, at most 20 * 13 = 260 units.
            // Later pieces have lower numbers and so stay in bounds.
            units_.assign(std::size_t(sequence) * 13, 0xFFFF);
            checksum_ = checksum;
        } else if (!(shapely && active_ && sequence == next_ && checksum == checksum_)) {
            active_ = false;
            return;
        }
        // The thirteen units lie in three stretches, around the attribute, type, checksum and
        // cluster fields.
        static constexpr std::array<std::size_t, 13> places{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (std::size_t i = 0; i < places.size(); ++i)
            units_[std::size_t(sequence - 1) * 13 + i] = entry.le16(places[i]);
        // After piece 1 this is 0, which no acceptable piece matches and which `finish` takes as
        // the sign that the name is whole.
        next_ = static_cast<std::uint8_t>(sequence - 1);
    }
    // The long name of the short entry `entry`, when one was gathered whole and belongs to it.
    std::optional<std::string> finish(const ByteView& entry)
    {
        // Software that knows only short names can replace the short entry and leave the long
        // pieces behind; the checksum then differs.
        if (!active_ || next_ != 0 || checksum_ != shortNameChecksum(entry)) {
            active_ = false;
            return std::nullopt;
        }
        active_ = false;
        std::size_t length = 0;
        // A name that fills its last piece exactly has no ending zero, so the buffer's size bounds
        // the search too.
        while (length < units_.size() && units_[length] != 0)
            ++length;
        if (length == 0)
            return std::nullopt;
        return Utf16::toUtf8(std::span(units_.data(), length));
    }

private:
    bool active_ = false;
    std::uint8_t next_ = 0;
    std::uint8_t checksum_ = 0;
    std::vector<char16_t> units_;
};

} // namespace

// Offsets and sizes are in bytes from the volume's start, already multiplied out from sectors.
struct FatVolume::BootSector {
    std::uint16_t bytesPerSector;
    std::uint32_t clusterBytes;
    std::uint64_t fatOffset;
    std::uint64_t fatBytes;
    // Where each FAT that is kept up to date starts.
    std::vector<std::uint64_t> copies;
    // Where cluster 2 starts, the lowest number a cluster can have.
    std::uint64_t heapOffset;
    std::uint32_t clusterCount;
    std::uint32_t rootCluster;
    std::string label;
};

bool FatVolume::looksLike(std::span<const std::byte> sector)
{
    try {
        // Only the sector is at hand here, so the largest possible source size makes the test
        // against the image's end pass.
        return parse(sector, ~std::uint64_t(0)).has_value();
    } catch (const DamagedImage&) {
        return false;
    }
}

// Refuses a sector by throwing, not by an empty result. The range checks come before the
// arithmetic that rests on them: the division by sectors per cluster needs the test that shuts out
// zero.
std::optional<FatVolume::BootSector> FatVolume::parse(std::span<const std::byte> bytes, std::uint64_t sourceSize)
{
    const ByteView sector(bytes);
    if (sector.u8(510) != 0x55 || sector.u8(511) != 0xAA)
        throw DamagedImage("the boot sector has no signature");
    if (sector.u8(0) != 0xE9 && !(sector.u8(0) == 0xEB && sector.u8(2) == 0x90))
        throw DamagedImage("the boot sector starts with no jump");
    BootSector boot;
    boot.bytesPerSector = sector.le16(11);
    const std::uint8_t sectorsPerCluster = sector.u8(13);
    const std::uint16_t reserved = sector.le16(14);
    const std::uint8_t fats = sector.u8(16);
    const std::uint8_t media = sector.u8(21);
    const std::uint32_t totalSectors = sector.le32(32);
    const std::uint32_t fatSectors = sector.le32(36);
    const std::uint16_t extendedFlags = sector.le16(40);
    if (!powerOfTwo(boot.bytesPerSector) || boot.bytesPerSector < 512 || boot.bytesPerSector > 4096)
        throw DamagedImage("the sector size is not one of 512, 1024, 2048 or 4096 bytes");
    if (!powerOfTwo(sectorsPerCluster) || sectorsPerCluster > 128)
        throw DamagedImage("the sectors per cluster are not a power of two up to 128");
    if (reserved == 0 || fats == 0 || fats > 2)
        throw DamagedImage("the reserved sectors or the number of FATs are out of range");
    // These are the root entry count, the 16-bit sector total and the 16-bit FAT size, which FAT12
    // and FAT16 use and FAT32 leaves at zero.
    if (sector.le16(17) != 0 || sector.le16(19) != 0 || sector.le16(22) != 0)
        throw DamagedImage("the boot sector is not a FAT32 one");
    if (media != 0xF0 && media < 0xF8)
        throw DamagedImage("the media byte is out of range");
    if (totalSectors == 0 || fatSectors == 0 || sector.le16(42) != 0)
        throw DamagedImage("the volume's size, its FAT's size or its version is out of range");
    // Worked out in 64 bits, since two FATs with 32-bit sector counts can pass 2^32.
    const std::uint64_t dataSector = reserved + std::uint64_t(fats) * fatSectors;
    if (dataSector >= totalSectors)
        throw DamagedImage("the FATs fill the whole volume");
    boot.clusterBytes = std::uint32_t(boot.bytesPerSector) * sectorsPerCluster;
    boot.fatOffset = std::uint64_t(reserved) * boot.bytesPerSector;
    boot.fatBytes = std::uint64_t(fatSectors) * boot.bytesPerSector;
    boot.heapOffset = dataSector * boot.bytesPerSector;
    // Each cluster needs four bytes of FAT, and entries 0 and 1 stand for no cluster, so a FAT of
    // 512 bytes serves 128 - 2 = 126 clusters.
    std::uint64_t clusters = (totalSectors - dataSector) / sectorsPerCluster;
    // A FAT too short for the clusters leaves those past it out; no more than FAT32 allows.
    clusters = std::min<std::uint64_t>({clusters, boot.fatBytes / 4 - std::min<std::uint64_t>(boot.fatBytes / 4, 2), std::uint64_t(0x0FFFFFF5)});
    if (clusters == 0)
        throw DamagedImage("the volume has no clusters");
    boot.clusterCount = static_cast<std::uint32_t>(clusters);
    boot.rootCluster = sector.le32(44) & 0x0FFFFFFF;
    // Numbers run from 2 to `clusterCount` + 1. Testing for less than 2 first keeps the
    // subtraction from wrapping.
    if (boot.rootCluster < 2 || boot.rootCluster - 2 >= boot.clusterCount)
        throw DamagedImage("the top folder's cluster lies outside the volume");
    // Only the start of the FAT has to lie in the image, so an image cut short after that can
    // still open.
    if (boot.fatOffset >= sourceSize)
        throw DamagedImage("the FAT lies past the end of the image");
    // With mirroring off (bit 7), only the FAT that bits 0-3 name is kept up to date.
    if (extendedFlags & 0x80) {
        if ((extendedFlags & 0x0F) >= fats)
            throw DamagedImage("the FAT in use does not exist");
        boot.copies.push_back(boot.fatOffset + (extendedFlags & 0x0F) * boot.fatBytes);
    } else {
        for (std::uint8_t i = 0; i < fats; ++i)
            boot.copies.push_back(boot.fatOffset + i * boot.fatBytes);
    }
    if (sector.u8(66) == 0x29)
        boot.label = shortName(sector.sub(71, 11), false, 0);
    if (boot.label == "NO NAME")
        boot.label.clear();
    return boot;
}

std::unique_ptr<FatVolume> FatVolume::open(std::shared_ptr<const ByteSource> source)
{
    // The boot sector, or else its backup, at sector 6 of any sector size.
    std::optional<BootSector> boot;
    // The first failure is the one reported, as it concerns the main boot sector; the later ones
    // come from places where a backup may not even be.
    std::exception_ptr first;
    std::array<std::byte, bootSectorBytes> sector{};
    for (std::uint64_t at : {0u, 6u * 512, 6u * 1024, 6u * 2048, 6u * 4096}) {
        try {
            source->read(at, sector);
            boot = parse(sector, source->size());
            break;
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (!boot)
        std::rethrow_exception(first);
    return std::unique_ptr<FatVolume>(new FatVolume(std::move(source), *boot));
}

// `source_` has to be initialised before `table_`, which is built on what it points to; the order
// of the members in the class sees to that.
FatVolume::FatVolume(std::shared_ptr<const ByteSource> source, const BootSector& boot)
    : source_(std::move(source)),
      bytesPerSector_(boot.bytesPerSector),
      rootCluster_(boot.rootCluster),
      table_(*source_, boot.copies, boot.fatBytes, {boot.heapOffset, boot.clusterBytes, boot.clusterCount, 0x0FFFFFFF}),
      label_(boot.label)
{
    // FAT[1]: bit 27 set after a clean unmount, bit 26 clear after a disk error.
    std::optional<std::uint32_t> second = table_.entry(0, 1);
    if (!second)
        second = table_.entry(1, 1);
    // When neither copy gives the entry, the volume counts as dirty, but no disk error is claimed.
    dirty_ = !second || !(*second & 0x08000000);
    hardErrors_ = second && !(*second & 0x04000000);
    // The label in the top folder is the one the system shows; the boot sector's is its copy.
    try {
        // If this read throws an ImageReadError, the label from the boot sector stays.
        const FatTable::Clusters top = table_.readFolder(rootCluster_, folderLimit, false, 0);
        const ByteView bytes(top.bytes);
        for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
            const ByteView entry = bytes.sub(at, 32);
            if (entry.u8(0) == 0)
                break;
            if (entry.u8(0) != 0xE5 && (entry.u8(11) & 0x3F) != attrLongName && (entry.u8(11) & attrVolumeId)) {
                label_ = shortName(entry, false, 0);
                break;
            }
        }
    } catch (const ImageReadError&) {
    }
}

// The top folder has no directory entry of its own, so one is made up with what `list` needs.
Volume::Entry FatVolume::root() const
{
    Entry top;
    top.folder = true;
    top.firstCluster = rootCluster_;
    return top;
}

std::vector<Volume::Entry> FatVolume::list(const Entry& folder) const
{
    std::vector<Entry> out;
    if (!folder.folder)
        return out;
    const FatTable::Clusters clusters = table_.readFolder(folder.firstCluster, folderLimit, false, 0);
    // A folder none of whose bytes could be read cannot be listed; one read in part lists what was read.
    if (clusters.bytes.empty() && !clusters.failure.ok())
        throw ImageReadError(clusters.failure);
    const ByteView bytes(clusters.bytes);
    const std::uint32_t clusterBytes = clusterSize();
    LongName longName;
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        const ByteView entry = bytes.sub(at, 32);
        const std::uint8_t first = entry.u8(0);
        const std::uint8_t attributes = entry.u8(11);
        if (first == 0)
            break;
        if (first == 0xE5) {
            longName.reset();
            continue;
        }
        if ((attributes & 0x3F) == attrLongName) {
            longName.take(entry);
            continue;
        }
        // Called before the label test, so that a volume label also uses up any pieces before it
        // and they cannot pass to the next entry.
        std::optional<std::string> name = longName.finish(entry);
        if (attributes & attrVolumeId)
            continue;
        if (!name)
            name = shortName(entry, true, entry.u8(12));
        if (name->empty() || *name == "." || *name == "..")
            continue;
        Entry found;
        found.name = pathSafe(std::move(*name));
        found.folder = attributes & attrFolder;
        // The number is stored in two halves: 0x0001 at 20 and 0x0002 at 26 give cluster 0x10002.
        found.firstCluster = ((std::uint32_t(entry.le16(20)) << 16) | entry.le16(26)) & 0x0FFFFFFF;
        found.size = found.folder ? 0 : entry.le32(28);
        found.validSize = found.size;
        found.created = Timestamps::fat(entry.le16(16), entry.le16(14), entry.u8(13));
        found.accessed = Timestamps::fat(entry.le16(18), 0);
        found.modified = Timestamps::fat(entry.le16(24), entry.le16(22));
        // The folder's clusters are joined in `bytes` but may be scattered on the volume. With
        // clusters of 4096 bytes, `at` 4128 is byte 32 of the one at index 1.
        found.entryOffset = clusters.offsets[at / clusterBytes] + at % clusterBytes;
        out.push_back(std::move(found));
    }
    return out;
}

Volume::Layout FatVolume::layout(const Entry& file) const
{
    return table_.layout(file.firstCluster, file.validSize, false);
}

} // namespace image
