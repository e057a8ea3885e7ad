// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A player's FAT32 image made by mkfs.vfat and mtools, as a rescue of a dying one leaves it: the
// songs F00/A.mp3, F00/B.mp3 and F00/C.mp3 (each in one piece, its bytes its own) and a database
// that names them, and the rescue's map, in GNU ddrescue's format, that says two areas were not
// rescued: a bad area in B and an area not yet scraped at the start of C. The bytes of those
// areas are zeros in the image, as a rescue leaves them.
class RescuedPod {
public:
    static constexpr std::uint64_t songSize = 200 * 1024;
    // The bad area of B: this far into it, this long, in whole sectors.
    static constexpr std::uint64_t badAt = 8192;
    static constexpr std::uint64_t badLength = 1024;
    // The area of C not scraped: its first sector.
    static constexpr std::uint64_t unscrapedLength = 512;

    // Bytes that differ from song to song and sector to sector.
    static std::string song(char which);
    // What a copy of song `which` holds when the areas not rescued are zeros in it.
    static std::string rescuedSong(char which);

    // Makes the image at `path` (behind an MBR with `partitioned`), without zeroing anything;
    // zeroUnrescued() makes it a rescue's. Check MtoolsImage::missingTools first.
    RescuedPod(std::string path, bool partitioned);

    // An area of the image that the rescue did not read, with ddrescue's status for it.
    struct Area {
        std::uint64_t begin;
        std::uint64_t length;
        char status;
    };

    const std::string& path() const { return path_; }
    // Where song `which` lies in the image.
    std::uint64_t offsetOf(char which) const;
    std::uint64_t imageSize() const { return size_; }
    // Where the database lies in the image, and its size.
    std::uint64_t databaseOffset() const { return databaseOffset_; }
    std::uint64_t databaseSize() const { return databaseSize_; }
    // The map's text: its two areas not rescued, and `more` (none overlapping them or another).
    std::string map(std::vector<Area> more = {}) const;
    // Writes the map to `path`.
    void writeMap(const std::string& path) const;
    // Zeros the areas not rescued in the image.
    void zeroUnrescued() const;
    // Breaks the FAT chain of song `which` in both FATs after the cluster that holds its byte
    // `at`, as a player pulled out mid-write leaves it: the entry of that cluster becomes free.
    // The song's bytes stay where they are, so that a reader that guesses on finds them.
    void breakChainOf(char which, std::uint64_t at) const;

private:
    std::string path_;
    std::uint64_t offsets_[3] = {};
    std::uint64_t size_ = 0;
    std::uint64_t volumeOffset_ = 0;
    std::uint64_t databaseOffset_ = 0;
    std::uint64_t databaseSize_ = 0;
};

} // namespace testing_support
