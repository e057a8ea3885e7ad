// SPDX-License-Identifier: GPL-3.0-or-later
// One recovery from a disk image without the windows, with every read of the image noted: how long
// it took, and how far the reads jumped across the image (the sum of the distances from the end
// of each read to the start of the next) against the same reads sorted by their offset, the least
// any order can jump. With `listing` the songs are read in the listing's order instead of the
// disk's, for comparison; with `reads` every read is printed, its offset and length.
//
//     build/dev/bench/recover_image IMAGE SANDBOX_ROOT [listing] [tags] [reads]
//
// The copy goes into SANDBOX_ROOT/home/Desktop/Songlift, which should be empty.
#include "DiskImage.h"
#include "ImagePlayer.h"
#include "ProgressListener.h"
#include "RecoveryWorker.h"
#include "SandboxHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

class Silent final : public recovery::ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// The image, its reads noted in the order they were asked for.
class NotedImage final : public image::ByteSource {
public:
    explicit NotedImage(std::unique_ptr<image::DiskImage> image) : image_(std::move(image)) {}
    std::uint64_t size() const override { return image_->size(); }
    const std::string& shownPath() const override { return image_->shownPath(); }
    bool readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const override
    {
        {
            const std::lock_guard lock(mutex_);
            if (noting_)
                reads_.emplace_back(offset, into.size());
        }
        return image_->readAt(offset, into, status);
    }
    void startNoting() const
    {
        const std::lock_guard lock(mutex_);
        noting_ = true;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reads() const
    {
        const std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    std::unique_ptr<image::DiskImage> image_;
    mutable std::mutex mutex_;
    mutable bool noting_ = false;
    mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> reads_;
};

// The player with no places on the disk to tell: its songs are read in the listing's order.
class UnplacedPlayer final : public player::PlayerFiles {
public:
    explicit UnplacedPlayer(const player::PlayerFiles& files) : files_(files) {}
    const std::string& volumeName() const override { return files_.volumeName(); }
    const std::string& shownPath() const override { return files_.shownPath(); }
    using PlayerFiles::listMusic;
    std::optional<std::vector<MusicEntry>> listMusic(platform::Status& status,
                                                     std::vector<UnlistedFolder>& unlisted) const override
    {
        return files_.listMusic(status, unlisted);
    }
    std::vector<std::optional<struct stat>> lookAtMusic(const std::vector<MusicEntry>& entries,
                                                        std::stop_token stop) const override
    {
        return files_.lookAtMusic(entries, stop);
    }
    std::unique_ptr<player::PlayerFile> openMusic(const MusicEntry& entry, platform::Status& status) const override
    {
        return files_.openMusic(entry, status);
    }
    std::unique_ptr<player::PlayerFile> openControlFile(player::PlayerLayout::ControlFile file,
                                                        platform::Status& status) const override
    {
        return files_.openControlFile(file, status);
    }
    std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder) const override
    {
        return files_.listFolder(folder);
    }
    FileSystem fileSystem() const override { return files_.fileSystem(); }
    bool answers() const override { return files_.answers(); }

private:
    const player::PlayerFiles& files_;
};

std::uint64_t jumps(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& reads)
{
    std::uint64_t total = 0;
    for (std::size_t i = 1; i < reads.size(); ++i) {
        const std::uint64_t from = reads[i - 1].first + reads[i - 1].second;
        const std::uint64_t to = reads[i].first;
        total += from > to ? from - to : to - from;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: recover_image IMAGE SANDBOX_ROOT [listing] [tags]\n");
        return 2;
    }
    bool listing = false;
    bool printReads = false;  // each read, its offset and length, in the order asked for
    auto naming = recovery::RecoveryWorker::Naming::OwnNames;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "listing")
            listing = true;
        else if (option == "tags")
            naming = recovery::RecoveryWorker::Naming::AfterTags;
        else if (option == "reads")
            printReads = true;
    }
    platform::Status status;
    std::unique_ptr<image::DiskImage> disk = image::DiskImage::open(argv[1], status);
    if (!disk) {
        std::fprintf(stderr, "%s\n", status.message().c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto noted = std::make_shared<NotedImage>(std::move(disk));
    const std::unique_ptr<image::ImagePlayer> player = image::ImagePlayer::open(noted, status);
    if (!player) {
        std::fprintf(stderr, "%s\n", status.message().c_str());
        return 1;
    }
    const double opened = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    noted->startNoting();
    const std::string root = argv[2];
    const platform::SandboxHost host(root, root + "/home");
    Silent silent;
    const UnplacedPlayer unplaced(*player);
    const recovery::RecoverySummary summary =
        recovery::RecoveryWorker::run(host, listing ? static_cast<const player::PlayerFiles&>(unplaced) : *player,
                                      silent, {}, naming);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reads = noted->reads();
    if (printReads)
        for (const auto& [offset, length] : reads)
            std::printf("%llu %llu\n", static_cast<unsigned long long>(offset), static_cast<unsigned long long>(length));
    std::uint64_t bytes = 0;
    for (const auto& read : reads)
        bytes += read.second;
    const std::uint64_t jumped = jumps(reads);
    std::sort(reads.begin(), reads.end());
    const std::uint64_t least = jumps(reads);
    std::printf("%.1f ms (opening %.1f ms): %zu files, %zu copied, %zu there, %zu failed\n", seconds * 1e3,
                opened * 1e3, summary.files, summary.copied, summary.alreadyThere, summary.failed.size());
    std::printf("reads %zu, %.1f MB; jumped %.1f MB, sorted by offset %.1f MB: %.3f x the least (%s order)\n",
                reads.size(), static_cast<double>(bytes) / 1e6, static_cast<double>(jumped) / 1e6,
                static_cast<double>(least) / 1e6, least ? static_cast<double>(jumped) / static_cast<double>(least) : 1.0,
                listing ? "listing" : "disk");
    return summary.failed.empty() ? 0 : 1;
}
