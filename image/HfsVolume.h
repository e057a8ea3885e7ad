// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Volume.h"

#include <map>
#include <memory>
#include <optional>

namespace image {

// An HFS+ or HFSX volume (a Mac-formatted player) read from its bytes: the volume header, the
// catalog's leaf records read once when opened (its nodes in their linked order, each node met
// once), each file's data fork from its eight extents and the extents overflow file's. Entries'
// `firstCluster` is their catalog node ID. Names are given as stored (decomposed UTF-16), in
// UTF-8; the journal is not replayed, only described.
class HfsVolume final : public Volume {
public:
    // The volume's journal, as its header (the journaled attribute, bit 13) and its journal info
    // block describe it. A journaled volume is mounted read-only by Linux's hfsplus unless forced.
    struct Journal {
        std::uint32_t infoBlock = 0;  // the allocation block of the journal info block
        bool infoRead = false;        // the info block could be read; the facts below come from it
        bool onOtherDevice = false;   // the journal lies on another device
        std::uint64_t offset = 0;     // bytes from the volume's start, where it lies in the volume
        std::uint64_t size = 0;       // bytes
        // Whether it holds transactions not yet replayed (its header's start and end differ);
        // none where its header cannot be read or is not a journal's.
        std::optional<bool> pending;
        bool operator==(const Journal&) const = default;
    };

    // Opens the volume on `source`. Throws DamagedImage when its header or catalog cannot be used,
    // ImageReadError when they cannot be read.
    static std::unique_ptr<HfsVolume> open(std::shared_ptr<const ByteSource> source);

    const std::string& label() const override { return label_; }
    std::uint32_t clusterSize() const override { return blockSize_; }
    bool dirty() const override { return dirty_; }
    // None for a volume without a journal.
    const std::optional<Journal>& journal() const { return journal_; }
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
    // The journal info block at allocation block `infoBlock` and the journal's header; whatever
    // cannot be read is left out, never thrown.
    Journal readJournal(std::uint32_t infoBlock) const;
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
    std::optional<Journal> journal_;
    std::string label_;
    Fork extentsFile_, catalogFile_;
    std::map<std::uint32_t, std::vector<Entry>> children_;   // by the parent's ID
    std::map<std::uint32_t, Fork> forks_;                     // data forks, by file ID
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<Run>> overflow_;  // by file ID, first block
};

} // namespace image
