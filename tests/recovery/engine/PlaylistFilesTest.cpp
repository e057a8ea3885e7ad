// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"
#include "CompressedDatabaseWriter.h"
#include "DatabaseWriter.h"
#include "FlatFolder.h"
#include "PlayerCatalogue.h"
#include "PlayerLayout.h"
#include "PlaylistFiles.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"
#include "TrackLocation.h"
#include "TagBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace recovery {
namespace {

using Names = std::vector<std::string>;
using player::PlayerLayout;
using testing_support::Sandbox;

class Quiet final : public ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// One track of a test database: its identifier, texts, length and place on the player, `file`
// below its music folder ("F00/AAAA.mp3").
dbwriter::Track track(std::uint32_t identifier, const std::string& title, const std::string& artist,
                      std::uint32_t milliseconds, const std::string& file)
{
    dbwriter::Track made;
    made.identifier = identifier;
    made.length = milliseconds;
    made.strings = {{2, player::TrackLocation::locationOfFile(file)}};
    if (!title.empty())
        made.strings.push_back({1, title});
    if (!artist.empty())
        made.strings.push_back({4, artist});
    return made;
}

dbwriter::Playlist playlist(const std::string& name, std::vector<std::uint32_t> items)
{
    dbwriter::Playlist made;
    made.name = name;
    made.items = std::move(items);
    return made;
}

// A database of `tracks`, the master playlist first, then `playlists`.
std::string database(const std::vector<dbwriter::Track>& tracks, const std::vector<dbwriter::Playlist>& playlists)
{
    dbwriter::Database db;
    db.tracks = tracks;
    db.playlists.push_back(dbwriter::DatabaseWriter::masterPlaylist("Pod", tracks));
    db.playlists.insert(db.playlists.end(), playlists.begin(), playlists.end());
    return dbwriter::DatabaseWriter::write(db);
}

class PlaylistFilesTest : public ::testing::Test {
protected:
    std::string music(const std::string& relative) const { return Sandbox::music("Pod", relative); }
    std::string output(const std::string& relative = "") const
    {
        return "home/Desktop/Songlift" + (relative.empty() ? "" : "/" + relative);
    }
    void writeDatabase(const std::string& bytes, const char* name = "iTunesDB") const
    {
        tree.write(Sandbox::onPlayer("Pod", std::string(PlayerLayout::databaseFolder) + "/" + name), bytes);
    }
    RecoverySummary recover(RecoveryWorker::Naming naming = RecoveryWorker::Naming::OwnNames,
                            RecoveryWorker::Playlists playlists = RecoveryWorker::Playlists::Write)
    {
        Quiet quiet;
        return RecoveryWorker::run(sandbox.host(), "Pod", quiet, {}, naming, playlists);
    }
    // Runs the check of the format that is not ours on `folder`; its exit status, and its
    // report of the entries in `found`.
    int checkWithForeignReader(const std::string& folder, std::string& found) const
    {
        const std::string log = tree / "check.log";
        std::filesystem::remove(log);
        const int status = testing_support::ChildProcess::run({testing_support::ChildProcess::programPath("python3"), PLAYLIST_CHECK, folder}, log);
        found = tree.read("check.log");
        return status;
    }

    Sandbox sandbox;
    const testing_support::TempTree& tree = sandbox.tree();
};

TEST_F(PlaylistFilesTest, ListsHoldThePlayersOrderUnderTheNamesInTheFolderAndLeaveOutWhatIsNotThere)
{
    // Two songs filed under one name (the second arrives as a variant), one filed twice with
    // the same content (passed over), a link out of the player (it fails) and a file gone.
    tree.write(music("F00/AAAA.mp3"), "first song");
    tree.write(music("F01/AAAA.mp3"), "another song of that name");
    tree.write(music("F02/CCCC.mp3"), "filed twice");
    tree.write(music("F03/CCCC.mp3"), "filed twice");
    tree.write("outside.mp3", "not on the player");
    tree.link(music("F04/LINK.mp3"), tree / "outside.mp3");
    writeDatabase(database(
        {track(1, "First", "Band", 182400, "F00/AAAA.mp3"),
         track(2, "Other", "", 61500, "F01/AAAA.mp3"),
         track(3, "Twice", "Band", 0, "F03/CCCC.mp3"),
         track(4, "Linked", "Band", 1000, "F04/LINK.mp3"),
         track(5, "Gone", "Band", 1000, "F05/GONE.mp3"),
         track(6, "", "", 2000, "F02/CCCC.mp3")},
        {playlist("Mix", {2, 3, 4, 1, 5, 6, 2, 99}), playlist("Road/Trip", {1}), playlist("Empty", {})}));

    const RecoverySummary summary = recover();
    ASSERT_TRUE(summary.playlists);
    // The link failed; the file that is gone and the identifier without a track are not on the player.
    EXPECT_EQ(*summary.playlists,
              (PlaylistSummary{.written = 3, .songsLeftOut = 3, .songsNotOnPlayer = 2, .songsWithUnlistableNames = 0}));
    EXPECT_EQ(summary.playlists->songsNotCopied(), 1U);
    EXPECT_EQ(tree.list(output()), (Names{"AAAA 2.mp3", "AAAA.mp3", "CCCC.mp3", "Empty.m3u8", "Mix.m3u8", "Road-Trip.m3u8"}))
        << "the master playlist is not written";
    // The link, the file that is gone and an identifier without a track are left out; the song
    // filed twice is the file that is there; a track without a title shows its name in the folder.
    EXPECT_EQ(tree.read(output("Mix.m3u8")), "#EXTM3U\n"
                                             "#EXTINF:62,Other\nAAAA 2.mp3\n"
                                             "#EXTINF:-1,Band - Twice\nCCCC.mp3\n"
                                             "#EXTINF:182,Band - First\nAAAA.mp3\n"
                                             "#EXTINF:2,CCCC\nCCCC.mp3\n"
                                             "#EXTINF:62,Other\nAAAA 2.mp3\n");
    EXPECT_EQ(tree.read(output("Road-Trip.m3u8")), "#EXTM3U\n#EXTINF:182,Band - First\nAAAA.mp3\n");
    EXPECT_EQ(tree.read(output("Empty.m3u8")), "#EXTM3U\n");

    // The lists play once the folder is moved elsewhere: every entry is found by a reader that
    // is not ours.
    const std::string moved = tree / "moved/Songlift";
    std::filesystem::create_directories(tree / "moved");
    std::filesystem::rename(tree / output(), moved);
    std::string found;
    EXPECT_EQ(checkWithForeignReader(moved, found), 0) << found;
    EXPECT_NE(found.find("Mix.m3u8: AAAA 2.mp3 -> AAAA 2.mp3"), std::string::npos) << found;
    EXPECT_NE(found.find("Road-Trip.m3u8: AAAA.mp3 -> AAAA.mp3"), std::string::npos) << found;
    std::filesystem::rename(moved, tree / output());

    // A second recovery writes nothing new: each list is there with the same content.
    const RecoverySummary again = recover();
    ASSERT_TRUE(again.playlists);
    EXPECT_EQ(*again.playlists, (PlaylistSummary{.alreadyThere = 3, .songsLeftOut = 3, .songsNotOnPlayer = 2}));
    EXPECT_EQ(tree.list(output()).size(), 6U);
}

// A reader that splits lines as most do (Python's splitlines()) sees only songs: each character
// that some reader takes as a line break is a space in the "#EXTINF" line, and a song whose name
// in the folder holds one, which a list line cannot carry, is left out and counted as such.
TEST_F(PlaylistFilesTest, NoReaderFindsALineBreakInsideAnEntry)
{
    const struct {
        const char* what;
        std::string text;  // in a title, and in a file name
    } breaks[] = {
        {"line feed", "\n"},           {"vertical tab", "\v"},         {"form feed", "\f"},
        {"carriage return", "\r"},     {"file separator", "\x1C"},     {"group separator", "\x1D"},
        {"record separator", "\x1E"},  {"next line", "\xC2\x85"},     {"first C1 control", "\xC2\x80"},
        {"last C1 control", "\xC2\x9F"}, {"line separator", "\xE2\x80\xA8"}, {"paragraph separator", "\xE2\x80\xA9"},
    };
    for (const auto& b : breaks) {
        SCOPED_TRACE(b.what);
        std::filesystem::remove_all(tree / "Volumes");
        std::filesystem::remove_all(tree / output());
        tree.write(music("F00/AAAA.mp3"), "a song with a broken title");
        tree.write(music("F00/B" + b.text + "B.mp3"), "a song with a broken name");
        // U+2027 and U+00A0 border the breaks and stay as they are.
        writeDatabase(database({track(1, "Up" + b.text + "Down", "Band\xE2\x80\xA7\xC2\xA0" + b.text, 1000,
                                      "F00/AAAA.mp3"),
                                track(2, "Broken", "", 1000, "F00/B" + b.text + "B.mp3")},
                               {playlist("Mix", {2, 1, 2})}));
        const RecoverySummary summary = recover();
        EXPECT_EQ(summary.copied, 2U);
        ASSERT_TRUE(summary.playlists);
        EXPECT_EQ(*summary.playlists, (PlaylistSummary{.written = 1, .songsLeftOut = 2, .songsWithUnlistableNames = 2}));
        EXPECT_EQ(tree.read(output("Mix.m3u8")), "#EXTM3U\n#EXTINF:1,Band\xE2\x80\xA7\xC2\xA0  - Up Down\nAAAA.mp3\n");
        std::string found;
        EXPECT_EQ(checkWithForeignReader(tree / output(), found), 0) << found;
        EXPECT_EQ(found, "Mix.m3u8: AAAA.mp3 -> AAAA.mp3\n");
    }
}

TEST(PlaylistLineBreaks, EveryCharacterThatSomeReaderBreaksAtIsFound)
{
    const struct {
        std::string text;
        bool breaks;
    } cases[] = {
        {"plain", false},           {"", false},
        {"\t tab", false},          {"\x1F unit separator", false},
        {"\x7F delete", false},     {"\xC2\xA0 no-break space", false},
        {"\xC3\x85 \xC3\x80", false}, {"\xE2\x80\xA7 \xE2\x80\xAA", false},
        {"\xC2", false},            {"\xE2\x80", false},  // cut short: no character at all
        {"end\n", true},            {"\x0B", true},  {"\x0C", true},
        {"a\x1C" "b", true},           {"\x1E", true},  {"\xC2\x85", true},
        {"\xC2\x80", true},        {"\xC2\x9F", true},  {"x\xE2\x80\xA8", true},  {"\xE2\x80\xA9y", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistFiles::holdsLineBreak(c.text), c.breaks) << testing::PrintToString(c.text);
}

// One list over a catalogue built in code: the songs in the folder in the list's order, each song
// left out counted by why, a name that begins with "#" kept from being read as a comment, and a
// song of an identifier that two tracks share (a damaged database) listed under the name of
// whichever of them was copied, as the catalogue shows that identifier.
TEST(PlaylistContents, ListsTheSongsInTheFolderAndCountsEachLeftOutByWhy)
{
    const auto track = [](std::uint32_t identifier, std::string file, std::string title, std::string artist = {}) {
        PlayerCatalogue::Track made;
        made.identifier = identifier;
        made.file = std::move(file);
        made.title = std::move(title);
        made.artist = std::move(artist);
        made.milliseconds = 61'499;
        return made;
    };
    const PlayerCatalogue catalogue(
        {track(1, "F00/AAAA.mp3", "Up", "Band"), track(2, "F00/BBBB.mp3", "Gone"), track(3, "F01/CCCC.mp3", ""),
         track(4, "F01/DDDD.mp3", "Broken"), track(5, "F02/EEEE.mp3", "Failed"), track(6, "F03/FFFF.mp3", "Hidden"),
         track(6, "F02/GGGG.mp3", "Twin"), track(7, "F04/HHHH.mp3", "Unlisted")},
        {{"Mix", {7, 5, 1, 9, 2, 3, 4, 6, 1}}});
    const PlaylistFiles::CopyList copyList{{"F00/AAAA.mp3", player::PlayerFiles::EntryKind::File},
                                           {"F01/CCCC.mp3", player::PlayerFiles::EntryKind::File},
                                           {"F01/DDDD.mp3", player::PlayerFiles::EntryKind::File},
                                           {"F02/EEEE.mp3", player::PlayerFiles::EntryKind::File},
                                           {"F02/GGGG.mp3", player::PlayerFiles::EntryKind::File},
                                           {"F09/ZZZZ.mp3", player::PlayerFiles::EntryKind::File}};
    PlaylistFiles lists(catalogue, copyList, {{"F04", EIO}});
    lists.songInFolder(0, "Band - Up.mp3");
    lists.songInFolder(1, "#1 Hit.mp3");
    lists.songInFolder(2, "Bro\nken.mp3");
    lists.songInFolder(4, "Twin.mp3");
    lists.songInFolder(5, "Stray.mp3");  // a file the catalogue does not know
    lists.songInFolder(6, "Past the list.mp3");

    PlaylistSummary leftOut;
    leftOut.songsLeftOut = 10;
    EXPECT_EQ(lists.contents(catalogue.playlists().front(), leftOut),
              "#EXTM3U\n"
              "#EXTINF:61,Band - Up\nBand - Up.mp3\n"
              "#EXTINF:61,#1 Hit\n./#1 Hit.mp3\n"
              "#EXTINF:61,Hidden\nTwin.mp3\n"
              "#EXTINF:61,Band - Up\nBand - Up.mp3\n");
    EXPECT_EQ(leftOut.songsLeftOut, 10u + 5u) << "7, 5, 9, 2 and 4";
    EXPECT_EQ(leftOut.songsNotOnPlayer, 2u) << "9, unknown, and 2, not in the copy list";
    EXPECT_EQ(leftOut.songsWithUnlistableNames, 1u) << "4";
    EXPECT_EQ(leftOut.songsNotCopied(), 10u + 2u) << "7, in a folder that could not be listed, and 5, failed";
}

TEST_F(PlaylistFilesTest, NoListIsReplacedAndListsOfOneNameGetVariants)
{
    tree.write(music("F00/AAAA.mp3"), "a");
    tree.write(music("F00/BBBB.mp3"), "b");
    tree.write(output("Mix.m3u8"), "a list of the user's own");
    writeDatabase(database({track(1, "A", "", 1000, "F00/AAAA.mp3"),
                            track(2, "B", "", 1000, "F00/BBBB.mp3")},
                           {playlist("Mix", {1}), playlist("Mix", {2}), playlist("Mix", {1}), playlist("Other", {1})}));
    const RecoverySummary summary = recover();
    ASSERT_TRUE(summary.playlists);
    EXPECT_EQ(*summary.playlists, (PlaylistSummary{.written = 3, .alreadyThere = 1}));
    EXPECT_EQ(tree.read(output("Mix.m3u8")), "a list of the user's own");
    EXPECT_EQ(tree.read(output("Mix 2.m3u8")), "#EXTM3U\n#EXTINF:1,A\nAAAA.mp3\n");
    EXPECT_EQ(tree.read(output("Mix 3.m3u8")), "#EXTM3U\n#EXTINF:1,B\nBBBB.mp3\n");
    EXPECT_EQ(tree.read(output("Other.m3u8")), "#EXTM3U\n#EXTINF:1,A\nAAAA.mp3\n");
}

// A re-run takes the songs it copied before for there by their records, without reading them,
// and its lists name each under the name it has in the folder, a variant included.
TEST_F(PlaylistFilesTest, AReRunListsTheSongsFoundByTheirRecordsUnderTheirNamesInTheFolder)
{
    tree.write(music("F00/AAAA.mp3"), "first song");
    tree.write(music("F01/AAAA.mp3"), "another song of that name");
    writeDatabase(database({track(1, "Song", "Band", 1000, "F00/AAAA.mp3"),
                            track(2, "Song", "Band", 2000, "F01/AAAA.mp3")},
                           {playlist("Mix", {2, 1})}));
    const struct {
        RecoveryWorker::Naming naming;
        const char* list;
    } cases[] = {
        {RecoveryWorker::Naming::OwnNames, "#EXTM3U\n#EXTINF:2,Band - Song\nAAAA 2.mp3\n#EXTINF:1,Band - Song\nAAAA.mp3\n"},
        {RecoveryWorker::Naming::AfterTags,
         "#EXTM3U\n#EXTINF:2,Band - Song\nBand - Song 2.mp3\n#EXTINF:1,Band - Song\nBand - Song.mp3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        std::filesystem::remove_all(tree / output());
        const RecoverySummary first = recover(c.naming);
        ASSERT_EQ(first.copied, 2U);
        ASSERT_EQ(tree.read(output("Mix.m3u8")), c.list);
        // The list is made anew from what the re-run found.
        std::filesystem::remove(tree / output("Mix.m3u8"));
        const RecoverySummary again = recover(c.naming);
        EXPECT_EQ(again.copied, 0U);
        EXPECT_EQ(again.alreadyThere, 2U);
        ASSERT_TRUE(again.playlists);
        EXPECT_EQ(*again.playlists, (PlaylistSummary{.written = 1}));
        EXPECT_EQ(tree.read(output("Mix.m3u8")), c.list);
    }
}

TEST(PlaylistFileName, FollowsTheRulesOfSongNames)
{
    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += "\xC3\xA9";  // 600 bytes
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {"Favourites", "Favourites.m3u8"},
        {"Rock/Pop", "Rock-Pop.m3u8"},
        {"a:b*c?\"<>|\\", "a-b_c_____-.m3u8"},
        {"...hidden", "hidden.m3u8"},
        {"  spaced  ", "spaced.m3u8"},
        {"", "Playlist.m3u8"},
        {"...", "Playlist.m3u8"},
        {"line\nbreak", "line break.m3u8"},
        {accents, accents.substr(0, 250) + ".m3u8"},  // 255 bytes, on a character boundary
    };
    for (const auto& c : cases) {
        const std::string name = PlaylistFiles::fileName(c.name);
        EXPECT_EQ(name, c.expected) << c.name;
        EXPECT_LE(name.size(), fileNameLimit) << c.name;
    }
}

TEST(PlayerCatalogueFile, TheDatabasesLocationIsAPathBelowTheMusicFolder)
{
    // The music folder in the database's form.
    const std::string musicFolder = player::TrackLocation::locationOfFile("");
    const struct {
        std::string location;
        const char* file;
    } cases[] = {
        {musicFolder + "F00:ABCD.mp3", "F00/ABCD.mp3"},
        {":IPOD_CONTROL:MUSIC:f00:abcd.MP3", "f00/abcd.MP3"},
        {musicFolder, ""},
        {":" + std::string(PlayerLayout::controlFolder) + ":Other:F00:ABCD.mp3", ""},
        {"F00:ABCD.mp3", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(player::TrackLocation::fileOfLocation(c.location), c.file) << c.location;
}

// FAT and HFS+ players find a file whatever the case of its name: a database path in other case
// than the player's file still names it; a track of exactly that name goes first.
TEST(PlayerCatalogueFile, NamesCompareAsTheCaseInsensitivePlayersCompareThem)
{
    const PlayerCatalogue catalogue({{1, "Folded", "", 0, "F00/ABCD.mp3"}, {2, "Exact", "", 0, "f01/x.mp3"},
                                     {3, "Other", "", 0, "F01/X.mp3"}},
                                    {});
    const struct {
        const char* path;
        const char* title;  // none: no track
    } cases[] = {
        {"f00/abcd.MP3", "Folded"}, {"F00/ABCD.mp3", "Folded"}, {"f01/x.mp3", "Exact"},
        {"F01/X.mp3", "Other"},     {"F00/ABCE.mp3", nullptr},  {"ABCD.mp3", nullptr},
    };
    for (const auto& c : cases) {
        const PlayerCatalogue::Track* found = catalogue.trackOfFile(c.path);
        if (c.title) {
            ASSERT_NE(found, nullptr) << c.path;
            EXPECT_EQ(found->title, c.title) << c.path;
        } else {
            EXPECT_EQ(found, nullptr) << c.path;
        }
    }
}

TEST_F(PlaylistFilesTest, APlayerOfLowerCaseFilesIsFoundFromItsDatabasesOtherCase)
{
    tree.write(music("f00/abcd.MP3"), "song");
    writeDatabase(database({track(1, "Song", "Band", 3000, "F00/ABCD.mp3")}, {playlist("List", {1})}));
    const RecoverySummary summary = recover(RecoveryWorker::Naming::AfterTags);
    ASSERT_TRUE(summary.playlists);
    EXPECT_EQ(summary.playlists->songsLeftOut, 0U);
    EXPECT_EQ(tree.read(output("List.m3u8")), "#EXTM3U\n#EXTINF:3,Band - Song\nBand - Song.MP3\n");
}

// With the names after artist and title, the database's title and artist (what the player showed)
// go first, then the tags, then the file's own name.
TEST_F(PlaylistFilesTest, TheDatabasesNamesBeatTheTagsAndTheTagsFillIn)
{
    const struct {
        const char* file;
        std::string content;
        const char* title;   // in the database; none: no entry for the file
        const char* artist;
        const char* expected;
    } cases[] = {
        {"F00/AAAA.mp3", tagbytes::id3v2("Tag Title", "Tag Band") + tagbytes::mpegFrames(2), "Shown", "Player Band",
         "Player Band - Shown.mp3"},
        {"F00/BBBB.mp3", tagbytes::id3v2("Tag Only", "Tag Band") + tagbytes::mpegFrames(2), nullptr, nullptr,
         "Tag Band - Tag Only.mp3"},
        {"F00/CCCC.mp3", tagbytes::id3v2("Untitled Entry", "") + tagbytes::mpegFrames(2), "", "Player Band",
         "Untitled Entry.mp3"},
        {"F00/DDDD.mp3", tagbytes::mpegFrames(3), "", "", "DDDD.mp3"},
        {"F00/EEEE.mp3", tagbytes::mpegFrames(4), "Only Here/There", "", "Only Here-There.mp3"},
    };
    std::vector<dbwriter::Track> tracks;
    std::uint32_t identifier = 1;
    for (const auto& c : cases) {
        tree.write(music(c.file), c.content);
        if (c.title) {
            tracks.push_back(track(identifier, c.title, c.artist, 1000, c.file));
        }
        ++identifier;
    }
    writeDatabase(database(tracks, {}));
    const RecoverySummary summary = recover(RecoveryWorker::Naming::AfterTags, RecoveryWorker::Playlists::Leave);
    EXPECT_FALSE(summary.playlists) << "no playlists were asked for";
    Names expected;
    for (const auto& c : cases)
        expected.emplace_back(c.expected);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree.list(output()), expected);
}

// The database as a later player keeps it, compressed, works as the plain one; a player without
// one, or with one that cannot be read, gets its songs as without playlists, and is told so.
TEST_F(PlaylistFilesTest, EveryFormOfTheDatabaseOrNoneStillGivesTheSongs)
{
    const std::string plain = database({track(1, "Song", "Band", 1000, "F00/AAAA.mp3")},
                                       {playlist("List", {1})});
    const std::string compressed = dbwriter::CompressedDatabaseWriter::compress(plain);
    const struct {
        const char* what;
        const char* file;  // none: no database
        std::string bytes;
        bool read;
    } cases[] = {
        {"plain", "iTunesDB", plain, true},
        {"compressed", "iTunesCDB", compressed, true},
        {"missing", nullptr, {}, false},
        {"empty", "iTunesDB", {}, false},
        {"not a database", "iTunesDB", std::string(4096, 'x'), false},
        {"cut short", "iTunesDB", plain.substr(0, 40), false},
        {"compressed and cut short", "iTunesCDB", compressed.substr(0, compressed.size() / 2), false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(tree / "Volumes/Pod");
        std::filesystem::remove_all(tree / output());
        tree.write(music("F00/AAAA.mp3"), tagbytes::id3v2("Tagged", "") + tagbytes::mpegFrames(2));
        if (c.file)
            writeDatabase(c.bytes, c.file);
        const RecoverySummary summary = recover(RecoveryWorker::Naming::AfterTags);
        EXPECT_EQ(summary.copied, 1U) << c.what;
        ASSERT_TRUE(summary.playlists) << c.what;
        EXPECT_EQ(summary.playlists->catalogueRead, c.read) << c.what;
        EXPECT_EQ(tree.list(output()), c.read ? (Names{"Band - Song.mp3", "List.m3u8"}) : (Names{"Tagged.mp3"})) << c.what;
    }
}

// A recovery without either box asked never reads the database: a damaged one changes nothing.
TEST_F(PlaylistFilesTest, WithoutEitherBoxTheRecoveryIsTodays)
{
    tree.write(music("F00/AAAA.mp3"), tagbytes::id3v2("Tagged", "") + tagbytes::mpegFrames(2));
    writeDatabase(database({track(1, "Song", "Band", 1000, "F00/AAAA.mp3")}, {playlist("List", {1})}));
    const RecoverySummary summary = recover(RecoveryWorker::Naming::OwnNames, RecoveryWorker::Playlists::Leave);
    EXPECT_FALSE(summary.playlists);
    EXPECT_EQ(tree.list(output()), Names{"AAAA.mp3"});
}

// The sample player shows both boxes: its lists (a song of two same-named files, a song filed
// twice, a smart playlist, a "/" and a name of 300 characters, plain and compressed) all play,
// without the song whose file is missing.
TEST_F(PlaylistFilesTest, TheSamplePlayersListsAllPlay)
{
    using Naming = RecoveryWorker::Naming;
    for (const auto& [compressed, naming] : {std::pair{false, Naming::OwnNames}, std::pair{true, Naming::AfterTags}}) {
        std::filesystem::remove_all(tree / "Volumes");
        std::filesystem::remove_all(tree / output());
        std::vector<std::string> make{SAMPLE_PLAYER};
        if (compressed)
            make.emplace_back("--compressed");
        make.push_back(tree.path());
        ASSERT_EQ(testing_support::ChildProcess::run(make), 0);
        Quiet quiet;
        const RecoverySummary summary =
            RecoveryWorker::run(sandbox.host(), "Sample iPod", quiet, {}, naming, RecoveryWorker::Playlists::Write);
        ASSERT_TRUE(summary.playlists);
        // The one song the database names whose file is missing is left out of Favourites.
        EXPECT_EQ(*summary.playlists, (PlaylistSummary{.written = 7, .songsLeftOut = 1, .songsNotOnPlayer = 1})) << compressed;
        const Names folder = tree.list(output());
        for (const char* list : {"Favourites.m3u8", "Twin Names.m3u8", "Paper Boats Twice.m3u8", "Recently Played.m3u8",
                                 "Rock-Pop.m3u8"})
            EXPECT_NE(std::find(folder.begin(), folder.end(), list), folder.end()) << list;
        // The second KQRT.wav arrives as a variant under its own name; the song filed twice is
        // the one file that is there.
        if (naming == Naming::OwnNames) {
            const std::string twins = tree.read(output("Twin Names.m3u8"));
            EXPECT_NE(twins.find("\nKQRT.wav\n"), std::string::npos) << twins;
            EXPECT_NE(twins.find("\nKQRT 2.wav\n"), std::string::npos) << twins;
        } else {
            EXPECT_EQ(tree.read(output("Paper Boats Twice.m3u8")),
                      "#EXTM3U\n#EXTINF:0,Pure Tone Trio - Paper Boats\nPure Tone Trio - Paper Boats.wav\n"
                      "#EXTINF:0,Pure Tone Trio - Paper Boats\nPure Tone Trio - Paper Boats.wav\n"
                      "#EXTINF:0,Pure Tone Trio - Paper Boats\nPure Tone Trio - Paper Boats.wav\n");
        }
        std::string found;
        EXPECT_EQ(checkWithForeignReader(tree / output(), found), 0) << found;
    }
}

} // namespace
} // namespace recovery
