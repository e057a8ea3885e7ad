// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExfatWriter.h"

#include "WriterText.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

// Builds a complete exFAT volume in memory from a set of paths and contents. Adding a file or
// folder only records a node; image() does the layout. It first hands out clusters to the bitmap,
// the up-case table, the folders and the files, then writes the folder entries, which need those
// cluster numbers. The bitmap and the FAT follow once no more clusters will be taken, and the two
// boot regions come last. The first cluster of each path is kept for callers and is replaced with
// each build.
constexpr std::uint32_t sector = 512;
// 2010-01-01 00:00:00.
constexpr std::uint32_t stamp = (30u << 25) | (1u << 21) | (1u << 16);

// Writes the low byte first whatever the host's byte order, as exFAT requires. The caller must
// have made room for both bytes.
void put16(std::vector<std::byte>& out, std::size_t at, std::uint16_t v)
{
    out[at] = std::byte(v & 0xFF);
    out[at + 1] = std::byte(v >> 8);
}
void put32(std::vector<std::byte>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = std::byte((v >> (8 * i)) & 0xFF);
}
void put64(std::vector<std::byte>& out, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out[at + i] = std::byte((v >> (8 * i)) & 0xFF);
}

// Covers only a to z, the same letters that the up-case table in image() changes. The two must
// agree, since name hashes are taken over the upcased units.
char16_t upcase(char16_t unit) { return unit >= 'a' && unit <= 'z' ? char16_t(unit - 32) : unit; }

} // namespace

void ExfatWriter::addFolder(const std::string& path)
{
    if (path.empty())
        return;
    // Parents are added up to the top, whose empty path ends the recursion. The top gets no node
    // of its own, so image() handles it separately.
    addFolder(parentOf(path));
    nodes_[path].folder = true;
}

void ExfatWriter::addFile(const std::string& path, std::string content, Placement placement, std::uint64_t validBytes)
{
    addFolder(parentOf(path));
    Node& node = nodes_[path];
    // The size must be read before the content is moved away on the next line. A limit beyond the
    // end is cut to the size, which makes the whole file valid.
    node.validBytes = std::min<std::uint64_t>(validBytes, content.size());
    node.content = std::move(content);
    node.placement = placement;
}

std::uint64_t ExfatWriter::heapOffset() const
{
    // The FAT has four bytes for each cluster and for two reserved entries, rounded up to whole
    // sectors. With 200 clusters that is 808 bytes, so 2 sectors, and the heap starts at (24 + 2)
    // * 512 = 13312.
    const std::uint64_t fatSectors = ((std::uint64_t(clusterCount_) + 2) * 4 + sector - 1) / sector;
    return (24 + fatSectors) * sector;
}

std::vector<std::byte> ExfatWriter::image()
{
    const std::uint64_t heap = heapOffset();
    const std::uint64_t total = heap + std::uint64_t(clusterCount_) * clusterBytes_;
    std::vector<std::byte> out(total);
    std::vector<std::uint32_t> fat(clusterCount_ + 2, 0);
    fat[0] = 0xFFFFFFF8;
    fat[1] = 0xFFFFFFFF;
    std::uint32_t next = 2;
    firstClusters_.clear();
    // Even zero bytes get one cluster, so the list that take() returns here is not empty and has a
    // last cluster to end the chain. Empty files are skipped before they get this far.
    const auto clustersFor = [&](std::uint64_t bytes) { return std::max<std::uint64_t>(1, (bytes + clusterBytes_ - 1) / clusterBytes_); };
    // Takes `count` clusters, in order (or backwards from the end), chained in the FAT when asked.
    std::uint32_t backwards = clusterCount_ + 1;
    const auto take = [&](std::uint64_t count, Placement placement) {
        std::vector<std::uint32_t> clusters;
        for (std::uint64_t i = 0; i < count; ++i)
            clusters.push_back(placement == Placement::Scattered ? backwards-- : next++);
        // Both counters name the next free cluster on their side, so a full volume has next equal
        // to backwards + 1. Of 200 clusters the last is 201: next may reach 202 but not 203. The
        // test precedes the FAT writes, which would otherwise run past the table.
        if (next > backwards + 1)
            throw std::length_error("the volume is too small for its files");
        // A contiguous file leaves its FAT entries at zero; the flag in its stream entry tells the
        // reader to do without a chain.
        if (placement != Placement::Contiguous) {
            for (std::size_t i = 0; i + 1 < clusters.size(); ++i)
                fat[clusters[i]] = clusters[i + 1];
            fat[clusters.back()] = 0xFFFFFFFF;
        }
        return clusters;
    };
    const auto place = [&](const std::vector<std::uint32_t>& clusters, const std::string& bytes) {
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            const std::size_t from = i * clusterBytes_;
            // Data may end before its clusters do. What is not copied stays zero, because the
            // image was zeroed when it was allocated.
            if (from < bytes.size())
                std::memcpy(out.data() + heap + std::uint64_t(clusters[i] - 2) * clusterBytes_, bytes.data() + from,
                            std::min<std::size_t>(clusterBytes_, bytes.size() - from));
        }
    };

    // The bitmap and the up-case table first, as a formatter places them.
    const std::vector<std::uint32_t> bitmap = take(clustersFor((clusterCount_ + 7) / 8), Placement::Chained);
    // The table is compressed: 0xFFFF and a count stand for that many units that map to
    // themselves. Here 97 units come before 'a', then 26 capitals, then 65413 unchanged units,
    // which make up all 65536.
    std::vector<std::byte> table;
    for (std::uint16_t unit : {std::uint16_t(0xFFFF), std::uint16_t('a')})
        table.push_back(std::byte(unit & 0xFF)), table.push_back(std::byte(unit >> 8));
    for (char16_t c = 'A'; c <= 'Z'; ++c)
        table.push_back(std::byte(c)), table.push_back(std::byte(0));
    for (std::uint16_t unit : {std::uint16_t(0xFFFF), std::uint16_t(65536 - 'z' - 1)})
        table.push_back(std::byte(unit & 0xFF)), table.push_back(std::byte(unit >> 8));
    std::uint32_t tableSum = 0;
    // Each step rotates the sum right by one bit and adds the next byte. The same scheme, in 16 or
    // 32 bits, serves the name hash, the entry sets and the boot region.
    for (std::byte b : table)
        tableSum = ((tableSum & 1) ? 0x80000000u : 0) + (tableSum >> 1) + std::uint8_t(b);
    const std::vector<std::uint32_t> upcaseClusters = take(clustersFor(table.size()), Placement::Chained);
    place(upcaseClusters, std::string(reinterpret_cast<const char*>(table.data()), table.size()));

    // Each folder's entries: how long they are decides its clusters.
    std::map<std::string, std::vector<std::string>> children;
    for (const auto& [path, node] : nodes_)
        children[parentOf(path)].push_back(path);
    // Must count just what the loop below writes, or a folder would outgrow its clusters. The top
    // has three entries of its own; a child has two plus one for each 15 units of name, so a name
    // of 16 units takes four.
    const auto entriesOf = [&](const std::string& folder) {
        std::uint64_t count = folder.empty() ? 3 : 0;
        for (const std::string& child : children[folder])
            count += 2 + (utf16(nameOf(child)).size() + 14) / 15;
        return (count + 1) * 32;  // and an end entry
    };
    std::map<std::string, std::vector<std::uint32_t>> folderClusters;
    folderClusters[""] = take(clustersFor(entriesOf("")), Placement::Chained);
    for (const auto& [path, node] : nodes_)
        if (node.folder)
            folderClusters[path] = take(clustersFor(entriesOf(path)), Placement::Chained);
    std::map<std::string, std::vector<std::uint32_t>> fileClusters;
    for (const auto& [path, node] : nodes_) {
        if (node.folder || node.content.empty())
            continue;
        fileClusters[path] = take(clustersFor(node.content.size()), node.placement);
        place(fileClusters[path], node.content);
    }

    // The entries.
    for (auto& [folder, clusters] : folderClusters) {
        // The end entry is counted above but not added: the zeros left after the last entry serve
        // as one, since a type byte of zero ends a folder.
        std::vector<std::byte> entries;
        const auto add = [&](std::vector<std::byte> entry) { entries.insert(entries.end(), entry.begin(), entry.end()); };
        if (folder.empty()) {
            std::vector<std::byte> label(32);
            const std::u16string name = utf16(label_);
            label[0] = std::byte(0x83);
            label[1] = std::byte(name.size());
            for (std::size_t i = 0; i < name.size() && i < 11; ++i)
                put16(label, 2 + i * 2, name[i]);
            add(label);
            std::vector<std::byte> bits(32);
            bits[0] = std::byte(0x81);
            put32(bits, 20, bitmap.front());
            put64(bits, 24, (clusterCount_ + 7) / 8);
            add(bits);
            std::vector<std::byte> up(32);
            up[0] = std::byte(0x82);
            put32(up, 4, tableSum);
            put32(up, 20, upcaseClusters.front());
            put64(up, 24, table.size());
            add(up);
        }
        for (const std::string& child : children[folder]) {
            const Node& node = nodes_[child];
            const std::u16string name = utf16(nameOf(child));
            const std::size_t nameEntries = (name.size() + 14) / 15;
            std::vector<std::byte> set(32 * (2 + nameEntries));
            set[0] = std::byte(0x85);
            // Counts the entries after the first one: the stream entry and the name entries, so 2
            // for a name of up to 15 units.
            set[1] = std::byte(1 + nameEntries);
            put16(set, 4, node.folder ? 0x10 : 0x20);
            for (std::size_t at : {8u, 12u, 16u})
                put32(set, at, stamp);
            // The high bit marks the time zone as given and the rest is an offset of zero, so the
            // stamps are read as UTC.
            for (std::size_t at : {22u, 23u, 24u})
                set[at] = std::byte(0x80);
            set[32] = std::byte(0xC0);
            set[35] = std::byte(name.size());
            std::uint16_t hash = 0;
            // Hashes the upcased name, low byte of each unit first, so names that differ only in
            // the case of a to z have the same hash.
            for (char16_t unit : name)
                for (std::uint8_t byte : {std::uint8_t(upcase(unit) & 0xFF), std::uint8_t(upcase(unit) >> 8)})
                    hash = std::uint16_t(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + byte);
            put16(set, 36, hash);
            std::uint64_t length = 0, valid = 0;
            std::uint32_t first = 0;
            bool contiguous = false;
            if (node.folder) {
                first = folderClusters[child].front();
                // A folder's length is that of its whole clusters, not of the entries in use.
                length = valid = std::uint64_t(folderClusters[child].size()) * clusterBytes_;
            } else if (!node.content.empty()) {
                first = fileClusters[child].front();
                length = node.content.size();
                valid = node.validBytes;
                contiguous = node.placement == Placement::Contiguous;
            }
            firstClusters_[child] = first;
            // Bit 0 says that clusters are allocated, bit 1 that the FAT holds no chain for them:
            // 3 for a contiguous file, 1 for a chained or scattered one or a folder, 0 for an
            // empty file.
            set[33] = std::byte((length ? 1 : 0) | (contiguous ? 2 : 0));
            put64(set, 40, valid);
            put32(set, 52, first);
            put64(set, 56, length);
            for (std::size_t i = 0; i < nameEntries; ++i) {
                set[64 + i * 32] = std::byte(0xC1);
                for (std::size_t u = 0; u < 15 && i * 15 + u < name.size(); ++u)
                    put16(set, 64 + i * 32 + 2 + u * 2, name[i * 15 + u]);
            }
            // Summed once every other field is set, as any later change would make it stale. Bytes
            // 2 and 3 hold the sum itself and are left out.
            std::uint16_t sum = 0;
            for (std::size_t i = 0; i < set.size(); ++i)
                if (i != 2 && i != 3)
                    sum = std::uint16_t(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + std::uint8_t(set[i]));
            put16(set, 2, sum);
            add(set);
        }
        place(clusters, std::string(reinterpret_cast<const char*>(entries.data()), entries.size()));
    }
    firstClusters_[""] = folderClusters[""].front();

    // The bitmap of what was taken.
    std::string bits((clusterCount_ + 7) / 8, '\0');
    // Clusters below next were taken from the front, those above backwards from the end; what lies
    // between is free. Cluster 2 is bit 0 of the first byte, and cluster 10 is bit 0 of the
    // second.
    for (std::uint32_t c = 2; c < clusterCount_ + 2; ++c)
        if (c < next || c > backwards)
            bits[(c - 2) / 8] = char(bits[(c - 2) / 8] | (1 << ((c - 2) % 8)));
    place(bitmap, bits);
    for (std::size_t c = 0; c < fat.size(); ++c)
        put32(out, fatOffset() + c * 4, fat[c]);

    // The boot region and its backup.
    std::vector<std::byte> boot(12 * sector);
    const unsigned char jump[] = {0xEB, 0x76, 0x90};
    std::memcpy(boot.data(), jump, 3);
    std::memcpy(boot.data() + 3, "EXFAT   ", 8);
    put64(boot, 72, total / sector);
    put32(boot, 80, 24);
    put32(boot, 84, static_cast<std::uint32_t>((heap - fatOffset()) / sector));
    put32(boot, 88, static_cast<std::uint32_t>(heap / sector));
    put32(boot, 92, clusterCount_);
    put32(boot, 96, folderClusters[""].front());
    put32(boot, 100, 0x12345678);
    put16(boot, 104, 0x0100);
    put16(boot, 106, dirty_ ? 2 : 0);
    boot[108] = std::byte(9);
    std::uint8_t shift = 0;
    // The shift counts doublings of the sector: 0 for clusters of 512 bytes, 3 for 4096. The
    // cluster size has to be a power of two times 512, as nothing else can be expressed.
    while ((sector << shift) < clusterBytes_)
        ++shift;
    boot[109] = std::byte(shift);
    boot[110] = std::byte(1);
    boot[111] = std::byte(0x80);
    boot[510] = std::byte(0x55);
    boot[511] = std::byte(0xAA);
    for (int s = 1; s < 9; ++s) {
        boot[s * sector + 510] = std::byte(0x55);
        boot[s * sector + 511] = std::byte(0xAA);
    }
    std::uint32_t sum = 0;
    // The volume flags (106 and 107) and the percentage in use (112) are left out, because they
    // may change in use without the checksum being rewritten. Setting the dirty flag thus leaves
    // the sum as it was.
    for (std::size_t i = 0; i < 11 * sector; ++i)
        if (i != 106 && i != 107 && i != 112)
            sum = ((sum & 1) ? 0x80000000u : 0) + (sum >> 1) + std::uint8_t(boot[i]);
    // The twelfth sector is filled with 128 copies of the sum.
    for (std::size_t at = 11 * sector; at < 12 * sector; at += 4)
        put32(boot, at, sum);
    std::memcpy(out.data(), boot.data(), boot.size());
    // The backup is an exact copy right after the main region. Together they fill the 24 sectors
    // before the FAT.
    std::memcpy(out.data() + 12 * sector, boot.data(), boot.size());
    return out;
}

} // namespace testing_support
