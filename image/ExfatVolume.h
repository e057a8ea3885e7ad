// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FatTable.h"
#include "Volume.h"

#include <memory>

namespace image {

// An exFAT volume read from its bytes: the boot region (or its backup where the checksum fails),
// the FAT in use, the allocation bitmap, the up-case table, and folders of entry sets (a file, its
// stream extension, its name), each set checked against its checksum and its name's hash. A file
// marked as needing no chain lies in the clusters that follow its first.
class ExfatVolume final : public Volume {
public:
    // Opens the volume on `source`. Throws DamagedImage when neither boot region describes an exFAT
    // volume, ImageReadError when neither can be read.
    static std::unique_ptr<ExfatVolume> open(std::shared_ptr<const ByteSource> source);

    const std::string& label() const override { return label_; }
    std::uint32_t clusterSize() const override { return table_.geometry().clusterSize; }
    bool dirty() const override { return dirty_; }
    const ByteSource& source() const override { return *source_; }
    Entry root() const override;
    // As Volume::list; entry sets whose checksum or name hash does not match are left out.
    std::vector<Entry> list(const Entry& folder) const override;
    // As Volume::layout; a file whose clusters the allocation bitmap does not mark as in use is
    // damaged.
    Layout layout(const Entry& file) const override;

    // Whether the volume says its medium reported failures.
    bool mediaFailure() const { return mediaFailure_; }
    // Whether the allocation bitmap and the up-case table were found and whole.
    bool hasBitmap() const { return !bitmap_.empty(); }
    bool hasUpcaseTable() const { return !upcase_.empty(); }
    std::uint32_t clusterCount() const { return table_.geometry().clusterCount; }
    // The checksum of the boot region's first eleven sectors, as its twelfth sector repeats it.
    static std::uint32_t bootChecksum(std::span<const std::byte> elevenSectors);
    // The checksum of an entry set, its first entry's checksum field left out.
    static std::uint16_t setChecksum(std::span<const std::byte> entries);
    // The hash of a name as its stream extension keeps it, with `upcase` its up-case table.
    static std::uint16_t nameHash(std::span<const char16_t> name, const std::vector<char16_t>& upcase);

private:
    struct BootRegion;
    ExfatVolume(std::shared_ptr<const ByteSource> source, const BootRegion& boot);
    static BootRegion parse(std::span<const std::byte> region);
    void readRootEntries();
    std::vector<std::byte> readWhole(std::uint32_t first, std::uint64_t length) const;
    bool allocated(std::uint32_t cluster) const;

    std::shared_ptr<const ByteSource> source_;
    std::uint32_t rootCluster_;
    FatTable table_;
    std::string label_;
    bool dirty_;
    bool mediaFailure_;
    std::uint8_t activeFat_;
    std::vector<std::uint8_t> bitmap_;
    std::vector<char16_t> upcase_;
};

} // namespace image
