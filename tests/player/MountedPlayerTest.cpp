// SPDX-License-Identifier: GPL-3.0-or-later
#include "FaultyPlayer.h"
#include "MountedPlayer.h"
#include "PlayerDatabase.h"
#include "PlayerFileContent.h"
#include "SandboxHost.h"
#include "TempTree.h"
#include "WorkerThreads.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace player {

// Failures name the folder and its reason.
void PrintTo(const PlayerFiles::UnlistedFolder& folder, std::ostream* out) { *out << folder.path << " (" << folder.code << ")"; }

namespace {

using testing_support::TempTree;
using Kind = PlayerFiles::EntryKind;
using Control = PlayerLayout::ControlFile;

// Players are folders below Volumes in a temporary tree, reached through a sandbox host. A test
// writes the files it needs there and then opens the player by its volume name.
class MountedPlayerTest : public ::testing::Test {
protected:
    // Reports a failed open with the reason in its status. A test that expects opening to fail
    // calls MountedPlayer::open itself.
    std::unique_ptr<MountedPlayer> open(const std::string& name = "Pod") const
    {
        platform::Status status;
        auto player = MountedPlayer::open(host, name, status);
        EXPECT_TRUE(player) << status.message();
        return player;
    }
    // The whole content of `file`, read through readAt in pieces of `piece` bytes.
    static std::string content(const PlayerFile& file, std::size_t piece = 3)
    {
        // The small default piece forces several reads at growing offsets: the 10 bytes of "song
        // bytes" need at least four reads of 3.
        return testing_support::playerFileContent(file, piece);
    }


    TempTree tree;
    // Must stay declared after `tree`: members are initialised in the order of declaration, and
    // the host takes the tree's path.
    platform::SandboxHost host{tree.path()};
};

TEST_F(MountedPlayerTest, TheMusicIsListedDepthFirstInByteOrderWithEachEntrysKind)
{
    // F01 is written before F00, so the order expected below cannot simply be the order of
    // creation.
    tree.write("Volumes/Pod/iPod_Control/Music/F01/b.mp3", "bb");
    tree.write("Volumes/Pod/iPod_Control/Music/F00/.hidden", "h");
    tree.write("Volumes/Pod/iPod_Control/Music/F00/a.mp3", "a");
    tree.link("Volumes/Pod/iPod_Control/Music/F01/c.mp3", "b.mp3");
    tree.write("outside/x", "x");
    // A link to a folder is listed as a link and not entered: "F02" appears, but "F02/x" does not.
    tree.link("Volumes/Pod/iPod_Control/Music/F02", tree / "outside");
    const auto player = open();
    platform::Status status;
    const auto music = player->listMusic(status);
    ASSERT_TRUE(music) << status.message();
    // '.' is 0x2E and 'a' is 0x61, so the hidden file comes first, and it is listed like any other
    // file.
    EXPECT_EQ(*music, (std::vector<PlayerFiles::MusicEntry>{{"F00/.hidden", Kind::File},
                                                            {"F00/a.mp3", Kind::File},
                                                            {"F01/b.mp3", Kind::File},
                                                            {"F01/c.mp3", Kind::Link},
                                                            {"F02", Kind::Link}}));
    // The states stand at the same index as their entries, so both lists must have the same
    // length; index 2 is F01/b.mp3 with its two bytes.
    const auto states = player->lookAtMusic(*music, {});
    ASSERT_EQ(states.size(), music->size());
    EXPECT_EQ(states[2]->st_size, 2);
    EXPECT_FALSE(states[3]) << "a link has no state of its own";
}

// A dying player's folders that can no longer be listed (tests/support/FaultyPlayer.h): each is
// named with the system's reason in the order of the listing, nothing below it is listed, and the
// folders beside it are listed whole; the music folder itself is no listing, with its reason.
TEST_F(MountedPlayerTest, FoldersThatCannotBeListedAreNamedWithTheirReason)
{
    // The faulty player cannot be set up on every machine. An empty reason means it can; otherwise
    // the test is skipped and the reason shown.
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    // The files are made below "source" and not in the volume; the faulty player then shows them
    // at Volumes/Pod, where the player is opened.
    for (const char* song : {"F00/a.mp3", "F03/b.mp3", "F03/inner/c.mp3", "F07/deep/d.mp3", "F07/e.mp3", "F09/f.mp3"})
        tree.write("source/" + PlayerLayout::pathOfMusic(song), song);
    using Unlisted = std::vector<PlayerFiles::UnlistedFolder>;
    // The first case names F07/deep before F03 but expects F03 first, so the order is that of the
    // listing and not of the faults. F07/e.mp3 is still listed although its neighbour "deep"
    // fails.
    const struct {
        std::vector<std::string> unlistable;  // below the player
        std::optional<std::vector<std::string>> listed;  // none: no listing
        Unlisted unlisted;
        int code;  // of the listing's status
    } cases[] = {
        {{"iPod_Control/Music/F07/deep", "iPod_Control/Music/F03"},
         std::vector<std::string>{"F00/a.mp3", "F07/e.mp3", "F09/f.mp3"},
         {{"F03", EIO}, {"F07/deep", EIO}},
         0},
        // A folder below one that cannot be listed is never seen.
        {{"iPod_Control/Music/F03/inner", "iPod_Control/Music/F03"},
         std::vector<std::string>{"F00/a.mp3", "F07/deep/d.mp3", "F07/e.mp3", "F09/f.mp3"},
         {{"F03", EIO}},
         0},
        {{"iPod_Control/Music"}, std::nullopt, {}, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unlistable.front());
        testing_support::FaultyPlayer::Faults faults;
        faults.unlistable = c.unlistable;
        // Lives for one round only, so each case starts with its own faults and nothing left from
        // the case before.
        const testing_support::FaultyPlayer faulty(tree / "source", tree / "Volumes/Pod", faults);
        ASSERT_EQ(faulty.failure(), "");
        platform::Status status;
        // Starts with a stale entry, which the call must clear. The last case checks this even
        // where there is no listing at all, since it expects an empty list.
        Unlisted unlisted{{"left from before", EPERM}};
        // The player is a temporary that ends with this statement, before `faulty` is taken down
        // at the end of the round.
        const auto music = open()->listMusic(status, unlisted);
        // Folders that could not be listed do not make the call fail: the code stays 0 as long as
        // the music folder itself can be listed. Only the last case, where it cannot, gives EIO.
        EXPECT_EQ(status.code(), c.code) << status.message();
        // Asserted because *c.listed is read below whenever there is a listing.
        ASSERT_EQ(music.has_value(), c.listed.has_value());
        if (music) {
            std::vector<std::string> paths;
            for (const PlayerFiles::MusicEntry& entry : *music)
                paths.push_back(entry.path);
            EXPECT_EQ(paths, *c.listed);
        }
        EXPECT_EQ(unlisted, c.unlisted);
    }
}

TEST_F(MountedPlayerTest, AMusicFolderThatIsMissingOrALinkIsNoListing)
{
    // "Pod" has no Music folder, while in "Linked" it is a link to a folder that exists. The link
    // is refused for being a link, not because it leads nowhere.
    tree.makeFolder("Volumes/Pod/iPod_Control");
    tree.makeFolder("Volumes/Linked/iPod_Control");
    tree.makeFolder("elsewhere");
    tree.link("Volumes/Linked/iPod_Control/Music", tree / "elsewhere");
    for (const char* name : {"Pod", "Linked"}) {
        platform::Status status;
        EXPECT_FALSE(open(name)->listMusic(status)) << name;
        EXPECT_FALSE(status.ok()) << name;
    }
}

TEST_F(MountedPlayerTest, FilesAreOpenedBeneathThePlayerAndLinksFollowedOnlyOnIt)
{
    tree.write("Volumes/Pod/iPod_Control/Music/F00/a.mp3", "song bytes");
    tree.link("Volumes/Pod/iPod_Control/Music/F00/on.mp3", "a.mp3");
    tree.write("outside.mp3", "not the player's");
    tree.link("Volumes/Pod/iPod_Control/Music/F00/off.mp3", tree / "outside.mp3");
    tree.makeFolder("Volumes/Pod/iPod_Control/Music/F00/folder.mp3");
    const auto player = open();
    // The kind passed with the entry decides whether a link may be followed: on.mp3 opens when
    // listed as a link and gives ELOOP when listed as a file. Even an allowed link must stay on
    // the player, so off.mp3 gives EXDEV although its target exists.
    const struct {
        PlayerFiles::MusicEntry entry;
        int error;  // 0: opens
    } cases[] = {
        {{"F00/a.mp3", Kind::File}, 0},
        {{"F00/on.mp3", Kind::Link}, 0},
        {{"F00/on.mp3", Kind::File}, ELOOP},  // listed as a file, met as a link: not followed
        {{"F00/off.mp3", Kind::Link}, EXDEV},
        {{"F00/folder.mp3", Kind::Link}, EISDIR},
        {{"F00/gone.mp3", Kind::File}, ENOENT},
    };
    for (const auto& c : cases) {
        // A fresh status for each case, so a code cannot be carried over from the case before.
        platform::Status status;
        const auto file = player->openMusic(c.entry, status);
        EXPECT_EQ(status.code(), c.error) << c.entry.path;
        if (c.error != 0) {
            EXPECT_FALSE(file) << c.entry.path;
            continue;
        }
        ASSERT_TRUE(file) << c.entry.path;
        EXPECT_EQ(content(*file), "song bytes");
        // For on.mp3 this is the target's size: the link's own would be 5, the length of "a.mp3".
        EXPECT_EQ(file->state().st_size, 10);
        EXPECT_GE(file->descriptor(), 0);
        // The shown path is the system path below /Volumes, without the temporary tree's folder,
        // and it keeps the name that was asked for even when a link led elsewhere.
        EXPECT_EQ(file->shownPath(), "/Volumes/Pod/iPod_Control/Music/" + c.entry.path);
    }
}

TEST_F(MountedPlayerTest, TheCompressedDatabaseIsPreferredAndAPlainOneTakenWithoutIt)
{
    tree.write("Volumes/Pod/iPod_Control/iTunes/iTunesDB", "plain");
    tree.write("Volumes/Pod/iPod_Control/Device/SysInfo", "ModelNumStr: xA623\n");
    const auto player = open();
    platform::Status status;
    // Without a compressed database the plain one is taken, and `compressed` tells the caller
    // which of the two it got.
    PlayerDatabase plain = PlayerDatabase::open(*player, status);
    ASSERT_TRUE(plain.file);
    EXPECT_FALSE(plain.compressed);
    EXPECT_EQ(content(*plain.file, 64), "plain");

    // The plain database stays in place, so from here on both exist and the choice is a real
    // preference. The player was opened before this file was written, so it must look for the
    // database anew at each call.
    tree.write("Volumes/Pod/iPod_Control/iTunes/iTunesCDB", "compressed");
    PlayerDatabase compressed = PlayerDatabase::open(*player, status);
    ASSERT_TRUE(compressed.file);
    EXPECT_TRUE(compressed.compressed);
    EXPECT_EQ(compressed.file->shownPath(), "/Volumes/Pod/iPod_Control/iTunes/iTunesCDB");

    const auto sysInfo = player->openControlFile(Control::SysInfo, status);
    ASSERT_TRUE(sysInfo);
    EXPECT_EQ(content(*sysInfo, 64), "ModelNumStr: xA623\n");
    // A control file that is missing gives no file and sets ENOENT in the status, which held the
    // result of earlier calls until now.
    EXPECT_FALSE(player->openControlFile(Control::SysInfoExtended, status));
    EXPECT_EQ(status.code(), ENOENT);
}

TEST(PlayerDatabaseTest, AnEntryStandsUnlessNothingIsThereOrALinkLeadsNowhereOnThePlayer)
{
    // With these codes nothing usable is there: the name or a folder on the way is missing, or a
    // link leads off the player or cannot be followed.
    for (const int code : {ENOENT, ENOTDIR, EXDEV, ELOOP})
        EXPECT_FALSE(PlayerDatabase::stands(code)) << code;
    // These codes do not show that the entry is missing: it may be unreadable, forbidden or a
    // folder, or the player may have stopped answering. The entry therefore still counts as
    // standing.
    for (const int code : {EIO, ENOTCONN, EACCES, EISDIR, EINVAL})
        EXPECT_TRUE(PlayerDatabase::stands(code)) << code;
}

TEST_F(MountedPlayerTest, APlayerWithoutADatabaseHasNone)
{
    // The folder of the databases exists but is empty, so ENOENT comes from the missing files
    // themselves.
    tree.makeFolder("Volumes/Pod/iPod_Control/iTunes");
    platform::Status status;
    EXPECT_FALSE(PlayerDatabase::open(*open(), status).file);
    EXPECT_EQ(status.code(), ENOENT);
}

TEST_F(MountedPlayerTest, AVolumeThatIsNotThereIsNoPlayer)
{
    // Nothing has been made in the tree, so not even the Volumes folder exists.
    platform::Status status;
    EXPECT_FALSE(MountedPlayer::open(host, "Nobody", status));
    EXPECT_EQ(status.code(), ENOENT);
}

TEST_F(MountedPlayerTest, AFolderIsListedInByteOrderWithEachEntrysOwnStateAndNeverThroughALink)
{
    tree.write("Volumes/Pod/iPod_Control/iTunes/iTunesDB", "db");
    tree.write("Volumes/Pod/iPod_Control/iTunes/Play Counts", "counts!");
    tree.makeFolder("Volumes/Pod/iPod_Control/iTunes/iTunes Library.itlp");
    tree.link("Volumes/Pod/iPod_Control/iTunes/Linked", "iTunesDB");
    tree.makeFolder("outside");
    // The link leads to a real folder outside the player, so the refusal below is due to the link
    // and not to a missing target.
    tree.link("Volumes/Pod/iPod_Control/Device", tree / "outside");
    const auto player = open();
    const auto entries = player->listFolder("iPod_Control/iTunes");
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const PlayerFiles::FolderEntry& entry : *entries)
        names.push_back(entry.name);
    // Capitals sort before small letters, and "iTunes Library.itlp" comes before "iTunesDB"
    // because a space (0x20) is less than 'D' (0x44).
    EXPECT_EQ(names, (std::vector<std::string>{"Linked", "Play Counts", "iTunes Library.itlp", "iTunesDB"}));
    EXPECT_TRUE(S_ISLNK((*entries)[0].state.st_mode)) << "a link's own state";
    // "counts!" is 7 bytes long.
    EXPECT_EQ((*entries)[1].state.st_size, 7);
    EXPECT_TRUE(S_ISDIR((*entries)[2].state.st_mode));
    EXPECT_FALSE(player->listFolder("iPod_Control/Device")) << "a folder reached through a link";
    EXPECT_FALSE(player->listFolder("iPod_Control/None"));
}

TEST_F(MountedPlayerTest, TheFileSystemGivesItsSpaceAndASandboxsVolumeNoMount)
{
    tree.makeFolder("Volumes/Pod/iPod_Control");
    const PlayerFiles::FileSystem facts = open()->fileSystem();
    EXPECT_FALSE(facts.mount) << "a sandbox's volume is a plain folder";
    // Each of the three facts may be absent, so their presence is asserted before they are read.
    ASSERT_TRUE(facts.capacity && facts.freeSpace && facts.blockSize);
    EXPECT_GT(*facts.blockSize, 0U);
    // The real numbers depend on the disk under the temporary folder, so only their relation is
    // checked.
    EXPECT_LE(*facts.freeSpace, *facts.capacity);
}

TEST_F(MountedPlayerTest, ThePlayerAnswersUntilItsFolderGoes)
{
    tree.makeFolder("Volumes/Pod/iPod_Control");
    const auto player = open();
    EXPECT_TRUE(player->answers());
    // The folder goes while the player is still open, so the answer must reflect the volume as it
    // is now and not as it was when opened.
    std::filesystem::remove_all(tree / "Volumes/Pod");
    EXPECT_FALSE(player->answers());
}

TEST_F(MountedPlayerTest, EveryFileIsLookedAtWhenNoThreadCanBeStarted)
{
    std::vector<PlayerFiles::MusicEntry> entries;
    for (int folder = 0; folder < 8; ++folder)
        for (int file = 0; file < 200; ++file) {
            // Gives "F00/0" to "F07/199", 1600 files in all. The entries are in numeric order
            // rather than the byte order of a listing.
            const std::string path = "F0" + std::to_string(folder) + "/" + std::to_string(file);
            tree.write("Volumes/Pod/iPod_Control/Music/" + path, "x");
            entries.push_back({path, Kind::File});
        }
    const auto player = open();
    // From here to the end of the test no worker thread can be started, so the calling thread has
    // to do the whole work itself.
    const platform::WorkerThreads::Refusal refusal;
    const auto states = player->lookAtMusic(entries, {});
    // Stops at the first entry without a state, so a failure gives one message and not hundreds.
    for (std::size_t index = 0; index < entries.size(); ++index)
        ASSERT_TRUE(states[index]) << entries[index].path;
}

} // namespace
} // namespace player
