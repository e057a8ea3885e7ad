// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// A small exFAT volume laid out in code, for the reader's tests and seeds (exfatprogs makes an
// empty volume but cannot fill one without mounting it): 512-byte sectors, the boot region and its
// backup with their checksums, one FAT, the allocation bitmap, an up-case table that maps a-z,
// a label, and folders of entry sets with their checksums and name hashes. Files lie as asked:
// contiguous without a chain, contiguous with one, or in clusters taken from the end backwards.
class ExfatWriter {
public:
    enum class Placement { Contiguous, Chained, Scattered };

    ExfatWriter(std::string label, std::uint32_t clusterBytes = 512, std::uint32_t clusterCount = 512)
        : label_(std::move(label)), clusterBytes_(clusterBytes), clusterCount_(clusterCount) {}

    // Folders are made with their missing parents; paths use "/".
    void addFolder(const std::string& path);
    void addFile(const std::string& path, std::string content, Placement placement = Placement::Contiguous,
                 std::uint64_t validBytes = ~std::uint64_t(0));
    void setDirty(bool dirty) { dirty_ = dirty; }

    // The whole volume.
    std::vector<std::byte> image();

    // Where things went in the last image: byte offsets in the volume, and each path's first cluster.
    std::uint64_t fatOffset() const { return 24 * 512; }
    std::uint64_t heapOffset() const;
    std::uint32_t firstClusterOf(const std::string& path) const { return firstClusters_.at(path); }

private:
    struct Node {
        bool folder = false;
        std::string content;
        Placement placement = Placement::Contiguous;
        std::uint64_t validBytes = 0;
    };
    std::string label_;
    std::uint32_t clusterBytes_;
    std::uint32_t clusterCount_;
    bool dirty_ = false;
    std::map<std::string, Node> nodes_;
    std::map<std::string, std::uint32_t> firstClusters_;
};

} // namespace testing_support
