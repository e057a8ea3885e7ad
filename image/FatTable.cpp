// SPDX-License-Identifier: GPL-3.0-or-later
#include "FatTable.h"

#include "ByteView.h"

#include <algorithm>
#include <unordered_set>

namespace image {
namespace {

// Loads the copies of an allocation table into memory and works out from them which clusters
// belong together and where their bytes lie. The constructor decodes the entries and notes which
// could be read, and chain sees them only through entry, which hides the rest. layout and
// readFolder take their clusters from chain, or count upwards from the first when the data is
// contiguous; layout turns them into byte ranges without reading, readFolder fetches the bytes.
// Nothing is altered after construction, so calls may come in any order.
constexpr std::uint64_t chunkBytes = 64 * 1024;
constexpr std::uint64_t sectorBytes = 512;

} // namespace

FatTable::FatTable(const ByteSource& source, const std::vector<std::uint64_t>& copies, std::uint64_t length,
                   Geometry geometry)
    : source_(source), geometry_(geometry)
{
    // The + 2 makes room for entries 0 and 1, so that a cluster number is its own index. The copy
    // with the most bytes after it sets the bound; another copy that runs past the source just has
    // unreadable entries there.
    std::uint64_t entries = std::min<std::uint64_t>(std::uint64_t(geometry.clusterCount) + 2, length / 4);
    std::uint64_t within = 0;
    for (std::uint64_t at : copies)
        if (at < source.size())
            within = std::max(within, (source.size() - at) / 4);
    entries = std::min(entries, within);

    std::vector<std::byte> chunk(chunkBytes);
    for (std::uint64_t at : copies) {
        std::vector<std::uint32_t>& values = copies_.emplace_back(entries, 0);
        std::vector<bool>& readable = readable_.emplace_back(entries, false);
        // In large pieces; a piece that fails again sector by sector, so that one bad sector
        // costs only its own entries.
        for (std::uint64_t done = 0; done < entries * 4;) {
            const std::uint64_t piece = std::min(chunkBytes, entries * 4 - done);
            platform::Status status;
            // Entries decoded from the bytes just read; `from` and `bytes` are multiples of 4.
            const auto take = [&](std::uint64_t from, std::uint64_t bytes) {
                const auto read = ByteView(std::span(chunk.data(), chunk.size())).field(0, bytes);
                const auto byte = [&](std::uint64_t i) { return std::uint32_t(std::to_integer<std::uint8_t>(read[i])); };
                for (std::uint64_t i = 0; i < bytes / 4; ++i)
                    values[from / 4 + i] =
                        (byte(i * 4) | byte(i * 4 + 1) << 8 | byte(i * 4 + 2) << 16 | byte(i * 4 + 3) << 24) & geometry.mask;
                std::fill(readable.begin() + from / 4, readable.begin() + (from + bytes) / 4, true);
            };
            if (source.readAt(at + done, std::span(chunk.data(), piece), status)) {
                take(done, piece);
            } else {
                for (std::uint64_t sector = 0; sector < piece; sector += sectorBytes) {
                    const std::uint64_t bytes = std::min(sectorBytes, piece - sector);
                    // A sector that fails again keeps its zeros with readable false. The flag is
                    // what tells them from real zero entries, which mean free clusters.
                    if (source.readAt(at + done + sector, std::span(chunk.data(), bytes), status))
                        take(done + sector, bytes);
                }
            }
            done += piece;
        }
    }
}

std::optional<std::uint32_t> FatTable::entry(std::size_t copy, std::uint32_t cluster) const
{
    if (copy >= copies_.size() || cluster >= copies_[copy].size() || !readable_[copy][cluster])
        return std::nullopt;
    return copies_[copy][cluster];
}

FatTable::Chain FatTable::chain(std::uint32_t first, std::uint64_t limit, bool wantLinks) const
{
    Chain out{{}, End::Broken};
    if (!inHeap(first) || limit == 0) {
        out.end = limit == 0 ? End::Limit : End::Broken;
        return out;
    }
    std::unordered_set<std::uint32_t> met;
    std::uint32_t cluster = first;
    for (;;) {
        out.clusters.push_back(cluster);
        met.insert(cluster);
        // Tested before the entry is looked up, so a chain just as long as asked for ends as Limit
        // and its last entry is not examined.
        if (out.clusters.size() >= limit) {
            out.end = End::Limit;
            return out;
        }
        const auto link = [&](std::optional<std::uint32_t> value) {
            return value && inHeap(*value) && !met.contains(*value);
        };
        bool endMark = false;
        std::optional<std::uint32_t> next;
        for (std::size_t copy = 0; copy < copies_.size() && !next; ++copy) {
            const std::optional<std::uint32_t> value = entry(copy, cluster);
            if (link(value)) {
                next = value;
            } else if (value && isEnd(*value)) {
                // With wantLinks the end mark is only remembered, as a later copy may still give a
                // link; without it the first end mark met settles the matter.
                endMark = true;
                if (!wantLinks)
                    break;
            }
        }
        if (!next) {
            out.end = endMark ? End::EndMark : End::Broken;
            return out;
        }
        cluster = *next;
    }
}

Volume::Layout FatTable::layout(std::uint32_t first, std::uint64_t validSize, bool contiguous) const
{
    Volume::Layout out;
    if (validSize == 0)
        return out;
    const std::uint64_t size = geometry_.clusterSize;
    // Rounded up by the remainder, since adding size - 1 could overflow with a validSize near the
    // 64-bit limit.
    const std::uint64_t needed = validSize / size + (validSize % size != 0);
    if (contiguous) {
        if (inHeap(first)) {
            // The clusters from first to the heap's last one: of 100 clusters the last is 101, so
            // first = 100 leaves 2.
            const std::uint64_t available = std::uint64_t(geometry_.clusterCount) + 2 - first;
            const std::uint64_t count = std::min(needed, available);
            // Extents, not clusters: one run.
            out.extents.push_back({0, offsetOf(first), std::min(validSize, count * size)});
            out.damaged = count < needed;
        } else {
            out.damaged = true;
        }
        return out;
    }
    // No cluster is met twice, so the cluster count is a sufficient cap, and a size larger than
    // the heap shows up as known < needed. Links are wanted because the size tells how many
    // clusters there should be.
    const Chain found = chain(first, std::min<std::uint64_t>(needed, geometry_.clusterCount), true);
    const auto append = [&](std::uint64_t fileOffset, std::uint64_t volumeOffset, std::uint64_t length) {
        Volume::Extent* last = out.extents.empty() ? nullptr : &out.extents.back();
        // Joined only where the volume offsets meet and the last extent ends on a whole cluster.
        // Clusters 5, 6 and 9 of 4096 bytes, all full, give one extent of 8192 bytes and one of
        // 4096.
        if (last && last->volumeOffset + last->length == volumeOffset && last->length % size == 0)
            last->length += length;
        else
            out.extents.push_back({fileOffset, volumeOffset, length});
    };
    const std::uint64_t known = found.clusters.size();
    for (std::uint64_t i = 0; i < known; ++i)
        append(i * size, offsetOf(found.clusters[i]), std::min(size, validSize - i * size));
    if (known < needed) {
        out.damaged = true;
        // The rest as the clusters that follow the last one found, as far as the heap goes.
        const std::uint64_t from = known == 0 ? 0 : std::uint64_t(found.clusters.back()) + 1;
        const std::uint64_t heapEnd = std::uint64_t(geometry_.clusterCount) + 2;
        // Take 10000 bytes in 4096-byte clusters with only cluster 5 found: needed is 3, more is 2
        // if the heap reaches that far, the extent grows to 10000 bytes and 4096 to 10000 is
        // marked guessed. With no cluster found there is nothing to guess from, and the layout is
        // only marked damaged.
        const std::uint64_t more = known == 0 || from >= heapEnd ? 0 : std::min(needed - known, heapEnd - from);
        if (more > 0) {
            const std::uint64_t end = std::min(validSize, (known + more) * size);
            append(known * size, offsetOf(static_cast<std::uint32_t>(from)), end - known * size);
            out.guessed.push_back({known * size, end});
        }
    }
    return out;
}

// length counts only for a contiguous folder; otherwise the chain says where the folder ends. That
// may be well before maxBytes, so chain is called without wantLinks and an end mark in the copy in
// use is accepted.
FatTable::Clusters FatTable::readFolder(std::uint32_t first, std::uint64_t maxBytes, bool contiguous,
                                        std::uint64_t length) const
{
    Clusters out;
    const std::uint64_t size = geometry_.clusterSize;
    std::uint64_t limit = std::min<std::uint64_t>(maxBytes / size + (maxBytes % size != 0), geometry_.clusterCount);
    std::vector<std::uint32_t> clusters;
    if (contiguous) {
        limit = std::min(limit, length / size + (length % size != 0));
        for (std::uint64_t i = 0; i < limit && inHeap(std::uint64_t(first) + i); ++i)
            clusters.push_back(static_cast<std::uint32_t>(first + i));
    } else {
        clusters = chain(first, limit, false).clusters;
    }
    for (std::uint32_t cluster : clusters) {
        if (!source_.holds(offsetOf(cluster), size))
            break;
        const std::size_t at = out.bytes.size();
        out.bytes.resize(at + size);
        if (!source_.readAt(offsetOf(cluster), std::span(out.bytes.data() + at, size), out.failure)) {
            // Takes back the room made for the failed cluster, so that bytes holds exactly one
            // cluster for each offset. ExfatVolume::list depends on this when it turns a position
            // into a volume offset.
            out.bytes.resize(at);
            break;
        }
        out.offsets.push_back(offsetOf(cluster));
    }
    return out;
}

} // namespace image
