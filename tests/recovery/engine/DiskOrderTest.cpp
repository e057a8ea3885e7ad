// SPDX-License-Identifier: GPL-3.0-or-later
// The copy reads the songs in the order of their places on the disk, yet names them, and writes
// its summary, as the listing's order does.
#include "DatabaseWriter.h"
#include "DiskOrder.h"
#include "FaultyPlayer.h"
#include "MemoryPlayer.h"
#include "MountedPlayer.h"
#include "PlayerLayout.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"
#include "TagBytes.h"
#include "TrackLocation.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace recovery {
namespace {

using player::PlayerFiles;
using player::PlayerLayout;
using testing_support::MemoryPlayer;
using testing_support::Sandbox;
using Places = std::vector<std::optional<std::uint64_t>>;
using Keys = std::vector<std::optional<std::string>>;
using Order = std::vector<std::size_t>;

TEST(DiskOrderTest, FilesGoByTheirPlacesAndNamesThatMayShareACandidateKeepTheListingsOrder)
{
    const std::optional<std::uint64_t> none;
    const std::optional<std::string> unknown;
    const struct {
        const char* what;
        Places places;
        Keys keys;
        Order order;
    } cases[] = {
        {"nothing", {}, {}, {}},
        {"by place", {30, 10, 20}, {"a", "b", "c"}, {1, 2, 0}},
        {"equal places keep the listing's order", {5, 5, 1}, {"a", "b", "c"}, {2, 0, 1}},
        {"those without a place last, in the listing's order", {none, 9, none, 3}, {"a", "b", "c", "d"}, {3, 1, 0, 2}},
        {"no place at all: the listing's order", {none, none, none}, {"a", "b", "c"}, {0, 1, 2}},
        // Entries 0 and 2 share a name: 0 takes the first slot of the two, which 2's place gave.
        {"a shared name keeps its order", {30, 20, 10}, {"a", "b", "a"}, {0, 1, 2}},
        {"a shared name among others", {40, 10, 30, 20, 50}, {"x", "a", "b", "x", "c"}, {1, 0, 2, 3, 4}},
        {"a name not known: the listing's order", {3, 2, 1}, {"a", unknown, "c"}, {0, 1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DiskOrder::of(c.places, c.keys), c.order) << c.what;
}

TEST(DiskOrderTest, NamesThatMayShareACandidateShareTheirKey)
{
    const std::string key = DiskOrder::nameKey("KQRT.mp3");
    for (const char* same : {"KQRT.mp3", "KQRT 2.mp3", "kqrt.MP3", "KQRT (damaged).mp3", "KQRT (damaged) 3.mp3",
                             "KQRT.m4a", "KQRT"})
        EXPECT_EQ(DiskOrder::nameKey(same), key) << same;
    for (const char* other : {"KQRT2.mp3", "KQRU.mp3", "2.mp3", "KQRT x.mp3"})
        EXPECT_NE(DiskOrder::nameKey(other), key) << other;
    // Only a number after a space is a variant's: " 2" alone is a name of its own.
    EXPECT_NE(DiskOrder::nameKey(" 2.mp3"), DiskOrder::nameKey(".mp3"));
    // A long stem is cut, so its shortened candidates share the key.
    const std::string longStem(300, 'q');
    EXPECT_EQ(DiskOrder::nameKey(longStem + ".mp3"), DiskOrder::nameKey(longStem.substr(0, 200) + " 2.mp3"));
}

class Quiet final : public ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// A player in memory that tells the places of its files, as a disk does, and notes the order in
// which its songs are first opened.
class PlacedPlayer final : public PlayerFiles {
public:
    PlacedPlayer(const MemoryPlayer& files, std::map<std::string, std::uint64_t> places)
        : files_(files), places_(std::move(places)) {}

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
    std::vector<std::optional<std::uint64_t>> placesOnDisk(const std::vector<MusicEntry>& entries,
                                                           std::stop_token) const override
    {
        std::vector<std::optional<std::uint64_t>> places;
        for (const MusicEntry& entry : entries)
            places.push_back(places_.contains(entry.path) ? std::optional(places_.at(entry.path)) : std::nullopt);
        return places;
    }
    std::unique_ptr<player::PlayerFile> openMusic(const MusicEntry& entry, platform::Status& status) const override
    {
        {
            const std::lock_guard lock(mutex_);
            if (std::find(opened_.begin(), opened_.end(), entry.path) == opened_.end())
                opened_.push_back(entry.path);
        }
        return files_.openMusic(entry, status);
    }
    std::unique_ptr<player::PlayerFile> openControlFile(PlayerLayout::ControlFile file,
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

    std::vector<std::string> opened() const
    {
        const std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    const MemoryPlayer& files_;
    std::map<std::string, std::uint64_t> places_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> opened_;
};

// What a recovery left: each name in the output folder with its content.
std::map<std::string, std::string> outputOf(const Sandbox& sandbox)
{
    std::map<std::string, std::string> files;
    for (const std::string& name : sandbox.tree().list("home/Desktop/Songlift"))
        files[name] = sandbox.tree().read("home/Desktop/Songlift/" + name);
    return files;
}

TEST(DiskOrderTest, TheCopyReadsInTheDisksOrderAndNamesAsTheListingDoes)
{
    // The same own name and the same tags in several folders, each song different, laid out on
    // the disk against the listing's order; one song unreadable.
    MemoryPlayer memory("Pod");
    const std::vector<std::tuple<std::string, std::string, std::uint64_t>> songs = {
        {"F00/KQRT.mp3", tagbytes::id3v2("Low Hum", "Octave") + tagbytes::mpegFrames(2), 5000},
        {"F01/AAAA.mp3", tagbytes::id3v2("Low Hum", "Octave") + tagbytes::mpegFrames(3), 9500},
        {"F01/KQRT.mp3", tagbytes::id3v2("Soft Rain", "Octave") + tagbytes::mpegFrames(4), 4000},
        {"F02/BBBB.mp3", "bytes that fail", 3000},
        {"F02/KQRT 2.mp3", "a player's own variant name", 2000},
        {"F03/KQRT.mp3", tagbytes::id3v2("Third", "Octave") + tagbytes::mpegFrames(5), 500},
        {"F03/ZZZZ.mp3", "first on the disk", 100},
    };
    std::map<std::string, std::uint64_t> places;
    for (const auto& [path, bytes, place] : songs) {
        memory.addFile(PlayerLayout::pathOfMusic(path), bytes);
        places[path] = place;
    }
    memory.failReadsOf(PlayerLayout::pathOfMusic("F02/BBBB.mp3"));
    // The catalogue names every song, the first three alike.
    dbwriter::Database db;
    std::uint32_t identifier = 0;
    for (const auto& [path, bytes, place] : songs) {
        dbwriter::Track track;
        track.identifier = ++identifier;
        const bool alike = identifier <= 3;
        track.strings = {{1, alike ? "Same Title" : "Title " + std::string(1, static_cast<char>('A' + identifier))},
                         {2, player::TrackLocation::locationOfFile(path)},
                         {4, "Band"}};
        db.tracks.push_back(track);
    }
    db.playlists.push_back(dbwriter::DatabaseWriter::masterPlaylist("Pod", db.tracks));
    // A list of every song, last first: the disk's order must not change which name it gives a song.
    dbwriter::Playlist everySong;
    everySong.name = "Every Song";
    for (auto track = db.tracks.rbegin(); track != db.tracks.rend(); ++track)
        everySong.items.push_back(track->identifier);
    db.playlists.push_back(everySong);
    memory.addFile(PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), dbwriter::DatabaseWriter::write(db));

    for (const Naming naming : {Naming::OwnNames, Naming::AfterTags}) {
        const PlacedPlayer placed(memory, places);
        SCOPED_TRACE(naming == Naming::OwnNames ? "own names" : "named after the catalogue");
        Sandbox inListingOrder{Sandbox::ProcessHost::Kept};
        Sandbox inDiskOrder{Sandbox::ProcessHost::Kept};
        Quiet quiet;
        const RecoverySummary expected =
            RecoveryWorker::run(inListingOrder.host(), memory, quiet, {}, naming, RecoveryWorker::Playlists::Write);
        const RecoverySummary summary =
            RecoveryWorker::run(inDiskOrder.host(), placed, quiet, {}, naming, RecoveryWorker::Playlists::Write);

        if (naming == Naming::OwnNames) {
            // The four that share the candidates of KQRT.mp3 take their slots of the disk's
            // order in the listing's order; the others go by place alone.
            EXPECT_EQ(placed.opened(), (std::vector<std::string>{"F03/ZZZZ.mp3", "F00/KQRT.mp3", "F01/KQRT.mp3",
                                                                 "F02/BBBB.mp3", "F02/KQRT 2.mp3", "F03/KQRT.mp3",
                                                                 "F01/AAAA.mp3"}));
        } else {
            // The three of the same title keep the listing's order among themselves.
            EXPECT_EQ(placed.opened(), (std::vector<std::string>{"F03/ZZZZ.mp3", "F03/KQRT.mp3", "F02/KQRT 2.mp3",
                                                                 "F02/BBBB.mp3", "F00/KQRT.mp3", "F01/AAAA.mp3",
                                                                 "F01/KQRT.mp3"}));
        }
        EXPECT_EQ(outputOf(inDiskOrder), outputOf(inListingOrder));
        EXPECT_TRUE(outputOf(inDiskOrder).contains("Every Song.m3u8"));
        EXPECT_EQ(summary.failed, expected.failed);
        EXPECT_EQ(summary.copied, expected.copied);
        EXPECT_EQ(summary.files, expected.files);
        ASSERT_TRUE(summary.playlists.has_value());
        EXPECT_EQ(summary.playlists->written, expected.playlists->written);
    }
}

// A player mounted from a file system of the kernel tells where each regular file's bytes begin
// (FIEMAP), none for an empty file, a link or a pipe; one in user space, whose every open would
// reach its process and the disk behind it, has no file opened for it.
TEST(DiskOrderTest, AMountedPlayerTellsPlacesWhereTheKernelMapsTheFilesAndOpensNothingInUserSpace)
{
    Sandbox sandbox{Sandbox::ProcessHost::Kept};
    sandbox.addPlayer("Pod");
    sandbox.tree().write(Sandbox::music("Pod", "F00/AAAA.mp3"), std::string(10000, 'a'));
    sandbox.tree().write(Sandbox::music("Pod", "F01/BBBB.mp3"), std::string(10000, 'b'));
    sandbox.tree().write(Sandbox::music("Pod", "F01/EMPT.mp3"), "");
    sandbox.tree().link(Sandbox::music("Pod", "F01/LINK.mp3"), "BBBB.mp3");
    ::sync();
    platform::Status status;
    const auto mounted = player::MountedPlayer::open(sandbox.host(), "Pod", status);
    ASSERT_TRUE(mounted) << status.message();
    const std::vector<PlayerFiles::MusicEntry> music = mounted->listMusic(status).value();
    const std::vector<std::optional<std::uint64_t>> places = mounted->placesOnDisk(music, {});
    ASSERT_EQ(places.size(), music.size());
    std::map<std::string, bool> placed;
    for (std::size_t i = 0; i < music.size(); ++i)
        placed[music[i].path] = places[i].has_value();
    // A file system that maps nothing (tmpfs, say) gives no place at all: the listing's order.
    if (!placed["F00/AAAA.mp3"])
        EXPECT_EQ(placed, (std::map<std::string, bool>{{"F00/AAAA.mp3", false}, {"F01/BBBB.mp3", false},
                                                       {"F01/EMPT.mp3", false}, {"F01/LINK.mp3", false}}));
    else
        EXPECT_EQ(placed, (std::map<std::string, bool>{{"F00/AAAA.mp3", true}, {"F01/BBBB.mp3", true},
                                                       {"F01/EMPT.mp3", false}, {"F01/LINK.mp3", false}}));

    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    Sandbox fused{Sandbox::ProcessHost::Kept};
    fused.tree().write("source/" + PlayerLayout::pathOfMusic("F00/AAAA.mp3"), std::string(10000, 'a'));
    testing_support::FaultyPlayer faulty(fused.tree() / "source", fused.tree() / "Volumes/Pod");
    ASSERT_EQ(faulty.failure(), "");
    const auto inUserSpace = player::MountedPlayer::open(fused.host(), "Pod", status);
    ASSERT_TRUE(inUserSpace) << status.message();
    const std::vector<PlayerFiles::MusicEntry> fusedMusic = inUserSpace->listMusic(status).value();
    const auto before = faulty.counts();
    ASSERT_TRUE(before);
    EXPECT_EQ(inUserSpace->placesOnDisk(fusedMusic, {}), std::vector<std::optional<std::uint64_t>>(1));
    EXPECT_EQ(faulty.counts()->opens, before->opens);
}

} // namespace
} // namespace recovery
