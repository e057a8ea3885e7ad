// SPDX-License-Identifier: GPL-3.0-or-later
#include "RescuedPod.h"

#include "DatabaseWriter.h"
#include "MtoolsImage.h"
#include "PlayerLayout.h"
#include "TrackLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

using player::PlayerLayout;

// The prefix is part of the format: without it a map reader takes the digits as decimal or octal.
// 512 gives "0x200".
std::string hex(std::uint64_t value)
{
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Binary mode keeps each byte at its true offset, which the searches in the constructor rely on. A
// file that can't be opened gives an empty string.
std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace

// The bytes depend only on the letter and the position, so a test can rebuild any song to compare.
// The remainder plus 1 lies in 1 to 251, so no byte is 0 and zeroed stretches stand out. For 'A'
// (65) the first byte is 65 * 17 % 251 + 1 = 102. The term in i / 512 shifts the pattern from one
// sector to the next.
std::string RescuedPod::song(char which)
{
    std::string bytes(songSize, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 512 * 7 + static_cast<unsigned char>(which) * 17) % 251 + 1);
    return bytes;
}

// What the song reads as once zeroUnrescued has run: the same length, with zeros in the stretches
// that map marks for B and C. A comes back unchanged.
std::string RescuedPod::rescuedSong(char which)
{
    std::string bytes = song(which);
    if (which == 'B')
        bytes.replace(badAt, badLength, badLength, '\0');
    if (which == 'C')
        bytes.replace(0, unscrapedLength, unscrapedLength, '\0');
    return bytes;
}

// Builds the image through mtools, then finds where the contents landed by searching the raw
// bytes. That works only while each lies in consecutive clusters, which the expectations check.
RescuedPod::RescuedPod(std::string path, bool partitioned) : path_(std::move(path))
{
    const MtoolsImage image(path_, "POD", partitioned);
    image.makeFolder(PlayerLayout::pathOfMusic("F00"));
    image.makeFolder(std::string(PlayerLayout::databaseFolder));
    dbwriter::Database db;
    for (const char which : {'A', 'B', 'C'}) {
        const std::string file = std::string("F00/") + which + ".mp3";
        image.write(PlayerLayout::pathOfMusic(file), song(which));
        dbwriter::Track track;
        track.identifier = static_cast<std::uint32_t>(which);
        track.strings = {{1, std::string("Song ") + which}, {2, player::TrackLocation::locationOfFile(file)}};
        db.tracks.push_back(track);
    }
    // Built from the finished track list, so it has to follow the loop.
    db.playlists = {dbwriter::DatabaseWriter::masterPlaylist("POD", db.tracks)};
    volumeOffset_ = image.volumeOffset();
    const std::string database = dbwriter::DatabaseWriter::write(db);
    image.write(PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), database);
    // Read after the last write, so that the size and offsets describe the final image.
    const std::string bytes = readWhole(path_);
    databaseOffset_ = bytes.find(database);
    databaseSize_ = database.size();
    EXPECT_NE(databaseOffset_, std::string::npos) << "the database is not in one piece";
    size_ = bytes.size();
    for (const char which : {'A', 'B', 'C'}) {
        const std::size_t at = bytes.find(song(which));
        EXPECT_NE(at, std::string::npos) << which << " is not in one piece";
        // Counted from the start of the image file, not of the volume, so a partition's start is
        // already included.
        offsets_[which - 'A'] = at;
    }
}

// Takes 'A', 'B' or 'C' only; the letter is the index.
std::uint64_t RescuedPod::offsetOf(char which) const { return offsets_[which - 'A']; }

// Describes the whole image without a gap: the unrescued areas as given and '+' for all between
// them. The areas in `more` must lie within the image and overlap neither each other nor the two
// added here, because the sizes are unsigned differences.
std::string RescuedPod::map(std::vector<Area> more) const
{
    const std::uint64_t bad = offsetOf('B') + badAt;
    const std::uint64_t unscraped = offsetOf('C');
    const auto line = [](std::uint64_t begin, std::uint64_t end, char status) {
        return hex(begin) + "  " + hex(end - begin) + "  " + status + "\n";
    };
    // The areas in the image's order, whichever song comes first.
    std::vector<Area> areas = std::move(more);
    areas.push_back({bad, badLength, '-'});
    areas.push_back({unscraped, unscrapedLength, '/'});
    // Blocks of a map must follow one another, and the loop below only moves forward.
    std::sort(areas.begin(), areas.end(), [](const Area& a, const Area& b) { return a.begin < b.begin; });
    std::string text = "# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n"
                       + hex(size_) + "     +               1\n#      pos        size  status\n";
    // The end of what has been written so far. An area at 100 of length 20 gives '+' for 0 to 100,
    // its own line for 100 to 120, and moves this to 120. Areas that touch give a '+' line of size
    // 0, which the format allows.
    std::uint64_t at = 0;
    for (const Area& area : areas) {
        text += line(at, area.begin, '+') + line(area.begin, area.begin + area.length, area.status);
        at = area.begin + area.length;
    }
    return text + line(at, size_, '+');
}

void RescuedPod::writeMap(const std::string& path) const { std::ofstream(path, std::ios::binary) << map(); }

// Overwrites in place, so sizes and offsets stay valid; afterwards the songs match rescuedSong
// instead of song.
void RescuedPod::zeroUnrescued() const
{
    // Opening for both reading and writing keeps the contents; for writing alone it would empty
    // the image.
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offsetOf('B') + badAt));
    file << std::string(badLength, '\0');
    file.seekp(static_cast<std::streamoff>(offsetOf('C')));
    file << std::string(unscrapedLength, '\0');
    EXPECT_TRUE(file.good());
}

// Sets the FAT32 entry of the cluster that holds byte `at` of the song to 0, the mark of a free
// cluster, so that the file's chain breaks there. The song's data is left as it is.
void RescuedPod::breakChainOf(char which, std::uint64_t at) const
{
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    // Reads a little-endian number of the volume's boot sector: the bytes 00 02 give 512.
    const auto field = [&](std::uint64_t offset, int length) {
        file.seekg(static_cast<std::streamoff>(volumeOffset_ + offset));
        std::uint64_t value = 0;
        for (int i = 0; i < length; ++i)
            value |= std::uint64_t(static_cast<unsigned char>(file.get())) << (8 * i);
        return value;
    };
    const std::uint64_t sectorSize = field(11, 2);
    const std::uint64_t clusterSize = sectorSize * field(13, 1);
    const std::uint64_t reserved = field(14, 2);
    const std::uint64_t fats = field(16, 1);
    const std::uint64_t fatSize = field(36, 4) * sectorSize;
    const std::uint64_t dataStart = reserved * sectorSize + fats * fatSize;
    // Data clusters are numbered from 2. With clusters of 512 bytes, byte 1300 of the data area
    // lies in cluster 1300 / 512 + 2 = 4.
    const std::uint64_t cluster = (offsetOf(which) + at - volumeOffset_ - dataStart) / clusterSize + 2;
    // Every copy of the table is changed, so the break shows whichever one is read.
    for (std::uint64_t copy = 0; copy < fats; ++copy) {
        file.seekp(static_cast<std::streamoff>(volumeOffset_ + reserved * sectorSize + copy * fatSize + cluster * 4));
        // The explicit length matters: streamed as text, the literal would end at its first zero
        // and write nothing.
        file.write("\0\0\0\0", 4);
    }
    EXPECT_TRUE(file.good());
}

} // namespace testing_support
