// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ByteSource.h"
#include "Volume.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace image {

// The file allocation table of a FAT32 or exFAT volume with the cluster heap it maps: one or two
// copies of the table read whole at opening (a stretch that cannot be read is known as such), the
// chains of clusters they give, and where a file's or folder's bytes lie. A chain never visits a
// cluster twice and never leaves the heap, so every walk ends within the volume's cluster count.
class FatTable {
public:
    struct Geometry {
        std::uint64_t heapOffset;    // byte offset of cluster 2 in the volume
        std::uint32_t clusterSize;   // bytes
        std::uint32_t clusterCount;  // clusters 2 .. clusterCount + 1 exist
        std::uint32_t mask;          // the bits of an entry that count (FAT32: 28)
    };
    // How a walk ended.
    enum class End { Limit, EndMark, Broken };
    struct Chain {
        std::vector<std::uint32_t> clusters;
        End end;
    };

    // Reads the copies of the table at `copies` (byte offsets in `source`, the first the one in
    // use), each `length` bytes long. Never holds more entries than the source could: entries
    // past its end are unreadable. `source` must outlive the table.
    FatTable(const ByteSource& source, const std::vector<std::uint64_t>& copies, std::uint64_t length, Geometry geometry);

    const Geometry& geometry() const { return geometry_; }
    // The entry of `cluster` in copy `copy`; none where it could not be read or lies past the table.
    std::optional<std::uint32_t> entry(std::size_t copy, std::uint32_t cluster) const;
    bool inHeap(std::uint64_t cluster) const { return cluster >= 2 && cluster - 2 < geometry_.clusterCount; }
    std::uint64_t offsetOf(std::uint32_t cluster) const
    {
        return geometry_.heapOffset + std::uint64_t(cluster - 2) * geometry_.clusterSize;
    }

    // The chain from `first`, at most `limit` clusters. The copy in use decides; the other is
    // asked where the first cannot be read, where its entry breaks the chain (free, bad, out of the
    // heap, back to a cluster already met), and where `wantLinks` says more clusters are needed
    // than the first's end mark gives.
    Chain chain(std::uint32_t first, std::uint64_t limit, bool wantLinks) const;
    // Where the first `validSize` bytes of a file from `first` lie: its chain, or with
    // `contiguous` the clusters that follow `first`. Where the chain breaks before the bytes end,
    // the rest is taken to follow the last cluster found (a player writes a song in one piece) and
    // marked guessed.
    Volume::Layout layout(std::uint32_t first, std::uint64_t validSize, bool contiguous) const;
    // The bytes of a folder from `first`, at most `maxBytes`, read cluster by cluster, and where
    // each cluster lies in the volume; as far as they can be read.
    struct Clusters {
        std::vector<std::byte> bytes;
        std::vector<std::uint64_t> offsets;
        platform::Status failure;  // why the cluster after the last one read could not be read
    };
    Clusters readFolder(std::uint32_t first, std::uint64_t maxBytes, bool contiguous, std::uint64_t length) const;

private:
    bool isEnd(std::uint32_t value) const { return value >= (0xFFFFFFF8u & geometry_.mask); }

    const ByteSource& source_;
    Geometry geometry_;
    std::vector<std::vector<std::uint32_t>> copies_;
    std::vector<std::vector<bool>> readable_;
};

} // namespace image
