// SPDX-License-Identifier: GPL-3.0-or-later
// A dying player's folders that can no longer be listed, on every kind of player: one below the
// music folder is named in the summary with the system's reason while the songs of the others
// arrive; the music folder itself is a music folder that could not be read, not one without
// music, and nothing is made for it.
#include "ExfatWriter.h"
#include "FaultyPlayer.h"
#include "ImagePlayer.h"
#include "MemoryImage.h"
#include "MemoryPlayer.h"
#include "PlayerLayout.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace player {

// Failures name the folder and its reason.
void PrintTo(const PlayerFiles::UnlistedFolder& folder, std::ostream* out) { *out << folder.path << " (" << folder.code << ")"; }

} // namespace player

namespace recovery {
namespace {

using player::PlayerLayout;
using testing_support::Sandbox;
using Names = std::vector<std::string>;
using Unlisted = std::vector<player::PlayerFiles::UnlistedFolder>;

class Quiet final : public ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// Six songs below the music folder, two in each of F01, F03 and F03's neighbour F07 (one of
// those a folder deeper), named after where they lie so that what arrived tells where from.
const Names songs = {"F01/A1.mp3", "F01/B1.mp3", "F03/A3.mp3", "F03/B3.mp3", "F07/A7.mp3", "F07/deep/B7.mp3"};

// An image whose reads of one range fail, as a disk's bad sectors do: the rest reads.
class BadSectors final : public image::ByteSource {
public:
    BadSectors(std::vector<std::byte> bytes, std::uint64_t offset, std::uint64_t length)
        : bytes_(std::move(bytes)), whole_(bytes_), offset_(offset), length_(length) {}

    std::uint64_t size() const override { return whole_.size(); }
    const std::string& shownPath() const override { return whole_.shownPath(); }
    bool readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const override
    {
        if (offset < offset_ + length_ && offset_ < offset + into.size()) {
            status = platform::Status::failure("read", shownPath(), EIO);
            return false;
        }
        return whole_.readAt(offset, into, status);
    }

private:
    std::vector<std::byte> bytes_;
    image::MemoryImage whole_;
    std::uint64_t offset_;
    std::uint64_t length_;
};

// A player of one kind with `songs`, whose folder `unlistable` (below the top of the volume)
// cannot be listed, recovered into the sandbox's output folder; why it could not be made, or
// skipped, in `skipped`.
struct Kind {
    const char* name;
    std::function<RecoverySummary(const Sandbox&, const std::string& unlistable, std::string& skipped)> recover;
};

RecoverySummary recoverMounted(const Sandbox& sandbox, const std::string& unlistable, std::string& skipped)
{
    if (skipped = testing_support::FaultyPlayer::unavailable(); !skipped.empty())
        return {};
    for (const std::string& song : songs)
        sandbox.tree().write("source/" + PlayerLayout::pathOfMusic(song), song);
    testing_support::FaultyPlayer::Faults faults;
    faults.unlistable = {unlistable};
    const testing_support::FaultyPlayer player(sandbox.tree() / "source", sandbox.tree() / "Volumes/Pod", faults);
    if (!player.failure().empty()) {
        ADD_FAILURE() << player.failure();
        return {};
    }
    Quiet quiet;
    return RecoveryWorker::run(sandbox.host(), "Pod", quiet);
}

RecoverySummary recoverInMemory(const Sandbox& sandbox, const std::string& unlistable, std::string&)
{
    testing_support::MemoryPlayer player("Pod");
    for (const std::string& song : songs)
        player.addFile(PlayerLayout::pathOfMusic(song), song);
    player.failListingOf(unlistable, EIO);
    Quiet quiet;
    return RecoveryWorker::run(sandbox.host(), player, quiet);
}

RecoverySummary recoverImage(const Sandbox& sandbox, const std::string& unlistable, std::string&)
{
    testing_support::ExfatWriter writer("POD", 512, 200);
    for (const std::string& song : songs)
        writer.addFile(PlayerLayout::pathOfMusic(song), song);
    std::vector<std::byte> bytes = writer.image();
    // The folder's entries lie in its first cluster, which can no longer be read.
    const std::uint64_t cluster = writer.heapOffset() + (writer.firstClusterOf(unlistable) - 2) * std::uint64_t{512};
    platform::Status status;
    const auto player = image::ImagePlayer::open(std::make_shared<BadSectors>(std::move(bytes), cluster, 512), status);
    if (!player) {
        ADD_FAILURE() << status.message();
        return {};
    }
    Quiet quiet;
    return RecoveryWorker::run(sandbox.host(), *player, quiet);
}

const Kind kinds[] = {
    {"mounted", recoverMounted},
    {"in memory", recoverInMemory},
    {"disk image", recoverImage},
};

TEST(UnreadableFoldersTest, AFolderBelowTheMusicThatCannotBeListedIsNamedAndTheRestArrives)
{
    const struct {
        const char* folder;  // below the music folder
        Unlisted unlisted;
        Names arrived;
    } cases[] = {
        {"F03", {{"F03", EIO}}, {"A1.mp3", "A7.mp3", "B1.mp3", "B7.mp3"}},
        {"F07/deep", {{"F07/deep", EIO}}, {"A1.mp3", "A3.mp3", "A7.mp3", "B1.mp3", "B3.mp3"}},
    };
    for (const Kind& kind : kinds)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.folder);
            Sandbox sandbox{Sandbox::ProcessHost::Kept};
            std::string skipped;
            const RecoverySummary summary = kind.recover(sandbox, PlayerLayout::pathOfMusic(c.folder), skipped);
            if (!skipped.empty()) {
                std::cout << "[ SKIPPED  ] " << kind.name << ": " << skipped << "\n";
                continue;
            }
            EXPECT_EQ(summary.unlistedFolders, c.unlisted);
            EXPECT_TRUE(summary.musicFolderFailure.ok()) << summary.musicFolderFailure.message();
            EXPECT_FALSE(summary.playerGone);
            EXPECT_EQ(summary.files, c.arrived.size());
            EXPECT_EQ(summary.copied, c.arrived.size());
            EXPECT_TRUE(summary.failed.empty());
            EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift"), c.arrived);
        }
}

TEST(UnreadableFoldersTest, AMusicFolderThatCannotBeListedIsToldWithItsReasonAndNothingIsMade)
{
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Sandbox sandbox{Sandbox::ProcessHost::Kept};
        std::string skipped;
        const RecoverySummary summary = kind.recover(sandbox, std::string(PlayerLayout::musicFolder), skipped);
        if (!skipped.empty()) {
            std::cout << "[ SKIPPED  ] " << kind.name << ": " << skipped << "\n";
            continue;
        }
        EXPECT_EQ(summary.musicFolderFailure.code(), EIO) << summary.musicFolderFailure.message();
        EXPECT_FALSE(summary.playerGone);
        EXPECT_TRUE(summary.unlistedFolders.empty());
        EXPECT_EQ(summary.files, 0U);
        EXPECT_FALSE(summary.outputFolderMade);
        EXPECT_FALSE(sandbox.tree().exists("home/Desktop"));
    }
}

} // namespace
} // namespace recovery
