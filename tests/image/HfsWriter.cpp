// SPDX-License-Identifier: GPL-3.0-or-later
#include "HfsWriter.h"

#include "WriterText.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

// The two are equal, so a tree's size is a whole number of blocks and node n lies n blocks after
// the tree's start.
constexpr std::uint32_t block = 512, nodeSize = 512;
// 2010-01-01 00:00:00 UTC in seconds from 1904.
constexpr std::uint32_t stamp = 1262304000u + 2082844800u;

// HFS+ is big-endian. Bytes of `value` above `length` are dropped, and at() throws if the field
// does not fit in `out`.
void be(std::vector<std::byte>& out, std::size_t at, std::uint64_t value, int length)
{
    for (int i = 0; i < length; ++i)
        out.at(at + i) = std::byte(value >> (8 * (length - 1 - i)));
}

struct Run {
    std::uint32_t start, count;
};

// A catalog key: its parent's ID and a name.
std::vector<std::byte> key(std::uint32_t parent, const std::u16string& name)
{
    // The length at the front does not count its own two bytes: a name of 5 characters makes a key
    // of 18 bytes that says 16.
    std::vector<std::byte> out(8 + name.size() * 2);
    be(out, 0, 6 + name.size() * 2, 2);
    be(out, 2, parent, 4);
    be(out, 6, name.size(), 2);
    for (std::size_t i = 0; i < name.size(); ++i)
        be(out, 8 + i * 2, name[i], 2);
    return out;
}

// Fills an 80-byte fork record: the size in bytes, the blocks in total, then up to eight runs. The
// total counts the runs past the eighth too; the caller must put those in the extents file.
void forkData(std::vector<std::byte>& out, std::size_t at, std::uint64_t size, const std::vector<Run>& runs)
{
    be(out, at, size, 8);
    std::uint32_t blocks = 0;
    for (const Run& run : runs)
        blocks += run.count;
    be(out, at + 12, blocks, 4);
    for (std::size_t i = 0; i < runs.size() && i < 8; ++i) {
        be(out, at + 16 + i * 8, runs[i].start, 4);
        be(out, at + 16 + i * 8 + 4, runs[i].count, 4);
    }
}

// A B-tree of 512-byte nodes: the header node, then leaves packed with `records` in order.
std::vector<std::byte> tree(const std::vector<std::vector<std::byte>>& records, std::uint16_t maxKey)
{
    // Records keep the order they come in, as nothing here sorts them. There are no index nodes:
    // leaves are linked from node 1 on, and the header names node 1 as the root.
    std::vector<std::vector<std::vector<std::byte>>> leaves;
    std::size_t used = nodeSize;
    for (const auto& record : records) {
        // A record costs its own bytes and a 2-byte offset, and the last 2 bytes are kept for the
        // offset of the free space. Two files with names of 8 characters need 274 bytes each, so
        // they cannot share a leaf. A single record can have at most 494 bytes.
        if (leaves.empty() || used + record.size() + 2 > nodeSize - 2) {
            leaves.emplace_back();
            used = 14;
        }
        leaves.back().push_back(record);
        used += record.size() + 2;
    }
    std::vector<std::byte> out((1 + leaves.size()) * nodeSize);
    be(out, 8, 1, 1);  // the header node
    be(out, 10, 3, 2);
    be(out, 14, leaves.empty() ? 0 : 1, 2);
    be(out, 16, leaves.empty() ? 0 : 1, 4);
    be(out, 20, records.size(), 4);
    // First and last leaf: since leaves take nodes 1 to leaves.size(), the count is also the
    // number of the last one. Both are 0 in an empty tree.
    be(out, 24, leaves.empty() ? 0 : 1, 4);
    be(out, 28, leaves.size(), 4);
    be(out, 32, nodeSize, 2);
    be(out, 34, maxKey, 2);
    be(out, 36, 1 + leaves.size(), 4);
    // Record offsets are stored from the node's end backwards. The header node has three records,
    // at 14, 120 and 248; the fourth offset marks where they end.
    be(out, nodeSize - 2, 14, 2);
    be(out, nodeSize - 4, 120, 2);
    be(out, nodeSize - 6, 248, 2);
    be(out, nodeSize - 8, 256, 2);
    for (std::size_t n = 0; n < leaves.size(); ++n) {
        const std::size_t at = (n + 1) * nodeSize;
        // Leaf n is node n + 1, so the next is n + 2 and the one before is n. Zero ends the chain
        // on both sides, as node 0 is the header.
        be(out, at, n + 1 < leaves.size() ? n + 2 : 0, 4);
        be(out, at + 4, n, 4);
        // Kind -1 marks a leaf, and the height after it is 1.
        out[at + 8] = std::byte(0xFF);
        be(out, at + 9, 1, 1);
        be(out, at + 10, leaves[n].size(), 2);
        std::size_t offset = 14;
        for (std::size_t r = 0; r < leaves[n].size(); ++r) {
            be(out, at + nodeSize - 2 * (r + 1), offset, 2);
            std::memcpy(out.data() + at + offset, leaves[n][r].data(), leaves[n][r].size());
            offset += leaves[n][r].size();
        }
        // One offset more than there are records: it gives the start of the free space, and with
        // it the length of the last record.
        be(out, at + nodeSize - 2 * (leaves[n].size() + 1), offset, 2);
    }
    return out;
}

} // namespace

// Makes the parents first and stops at the empty path, the root, which has no node of its own.
// Naming a folder again changes nothing.
void HfsWriter::addFolder(const std::string& path)
{
    if (path.empty())
        return;
    addFolder(parentOf(path));
    nodes_[path].folder = true;
}

void HfsWriter::addFile(const std::string& path, std::string content, Placement placement)
{
    addFolder(parentOf(path));
    nodes_[path].content = std::move(content);
    nodes_[path].placement = placement;
}

// Works from nodes_ and the settings with local state only, so it can be called again after
// changes. Files are placed first, because the trees need their runs and the header needs the
// final `next` and `nextId`.
std::vector<std::byte> HfsWriter::image()
{
    std::vector<std::byte> out(std::size_t(totalBlocks_) * block);
    // Blocks 0-3: the boot blocks, the header and what follows it; 4: the allocation file;
    // 5-6: the extents file; then the catalog (16 blocks), then the files.
    std::uint32_t next = 4 + 1 + 2 + 32;
    // HFS+ fixes the root folder's ID at 2 and leaves the IDs from 16 up to files and folders.
    std::map<std::string, std::uint32_t> ids{{"", 2}};
    std::uint32_t nextId = 16;
    // IDs are all given out before any record is written. The map is sorted by path, so a folder
    // gets a lower ID than what it holds.
    for (const auto& [path, node] : nodes_)
        ids[path] = nextId++;
    std::vector<std::vector<std::byte>> catalog;
    std::vector<std::vector<std::byte>> extents;
    const auto record = [](std::vector<std::byte> k, std::size_t size) {
        k.resize(k.size() + size);
        return k;
    };
    // Writes two catalog records for each item: the one under its parent's ID and name, and its
    // thread. For a file it also takes blocks from `next` and copies the content into them.
    const auto add = [&](const std::string& path, std::uint32_t parent, const std::u16string& name, bool folder) {
        const std::size_t keyLength = 8 + name.size() * 2;
        std::vector<std::byte> r = record(key(parent, name), folder ? 88 : 248);
        be(r, keyLength, folder ? 1 : 2, 2);
        be(r, keyLength + 8, ids[path], 4);
        for (std::size_t at : {12u, 16u, 20u, 24u})
            be(r, keyLength + at, stamp, 4);
        if (!folder) {
            const Node& node = nodes_[path];
            // An empty file still takes one block, though its size stays 0. Otherwise the size is
            // rounded up: 10340 bytes take 21 blocks.
            const std::uint32_t count = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((node.content.size() + block - 1) / block));
            std::vector<Run> runs;
            // A file of a single block cannot be split, so it is laid out as contiguous.
            if (node.placement == Placement::Contiguous || count < 2) {
                runs.push_back({next, count});
                next += count;
            } else {
                // One block a run, each a block apart: more runs than the record holds.
                for (std::uint32_t i = 0; i < count; ++i, next += 2)
                    runs.push_back({next, 1});
            }
            // Checked before the copy below, which relies on the runs lying inside `out`.
            if (next > totalBlocks_)
                throw std::length_error("the volume is too small for its files");
            std::uint64_t done = 0;
            for (const Run& run : runs) {
                // The last run copies only what is left, and an empty file copies nothing. Of
                // 10340 bytes, the 21st block gets 100 and keeps its zeros after them.
                const std::size_t length = std::min<std::size_t>(run.count * block, node.content.size() - std::min<std::size_t>(done, node.content.size()));
                std::memcpy(out.data() + std::size_t(run.start) * block, node.content.data() + done, length);
                done += length;
            }
            forkData(r, keyLength + 88, node.content.size(), runs);
            // With 21 runs this makes records for runs 8 to 15 and 16 to 20. The key wants the
            // run's first block within the file; the run's index serves because split runs are one
            // block long. Files come in ID order, so the records come out sorted by ID and block.
            for (std::size_t first = 8; first < runs.size(); first += 8) {
                std::vector<std::byte> e(12 + 64);
                be(e, 0, 10, 2);
                be(e, 4, ids[path], 4);
                be(e, 8, first, 4);
                for (std::size_t i = 0; i < 8 && first + i < runs.size(); ++i) {
                    be(e, 12 + i * 8, runs[first + i].start, 4);
                    be(e, 12 + i * 8 + 4, runs[first + i].count, 4);
                }
                extents.push_back(e);
            }
        }
        catalog.push_back(r);
        // Its thread: the record under its own ID that names its parent.
        std::vector<std::byte> thread = record(key(ids[path], u""), 8 + name.size() * 2 + 2);
        be(thread, 8, folder ? 3 : 4, 2);
        be(thread, 12, parent, 4);
        catalog.push_back(thread);
    };
    // The root folder's parent is the fixed ID 1, and its name is the volume's label.
    add("", 1, utf16(label_), true);
    for (const auto& [path, node] : nodes_)
        add(path, ids[parentOf(path)], utf16(nameOf(path)), node.folder);

    const std::vector<std::byte> catalogTree = tree(catalog, 516);
    const std::vector<std::byte> extentsTree = tree(extents, 10);
    // The catalog has blocks 7 to 38, a header node and at most 31 leaves. The extents file has
    // room for one leaf, which holds six overflow records of 76 bytes.
    if (catalogTree.size() > 32 * block || extentsTree.size() > 2 * block)
        throw std::length_error("the catalog or the extents file outgrew its blocks");
    std::memcpy(out.data() + 7 * block, catalogTree.data(), catalogTree.size());
    std::memcpy(out.data() + 5 * block, extentsTree.data(), extentsTree.size());

    std::vector<std::byte> header(512);
    std::memcpy(header.data(), "H+", 2);
    be(header, 2, 4, 2);
    // Bit 8 says the volume was cleanly unmounted, so a dirty one lacks it; bit 13 says it has a
    // journal.
    be(header, 4, (dirty_ ? 0 : 1u << 8) | (journal_ ? 1u << 13 : 0), 4);
    if (journal_) {
        const std::uint64_t offset = std::uint64_t(totalBlocks_ - 9) * block;
        be(header, 12, journal_->infoBlock, 4);
        // An info block past the volume cannot be written, so the header just points at it. The
        // journal's own header is still laid down below.
        if (journal_->infoBlock < totalBlocks_) {
            std::vector<std::byte> info(52);
            be(info, 0, journal_->onOtherDevice ? 2 : 1, 4);
            be(info, 36, offset >> 32, 4);
            be(info, 40, offset & 0xFFFFFFFF, 4);
            be(info, 48, 8 * block, 4);
            std::memcpy(out.data() + std::size_t(journal_->infoBlock) * block, info.data(), info.size());
        }
        // magic, endian, start, end, size: in the writer's byte order.
        std::vector<std::byte> head(32);
        // Only the journal's header follows the byte order of the machine that wrote it; the info
        // block above is big-endian in both cases.
        const auto put = [&](std::size_t at, std::uint64_t value, std::size_t length) {
            for (std::size_t i = 0; i < length; ++i) {
                const std::size_t shift = 8 * (journal_->littleEndian ? i : length - 1 - i);
                head[at + i] = static_cast<std::byte>((value >> shift) & 0xFF);
            }
        };
        put(0, journal_->magic ? 0x4A4E4C78 : 0x12345678, 4);
        // The fixed endian mark lets a reader tell the byte order: read the wrong way round, it
        // gives 0x78563412.
        put(4, 0x12345678, 4);
        put(8, 512, 8);
        // A journal whose start and end are equal is empty. With the start at 512, an end of 1536
        // leaves 1024 bytes waiting.
        put(16, journal_->pending ? 1536 : 512, 8);
        put(24, 8 * block, 8);
        std::memcpy(out.data() + offset, head.data(), head.size());
    }
    be(header, 8, 0x31302E30, 4);
    for (std::size_t at : {16u, 20u, 24u, 28u})
        be(header, at, stamp, 4);
    be(header, 40, block, 4);
    be(header, 44, totalBlocks_, 4);
    // The blocks from `next` on count as free; the gaps between the runs of split files do not.
    be(header, 48, totalBlocks_ - next, 4);
    be(header, 64, nextId, 4);
    // The special files' fork records, 80 bytes apart. Their runs must match the blocks the trees
    // were copied to above.
    forkData(header, 112, block, {{4, 1}});
    forkData(header, 192, extentsTree.size(), {{5, 2}});
    forkData(header, 272, catalogTree.size(), {{7, 32}});
    std::memcpy(out.data() + 1024, header.data(), header.size());
    return out;
}

} // namespace testing_support
