// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A small HFS+ volume laid out in code, for the reader's tests and seeds (Debian has no tool that
// makes one): 512-byte allocation blocks, the volume header, a catalog of 512-byte nodes (its
// header node and as many linked leaves as its records fill, threads included), and an extents
// overflow file that holds the runs of a file split into more than eight.
class HfsWriter {
public:
    enum class Placement { Contiguous, Split };

    explicit HfsWriter(std::string label, std::uint32_t totalBlocks = 1024)
        : label_(std::move(label)), totalBlocks_(totalBlocks) {}

    // Folders are made with their missing parents; paths use "/".
    void addFolder(const std::string& path);
    void addFile(const std::string& path, std::string content, Placement placement = Placement::Contiguous);
    void setDirty(bool dirty) { dirty_ = dirty; }
    // A journal: its info block in allocation block `infoBlock` (3, between the header and the
    // allocation file, unless asked elsewhere), the journal in the last 8 blocks but the
    // alternate header's.
    struct Journal {
        std::uint32_t infoBlock = 3;
        bool onOtherDevice = false;
        bool pending = false;       // its header's start and end differ
        bool littleEndian = false;  // written by an Intel Mac
        bool magic = true;          // false: its header is not a journal's
    };
    void setJournal(Journal journal) { journal_ = journal; }

    // The whole volume.
    std::vector<std::byte> image();

private:
    struct Node {
        bool folder = false;
        std::string content;
        Placement placement = Placement::Contiguous;
    };
    std::string label_;
    std::uint32_t totalBlocks_;
    bool dirty_ = false;
    std::optional<Journal> journal_;
    std::map<std::string, Node> nodes_;
};

} // namespace testing_support
