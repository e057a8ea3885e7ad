// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A FAT32 volume made and filled by the system's own tools, as a player's disk would be
// (mkfs.vfat, mtools' mmd and mcopy, sfdisk for the map), and read back by mtools to compare
// with. Every tool runs in UTC and in a UTF-8 locale.
class MtoolsImage {
public:
    // What is missing to make one (with `partitioned`, sfdisk too); none when all is there.
    static std::optional<std::string> missingTools(bool partitioned);

    // A new image file `path` holding a FAT32 volume of 40 MB with 512-byte clusters named `label`;
    // with `partitioned`, behind an MBR with a firmware partition of type 0x00 first and the
    // volume, type 0x0C, second.
    MtoolsImage(std::string path, std::string label, bool partitioned);

    const std::string& path() const { return path_; }
    // Where the volume starts in the image.
    std::uint64_t volumeOffset() const { return offset_; }

    // Makes the folder `folder` (PlayerLayout::musicFolder) with its missing parents.
    void makeFolder(const std::string& folder) const;
    // Writes the file `file` with `content`, modified at `modified`.
    void write(const std::string& file, std::string_view content, std::time_t modified = 1262304000) const;
    // The content of `file` as mtype gives it.
    std::string content(const std::string& file) const;
    // What mdir lists below `folder`, recursively and bare: one path a line.
    std::string listing(const std::string& folder) const;

private:
    std::string run(const std::vector<std::string>& argv) const;
    std::string drive() const { return path_ + "@@" + std::to_string(offset_); }

    std::string path_;
    std::uint64_t offset_ = 0;
};

} // namespace testing_support
