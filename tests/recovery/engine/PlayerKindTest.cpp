// SPDX-License-Identifier: GPL-3.0-or-later
// A player of another kind than a mounted one (MemoryPlayer: files without descriptors, read
// through their reads alone), recovered through the same worker: the same names, the same notes,
// the same content and times, the same failures with the same reasons, as the mounted player
// of the same files gives.
#include "CopyNote.h"
#include "DatabaseWriter.h"
#include "MemoryPlayer.h"
#include "PlayerLayout.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"
#include "TagBytes.h"
#include "TrackLocation.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <ctime>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace recovery {
namespace {

using player::PlayerLayout;
using testing_support::MemoryPlayer;
using testing_support::Sandbox;
using Names = std::vector<std::string>;

class Quiet final : public ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

constexpr timespec modified{1199145600, 5};

// An access time later than the file's last change and less than a day away: one that the reads
// of a mounted player's file system (relatime) leave as it is, as the player in memory does.
timespec recentlyRead() { return {::time(nullptr) + 3600, 7}; }

std::string mp3(const std::string& title, const std::string& artist, std::size_t frames = 2)
{
    return tagbytes::id3v2(title, artist) + tagbytes::mpegFrames(frames);
}

// Bytes that no two offsets of a long file share by chance.
std::string longSong(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 7;
    for (char& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A link of the player: where it lies below the music folder, what it holds on a mounted player,
// and what it leads to on the player in memory.
struct Link {
    const char* path;
    std::string mountedTarget;
    std::string target;  // below the top of the volume, or "/..." off the player
};

// What a copy in the output folder is, every part of it that the recovery gives.
struct Copy {
    std::string name;
    std::string content;
    std::string note;
    long long modified;
    long long accessed;
    bool operator==(const Copy&) const = default;
};

void PrintTo(const Copy& copy, std::ostream* out)
{
    *out << copy.name << " (" << copy.content.size() << " bytes, modified " << copy.modified << ", read " << copy.accessed << ") [" << copy.note << "]";
}

std::vector<Copy> copiesIn(const testing_support::TempTree& tree, const std::string& folder)
{
    std::vector<Copy> copies;
    for (const std::string& name : tree.list(folder)) {
        const std::string path = tree / (folder + "/" + name);
        char note[4096];
        const ssize_t length = ::lgetxattr(path.c_str(), CopyNote::attributeName, note, sizeof note);
        struct stat info {};
        ::lstat(path.c_str(), &info);
        // A file without a note is no song (a playlist): its times are those of its writing.
        const bool song = length > 0;
        copies.push_back({name, tree.read(folder + "/" + name), song ? std::string(note, static_cast<std::size_t>(length)) : "",
                          song ? info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec : 0,
                          song ? info.st_atim.tv_sec * 1000000000LL + info.st_atim.tv_nsec : 0});
    }
    return copies;
}

class PlayerKindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<std::pair<std::string, std::string>> songs = {
            {"F00/KQRT.mp3", mp3("Low Hum", "Octave")},
            {"F01/ZXWV.mp3", mp3("Low Hum", "Octave", 3)},  // another song, the same tags
            {"F02/KQRT.mp3", mp3("Soft Rain", "Octave")},   // another song, the same own name
            {"F03/BOOK.m4b", tagbytes::mp4File("Chapter One", "", longSong(300 * 1024))},
            {"F03/LONG.mp3", longSong(700 * 1024 + 3)},     // copied in several pieces
            {"F04/.hidden", "h"},
            {"F04/REAL.mp3", "the song"},
            {"F05/EMPT.mp3", ""},
        };
        const Link links[] = {
            {"F05/SAME.mp3", "../F04/REAL.mp3", PlayerLayout::pathOfMusic("F04/REAL.mp3")},
            {"F05/CHAIN.mp3", "SAME.mp3", PlayerLayout::pathOfMusic("F05/SAME.mp3")},
            {"F05/ABS.mp3", mounted.tree() / "outside.mp3", "/outside.mp3"},
            {"F05/FOLDER.mp3", "../F00", PlayerLayout::pathOfMusic("F00")},
            {"F05/GONE.mp3", "NOWHERE.mp3", PlayerLayout::pathOfMusic("F05/NOWHERE.mp3")},
        };
        mounted.tree().write("outside.mp3", "not the player's");
        const timespec accessed = recentlyRead();
        for (const auto& [path, bytes] : songs) {
            const std::string file = Sandbox::music("Pod", path);
            mounted.tree().write(file, bytes);
            const timespec times[2] = {accessed, modified};
            ASSERT_EQ(::utimensat(AT_FDCWD, (mounted.tree() / file).c_str(), times, 0), 0);
            memory.addFile(PlayerLayout::pathOfMusic(path), bytes, modified, accessed);
        }
        for (const Link& link : links) {
            mounted.tree().link(Sandbox::music("Pod", link.path), link.mountedTarget);
            memory.addLink(PlayerLayout::pathOfMusic(link.path), link.target);
        }
        // The catalogue names the first song and lists two.
        dbwriter::Database db;
        for (const auto& [identifier, title, file] : {std::tuple{1U, "Catalogue Title", "F00/KQRT.mp3"},
                                                      std::tuple{2U, "", "F02/KQRT.mp3"}}) {
            dbwriter::Track track;
            track.identifier = identifier;
            track.strings = {{1, title}, {2, player::TrackLocation::locationOfFile(file)}, {4, "Band"}};
            db.tracks.push_back(track);
        }
        db.playlists.push_back(dbwriter::DatabaseWriter::masterPlaylist("Pod", db.tracks));
        dbwriter::Playlist list;
        list.name = "Both";
        list.items = {2, 1};
        db.playlists.push_back(list);
        const std::string database = dbwriter::DatabaseWriter::write(db);
        mounted.tree().write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::Database)), database);
        memory.addFile(PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), database);
    }

    static std::string output() { return "home/Desktop/Songlift"; }

    Sandbox mounted{Sandbox::ProcessHost::Kept};
    Sandbox inMemory{Sandbox::ProcessHost::Kept};
    MemoryPlayer memory{"Pod"};
};

TEST_F(PlayerKindTest, APlayerReadThroughItsReadsAloneGivesWhatTheMountedOneGives)
{
    const struct {
        const char* what;
        Naming naming;
        RecoveryWorker::Playlists playlists;
    } cases[] = {
        {"own names", Naming::OwnNames, RecoveryWorker::Playlists::Leave},
        {"after the catalogue and the tags, with the playlists", Naming::AfterTags, RecoveryWorker::Playlists::Write},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(mounted.tree() / output());
        std::filesystem::remove_all(inMemory.tree() / output());
        for (const bool again : {false, true}) {
            SCOPED_TRACE(again ? "run again" : "first run");
            Quiet quiet;
            const RecoverySummary fromMount = RecoveryWorker::run(mounted.host(), "Pod", quiet, {}, c.naming, c.playlists);
            const RecoverySummary fromMemory = RecoveryWorker::run(inMemory.host(), memory, quiet, {}, c.naming, c.playlists);
            EXPECT_EQ(fromMemory.player, "Pod");
            EXPECT_EQ(fromMemory.files, fromMount.files);
            EXPECT_EQ(fromMemory.copied, fromMount.copied);
            EXPECT_EQ(fromMemory.alreadyThere, fromMount.alreadyThere);
            EXPECT_EQ(fromMemory.failed, fromMount.failed);
            EXPECT_EQ(fromMemory.playlists, fromMount.playlists);
            EXPECT_FALSE(fromMemory.stoppedAnsweringAfter);
            EXPECT_EQ(copiesIn(inMemory.tree(), output()), copiesIn(mounted.tree(), output()));
            EXPECT_EQ(fromMount.copied, again ? 0U : 10U);
        }
        EXPECT_EQ(copiesIn(mounted.tree(), output()).size(), c.playlists == RecoveryWorker::Playlists::Write ? 11U : 10U);
    }
    // What the mounted player gave holds every rule: links on the player arrive as their
    // content, the others fail with their reasons.
    Quiet quiet;
    std::filesystem::remove_all(inMemory.tree() / output());
    const RecoverySummary summary = RecoveryWorker::run(inMemory.host(), memory, quiet);
    EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F05/ABS.mp3", CopyFailure::LinkOutsidePlayer},
                                                       {"F05/FOLDER.mp3", CopyFailure::LinkToFolder},
                                                       {"F05/GONE.mp3", CopyFailure::LinkToNothing}}));
    EXPECT_EQ(inMemory.tree().read(output() + "/CHAIN.mp3"), "the song");
    EXPECT_EQ(inMemory.tree().read(output() + "/LONG.mp3"), longSong(700 * 1024 + 3));
}

// A player pulled out ends the copy at once; one that stops answering for good and stays silent
// is given up after the longest silence (here a short one). Either way the copy ends at the file
// it struck, and a file that failed before, on a player that answered, stays that file's failure.
TEST_F(PlayerKindTest, AFileThatCannotBeReadFailsAloneAndAPlayerThatStopsAnsweringEndsTheCopy)
{
    constexpr std::chrono::milliseconds silence{1000};
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "pulled out");
        MemoryPlayer failing("Pod");
        for (const char* name : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE"})
            failing.addFile(PlayerLayout::pathOfMusic(std::string("F00/") + name + ".mp3"), name);
        failing.failReadsOf(PlayerLayout::pathOfMusic("F00/BBBB.mp3"));
        if (silent)
            failing.stopAnsweringAfterOpens(3);
        else
            failing.pullOutAfterOpens(3);
        Quiet quiet;
        const auto start = std::chrono::steady_clock::now();
        const RecoverySummary summary =
            RecoveryWorker::run(inMemory.host(), failing, quiet, {}, RecoveryWorker::Naming::OwnNames,
                                RecoveryWorker::Playlists::Leave, RecoveryWorker::Folders::Flat,
                                RecoveryWorker::Ratings::Leave, silence);
        if (silent) {
            EXPECT_GE(std::chrono::steady_clock::now() - start, silence) << "the silent player was not waited for";
        }
        EXPECT_EQ(summary.stoppedAnsweringAfter, std::optional<std::size_t>(3));
        EXPECT_EQ(summary.copied, 2U);
        EXPECT_EQ(summary.failed, (std::vector<FailedCopy>{{"F00/BBBB.mp3", CopyFailure::UnreadableOnPlayer}}));
        EXPECT_EQ(inMemory.tree().list(output()), (Names{"AAAA.mp3", "CCCC.mp3"}));
        EXPECT_FALSE(failing.answers());
        std::filesystem::remove_all(inMemory.tree() / output());
    }
}

TEST_F(PlayerKindTest, APlayerWithoutMusicStillGetsItsOutputFolder)
{
    MemoryPlayer empty("Pod");
    Quiet quiet;
    const RecoverySummary summary = RecoveryWorker::run(inMemory.host(), empty, quiet);
    EXPECT_FALSE(summary.playerGone);
    EXPECT_EQ(summary.files, 0U);
    EXPECT_TRUE(summary.outputFolderMade);
    EXPECT_TRUE(inMemory.tree().exists(output()));
}

} // namespace
} // namespace recovery
