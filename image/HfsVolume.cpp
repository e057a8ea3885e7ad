// SPDX-License-Identifier: GPL-3.0-or-later
#include "HfsVolume.h"

#include "ByteView.h"
#include "Utf16.h"

#include <algorithm>
#include <array>
#include <set>

namespace image {
namespace {

// Reads the catalog of an HFS+ or HFSX volume into memory once and answers from maps after that.
// `open` runs `readHeader`, which takes the geometry, then the extents overflow tree, then the
// catalog tree; for both trees `readSpecial` fetches the bytes and `walkLeaves` visits the
// records. These fill `overflow_`, `children_` and `forks_`. `list` then only looks up a folder's
// children, while `layout` joins a file's own runs to its overflow ones and guesses at what they
// leave uncovered.
constexpr std::uint32_t rootParentId = 1, rootFolderId = 2;
// Catalog records of other types, such as the threads that lead from an ID back to its name, are
// passed over.
constexpr std::int16_t folderRecord = 1, fileRecord = 2;
constexpr std::int8_t leafNode = -1;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr std::int64_t hfsEpoch = 2082844800;

} // namespace

timespec HfsVolume::timeOf(std::uint32_t hfsSeconds)
{
    // Zero stands for no date and gives a zero time, not 1904. The signed 64-bit subtraction lets
    // dates before 1970 come out negative: 2082844799 gives -1.
    timespec out{};
    if (hfsSeconds != 0)
        out.tv_sec = static_cast<time_t>(std::int64_t(hfsSeconds) - hfsEpoch);
    return out;
}

std::unique_ptr<HfsVolume> HfsVolume::open(std::shared_ptr<const ByteSource> source)
{
    // The constructor only stores the source, so the volume is of no use until `readHeader` has
    // filled it. If that throws, the half-made object is freed.
    std::unique_ptr<HfsVolume> volume(new HfsVolume(std::move(source)));
    volume->readHeader();
    return volume;
}

HfsVolume::Journal HfsVolume::readJournal(std::uint32_t infoBlock) const
{
    // Each early return hands back what is known so far, with `infoRead` still false or `pending`
    // still unset.
    Journal journal;
    journal.infoBlock = infoBlock;
    std::array<std::byte, 52> info{};
    platform::Status status;
    const std::uint64_t infoAt = std::uint64_t(infoBlock) * blockSize_;
    if (infoBlock >= totalBlocks_ || !source_->holds(infoAt, info.size()) || !source_->readAt(infoAt, info, status))
        return journal;
    const ByteView block(info);
    journal.infoRead = true;
    // Flags: 1 in the file system, 2 on another device, 4 to be made anew.
    journal.onOtherDevice = (block.be32(0) & 2) != 0 && (block.be32(0) & 1) == 0;
    journal.offset = std::uint64_t(block.be32(36)) << 32 | block.be32(40);
    journal.size = std::uint64_t(block.be32(44)) << 32 | block.be32(48);
    std::array<std::byte, 24> head{};
    // An offset on another device means nothing in this source, so no header is looked for then.
    if (journal.onOtherDevice || !source_->holds(journal.offset, head.size()) || !source_->readAt(journal.offset, head, status))
        return journal;
    // The journal's header is in the byte order of the machine that wrote it: its magic says which.
    const ByteView words(head);
    constexpr std::uint32_t magic = 0x4A4E4C78;  // "JNLx"
    // Builds the number from its last byte to its first: the bytes 78 4C 4E 4A give 0x4A4E4C78.
    const auto little = [&](std::size_t at, int length) {
        std::uint64_t value = 0;
        for (int i = length - 1; i >= 0; --i)
            value = value << 8 | words.u8(at + static_cast<std::size_t>(i));
        return value;
    };
    // Equal start and end positions mean an empty journal. Where neither byte order gives the
    // magic, `pending` stays unset, which is not the same as false.
    if (words.be32(0) == magic)
        journal.pending = (std::uint64_t(words.be32(8)) << 32 | words.be32(12)) != (std::uint64_t(words.be32(16)) << 32 | words.be32(20));
    else if (little(0, 4) == magic)
        journal.pending = little(8, 8) != little(16, 8);
    return journal;
}

void HfsVolume::readHeader()
{
    std::array<std::byte, 512> bytes{};
    // The volume header lies 1024 bytes in, whatever the block size.
    source_->read(1024, bytes);
    const ByteView header(bytes);
    const bool plus = header.matches(0, "H+") && header.be16(2) == 4;
    const bool x = header.matches(0, "HX") && header.be16(2) == 5;
    if (!plus && !x)
        throw DamagedImage("the volume header has no HFS+ signature");
    // Both values must be set and checked before `readJournal` and `readSpecial` run, since these
    // turn block numbers into byte offsets with them.
    blockSize_ = header.be32(40);
    totalBlocks_ = header.be32(44);
    if (blockSize_ < 512 || blockSize_ > (1u << 24) || (blockSize_ & (blockSize_ - 1)) != 0 || totalBlocks_ == 0)
        throw DamagedImage("the allocation block size or count is out of range");
    // Bit 8: unmounted cleanly; bit 13: journaled, its info block's number at 12.
    dirty_ = !(header.be32(4) & (1u << 8));
    if (header.be32(4) & (1u << 13))
        journal_ = readJournal(header.be32(12));
    // A fork's size comes first and its eight pairs of start and count begin at byte 16. A pair
    // with count zero is unused and left out.
    const auto fork = [&](std::size_t at) {
        Fork out;
        out.size = std::uint64_t(header.be32(at)) << 32 | header.be32(at + 4);
        for (std::size_t i = 0; i < 8; ++i) {
            const std::uint32_t count = header.be32(at + 16 + i * 8 + 4);
            if (count != 0)
                out.runs.push_back({header.be32(at + 16 + i * 8), count});
        }
        return out;
    };
    extentsFile_ = fork(192);
    catalogFile_ = fork(272);

    // The extents overflow file's records: more runs of the data forks beyond their first eight.
    if (extentsFile_.size != 0) {
        // Only DamagedImage is caught; any other exception still leaves `open`.
        try {
            walkLeaves(readSpecial(extentsFile_), [&](const ByteView& key, const ByteView& data) {
                // Byte 2 is the fork type, zero for the data fork. Runs of a resource fork have
                // the same file ID and must not be mixed in.
                if (key.size() < 12 || key.u8(2) != 0)
                    return;
                // The second number of the key is the block within the fork where these runs
                // begin, which is how `layoutOf` finds them.
                std::vector<Run>& runs = overflow_[{key.be32(4), key.be32(8)}];
                for (std::size_t i = 0; i < 8 && i * 8 + 8 <= data.size(); ++i)
                    if (const std::uint32_t count = data.be32(i * 8 + 4))
                        runs.push_back({data.be32(i * 8), count});
            });
        } catch (const DamagedImage&) {
            overflow_.clear();  // files then read as far as their own eight extents go
        }
    }

    // Nothing is caught here, as without a catalog there is nothing to list. A single record that
    // is too short or of another type is just skipped.
    walkLeaves(readSpecial(catalogFile_), [&](const ByteView& key, const ByteView& data) {
        if (key.size() < 8 || data.size() < 2)
            return;
        const std::uint32_t parent = key.be32(2);
        const std::size_t length = key.be16(6);
        // The name's units start at byte 8 of the key, so a name of 5 units needs 8 + 10 = 18
        // bytes.
        if (length > 255 || 8 + length * 2 > key.size())
            return;
        std::vector<char16_t> units(length);
        for (std::size_t i = 0; i < length; ++i)
            units[i] = key.be16(8 + i * 2);
        const std::int16_t type = static_cast<std::int16_t>(data.be16(0));
        if (type != folderRecord && type != fileRecord)
            return;
        // This size, and the one for files below, covers the fixed offsets read further on.
        if (type == folderRecord && data.size() < 88)
            return;
        if (type == fileRecord && data.size() < 248)
            return;
        Entry entry;
        entry.name = pathSafe(Utf16::toUtf8(units));
        entry.folder = type == folderRecord;
        entry.firstCluster = data.be32(8);
        entry.created = timeOf(data.be32(12));
        entry.modified = timeOf(data.be32(16));
        entry.accessed = timeOf(data.be32(24));
        // Holds the catalog ID, not a byte offset as for a FAT entry.
        entry.entryOffset = entry.firstCluster;
        // The top folder's own record has parent 1, and its name is the volume's. What it contains
        // has parent 2, the ID that `root` gives out.
        if (parent == rootParentId && entry.folder) {
            label_ = entry.name;
            return;
        }
        if (!entry.folder) {
            Fork& data88 = forks_[entry.firstCluster];
            data88.size = std::uint64_t(data.be32(88)) << 32 | data.be32(92);
            for (std::size_t i = 0; i < 8; ++i)
                if (const std::uint32_t count = data.be32(88 + 16 + i * 8 + 4))
                    data88.runs.push_back({data.be32(88 + 16 + i * 8), count});
            entry.size = entry.validSize = data88.size;
        }
        if (!entry.name.empty())
            children_[parent].push_back(std::move(entry));
    });
}

std::vector<std::byte> HfsVolume::readSpecial(const Fork& fork) const
{
    // Tested before the buffer is made, so a nonsense size cannot ask for a huge allocation.
    if (fork.size > source_->size())
        throw DamagedImage("a special file is longer than the image");
    std::vector<std::byte> out(fork.size);
    std::uint64_t done = 0;
    for (const Run& run : fork.runs) {
        if (done >= fork.size)
            break;
        // Written as a subtraction because start + count could wrap in 32 bits; the first test
        // keeps the subtraction itself from wrapping.
        if (run.start >= totalBlocks_ || run.count > totalBlocks_ - run.start)
            throw DamagedImage("a special file's extent lies outside the volume");
        // Runs are whole blocks, so the last one needed is cut to the fork's size.
        const std::uint64_t length = std::min<std::uint64_t>(std::uint64_t(run.count) * blockSize_, fork.size - done);
        source_->read(std::uint64_t(run.start) * blockSize_, std::span(out.data() + done, length));
        done += length;
    }
    // Only the extents in the volume header are used, so a fork that goes on past them is refused,
    // not returned short.
    if (done < fork.size)
        throw DamagedImage("a special file's extents do not cover it");
    return out;
}

template <typename Visit>
void HfsVolume::walkLeaves(const std::vector<std::byte>& tree, Visit record) const
{
    // Goes along the leaves by their forward links and does not descend through the index nodes. A
    // bad node size throws, a node that is no leaf ends the walk, and a record with impossible
    // bounds is skipped.
    const ByteView file(tree);
    // The header node, node 0: its header record gives the node size and the first leaf.
    const ByteView head = file.sub(14, 106);
    const std::uint32_t firstLeaf = head.be32(10);
    const std::uint32_t nodeSize = head.be16(18);
    if (nodeSize < 512 || (nodeSize & (nodeSize - 1)) != 0 || nodeSize > tree.size())
        throw DamagedImage("a B-tree's node size is out of range");
    const std::uint64_t nodes = tree.size() / nodeSize;
    std::set<std::uint32_t> met;
    // Node 0 is the header, so a link of 0 ends the chain. `met` ends one that loops back on
    // itself.
    for (std::uint32_t number = firstLeaf; number != 0 && number < nodes && met.insert(number).second;) {
        const ByteView node = file.sub(std::size_t(number) * nodeSize, nodeSize);
        if (static_cast<std::int8_t>(node.u8(8)) != leafNode)
            break;
        // The offsets from the node's end: one for each record, then the free space's.
        const std::size_t records = node.be16(10);
        // The node's own header takes 14 bytes and each offset two, so three records need at least
        // 14 + 8 = 22 bytes.
        if (14 + (records + 1) * 2 > nodeSize)
            break;
        for (std::size_t i = 0; i < records; ++i) {
            // In a node of 4096 bytes, record 0 starts at the offset stored at 4094 and ends at
            // the one stored at 4092.
            const std::size_t at = node.be16(nodeSize - 2 * (i + 1));
            const std::size_t end = node.be16(nodeSize - 2 * (i + 2));
            if (at < 14 || end > nodeSize - 2 * (records + 1) || at + 2 > end)
                continue;
            // The stored length leaves out its own two bytes. The key handed on includes them, so
            // the callbacks count their offsets from there.
            const std::size_t keyLength = node.be16(at);
            if (at + 2 + keyLength > end)
                continue;
            record(node.sub(at, 2 + keyLength), node.sub(at + 2 + keyLength, end - at - 2 - keyLength));
        }
        number = node.be32(0);
    }
}

Volume::Entry HfsVolume::root() const
{
    Entry top;
    top.folder = true;
    top.firstCluster = rootFolderId;
    return top;
}

std::vector<Volume::Entry> HfsVolume::list(const Entry& folder) const
{
    // Only folders with children are in the map, so an empty folder and an unknown ID both give an
    // empty list.
    const auto found = children_.find(folder.firstCluster);
    if (!folder.folder || found == children_.end())
        return {};
    return found->second;
}

Volume::Layout HfsVolume::layout(const Entry& file) const
{
    const auto found = forks_.find(file.firstCluster);
    if (file.folder || found == forks_.end())
        return {};
    return layoutOf(found->second, file.firstCluster);
}

Volume::Layout HfsVolume::layoutOf(const Fork& fork, std::uint64_t fileId) const
{
    Layout out;
    const std::uint64_t size = fork.size;
    const std::uint64_t block = blockSize_;
    std::vector<Run> runs = fork.runs;
    std::uint64_t blocks = 0;
    for (const Run& run : runs)
        blocks += run.count;
    // Runs past the first eight, each record of the overflow file starting where the last ended;
    // at most as many records as the overflow file holds.
    for (std::size_t records = 0; blocks * block < size && records < overflow_.size(); ++records) {
        // If the first eight runs cover 80 blocks, the next record is under block 80; if that adds
        // 20, the one after is under 100. A record with no used runs would be found again without
        // end but for the bound on the loop.
        const auto more = overflow_.find({static_cast<std::uint32_t>(fileId), static_cast<std::uint32_t>(std::min<std::uint64_t>(blocks, 0xFFFFFFFF))});
        if (more == overflow_.end())
            break;
        for (const Run& run : more->second) {
            runs.push_back(run);
            blocks += run.count;
        }
    }
    std::uint64_t fileOffset = 0;
    std::uint64_t nextBlock = 0;
    for (const Run& run : runs) {
        if (fileOffset >= size)
            break;
        // A run outside the volume ends the known part; the runs after it are not used either.
        if (run.start >= totalBlocks_ || run.count > totalBlocks_ - run.start) {
            out.damaged = true;
            break;
        }
        const std::uint64_t length = std::min(std::uint64_t(run.count) * block, size - fileOffset);
        out.extents.push_back({fileOffset, std::uint64_t(run.start) * block, length});
        fileOffset += length;
        nextBlock = std::uint64_t(run.start) + run.count;
    }
    if (fileOffset < size) {
        // With blocks of 4096 bytes, a file of 40960 bytes whose only run is 4 blocks at 100 is
        // covered up to 16384. The guess then takes the 24576 bytes from block 104 and marks 16384
        // to 40960 as guessed.
        out.damaged = true;
        // The rest as the blocks that follow the last run, as far as the volume goes.
        if (!out.extents.empty() && nextBlock < totalBlocks_) {
            const std::uint64_t end = std::min(size, fileOffset + (totalBlocks_ - nextBlock) * block);
            out.extents.push_back({fileOffset, nextBlock * block, end - fileOffset});
            out.guessed.push_back({fileOffset, end});
        }
    }
    return out;
}

} // namespace image
