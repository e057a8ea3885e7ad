// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Volume.h"

#include <map>
#include <memory>

namespace image {

// An HFS+ or HFSX volume (a Mac-formatted player) read from its bytes: the volume header, the
// catalog's leaf records read once when opened (its nodes in their linked order, each node met
// once), each file's data fork from its eight extents and the extents overflow file's. Entries'
// `firstCluster` is their catalog node ID. Names are given as stored (decomposed UTF-16), in
// UTF-8; the journal is not replayed.
class HfsVolume final : public Volume {
public:
    // Opens the volume on `source`. Throws DamagedImage when its header or catalog cannot be used,
    // ImageReadError when they cannot be read.
    static std::unique_ptr<HfsVolume> open(std::shared_ptr<const ByteSource> source);

    const std::string& label() const override { return label_; }
    std::uint32_t clusterSize() const override { return blockSize_; }
    bool dirty() const override { return dirty_; }
    const ByteSource& source() const override { return *source_; }
    Entry root() const override;
    std::vector<Entry> list(const Entry& folder) const override;
    Layout layout(const Entry& file) const override;

    // Seconds from 1904-01-01 (HFS+ dates, UTC) as the system's time.
    static timespec timeOf(std::uint32_t hfsSeconds);

private:
    // Runs of allocation blocks: where each stretch of a fork lies.
    struct Run {
        std::uint32_t start;
        std::uint32_t count;
    };
    struct Fork {
        std::uint64_t size = 0;
        std::vector<Run> runs;  // in the fork's order
    };
    HfsVolume(std::shared_ptr<const ByteSource> source) : source_(std::move(source)) {}
    void readHeader();
    // The whole of a special file from its fork (its first eight extents).
    std::vector<std::byte> readSpecial(const Fork& fork) const;
    // Calls `record(key, data)` for every record of every leaf node of the B-tree in `tree`.
    template <typename Visit>
    void walkLeaves(const std::vector<std::byte>& tree, Visit record) const;
    Layout layoutOf(const Fork& fork, std::uint64_t fileId) const;

    std::shared_ptr<const ByteSource> source_;
    std::uint32_t blockSize_ = 0;
    std::uint32_t totalBlocks_ = 0;
    bool dirty_ = false;
    std::string label_;
    Fork extentsFile_, catalogFile_;
    std::map<std::uint32_t, std::vector<Entry>> children_;   // by the parent's ID
    std::map<std::uint32_t, Fork> forks_;                     // data forks, by file ID
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<Run>> overflow_;  // by file ID, first block
};

} // namespace image
