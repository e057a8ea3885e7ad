// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FatTable.h"
#include "Volume.h"

#include <memory>
#include <optional>

namespace image {

// A FAT32 volume read from its bytes: the boot sector (or its backup copy where it cannot be
// used), both copies of the FAT, folders with their long names.
class FatVolume final : public Volume {
public:
    // Opens the volume on `source`. Throws DamagedImage when neither boot sector describes a
    // FAT32 volume that fits, ImageReadError when neither can be read.
    static std::unique_ptr<FatVolume> open(std::shared_ptr<const ByteSource> source);
    // Whether `sector`, the first of a partition, has the shape of a FAT32 boot sector.
    static bool looksLike(std::span<const std::byte> sector);

    const std::string& label() const override { return label_; }
    std::uint32_t clusterSize() const override { return table_.geometry().clusterSize; }
    bool dirty() const override { return dirty_; }
    const ByteSource& source() const override { return *source_; }
    Entry root() const override;
    std::vector<Entry> list(const Entry& folder) const override;
    Layout layout(const Entry& file) const override;

    // What the FAT's second entry says besides the dirty bit: the last use met a disk error.
    bool hardErrors() const { return hardErrors_; }
    std::uint32_t clusterCount() const { return table_.geometry().clusterCount; }
    std::uint16_t bytesPerSector() const { return bytesPerSector_; }
    const FatTable& table() const { return table_; }

private:
    struct BootSector;
    FatVolume(std::shared_ptr<const ByteSource> source, const BootSector& boot);
    static std::optional<BootSector> parse(std::span<const std::byte> sector, std::uint64_t sourceSize);

    std::shared_ptr<const ByteSource> source_;
    std::uint16_t bytesPerSector_;
    std::uint32_t rootCluster_;
    FatTable table_;
    std::string label_;
    bool dirty_ = false;
    bool hardErrors_ = false;
};

} // namespace image
