// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the image fuzzer's starting corpus into the folder it is given: a small exFAT player (its
// music, database and SysInfo, files in one piece, chained and scattered), the same behind an MBR,
// a volume with a valid length short of its files' ends, a small FAT32 player with long names, and
// a small HFS+ player with a file split beyond its eight extents.
#include "ExfatWriter.h"
#include "HfsWriter.h"
#include "PlayerLayout.h"
#include "WriterText.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <fstream>
#include <string>

namespace {

void save(const std::string& path, const std::vector<std::byte>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each byte is `seed` plus 31 times its index, cut to eight bits, so 'a' (97) is followed by 128
// and then 159. As 31 is odd, the pattern takes 256 bytes to repeat, and files made from different
// seeds differ at every offset. A size of 0 gives an empty string.
std::string bytesOf(std::size_t size, char seed)
{
    std::string out(size, seed);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(seed + i * 31);
    return out;
}

// Stores the low `length` bytes of `value`, lowest first: 0xAA55 in two bytes at 510 puts 0x55
// there and 0xAA at 511. `length` is at most 4, the width of `value`, and `out` must already reach
// past the field, since nothing here grows it.
void put(std::vector<std::byte>& out, std::size_t at, std::uint32_t value, int length)
{
    for (int i = 0; i < length; ++i)
        out[at + i] = std::byte(value >> (8 * i));
}

// A FAT32 player of 100 clusters of 512 bytes: the top folder in cluster 2, the music folder's F00
// with a song under a long name and one under a short name, the database.
std::vector<std::byte> fatPlayer()
{
    // The heap starts at (32 + 2) * 512 = 17408, and the whole volume is 68608 bytes, or 134
    // sectors. One sector of FAT holds 128 entries, enough for the 100 clusters and the two
    // reserved entries.
    constexpr std::size_t reserved = 32, fatSectors = 1, clusters = 100;
    constexpr std::size_t heap = (reserved + 2 * fatSectors) * 512;
    std::vector<std::byte> out(heap + clusters * 512);
    const unsigned char jump[] = {0xEB, 0x58, 0x90};
    std::memcpy(out.data(), jump, 3);
    // The boot sector's fields, at the offsets FAT32 gives them. The 16-bit fields at 17, 19 and
    // 22 stay zero, as FAT32 keeps those numbers in its wider fields.
    put(out, 11, 512, 2);
    put(out, 13, 1, 1);
    put(out, 14, reserved, 2);
    put(out, 16, 2, 1);
    put(out, 21, 0xF8, 1);
    put(out, 32, static_cast<std::uint32_t>(out.size() / 512), 4);
    put(out, 36, fatSectors, 4);
    put(out, 44, 2, 4);
    put(out, 48, 1, 2);
    put(out, 50, 6, 2);
    put(out, 66, 0x29, 1);
    std::memcpy(out.data() + 71, "SEEDPOD    FAT32   ", 19);
    put(out, 510, 0xAA55, 2);
    // The backup boot sector, at the sector named by the field at 50. It is copied once sector 0
    // is complete, signature included, so that the two agree.
    std::memcpy(out.data() + 6 * 512, out.data(), 512);
    std::vector<std::uint32_t> fat(128, 0);
    fat[0] = 0x0FFFFFF8;
    fat[1] = 0x0FFFFFFF;
    std::uint32_t next = 2;
    // Hands out the next clusters in a row, links each to the one after it and ends the chain:
    // 5000 bytes take (5000 + 511) / 512 = 10 clusters. Zero bytes still take one.
    const auto take = [&](std::size_t bytes) {
        const std::uint32_t first = next;
        const std::size_t count = bytes == 0 ? 1 : (bytes + 511) / 512;
        for (std::size_t i = 0; i + 1 < count; ++i, ++next)
            fat[next] = next + 1;
        fat[next++] = 0x0FFFFFFF;
        return first;
    };
    // Cluster numbers start at 2, so cluster 2 is the first 512 bytes of the heap.
    const auto clusterAt = [&](std::uint32_t cluster) { return heap + (cluster - 2) * 512; };
    // Entries written one after another into a folder's cluster.
    std::map<std::uint32_t, std::size_t> filled;
    // Appends one folder entry, preceded by its long-name parts if it has any. Each folder has a
    // single cluster, which holds 16 entries of 32 bytes, long-name parts included.
    const auto entry = [&](std::uint32_t folder, const char* shortName, std::uint8_t attributes, std::uint32_t first,
                           std::uint32_t size, const std::u16string& longName) {
        // The checksum of the 11 short-name bytes: rotate right by one bit, then add the next
        // byte. Each long-name part carries it, which ties the part to the short entry that
        // follows.
        std::uint8_t sum = 0;
        for (int i = 0; i < 11; ++i)
            sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + std::uint8_t(shortName[i]));
        // Thirteen characters fit in a part, and the last part is stored first, marked with 0x40.
        // The 20 characters of "a long song name.mp3" make two parts, numbered 0x42 and then 0x01;
        // an empty name makes none.
        const std::size_t parts = (longName.size() + 12) / 13;
        for (std::size_t part = parts; part-- > 0;) {
            const std::size_t at = clusterAt(folder) + filled[folder];
            filled[folder] += 32;
            put(out, at, static_cast<std::uint32_t>(part + 1) | (part + 1 == parts ? 0x40 : 0), 1);
            put(out, at + 11, 0x0F, 1);
            put(out, at + 13, sum, 1);
            const std::size_t places[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
            for (std::size_t i = 0; i < 13; ++i) {
                const std::size_t index = part * 13 + i;
                // A name that ends inside a part is closed by one zero, and the places after it
                // are filled with 0xFFFF.
                put(out, at + places[i], index < longName.size() ? longName[index] : index == longName.size() ? 0 : 0xFFFF, 2);
            }
        }
        const std::size_t at = clusterAt(folder) + filled[folder];
        filled[folder] += 32;
        std::memcpy(out.data() + at, shortName, 11);
        put(out, at + 11, attributes, 1);
        // Creation and last-write dates, packed as years since 1980, month and day. Months and
        // days count from 1, so a zero field would be no valid date.
        put(out, at + 16, (30u << 9) | (1u << 5) | 1u, 2);
        put(out, at + 24, (30u << 9) | (1u << 5) | 1u, 2);
        put(out, at + 20, first >> 16, 2);
        put(out, at + 26, first & 0xFFFF, 2);
        put(out, at + 28, size, 4);
    };
    // One copy is enough for the content because `take` gives consecutive clusters; the rest of
    // the last cluster stays zero.
    const auto file = [&](std::uint32_t folder, const char* shortName, const std::u16string& longName, const std::string& content) {
        const std::uint32_t first = take(content.size());
        std::memcpy(out.data() + clusterAt(first), content.data(), content.size());
        entry(folder, shortName, 0x20, first, static_cast<std::uint32_t>(content.size()), longName);
    };
    // The top folder must be taken first, to get the cluster 2 that the boot sector names; the
    // others follow as 3 to 6.
    const std::uint32_t top = take(512), control = take(512), music = take(512), itunes = take(512), f00 = take(512);
    entry(top, "SEEDPOD    ", 0x08, 0, 0, u"");
    const std::u16string controlName = testing_support::utf16(std::string(player::PlayerLayout::controlFolder));
    entry(top, "IPOD_C~1   ", 0x10, control, 0, controlName);
    entry(control, ".          ", 0x10, control, 0, u"");
    // The parent is the top folder, which ".." entries name as cluster 0 and not by its real
    // number.
    entry(control, "..         ", 0x10, 0, 0, u"");
    entry(control, "MUSIC      ", 0x10, music, 0, u"Music");
    entry(control, "ITUNES     ", 0x10, itunes, 0, u"iTunes");
    entry(music, "F00        ", 0x10, f00, 0, u"");
    file(f00, "ALONGS~1MP3", u"a long song name.mp3", bytesOf(5000, 'f'));
    file(f00, "ABCD    MP3", u"", bytesOf(3000, 'g'));
    file(itunes, "ITUNESDB   ", u"iTunesDB", bytesOf(1500, 'h'));
    // Both copies of the FAT are written last, when every chain has been made.
    for (std::size_t copy = 0; copy < 2; ++copy)
        for (std::size_t c = 0; c < fat.size(); ++c)
            put(out, (reserved + copy * fatSectors) * 512 + c * 4, fat[c], 4);
    return out;
}

} // namespace

// The folder must exist already, as nothing here creates it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const auto music = [](std::string_view file) { return player::PlayerLayout::pathOfMusic(file); };
    const std::string database = player::PlayerLayout::pathOf(player::PlayerLayout::ControlFile::Database);
    using Placement = testing_support::ExfatWriter::Placement;
    testing_support::ExfatWriter writer("SEEDPOD", 512, 96);
    writer.addFile(music("F00/ABCD.mp3"), bytesOf(3000, 'a'));
    writer.addFile(music("F00/a longer name of a song.mp3"), bytesOf(5000, 'b'), Placement::Chained);
    writer.addFile(music("F01/EFGH.m4a"), bytesOf(2000, 'c'), Placement::Scattered);
    writer.addFile(music("F01/EMPTY.mp3"), "");
    writer.addFile(database, bytesOf(1500, 'd'));
    writer.addFile(player::PlayerLayout::pathOf(player::PlayerLayout::ControlFile::SysInfo), "ModelNumStr: xB029\n");
    // Kept because it is saved twice: alone, and behind the partition table.
    const std::vector<std::byte> volume = writer.image();
    save(folder + "/exfat-player", volume);

    // Behind an MBR: a firmware partition of type 0x00, then the volume at sector 8.
    std::vector<std::byte> disk(8 * 512);
    // Fills one 16-byte slot of the partition table at 446: type, first sector and sector count,
    // the numbers little-endian.
    const auto slot = [&](int index, std::uint8_t type, std::uint32_t start, std::uint32_t count) {
        const std::size_t at = 446 + std::size_t(index) * 16;
        disk[at + 4] = std::byte(type);
        for (int i = 0; i < 4; ++i) {
            disk[at + 8 + i] = std::byte(start >> (8 * i));
            disk[at + 12 + i] = std::byte(count >> (8 * i));
        }
    };
    slot(0, 0x00, 1, 7);
    // 0x0C is a FAT32 type while the volume is exFAT, so only the volume's own bytes tell its
    // format.
    slot(1, 0x0C, 8, static_cast<std::uint32_t>(volume.size() / 512));
    disk[510] = std::byte(0x55);
    disk[511] = std::byte(0xAA);
    // The eight sectors before it put the volume at sector 8, the start given in slot 1.
    disk.insert(disk.end(), volume.begin(), volume.end());
    save(folder + "/mbr-exfat-player", disk);

    testing_support::ExfatWriter shortValid("SHORT", 512, 40);
    // Of the 4000 bytes only the first 1000 are valid; exFAT has the rest read as zeros.
    shortValid.addFile(music("F00/ABCD.mp3"), bytesOf(4000, 'e'), Placement::Contiguous, 1000);
    save(folder + "/exfat-short-valid", shortValid.image());
    save(folder + "/fat32-player", fatPlayer());

    testing_support::HfsWriter mac("Mac Pod", 200);
    mac.addFile(music("F00/ABCD.mp3"), bytesOf(3000, 'i'));
    // HFS+ keeps a file's first eight extents in its catalog record and the others in the extents
    // overflow file, so reading this one takes both.
    mac.addFile(music("F00/split.mp3"), bytesOf(6000, 'j'), testing_support::HfsWriter::Placement::Split);
    mac.addFile(database, bytesOf(1500, 'k'));
    save(folder + "/hfs-player", mac.image());
    return 0;
}
