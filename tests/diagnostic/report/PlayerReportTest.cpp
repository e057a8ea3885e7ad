// SPDX-License-Identifier: GPL-3.0-or-later
#include "CompressedDatabaseWriter.h"
#include "DatabaseWriter.h"
#include "FaultyPlayer.h"
#include "FileManager.h"
#include "MemoryPlayer.h"
#include "MountedPlayer.h"
#include "PlayCountsWriter.h"
#include "PlayerReport.h"
#include "PlistReader.h"
#include "PlistWriter.h"
#include "ReportFolder.h"
#include "ReportSummary.h"
#include "SandboxHost.h"
#include "SmallLibrary.h"
#include "TempTree.h"
#include "TrackLocation.h"
#include "WorkerThreads.h"
#include "iTunesDBParser.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace diagnostic {
namespace {

using dbwriter::CompressedDatabaseWriter;
using dbwriter::Database;
using dbwriter::DatabaseWriter;
using samples::fullLog;
using samples::smallLibrary;
using samples::smallPlaylists;
using samples::smallSongs;
using testing_support::plistAsJson;
using player::PlayerLayout;
using testing_support::TempTree;
using Control = PlayerLayout::ControlFile;
using Names = std::vector<std::string>;

// The log of a report that stopped while the tracks were read.
const char* const logCutInTracks = "[\"passed volumes\", \"passed database\", \"passed database init\"]";

// A file of the report on smallLibrary() in a player "Pod", as Tracebox has always written it.
std::string plainReport(const std::string& name) { return testing_support::readFile(PLAIN_REPORT "/" + name); }

// Enough tracks that the report's documents fill several write buffers.
Database largeLibrary()
{
    // Every track names the same file, F01/X.mp3, so one song on the player is enough for none of
    // the 8000 to be missing. The title differs with the number, which lets a test ask how far the
    // decoding came, and its "&" and "<" must be escaped in the written documents.
    Database database;
    for (std::uint32_t i = 1; i <= 8000; ++i) {
        dbwriter::Track track;
        track.identifier = i;
        track.playCount = i;
        track.strings = {{1, "Song " + std::to_string(i) + " & <more>"}, {2, player::TrackLocation::locationOfFile("F01/X.mp3")}, {4, "Artist"}};
        database.tracks.push_back(track);
    }
    // The master playlist is made from the tracks, so they must all be in place before this line.
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks)};
    return database;
}

// A library of one track, other than smallLibrary().
std::string otherLibrary()
{
    // The single track has the identifier 99 and no strings, so a report made from this library
    // cannot be mistaken for one made from smallLibrary(). Tests put it where the wrong database
    // would be picked up.
    Database database;
    database.tracks.resize(1);
    database.tracks[0].identifier = 99;
    return DatabaseWriter::write(database);
}

// smallLibrary() with a track header too short to decode.
std::string damagedLibrary()
{
    // Only the second track is damaged: the database itself opens, and the failure comes while the
    // tracks are read. The log therefore still reaches "passed database init", as in
    // logCutInTracks.
    Database database = smallLibrary();
    database.tracks[1].headerLength = 40;
    return DatabaseWriter::write(database);
}

// A sandbox's host on `tree`, which stands in for the root of the file system, with its Volumes
// and its home folder.
platform::SandboxHost sandboxHost(const TempTree& tree)
{
    // Both folders are made before the host is built on them, so a test may list the volumes even
    // when it adds no player of its own.
    tree.makeFolder("Volumes");
    tree.makeFolder("home");
    return platform::SandboxHost(tree.path(), tree / "home");
}

// Gives each test a temporary tree of its own that plays the root of the file system, so the
// "/Tracebox" handed to PlayerReport::write() is read back as "Tracebox" in the tree. The helpers
// put players below Volumes, write the report and compare its documents, either as JSON text or
// byte for byte with the stored plain report.
class PlayerReportTest : public ::testing::Test {
protected:
    // A player `name` whose iTunesDB holds `database`; none when it is empty.
    void addPlayer(const std::string& name, const std::string& database) const
    {
        samples::addPlayer(tree, name, database);
    }
    // A player "Nano" whose iTunesCDB holds `compressed`, and whose iTunesDB holds `plain` if any.
    void addNano(const std::string& compressed, const std::string& plain = "") const
    {
        // An empty `plain` leaves the player without an iTunesDB, so that the compressed database
        // is then its only one.
        addPlayer("Nano", plain);
        tree.write(samples::onPlayer("Nano", Control::CompressedDatabase), compressed);
    }
    // The document is parsed and shown as JSON text, so a comparison is about its content and not
    // about how the property list is laid out. Tests that care about the bytes use tree.read()
    // instead.
    std::string report(const std::string& name) const { return plistAsJson(tree / ("Tracebox/" + name)); }
    // Expects the decoded part of the report to be that of the plain report on smallLibrary().
    void expectDecodedAsThePlainReport() const
    {
        // The document "volumes" is left out because it depends on the player's name, and callers
        // use "Nano" as well as "Pod".
        for (const char* name : {"DebugList", "Songs", "Playlist"})
            EXPECT_EQ(tree.read(std::string("Tracebox/") + name), plainReport(name)) << name;
    }
    // Writes the report on `player` into /Tracebox and expects it whole.
    void writeWhole(const std::string& player) const
    {
        // A whole report has the status 0 and also an empty message. The second check matters,
        // since damaged files of the plays give a message while the status stays 0.
        const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", player);
        EXPECT_EQ(outcome.status, 0) << outcome.message;
        EXPECT_EQ(outcome.message, "");
    }

    // The order of these two members counts: host is built from tree, and members are initialized
    // in the order of their declaration.
    TempTree tree;
    platform::SandboxHost host = sandboxHost(tree);
};

TEST_F(PlayerReportTest, AWholeReportListsEveryVolumeAndDecodesThePlayersDatabase)
{
    // The bytes are kept so that the copy iPodDB can be compared with exactly what the player
    // holds.
    const std::string bytes = DatabaseWriter::write(smallLibrary());
    addPlayer("My Pod", bytes);
    // A second volume that is no player must still be named in "volumes". The list comes in name
    // order, "Card" before "My Pod".
    tree.makeFolder("Volumes/Card");
    writeWhole("My Pod");
    // The names are in byte order, capitals before small letters, which is why "iPodDB" and
    // "volumes" come after "Summary". Every list of this folder in the tests below must be written
    // in that order.
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Playlist", "Songs", "Summary", "iPodDB", "volumes"}));
    EXPECT_EQ(report("volumes"), "[\"/Volumes/Card\", \"/Volumes/My Pod\"]");
    EXPECT_EQ(report("DebugList"), fullLog);
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), bytes);
    EXPECT_EQ(report("Songs"), smallSongs);
    EXPECT_EQ(report("Playlist"), smallPlaylists);
    EXPECT_FALSE(tree.exists("opened.log")) << "showing the folder is the program's part";
}

// Unlike the test before, which compares content as JSON, this one holds the four older documents
// to the stored bytes, so a change of layout, escaping or order of keys fails here. Device, Checks
// and Summary are checked by content in other tests; Device and Summary tell the free space, which
// varies from run to run.
TEST_F(PlayerReportTest, ReportOnAPlainDatabaseIsUnchangedToTheByte)
{
    const std::string bytes = DatabaseWriter::write(smallLibrary());
    addPlayer("Pod", bytes);
    writeWhole("Pod");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Playlist", "Songs", "Summary", "iPodDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), bytes);
    for (const char* name : {"volumes", "DebugList", "Songs", "Playlist"})
        EXPECT_EQ(tree.read(std::string("Tracebox/") + name), plainReport(name)) << name;
}

TEST_F(PlayerReportTest, PlayerWithoutDatabaseGetsOnlyVolumesAndTheWholeLog)
{
    // With an empty string no database is written. That is no failure: the status stays 0 and the
    // log runs to its end, but no Songs, Playlist or copy is made.
    addPlayer("Pod", "");
    // A Songs file from before shows that a report without tracks neither deletes nor empties what
    // it does not write itself.
    tree.write("Tracebox/Songs", "left by an earlier run");
    writeWhole("Pod");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Songs", "Summary", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/Songs"), "left by an earlier run");
    EXPECT_EQ(report("DebugList"), fullLog);
}

TEST_F(PlayerReportTest, BadFileFormatWhileTracksAreReadEndsTheReportWithAFailure)
{
    addPlayer("Pod", damagedLibrary());
    const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", "Pod");
    // Status 2 stands for a database that could not be read or decoded; a report folder that could
    // not be written gives 1, as the tests on links below show.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              "tracebox: Bad File Format while reading the tracks of \"Pod\"; the log ends with \"passed database init\"\n");
    // The last entry of the log must be the step that the message quotes, since a reader uses the
    // two together to see where the report stopped.
    EXPECT_EQ(report("DebugList"), logCutInTracks);
    EXPECT_FALSE(tree.exists("Tracebox/Songs"));
}

TEST_F(PlayerReportTest, StreamedDocumentsAreByteForByteTheWholeArrays)
{
    // The report writes Songs and Playlist piece by piece, while the expected text is made here in
    // one go from the parser's complete arrays. Both come from the same file on the player, so any
    // difference lies in the streaming.
    const std::string bytes = DatabaseWriter::write(largeLibrary());
    addPlayer("Pod", bytes);
    writeWhole("Pod");
    const auto parser = itunesdb::iTunesDBParser::initWithPath(tree / samples::onPlayer("Pod", Control::Database));
    const std::string songs = platform::PlistWriter::document(platform::PlistValue(parser->allSongs()));
    // More than 2 MiB (2U << 20 is 2097152 bytes) proves that the document is long enough to have
    // been written in several pieces; a short one could pass without testing that.
    EXPECT_GT(songs.size(), 2U << 20);
    // The equality is tested inside EXPECT_TRUE so that a failure prints one short line and not
    // two documents of megabytes.
    EXPECT_TRUE(tree.read("Tracebox/Songs") == songs) << "the Songs document differs";
    EXPECT_EQ(tree.read("Tracebox/Playlist"), platform::PlistWriter::document(platform::PlistValue(parser->allPlaylists())));
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Playlist", "Songs", "Summary", "iPodDB", "volumes"}));
}

TEST_F(PlayerReportTest, FailureAfterManyTracksLeavesNoSongsFileAndTheEarlierOneStays)
{
    // Track 7000 of 8000 is the damaged one, so a large part of Songs has been produced when the
    // decoding fails. The new document may take the place of the old only once it is complete;
    // otherwise the earlier file would be lost to a partial one.
    Database database = largeLibrary();
    database.tracks[7000].headerLength = 40;  // long after the first buffers were written
    addPlayer("Pod", DatabaseWriter::write(database));
    tree.write("Tracebox/Songs", "left by an earlier run");
    EXPECT_EQ(PlayerReport::write(host, "/Tracebox", "Pod").status, 2);
    EXPECT_EQ(report("DebugList"), logCutInTracks);
    EXPECT_EQ(tree.read("Tracebox/Songs"), "left by an earlier run");
    // iPodDB is in the list although the report failed, because the database is copied before its
    // tracks are decoded.
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Songs", "Summary", "iPodDB", "volumes"}))
        << "no temporary file is left";
}

TEST_F(PlayerReportTest, DatabaseCopyOfAnEarlierRunStays)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    // The raw copy and the decoded documents follow different rules: an existing iPodDB is kept as
    // it is, while DebugList and the other documents are written anew from the player's present
    // database.
    tree.write("Tracebox/iPodDB", "an earlier copy");
    writeWhole("Pod");
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), "an earlier copy");
    EXPECT_EQ(report("DebugList"), fullLog);
}

TEST_F(PlayerReportTest, LinksNeverRedirectTheReport)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    tree.makeFolder("elsewhere");
    // Here the report folder itself is the link. It must be refused as a whole, with the status 1,
    // and the folder that it leads to must stay empty even though the database was read without
    // trouble.
    tree.link("Tracebox", tree / "elsewhere");
    EXPECT_EQ(PlayerReport::write(host, "/Tracebox", "Pod").status, 1) << "a report that could not be written is no success";
    EXPECT_TRUE(tree.list("elsewhere").empty());
}

TEST_F(PlayerReportTest, LinksInsideTheFolderAreReplacedNotFollowed)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    tree.write("victim", "must stay");
    // Two kinds of link are planted. One leads to an existing file, whose content would change if
    // the link were followed; the other leads to nothing, where following it would create the
    // target. The report still succeeds, since the folder holding them is a real one.
    tree.link("Tracebox/DebugList", tree / "victim");
    tree.link("Tracebox/iPodDB", tree / "absent-target");
    writeWhole("Pod");
    EXPECT_EQ(tree.read("victim"), "must stay");
    EXPECT_EQ(report("DebugList"), fullLog);
    EXPECT_FALSE(tree.exists("absent-target")) << "the copy must not follow a link";
}

TEST(PlayerReport, EveryFailureIsOneLineInItsOrderNamingOnlyTheSystemsPaths)
{
    // Each row needs a tree in a state of its own, so this test makes a tree and a host per row
    // and does without the fixture. `prepare` runs after the player's folders exist and may add a
    // database, a link or a file in the way.
    const struct {
        const char* name;
        std::string player;
        std::function<void(const testing_support::TempTree&)> prepare;
        int status;
        // The whole text is compared, down to its last newline. In the first row the byte that is
        // not UTF-8 becomes U+FFFD and the newline in the name becomes the visible sign U+240A;
        // otherwise the name would break the message into two lines.
        std::string message;
    } cases[] = {
        {"a volume name with a bad byte and a newline", "Bad\xff\nName",
         [](const auto& tree) { tree.write(samples::onPlayer("Bad\xff\nName", Control::Database), damagedLibrary()); }, 2,
         "tracebox: Bad File Format while reading the tracks of \"Bad\xEF\xBF\xBD\xE2\x90\x8AName\"; the log ends with "
         "\"passed database init\"\n"},
        {"/Tracebox a link to a folder", "Pod",
         [](const auto& tree) {
             // The database is a good one here, so the status 1 can come only from the folder that
             // could not be opened.
             tree.write(samples::onPlayer("Pod", Control::Database), DatabaseWriter::write(smallLibrary()));
             tree.makeFolder("elsewhere");
             tree.link("Tracebox", tree / "elsewhere");
         },
         1,
         "tracebox: the report folder /Tracebox could not be written: open folder (a symbolic link) /Tracebox: Too many "
         "levels of symbolic links\n"},
        {"/Tracebox a link to nowhere", "Pod", [](const auto& tree) { tree.link("Tracebox", tree / "nowhere"); }, 1,
         "tracebox: the report folder /Tracebox could not be written: open folder (a symbolic link) /Tracebox: Too many "
         "levels of symbolic links\n"},
        {"/Tracebox a plain file", "Pod", [](const auto& tree) { tree.write("Tracebox", "a plain file"); }, 1,
         "tracebox: the report folder /Tracebox could not be written: open folder /Tracebox: Not a directory\n"},
        // Nothing of the report is written, yet the database is still read to where it fails.
        {"both, the read failure first and setting the status", "Pod",
         [](const auto& tree) {
             // Both failures occur in this row. The message has one line for each, the read
             // failure first, and the status is that failure's 2 and not the folder's 1.
             tree.write(samples::onPlayer("Pod", Control::Database), damagedLibrary());
             tree.write("Tracebox", "a plain file");
         },
         2,
         "tracebox: Bad File Format while reading the tracks of \"Pod\"; the log ends with \"passed database init\"\n"
         "tracebox: the report folder /Tracebox could not be written: open folder /Tracebox: Not a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempTree tree;
        const platform::SandboxHost host = sandboxHost(tree);
        // The player starts without a database; the rows that need one write it in prepare().
        samples::addPlayer(tree, c.player, "");
        c.prepare(tree);
        const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", c.player);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message, c.message);
        // Only the row with a link to a folder makes "elsewhere", so the check for writing through
        // the link is skipped for the others.
        if (tree.exists("elsewhere")) {
            EXPECT_TRUE(tree.list("elsewhere").empty()) << "nothing is written through the link";
        }
    }
}

TEST_F(PlayerReportTest, CompressedDatabaseIsCopiedAndReportedLikeThePlainOne)
{
    // The same library as in the plain tests is stored compressed. The copy must keep the
    // compressed bytes under the name iPodCDB, while the decoded documents must equal those of the
    // plain report to the byte.
    const std::string compressed = CompressedDatabaseWriter::write(smallLibrary());
    addNano(compressed);
    writeWhole("Nano");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Playlist", "Songs", "Summary", "iPodCDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/iPodCDB"), compressed);
    expectDecodedAsThePlainReport();
}

TEST_F(PlayerReportTest, BesideALeftOverPlainDatabaseTheCompressedOneIsReported)
{
    // The two databases hold different libraries, so the Songs document shows which of them was
    // decoded. Both are copied, but only the compressed one is reported.
    const std::string plain = otherLibrary();
    const std::string compressed = CompressedDatabaseWriter::write(smallLibrary());
    addNano(compressed, plain);
    writeWhole("Nano");
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), plain);
    EXPECT_EQ(tree.read("Tracebox/iPodCDB"), compressed);
    EXPECT_EQ(report("Songs"), smallSongs);
    EXPECT_EQ(report("Playlist"), smallPlaylists);
}

TEST_F(PlayerReportTest, CompressedCopyNeitherReplacesNorFollowsWhatIsThere)
{
    addNano(CompressedDatabaseWriter::write(smallLibrary()));
    // The earlier copy is no database at all. Songs is right all the same, which shows that the
    // decoding reads the player's file and not the copy in the report folder.
    tree.write("Tracebox/iPodCDB", "an earlier copy");
    writeWhole("Nano");
    EXPECT_EQ(tree.read("Tracebox/iPodCDB"), "an earlier copy");
    EXPECT_EQ(report("Songs"), smallSongs);

    // The folder is cleared so that the second half begins without the earlier copy and can put a
    // link to nowhere in its place.
    testing_support::removeTree(tree / "Tracebox");
    tree.link("Tracebox/iPodCDB", tree / "absent-target");
    writeWhole("Nano");
    EXPECT_FALSE(tree.exists("absent-target")) << "the copy must not follow a link";
}

TEST_F(PlayerReportTest, DamagedCompressedDatabaseEndsTheReportAfterTheCopies)
{
    std::string compressed = CompressedDatabaseWriter::write(smallLibrary());
    // Three bytes are missing at the end, so the stream is incomplete. The failure counts as one
    // of the database and not of its tracks: the log stops at "passed database", one step earlier
    // than for a damaged track, and the copy of the damaged file is still made.
    compressed.resize(compressed.size() - 3);
    addNano(compressed);
    const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", "Nano");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              "tracebox: Bad File Format while reading the database of \"Nano\"; the log ends with \"passed database\"\n");
    EXPECT_EQ(report("DebugList"), "[\"passed volumes\", \"passed database\"]");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Summary", "iPodCDB", "volumes"}));
}

TEST_F(PlayerReportTest, ACompressedDatabaseThatFailsWhileItsTracksAreDecodedEndsTheReportAsBefore)
{
    // The stream is inflated while the tracks are decoded: a stream damaged late fails in the
    // decode, or after its last track, and the report still ends as when the whole stream was
    // inflated before the decode. A whole stream that holds a damaged track fails in the tracks.
    const std::string good = CompressedDatabaseWriter::write(largeLibrary());
    // One byte is changed nine tenths of the way through the stream. An exclusive or with a value
    // other than zero changes the byte whatever it was, so the damage does not depend on how the
    // library happened to be compressed.
    std::string lateBlock = good;
    lateBlock[good.size() * 9 / 10] = static_cast<char>(lateBlock[good.size() * 9 / 10] ^ 0x55);
    // Only the last byte differs here, so the failure can show only at the very end of the stream,
    // when all the tracks may already have been decoded. Even then no Songs or Playlist may appear
    // in the report.
    std::string failedCheck = good;
    failedCheck.back() = static_cast<char>(failedCheck.back() ^ 1);
    // In contrast to the two above, this stream is sound and its content is not: the failure
    // belongs to the tracks, and the log goes one step further.
    Database damagedTrack = largeLibrary();
    damagedTrack.tracks[6000].headerLength = 40;
    const std::string inDatabase =
        "tracebox: Bad File Format while reading the database of \"Nano\"; the log ends with \"passed database\"\n";
    // The log must not mention "passed database init" for a damaged stream, although decoding the
    // tracks may have begun before the damage was met.
    const std::string cutInDatabase = "[\"passed volumes\", \"passed database\"]";
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
        std::string log;
    } cases[] = {
        {"cut halfway", good.substr(0, good.size() / 2), inDatabase, cutInDatabase},
        {"a late block damaged", lateBlock, inDatabase, cutInDatabase},
        {"cut before its check", good.substr(0, good.size() - 2), inDatabase, cutInDatabase},
        {"a failed check", failedCheck, inDatabase, cutInDatabase},
        {"stored as it is, cut near its end", CompressedDatabaseWriter::compress(DatabaseWriter::write(largeLibrary()), 0).substr(0, good.size()),
         inDatabase, cutInDatabase},
        {"a damaged track in a whole stream", CompressedDatabaseWriter::write(damagedTrack),
         "tracebox: Bad File Format while reading the tracks of \"Nano\"; the log ends with \"passed database init\"\n",
         logCutInTracks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last row's folder must go, because existing copies are never replaced: an old
        // iPodCDB would stay and hide the new one.
        testing_support::removeTree(tree / "Tracebox");
        addNano(c.bytes);
        const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", "Nano");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(report("DebugList"), c.log);
        // The list is the same for all rows: the copy and the documents about the player are
        // there, the decoded documents are not, and no temporary file is left.
        EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Summary", "iPodCDB", "volumes"}));
    }
}

TEST_F(PlayerReportTest, LinksThatStayOnThePlayerAreFollowed)
{
    const std::string bytes = DatabaseWriter::write(smallLibrary());
    addPlayer("Pod", "");
    // The real database lies in a Backup folder beside the database's own, and the player's
    // iTunesDB is a relative link to it. The link ends on the same volume, so it is read like a
    // regular file and the copy holds the target's bytes.
    tree.write(samples::onPlayer("Pod", std::string(PlayerLayout::controlFolder) + "/Backup/iTunesDB"), bytes);
    tree.link(samples::onPlayer("Pod", Control::Database), "../Backup/iTunesDB");
    writeWhole("Pod");
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), bytes);
    expectDecodedAsThePlainReport();
}

TEST_F(PlayerReportTest, ACompressedDatabaseOutOfThePlayerLeavesThePlainOneToBeReported)
{
    const std::string plain = DatabaseWriter::write(smallLibrary());
    addPlayer("Nano", plain);
    // The file outside holds another library, so following the link would show in Songs as well as
    // in an iPodCDB copy.
    tree.write("outside/iTunesCDB", CompressedDatabaseWriter::compress(otherLibrary()));
    // The four steps up lead from the database's folder past the player and Volumes to the top of
    // the tree. A link that leaves the volume counts as no compressed database, so the report
    // falls back to the plain one and does not fail.
    tree.link(samples::onPlayer("Nano", Control::CompressedDatabase), "../../../../outside/iTunesCDB");
    writeWhole("Nano");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Playlist", "Songs", "Summary", "iPodDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), plain);
    EXPECT_EQ(report("Songs"), smallSongs);
    EXPECT_EQ(report("Playlist"), smallPlaylists);
}

// The player "Pod" of the sandbox shown through the faulty player, from the folder "source".
// What a classic player says about itself.
const std::string classicSysInfo = "ModelNumStr: xB029\r\npszSerialNumber: 8K7351ABY5N\r\n"
                                   "FirewireGuid: 0x000A2700138A422B\r\nvisibleBuildID: 0x01128000 (1.1.2)\r\n";
// The DBVersion of 3 is what the Device document bases its expected signature on: the tests look
// for "hash58" with "DBVersion" as its source.
const std::string classicExtended =
    "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>DBVersion</key><integer>3</integer>"
    "<key>FamilyID</key><integer>11</integer></dict></plist>";

// The lines of `text`.
Names linesOf(const std::string& text)
{
    // A newline ends a line and does not begin another: "a\nb\n" gives "a" and "b" with no empty
    // line after them, while an empty line in the middle is kept. The tests that count the lines
    // of the Summary rely on this.
    Names lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a further newline `end` is npos. The length npos - start is then larger than
        // what is left, and substr() cuts it to the rest of the text.
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// A Play Counts file with an entry of `plays` for each track, a few of them rated and skipped.
std::string playCounts(const std::vector<std::uint32_t>& plays)
{
    // The fields after the plays vary with the index, so that entries are not all alike.
    // playCounts({3, 309}) gives a second entry with 309 plays, a time of 3800000001, a rating of
    // 20 and one skip; an entry without plays has the time 0. The first entry is never rated or
    // skipped.
    dbwriter::PlayCountsFile file;
    for (std::size_t i = 0; i < plays.size(); ++i)
        file.entries.push_back({plays[i], plays[i] == 0 ? 0 : 3800000000U + static_cast<std::uint32_t>(i), 0,
                                static_cast<std::uint32_t>(20 * (i % 6)), 0, static_cast<std::uint32_t>(i % 3), 0, {}});
    return dbwriter::PlayCountsWriter::write(file);
}

// The line of the summary `summary` that begins with `start`.
std::string lineStarting(const std::string& summary, const std::string& start)
{
    // When no line matches, the whole summary is part of the answer. A failed comparison then
    // shows what was written instead of an empty string.
    for (const std::string& line : linesOf(summary))
        if (line.starts_with(start))
            return line;
    return "no line \"" + start + "\" in " + summary;
}

// The bytes of the files of the plays not yet synced that are not Play Counts: anything at all,
// zeros among them, as a byte copy must keep them.
const std::string statistics = std::string("\x12\x00\x00\x00\x02\x00\x00\x00", 8) + "stats";
// The length is given because a string made from the bare literal would end at its first zero
// byte, and here that is the very first one. The text after it is added separately so that its
// letters are not taken into the escape before it.
const std::string playerState = std::string("\x00\x01\x02\xFF", 4) + "state";
const std::string onTheGo = std::string("\x00\x00\x00\x00", 4) + "otg";

TEST_F(PlayerReportTest, TheFilesOfThePlaysNotYetSyncedAreCopiedByteForByteAndThePlaysCounted)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    // The Summary must add these up: 3 + 309 = 312 plays, and both entries have some, hence "of 2
    // tracks".
    const std::string counts = playCounts({3, 309});
    tree.write(samples::onPlayer("Pod", Control::PlayCounts), counts);
    tree.write(samples::onPlayer("Pod", Control::Statistics), statistics);
    tree.write(samples::onPlayer("Pod", Control::PlayerState), playerState);
    tree.write(samples::onPlayer("Pod", Control::OnTheGoPlaylists), onTheGo);
    writeWhole("Pod");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "OTGPlaylistInfo", "Play Counts", "Playlist",
                                            "Songs", "Summary", "iPodDB", "iTunesPState", "iTunesStats", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/Play Counts"), counts);
    EXPECT_EQ(tree.read("Tracebox/iTunesStats"), statistics);
    EXPECT_EQ(tree.read("Tracebox/iTunesPState"), playerState);
    EXPECT_EQ(tree.read("Tracebox/OTGPlaylistInfo"), onTheGo);
    // These copies leave no entry in the log, so a player with files of plays has the same
    // DebugList as one without.
    EXPECT_EQ(report("DebugList"), fullLog) << "no step of their own";
    EXPECT_EQ(lineStarting(tree.read("Tracebox/Summary"), "Plays:"),
              "Plays: 312 plays of 2 tracks waiting to be synced, kept in the copy of Play Counts OK");
}

TEST_F(PlayerReportTest, TheSummarySaysHowManyPlaysAreWaitingToBeSynced)
{
    // The rows separate three things that the Summary must not mix up: no plays waiting, plays
    // that are counted, and plays that are unknown because the file is there but cannot be
    // understood. The line is compared whole, so "1 play of 1 track" also checks the singular.
    const struct {
        const char* name;
        std::function<void(const TempTree&)> make;
        std::string line;
        Names copies;  // of the files of the plays
    } cases[] = {
        {"no Play Counts", [](const TempTree&) {}, "Plays: none waiting to be synced OK", {}},
        {"a Play Counts without plays", [](const TempTree& t) { t.write(samples::onPlayer("Pod", Control::PlayCounts), playCounts({0, 0})); },
         "Plays: none waiting to be synced OK", {"Play Counts"}},
        {"one play", [](const TempTree& t) { t.write(samples::onPlayer("Pod", Control::PlayCounts), playCounts({0, 1})); },
         "Plays: 1 play of 1 track waiting to be synced, kept in the copy of Play Counts OK", {"Play Counts"}},
        {"more entries than tracks",
         [](const TempTree& t) { t.write(samples::onPlayer("Pod", Control::PlayCounts), playCounts({1, 1, 1, 1})); },
         "Plays: 4 plays that cannot be matched to their songs in a Play Counts that does not belong to this database "
         "(4 entries for its 2 tracks); its copy holds it as it is",
         {"Play Counts"}},
        {"an empty Play Counts", [](const TempTree& t) { t.write(samples::onPlayer("Pod", Control::PlayCounts), ""); },
         "Plays: unknown, Play Counts is damaged (Bad File Format); its copy holds it as it is", {"Play Counts"}},
        {"a Play Counts cut short",
         [](const TempTree& t) { t.write(samples::onPlayer("Pod", Control::PlayCounts), playCounts({1, 2}).substr(0, 130)); },
         "Plays: unknown, Play Counts is damaged (Bad File Format); its copy holds it as it is", {"Play Counts"}},
        {"a Play Counts larger than any player's",
         [](const TempTree& t) {
             // The file starts as a valid one and is then extended to one byte more than
             // longestRead. Its size alone decides the answer, and the Summary says "larger than
             // any player's" and not "damaged".
             t.write(samples::onPlayer("Pod", Control::PlayCounts), playCounts({1}));
             std::filesystem::resize_file(t / samples::onPlayer("Pod", Control::PlayCounts), UnsyncedPlays::longestRead + 1);
         },
         "Plays: unknown, Play Counts is larger than any player's; its copy holds it as it is", {"Play Counts"}},
        {"a folder named Play Counts", [](const TempTree& t) { t.makeFolder(samples::onPlayer("Pod", Control::PlayCounts)); },
         "Plays: none waiting to be synced OK", {}},
        {"a Play Counts behind a link off the player",
         [](const TempTree& t) {
             // The file off the player holds five valid plays, so a link that was followed would
             // be seen in the count as well as in the copy.
             t.write("elsewhere", playCounts({5}));
             t.link(samples::onPlayer("Pod", Control::PlayCounts), t / "elsewhere");
         },
         "Plays: none waiting to be synced OK", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::removeTree(tree / "Tracebox");
        // The player is removed along with the report, since the rows leave files, folders or
        // links of the same name, Play Counts, that would get in each other's way.
        testing_support::removeTree(tree / "Volumes/Pod");
        addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
        c.make(tree);
        writeWhole("Pod");
        EXPECT_EQ(lineStarting(tree.read("Tracebox/Summary"), "Plays:"), c.line);
        // Only Play Counts is picked out of the folder: the rows differ in whether that copy
        // exists, and the other documents are checked elsewhere. A damaged file must be copied
        // too, since its copy is all that is left to examine.
        Names copies;
        for (const std::string& name : tree.list("Tracebox"))
            if (name == "Play Counts")
                copies.push_back(name);
        EXPECT_EQ(copies, c.copies);
    }
}

// Entry i of Play Counts is track i's only in the file the player wrote beside its database: one
// with another number of entries than the database has tracks (left by a tool that rewrote the
// database) is copied as it is, and the Summary says that its plays cannot be matched to their
// songs. Only a database decoded to its last track is weighed against it.
TEST_F(PlayerReportTest, APlayCountsOfAnotherNumberOfEntriesThanTracksIsCopiedAndItsPlaysToldUnmatched)
{
    // The shared middle of the expected lines. The number of entries and the number of tracks
    // follow it in each row.
    const std::string unmatched = " in a Play Counts that does not belong to this database (";
    const struct {
        const char* name;
        std::string player;
        // A function and not a finished player, because the loop first removes the player of the
        // row before and only then adds this one.
        std::function<void()> add;
        std::string counts;
        int status;
        std::string line;
    } cases[] = {
        {"one entry more", "Pod", [this] { addPlayer("Pod", DatabaseWriter::write(smallLibrary())); },
         playCounts({3, 0, 309}), 0,
         "Plays: 312 plays that cannot be matched to their songs" + unmatched + "3 entries for its 2 tracks); its copy "
         "holds it as it is"},
        {"one entry fewer, the database compressed", "Nano",
         [this] { addNano(CompressedDatabaseWriter::write(smallLibrary())); }, playCounts({1}), 0,
         "Plays: 1 play that cannot be matched to its song" + unmatched + "1 entry for its 2 tracks); its copy holds it as it is"},
        {"one entry more, none of them played", "Pod",
         [this] { addPlayer("Pod", DatabaseWriter::write(smallLibrary())); }, playCounts({0, 0, 0}), 0,
         "Plays: none waiting to be synced" + unmatched + "3 entries for its 2 tracks); its copy holds it as it is"},
        {"an entry for each track", "Pod",
         [this] { addPlayer("Pod", DatabaseWriter::write(smallLibrary())); }, playCounts({2, 3}), 0,
         "Plays: 5 plays of 2 tracks waiting to be synced, kept in the copy of Play Counts OK"},
        // Its one track decoded is all that is known of it: Play Counts may well be its own.
        {"a database decoded only up to its second track", "Pod",
         [this] { addPlayer("Pod", damagedLibrary()); }, playCounts({2, 3}), 2,
         "Plays: 5 plays of 2 tracks waiting to be synced, kept in the copy of Play Counts OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::removeTree(tree / "Tracebox");
        testing_support::removeTree(tree / ("Volumes/" + c.player));
        c.add();
        // Play Counts is written after the database because `add` sets up the player's folders and
        // knows nothing of the counts. The last row is the one with the status 2: its database
        // fails at the second track, so its two entries are not compared with the single track
        // decoded.
        tree.write(samples::onPlayer(c.player, Control::PlayCounts), c.counts);
        EXPECT_EQ(PlayerReport::write(host, "/Tracebox", c.player).status, c.status);
        // The copy is compared in every row, matched or not: a Play Counts of another library is
        // still kept byte for byte.
        EXPECT_EQ(tree.read("Tracebox/Play Counts"), c.counts);
        EXPECT_EQ(lineStarting(tree.read("Tracebox/Summary"), "Plays:"), c.line);
    }
}

TEST_F(PlayerReportTest, TheDeviceTheChecksAndTheSummaryFollowTheFiveFilesWhichStayAsTheyAre)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    tree.write(samples::onPlayer("Pod", Control::SysInfo), classicSysInfo);
    tree.write(samples::onPlayer("Pod", Control::SysInfoExtended), classicExtended);
    // smallLibrary's one track with a file names F00/AAAA.mp3.
    tree.write(samples::onPlayer("Pod", PlayerLayout::pathOfMusic("f00/aaaa.MP3")), "song");
    // The song's name above differs from the track's only in case and must count as its file. This
    // one is named by no track and must turn up as extra: 2 files, 1 extra, 0 missing.
    tree.write(samples::onPlayer("Pod", PlayerLayout::pathOfMusic("F01/STRAY.mp3")), "stray");
    // The word "counts" is no valid Play Counts. It gives a copy and the line "damaged" in the
    // Summary, while the report as a whole stays a success.
    tree.write(samples::onPlayer("Pod", std::string(PlayerLayout::databaseFolder) + "/Play Counts"), "counts");
    writeWhole("Pod");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Play Counts", "Playlist", "Songs", "Summary",
                                            "SysInfo", "SysInfoExtended", "iPodDB", "volumes"}));
    // The added documents must not change the older ones: these four still equal the stored report
    // to the byte.
    for (const char* name : {"volumes", "DebugList", "Songs", "Playlist"})
        EXPECT_EQ(tree.read(std::string("Tracebox/") + name), plainReport(name)) << name;
    EXPECT_EQ(tree.read("Tracebox/SysInfo"), classicSysInfo);
    EXPECT_EQ(tree.read("Tracebox/SysInfoExtended"), classicExtended);

    // The facts are looked for one by one, because the document also holds values that depend on
    // the machine, such as the free space. The player's "xB029" appears as it was read and again
    // as the model number "MB029" worked out from it.
    const std::string device = report("Device");
    for (const char* fact : {"\"ModelNumStr\": \"xB029\"", "\"DBVersion\": 3", "\"number\": \"MB029\"",
                             "\"expected signature\": \"hash58\"", "\"expected from\": \"DBVersion\"",
                             "\"verdict\": \"does not match\"", "\"file\": \"iTunesDB\"", "\"name\": \"Play Counts\"",
                             "\"block size\": "})
        EXPECT_NE(device.find(fact), std::string::npos) << fact << " in " << device;
    EXPECT_EQ(device.find("mount point"), std::string::npos) << "a sandbox's volume is mounted nowhere";
    // The count of tracks is 1 although the library has 2, since a track without a file is passed
    // over. The Summary's "Library" line counts both.
    EXPECT_EQ(report("Checks"), "{\"extra\": [\"" + player::TrackLocation::locationOfFile("F01/STRAY.mp3") + "\"], \"extra count\": 1, \"files\": 2, "
                                "\"missing\": [], \"missing count\": 0, \"tracks\": 1}");

    const Names summary = linesOf(tree.read("Tracebox/Summary"));
    // ASSERT and not EXPECT: the lines below are reached by index, and a shorter summary would be
    // read past its end.
    ASSERT_EQ(summary.size(), 8U) << tree.read("Tracebox/Summary");
    EXPECT_EQ(summary[0], "Model: iPod classic 80 GB silver, iPod classic (6th generation) (MB029) OK");
    EXPECT_EQ(summary[2], "FireWire GUID: 0x000A2700138A422B OK");
    // The start and the end of this line are checked separately, which leaves the version number
    // between them open.
    EXPECT_TRUE(summary[3].starts_with("Database: iTunesDB, version ")) << summary[3];
    EXPECT_TRUE(summary[3].ends_with("does not match what this player expects, so it may show no music")) << summary[3];
    EXPECT_EQ(summary[4], "Library: 2 tracks, 2 playlists OK");
    EXPECT_EQ(summary[5], "Plays: unknown, Play Counts is damaged (Bad File Format); its copy holds it as it is");
    EXPECT_EQ(summary[6], "Files: 2 files in " + std::string(PlayerLayout::musicFolder) + ", 0 tracks whose files are missing, 1 file no track names");
}

TEST_F(PlayerReportTest, APlayerThatSaysNothingOfItselfStillGetsAWholeReport)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    // A SysInfo behind a link out of the player, and a damaged SysInfoExtended.
    tree.write("secret", "ModelNumStr: xB029\n");
    // The file off the player names a real model number. If the link were followed, "xB029" would
    // show in Device and the Summary would name a model.
    tree.link(samples::onPlayer("Pod", Control::SysInfo), tree / "secret");
    // The property list breaks off in the middle of a key, so nothing can be learned from it. It
    // is copied unchanged all the same, and the verdict on the signature becomes "unknown" and not
    // a mismatch.
    tree.write(samples::onPlayer("Pod", Control::SysInfoExtended), "<plist><dict><key>DBVersion");
    writeWhole("Pod");
    EXPECT_FALSE(tree.exists("Tracebox/SysInfo")) << "no copy of a file off the player";
    EXPECT_EQ(tree.read("Tracebox/SysInfoExtended"), "<plist><dict><key>DBVersion") << "copied as it is";
    const std::string device = report("Device");
    EXPECT_EQ(device.find("xB029"), std::string::npos) << device;
    EXPECT_EQ(device.find("model"), std::string::npos) << device;
    EXPECT_NE(device.find("\"verdict\": \"unknown\""), std::string::npos) << device;
    const Names summary = linesOf(tree.read("Tracebox/Summary"));
    ASSERT_EQ(summary.size(), 8U);
    EXPECT_EQ(summary[0], "Model: unknown, the player names no model number and no known serial number");
    EXPECT_EQ(summary[1], "Firmware: unknown, the player does not say");
    EXPECT_EQ(summary[5], "Plays: none waiting to be synced OK");
    // No song was written, so the library's one track with a file is missing. The line also checks
    // the wording for 0 and for 1.
    EXPECT_EQ(summary[6], "Files: 0 files in " + std::string(PlayerLayout::musicFolder) + ", 1 track whose file is missing, 0 files no track names");
}

TEST_F(PlayerReportTest, CopiesOfTheDeviceFilesAreNewAndNeverThroughALink)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    tree.write(samples::onPlayer("Pod", Control::SysInfo), classicSysInfo);
    tree.write(samples::onPlayer("Pod", Control::SysInfoExtended), classicExtended);
    // Three plays of the first track and none of the second give "3 plays of 1 track": the tracks
    // counted are those with plays, not the entries of the file.
    tree.write(samples::onPlayer("Pod", Control::PlayCounts), playCounts({3, 0}));
    tree.write(samples::onPlayer("Pod", Control::PlayerState), "state");
    tree.write("Tracebox/SysInfo", "left by an earlier run");
    // Two copies meet an earlier file and two meet a link to nowhere, one of each among the device
    // files and among the files of the plays, so that both groups are held to the same rule.
    tree.link("Tracebox/SysInfoExtended", tree / "victim");
    tree.write("Tracebox/Play Counts", "left by an earlier run");
    tree.link("Tracebox/iTunesPState", tree / "other victim");
    writeWhole("Pod");
    EXPECT_EQ(tree.read("Tracebox/SysInfo"), "left by an earlier run");
    EXPECT_EQ(tree.read("Tracebox/Play Counts"), "left by an earlier run");
    EXPECT_FALSE(tree.exists("victim")) << "the copy must not follow a link";
    EXPECT_FALSE(tree.exists("other victim")) << "the copy must not follow a link";
    // The earlier file in the report folder holds no valid counts, so this number can only come
    // from the file on the player.
    EXPECT_NE(tree.read("Tracebox/Summary").find("Plays: 3 plays of 1 track"), std::string::npos) << "counted from the player";
    EXPECT_EQ(report("DebugList"), fullLog);
}

// The document `name` of the report in the folder `folder` of `tree`, the free space of its file
// system (Device's, and the Summary's line that tells how full it is), which other work on the
// machine changes between two reports, left out.
std::string withoutFreeSpace(const TempTree& tree, const std::string& folder, const std::string& name)
{
    std::string text = tree.read(folder + "/" + name);
    // Both pairs are tried on every document, and a text without the mark is left alone. The end
    // mark itself stays: "<key>free</key><integer>5</integer>" becomes "</integer>", and the
    // Summary keeps the newline of the line taken out. Both reports are cut the same way, so what
    // is left can be compared.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"<key>free</key>", "</integer>"}, {"File system: ", "\n"}})
        if (const std::size_t at = text.find(from); at != std::string::npos)
            text.erase(at, text.find(to, at) - at);
    return text;
}

// Expects the reports in the folders `folder` and `other` of `tree` to be the same, file for file
// and byte for byte but for the free space.
void expectSameReports(const TempTree& tree, const std::string& folder, const std::string& other)
{
    const Names names = tree.list(folder);
    // The lists are compared first, so a document that only one of the reports has is named as
    // such. The loop goes through the names of `folder`.
    EXPECT_EQ(tree.list(other), names);
    for (const std::string& name : names)
        EXPECT_TRUE(withoutFreeSpace(tree, other, name) == withoutFreeSpace(tree, folder, name)) << name << " differs";
}

TEST_F(PlayerReportTest, APlayerReadThroughNoDescriptorGivesTheReportOfTheMountedOne)
{
    // The small library, a large plain one and a large compressed one are run, so that each way of
    // decoding is tried with a player that has no file descriptor to give.
    const struct {
        const char* name;
        Control database;
        std::string bytes;
    } cases[] = {
        {"plain", Control::Database, DatabaseWriter::write(smallLibrary())},
        {"decoded on threads", Control::Database, DatabaseWriter::write(largeLibrary())},
        {"compressed", Control::CompressedDatabase, CompressedDatabaseWriter::write(largeLibrary())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All volumes are removed, and addPlayer() makes the player again without a database. The
        // row then writes its own, plain or compressed, with no left-over of the other kind.
        testing_support::removeTree(tree / "Volumes");
        addPlayer("Pod", "");
        tree.write(samples::onPlayer("Pod", c.database), c.bytes);
        tree.write(samples::onPlayer("Pod", Control::SysInfo), classicSysInfo);
        tree.write(samples::onPlayer("Pod", Control::SysInfoExtended), classicExtended);
        tree.write(samples::onPlayer("Pod", PlayerLayout::pathOfMusic("F01/x.MP3")), "song");
        tree.write(samples::onPlayer("Pod", PlayerLayout::pathOfMusic("F02/STRAY.mp3")), "stray");
        tree.write(samples::onPlayer("Pod", std::string(PlayerLayout::databaseFolder) + "/Play Counts"), "counts");
        for (const char* folder : {"Tracebox", "Other"})
            testing_support::removeTree(tree / folder);
        platform::Status status;
        const auto mounted = player::MountedPlayer::open(host, "Pod", status);
        ASSERT_TRUE(mounted) << status.message();
        // The memory player takes its files from the folder of the mounted one, which must
        // therefore be complete by now.
        testing_support::MemoryPlayer memory("Pod", tree / "Volumes/Pod");
        // Device describes the file system of the volume. The memory player is given the mounted
        // one's facts; otherwise the two documents would differ in them.
        memory.setFileSystem(mounted->fileSystem());
        writeWhole("Pod");
        // This call passes the player itself and not its name, and it writes into another folder,
        // so that both reports exist side by side for the comparison.
        const PlayerReport::Outcome outcome = PlayerReport::write(host, tree / "Other", memory);
        EXPECT_EQ(outcome.status, 0) << outcome.message;
        expectSameReports(tree, "Tracebox", "Other");
    }
}

TEST_F(PlayerReportTest, ADatabaseThatFailsToReadThroughNoDescriptorEndsTheReportAfterTheVolumes)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    testing_support::MemoryPlayer memory("Pod", tree / "Volumes/Pod");
    // Every read of the database fails while the rest of the player still answers. The report ends
    // with the status 2 after the volumes, but Checks, Device and Summary are written all the
    // same, and no empty or partial iPodDB is left.
    memory.failReadsOf(PlayerLayout::pathOf(Control::Database));
    const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", memory);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, "tracebox: could not read iTunesDB from \"Pod\": " + std::string(std::strerror(EIO))
                                   + "; the log ends with \"passed volumes\"\n");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"Checks", "DebugList", "Device", "Summary", "volumes"})) << "no part of a copy is left";
}

TEST_F(PlayerReportTest, WithoutAThreadToBeHadTheReportIsTheSame)
{
    addPlayer("Pod", DatabaseWriter::write(largeLibrary()));
    // The small "x" matches the F01/X.mp3 that all 8000 tracks name, so none is missing; the stray
    // file is the one extra.
    tree.write(samples::onPlayer("Pod", PlayerLayout::pathOfMusic("F01/x.mp3")), "song");
    tree.write(samples::onPlayer("Pod", PlayerLayout::pathOfMusic("F02/STRAY.mp3")), "stray");
    writeWhole("Pod");
    const PlayerReport::Outcome outcome = [&] {
        // The refusal holds only while this object lives, which is the length of the lambda. The
        // first report above is made with threads to be had, the second without, and the two must
        // be the same to the byte.
        const platform::WorkerThreads::Refusal refusal;
        return PlayerReport::write(host, tree / "Alone", "Pod");
    }();
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    expectSameReports(tree, "Tracebox", "Alone");
    EXPECT_EQ(report("Checks"), "{\"extra\": [\"" + player::TrackLocation::locationOfFile("F02/STRAY.mp3")
                                    + "\"], \"extra count\": 1, \"files\": 2, \"missing\": [], \"missing count\": 0, \"tracks\": 8000}");
}

// Adds a player that is really mounted and can be made to fail in its reads, in its opens or
// altogether. Files are written below "source" in the tree and shown at Volumes/Pod through the
// faulty player, where the report finds them like those of any volume.
class PlayerReportOnAFaultyPlayerTest : public PlayerReportTest {
protected:
    void SetUp() override
    {
        // Where the faulty player cannot run, the tests are skipped with the reason. A skip in
        // SetUp() keeps the body of the test from running, so mount() is not reached there.
        if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
            GTEST_SKIP() << why;
    }
    // Mounts the player with `faults` on its files `files` (paths below the player, bytes).
    std::unique_ptr<testing_support::FaultyPlayer> mount(const std::vector<std::pair<std::string, std::string>>& files,
                                                          const testing_support::FaultyPlayer::Faults& faults = {}) const
    {
        // The music folder is made even if no song is given, so a player that still answers always
        // has one to be checked.
        tree.makeFolder("source/" + std::string(PlayerLayout::musicFolder));
        for (const auto& [path, bytes] : files)
            tree.write("source/" + path, bytes);
        // The files are in place before the player is mounted on them. The caller keeps the
        // returned object for as long as it needs the player, and may use it to make the player
        // vanish.
        auto player = std::make_unique<testing_support::FaultyPlayer>(tree / "source", tree / "Volumes/Pod", faults);
        EXPECT_EQ(player->failure(), "");
        return player;
    }
};

TEST_F(PlayerReportOnAFaultyPlayerTest, ThroughAPlayerThatAnswersTheReportIsThePlainOne)
{
    // The control for the tests that follow: with no faults set, the faulty player must make no
    // difference, so a failure in the others comes from their faults.
    const auto player = mount({{PlayerLayout::pathOf(Control::Database), DatabaseWriter::write(smallLibrary())}});
    writeWhole("Pod");
    for (const char* name : {"volumes", "DebugList", "Songs", "Playlist"})
        EXPECT_EQ(tree.read(std::string("Tracebox/") + name), plainReport(name)) << name;
}

TEST_F(PlayerReportOnAFaultyPlayerTest, DeviceFilesThatCannotBeReadAreLeftOutAndFailNothing)
{
    testing_support::FaultyPlayer::Faults faults;
    // Only SysInfo fails to read. A device file is an extra to the report: without it the status
    // stays 0 and the log runs to its end, whereas a database that cannot be read ends the report.
    faults.failedReads = {PlayerLayout::pathOf(Control::SysInfo)};
    const auto player = mount({{PlayerLayout::pathOf(Control::Database), DatabaseWriter::write(smallLibrary())},
                               {PlayerLayout::pathOf(Control::SysInfo), classicSysInfo},
                               {PlayerLayout::pathOf(Control::SysInfoExtended), classicExtended}},
                              faults);
    writeWhole("Pod");
    EXPECT_EQ(report("DebugList"), fullLog);
    EXPECT_FALSE(tree.exists("Tracebox/SysInfo")) << "no part of a copy is left";
    EXPECT_EQ(tree.read("Tracebox/SysInfoExtended"), classicExtended);
    EXPECT_EQ(report("Device").find("ModelNumStr"), std::string::npos);
}

TEST_F(PlayerReportOnAFaultyPlayerTest, ADatabaseThatCannotBeReadFromThePlayerEndsTheReportAfterTheVolumes)
{
    using Faults = testing_support::FaultyPlayer::Faults;
    const std::string small = DatabaseWriter::write(smallLibrary());
    const std::string large = DatabaseWriter::write(largeLibrary());
    const std::string compressed = CompressedDatabaseWriter::write(smallLibrary());
    const std::string io = std::strerror(EIO);
    const std::string gone = std::strerror(ENOTCONN);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        // Each row changes a fresh set of faults, so none carries over. A limit of 300000 bytes is
        // used only with the large library: its 8000 track headers are longer than 40 bytes each,
        // which makes over 320000 bytes, so the cable goes before the copy is complete.
        std::function<void(Faults&)> faults;
        bool vanish;  // before the report
        const char* file;
        // A player that vanishes in the middle of a read may be reported by the system with either
        // of two codes, so one match is enough.
        std::vector<std::string> reasons;  // any one of them
        // The files expected beside DebugList and volumes. A player that has stopped answering
        // leaves none of them, while one with only a failing file is still described and checked.
        Names left;
    } cases[] = {
        {"its reads fail", {{PlayerLayout::pathOf(Control::Database), small}},
         [](Faults& f) { f.failedReads = {PlayerLayout::pathOf(Control::Database)}; }, false, "iTunesDB", {io},
         {"Checks", "Device", "Summary"}},
        {"the cable is pulled at its opening", {{PlayerLayout::pathOf(Control::Database), small}},
         [](Faults& f) { f.failAfterOpens = 0; }, false, "iTunesDB", {io}, {}},
        {"the cable is pulled during the copy", {{PlayerLayout::pathOf(Control::Database), large}},
         [](Faults& f) { f.failAfterBytes = 300000; }, false, "iTunesDB", {io}, {}},
        {"the player vanishes during the copy", {{PlayerLayout::pathOf(Control::Database), large}},
         [](Faults& f) { f.vanishAfterBytes = 300000; }, false, "iTunesDB", {gone, std::strerror(ECONNABORTED)}, {}},
        {"the player is gone before the database", {{PlayerLayout::pathOf(Control::Database), small}}, [](Faults&) {}, true,
         "iTunesDB", {gone}, {}},
        {"the compressed one's reads fail, after the plain one was copied",
         {{PlayerLayout::pathOf(Control::Database), small}, {PlayerLayout::pathOf(Control::CompressedDatabase), compressed}},
         [](Faults& f) { f.failedReads = {"*/iTunesCDB"}; }, false, "iTunesCDB", {io}, {"Checks", "Device", "Summary", "iPodDB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::removeTree(tree / "Tracebox");
        // The source goes as well as the report, since some rows have a compressed database and
        // others do not.
        testing_support::removeTree(tree / "source");
        Faults faults;
        c.faults(faults);
        const auto player = mount(c.files, faults);
        // Vanishing comes after the mounting and before the report: the volume is still there to
        // be found by name, but nothing on it can be read.
        if (c.vanish)
            player->vanish();
        const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", "Pod");
        EXPECT_EQ(outcome.status, 2);
        bool named = false;
        for (const std::string& reason : c.reasons)
            named = named
                    || outcome.message
                           == "tracebox: could not read " + std::string(c.file) + " from \"Pod\": " + reason
                                  + "; the log ends with \"passed volumes\"\n";
        EXPECT_TRUE(named) << outcome.message;
        EXPECT_EQ(report("DebugList"), "[\"passed volumes\"]");
        // A player that still answers is described all the same.
        Names left = c.left;
        // These two exist in every row. The sort is needed because tree.list() gives its names in
        // order and the comparison is by position.
        left.push_back("DebugList");
        left.push_back("volumes");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(tree.list("Tracebox"), left) << "no copy of what could not be read, and nothing decoded";
    }
}

TEST_F(PlayerReportOnAFaultyPlayerTest, ACompressedDatabaseThatFailsToReadWhileItInflatesIsNamedWithTheSystemsReason)
{
    // Stored as it is, the stream is megabytes long: the cable goes at the inflating's first read,
    // or halfway through it, while the tracks are decoded.
    const std::string compressed = CompressedDatabaseWriter::compress(DatabaseWriter::write(largeLibrary()), 0);
    for (const std::uint64_t after : {std::uint64_t{0x400}, std::uint64_t{compressed.size() / 2}}) {
        SCOPED_TRACE(after);
        testing_support::removeTree(tree / "Tracebox");
        testing_support::removeTree(tree / "source");
        testing_support::FaultyPlayer::Faults faults;
        // The copy reads the whole file once, which uses up compressed.size() bytes. What is added
        // to it decides how far the second reading, the one that inflates, may go: 1024 bytes, or
        // half of the stream.
        faults.failAfterBytes = compressed.size() + after;
        // Without this the second reading could be served from the system's cache, and the fault
        // would not be met at all.
        faults.uncachedReads = true;
        const auto player = mount({{PlayerLayout::pathOf(Control::CompressedDatabase), compressed}}, faults);
        const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", "Pod");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.message, "tracebox: could not read iTunesCDB from \"Pod\": " + std::string(std::strerror(EIO))
                                       + " while reading the database; the log ends with \"passed database\"\n");
        EXPECT_EQ(report("DebugList"), "[\"passed volumes\", \"passed database\"]");
        // The copy was complete before the cable went and is kept. Checks, Device and Summary are
        // absent because the player no longer answers.
        EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "iPodCDB", "volumes"}));
        EXPECT_EQ(tree.read("Tracebox/iPodCDB"), compressed);
    }
}

TEST_F(PlayerReportOnAFaultyPlayerTest, AReportCutShortByThePlayerKeepsWhatAnEarlierRunLeft)
{
    testing_support::FaultyPlayer::Faults faults;
    // The limit falls inside the copy of the large database, so the copy is begun but never
    // finished, and no iPodDB may remain. The Songs file from before is not touched, as the tracks
    // are never reached.
    faults.failAfterBytes = 300000;
    const auto player = mount({{PlayerLayout::pathOf(Control::Database), DatabaseWriter::write(largeLibrary())}}, faults);
    tree.write("Tracebox/Songs", "left by an earlier run");
    EXPECT_EQ(PlayerReport::write(host, "/Tracebox", "Pod").status, 2);
    EXPECT_EQ(tree.read("Tracebox/Songs"), "left by an earlier run");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Songs", "volumes"})) << "no part of a copy is left";
}

TEST_F(PlayerReportOnAFaultyPlayerTest, APlayerPulledWhileTheTracksAreDecodedEndsTheReportInTheTracks)
{
    // Every read reaches the player, so the cable goes a megabyte into the decode of the tracks,
    // whichever of the decoding threads reads there first.
    const std::string database = DatabaseWriter::write(largeLibrary());
    testing_support::FaultyPlayer::Faults faults;
    // The first database.size() bytes go to the copy, and the further 1048576 to opening the
    // database and decoding its tracks. The log therefore gets as far as "passed database init",
    // two steps beyond a failure during the copy.
    faults.failAfterBytes = database.size() + (1U << 20);
    faults.uncachedReads = true;
    const auto player = mount({{PlayerLayout::pathOf(Control::Database), database}}, faults);
    tree.write("Tracebox/Songs", "left by an earlier run");
    const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", "Pod");
    EXPECT_EQ(outcome.status, 2);
    // The system's own reason is given, not "Bad File Format": a read that failed must not be told
    // as damage in the database's content.
    EXPECT_EQ(outcome.message, "tracebox: could not read iTunesDB from \"Pod\": " + std::string(std::strerror(EIO))
                                   + " while reading the tracks; the log ends with \"passed database init\"\n");
    EXPECT_EQ(report("DebugList"), logCutInTracks);
    EXPECT_EQ(tree.read("Tracebox/Songs"), "left by an earlier run");
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), database);
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Songs", "iPodDB", "volumes"})) << "no temporary file is left";
}

} // namespace
} // namespace diagnostic

namespace diagnostic {
namespace {

// The player "Pod" of a memory player holding `database`, a classic's device files and one song.
std::unique_ptr<testing_support::MemoryPlayer> damagedPod(const std::string& database)
{
    // The player comes back without any fault; each test adds those it needs. The one song is the
    // file that every track of largeLibrary() names, while smallLibrary() names another, so there
    // it counts as extra.
    auto pod = std::make_unique<testing_support::MemoryPlayer>("Pod");
    pod->addFile(PlayerLayout::pathOf(Control::Database), database);
    pod->addFile(PlayerLayout::pathOf(Control::SysInfo), classicSysInfo);
    pod->addFile(PlayerLayout::pathOf(Control::SysInfoExtended), classicExtended);
    pod->addFile(PlayerLayout::pathOfMusic("F01/X.mp3"), "song");
    return pod;
}

TEST_F(PlayerReportTest, ADatabaseWithAnUnreadableRangeIsCopiedWithZerosThereAndReportedAsFarAsItReads)
{
    const std::string database = DatabaseWriter::write(largeLibrary());
    // What is lost is counted in whole sectors of 512 bytes. From the start of a sector, 4096
    // bytes are 8 sectors, shown as 4.1 KB; begun within one, they touch 9, which is 4608 bytes or
    // 4.6 KB. At the end of the file only the bytes of the last, short sector count.
    const struct {
        const char* name;
        std::uint64_t offset;  // of the unreadable range of 4 KiB
        std::uint64_t length;
        std::string unreadable;  // as the log gives it
    } cases[] = {
        {"a range at a sector's start", database.size() / 2 / 512 * 512, 4096, "4.1 KB"},
        {"a range across sectors", database.size() / 2 + 100, 4096, "4.6 KB"},
        {"the last bytes, in a sector cut short", database.size() - 10, 10, ReportSummary::size(database.size() % 512)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::removeTree(tree / "Tracebox");
        const auto pod = damagedPod(database);
        pod->failReadsOf(PlayerLayout::pathOf(Control::Database), c.offset, c.length);
        const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", *pod);
        EXPECT_EQ(outcome.status, 2);
        const std::string damage = std::string(c.unreadable) + " of iTunesDB could not be read";
        // Only the first line of the message is compared. The zeros in the copy may also stop the
        // decoding, which adds a line of its own that depends on where the damage lies.
        EXPECT_EQ(outcome.message.substr(0, outcome.message.find('\n') + 1),
                  "tracebox: " + damage + " from \"Pod\": " + std::strerror(EIO) + "; its copy iPodDB holds zeros there\n");
        // The copy: every byte that read, zeros for each sector that did not.
        const std::string copy = tree.read("Tracebox/iPodDB");
        ASSERT_EQ(copy.size(), database.size());
        // The range is widened to whole sectors: an offset of 1100 and a length of 10 would give
        // 1024 to 1536.
        const std::uint64_t start = c.offset / 512 * 512;
        // Rounding up may pass the end of the file when the damage is in the last sector, so the
        // end is held to the file's size.
        const std::uint64_t end = std::min<std::uint64_t>((c.offset + c.length + 511) / 512 * 512, database.size());
        EXPECT_EQ(copy.substr(0, start), database.substr(0, start));
        EXPECT_EQ(copy.substr(start, end - start), std::string(end - start, '\0'));
        EXPECT_EQ(copy.substr(end), database.substr(end));
        const std::string log = report("DebugList");
        // Only the beginning of the log is fixed: the step of the database carries the amount that
        // could not be read, and how many steps follow depends on the range.
        EXPECT_TRUE(log.starts_with("[\"passed volumes\", \"passed database, " + std::string(c.unreadable) + " unreadable\"")) << log;
        // The player's own facts and the checks are there whatever became of the database.
        EXPECT_NE(report("Device").find("xB029"), std::string::npos);
        EXPECT_NE(report("Checks").find("\"files\": 1"), std::string::npos) << report("Checks");
        const std::string summary = tree.read("Tracebox/Summary");
        EXPECT_TRUE(summary.starts_with("Damage: " + damage + "; its copy iPodDB holds zeros there\n")) << summary;
        // The line of the library must not end in "OK" for any of the ranges, even when the damage
        // touched no track.
        EXPECT_EQ(summary.find("playlist OK"), std::string::npos) << "a damaged library is never whole";
    }
}

TEST_F(PlayerReportTest, ADamagedDatabaseGivesTheTracksBeforeTheDamage)
{
    const std::string database = DatabaseWriter::write(largeLibrary());
    const auto pod = damagedPod(database);
    // Halfway through the file the records turn into zeros. Song 1 lies well before that point and
    // song 8000 well after it, so one must be in Songs and the other must not.
    pod->failReadsOf(PlayerLayout::pathOf(Control::Database), database.size() / 2, 4096);
    const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", *pod);
    EXPECT_EQ(outcome.status, 2);
    // The zeros are no records: the tracks are those before them, as on any such bytes.
    const std::string songs = report("Songs");
    EXPECT_NE(songs.find("\"Song 1 & <more>\""), std::string::npos);
    EXPECT_EQ(songs.find("\"Song 8000 & <more>\""), std::string::npos);
    const std::string summary = tree.read("Tracebox/Summary");
    // The damage has to be told before the model. If the line were absent, find() would give npos,
    // which is less than nothing, and the check would fail too.
    EXPECT_LT(summary.find("Damage:"), summary.find("Model:"));
    EXPECT_NE(summary.find("as far as the damaged database could be read"), std::string::npos) << summary;
}

TEST_F(PlayerReportTest, ADatabaseThatFailsToDecodeStillGetsTheDeviceTheChecksAndTheSummary)
{
    // Here every byte can be read, but the second track cannot be decoded. The report ends with
    // the status 2 as for the mounted player, yet the player still answers, so its device facts,
    // the checks and the summary are written.
    const auto pod = damagedPod(damagedLibrary());
    const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", *pod);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.message.find("Bad File Format while reading the tracks"), std::string::npos) << outcome.message;
    EXPECT_EQ(report("DebugList"), logCutInTracks) << "the log stays where the message says it ends";
    EXPECT_NE(report("Device").find("xB029"), std::string::npos);
    const std::string summary = tree.read("Tracebox/Summary");
    // The Summary opens with the damage although no read failed: a library decoded only in part
    // counts as damage as well.
    EXPECT_TRUE(summary.starts_with("Damage: the database could be decoded only in part")) << summary;
}

TEST_F(PlayerReportTest, AMusicFolderThatCannotBeListedIsNamedNeverCountedAsWhole)
{
    const auto pod = damagedPod(DatabaseWriter::write(smallLibrary()));
    // The lost file exists but sits in the folder that fails to list, so it can be neither counted
    // nor found. The report itself succeeds with the status 0, and the folder is named in Checks
    // and in the Summary.
    pod->addFile(PlayerLayout::pathOfMusic("F03/LOST.mp3"), "lost");
    pod->failListingOf(std::string(PlayerLayout::musicFolder) + "/F03");
    const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", *pod);
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    EXPECT_NE(report("Checks").find("\"unreadable folders\": [\"F03\"]"), std::string::npos) << report("Checks");
    const std::string summary = tree.read("Tracebox/Summary");
    EXPECT_NE(summary.find("F03 could not be read"), std::string::npos) << summary;
    // With a folder unseen, the Summary cannot know that no file is left over, so it must not say
    // so.
    EXPECT_EQ(summary.find(" none left over OK"), std::string::npos) << summary;
}

// The songs of a folder that cannot be listed may well be there: none of them is counted
// missing, whatever the case of its location; the songs of the folders that list still are.
TEST_F(PlayerReportTest, TheTracksOfAFolderThatCannotBeListedAreNotCountedMissing)
{
    Database database;
    std::uint32_t identifier = 1;
    // The first three lie in F03 in some case or depth and are not counted. F030 merely begins
    // with the same letters and is another folder, so its song is missing, as is F01/GONE.mp3;
    // F01/HERE.mp3 is found. That makes 2 missing.
    for (const char* file : {"F03/A.mp3", "f03/B.mp3", "F03/deep/C.mp3", "F01/GONE.mp3", "F030/X.mp3", "F01/HERE.mp3"}) {
        dbwriter::Track track;
        track.identifier = identifier++;
        // The path also serves as the title, so that a track can be recognized in the report.
        track.strings = {{1, file}, {2, player::TrackLocation::locationOfFile(file)}};
        database.tracks.push_back(track);
    }
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks)};
    const auto pod = damagedPod(DatabaseWriter::write(database));
    pod->addFile(PlayerLayout::pathOfMusic("F03/A.mp3"), "unseen");
    pod->addFile(PlayerLayout::pathOfMusic("F01/HERE.mp3"), "here");
    pod->failListingOf(std::string(PlayerLayout::musicFolder) + "/F03");
    const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", *pod);
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    // Only the two tracks from folders that could be listed are missing, each named by its
    // location in the player's own form with ":" between the parts.
    EXPECT_NE(report("Checks").find("\"missing\": [\":iPod_Control:Music:F01:GONE.mp3\", \":iPod_Control:Music:F030:X.mp3\"]"),
              std::string::npos)
        << report("Checks");
    const std::string summary = tree.read("Tracebox/Summary");
    EXPECT_NE(summary.find(", but F03 could not be read; 2 tracks whose files are missing, "), std::string::npos) << summary;
}

TEST_F(PlayerReportTest, CopiesOfTheDeviceFilesStopWhereTheirReadingStops)
{
    const auto pod = damagedPod(DatabaseWriter::write(smallLibrary()));
    // The file is longer than the limit by the length of classicSysInfo, so its copy must stop at
    // exactly longestDeviceFile bytes. The other device file is shorter and is copied whole.
    pod->addFile(PlayerLayout::pathOf(Control::SysInfo), classicSysInfo + std::string(DeviceReport::longestDeviceFile, 'x'));
    PlayerReport::write(host, "/Tracebox", *pod);
    EXPECT_EQ(tree.read("Tracebox/SysInfo").size(), DeviceReport::longestDeviceFile);
    EXPECT_EQ(tree.read("Tracebox/SysInfoExtended"), classicExtended);
}

// smallLibrary() with tracks of no file after its two, `tracks` in all: a library whose Play Counts
// is long enough to lose a sector in the middle.
std::string libraryOf(std::size_t tracks)
{
    Database database = smallLibrary();
    // Identifiers start at 100 to stay clear of those that smallLibrary() uses. The loop runs
    // until the total is reached, so its own two tracks count: libraryOf(60) adds 58.
    for (std::uint32_t identifier = 100; database.tracks.size() < tracks; ++identifier) {
        dbwriter::Track track;
        track.identifier = identifier;
        database.tracks.push_back(track);
    }
    return DatabaseWriter::write(database);
}

TEST_F(PlayerReportTest, DamagedFilesOfThePlaysAreCopiedWithZerosAndTold)
{
    // 60 entries of 28 bytes after the header: the sector from 1024 holds parts of entries 33 to 51.
    std::vector<std::uint32_t> plays(60, 1);
    // The numbers fit a header of 96 bytes. Entry 33 starts at 1020, so its play count ends just
    // before the damaged sector and survives, while the counts of entries 34 to 51 are zeros. That
    // is 18 plays lost of 60, hence "at least 42 plays of 42 tracks" below.
    const std::string counts = playCounts(plays);
    const std::string io = std::strerror(EIO);
    const struct {
        const char* name;
        std::function<void(testing_support::MemoryPlayer&)> damage;
        std::string message;
        std::string line;
        Names copies;
    } cases[] = {
        {"a sector of Play Counts",
         [](testing_support::MemoryPlayer& p) { p.failReadsOf(PlayerLayout::pathOf(Control::PlayCounts), 1100, 10); },
         "tracebox: 512 bytes of Play Counts could not be read from \"Pod\": " + io + "; its copy Play Counts holds zeros there\n",
         "Plays: at least 42 plays of 42 tracks waiting to be synced, kept in the copy of Play Counts, but 512 bytes of Play "
         "Counts could not be read; its copy Play Counts holds zeros there",
         {"Play Counts", "iTunesPState"}},
        {"all of Play Counts", [](testing_support::MemoryPlayer& p) { p.failReadsOf(PlayerLayout::pathOf(Control::PlayCounts)); },
         "tracebox: could not read Play Counts from \"Pod\": " + io + "\n", "Plays: unknown, Play Counts could not be read",
         {"iTunesPState"}},
        {"all of iTunesPState", [](testing_support::MemoryPlayer& p) { p.failReadsOf(PlayerLayout::pathOf(Control::PlayerState)); },
         "tracebox: could not read iTunesPState from \"Pod\": " + io + "\n",
         "Plays: 60 plays of 60 tracks waiting to be synced, kept in the copy of Play Counts, but iTunesPState could not be read",
         {"Play Counts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::removeTree(tree / "Tracebox");
        // The library has as many tracks as Play Counts has entries. With another number the plays
        // would be told as not matching this database, and the damage could not be seen in the
        // line.
        const auto pod = damagedPod(libraryOf(plays.size()));
        pod->addFile(PlayerLayout::pathOf(Control::PlayCounts), counts);
        pod->addFile(PlayerLayout::pathOf(Control::PlayerState), playerState);
        c.damage(*pod);
        const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", *pod);
        // Damage to the files of the plays gives a message but leaves the status 0, unlike damage
        // to the database, because everything that is decoded is still complete.
        EXPECT_EQ(outcome.status, 0) << "the report is whole: its copies hold what the player gives";
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(report("DebugList"), fullLog);
        const std::string summary = tree.read("Tracebox/Summary");
        EXPECT_EQ(lineStarting(summary, "Plays:"), c.line);
        EXPECT_EQ(lineStarting(summary, "Library:"), "Library: 60 tracks, 2 playlists OK") << "the database is whole";
        Names copies;
        for (const std::string& name : tree.list("Tracebox"))
            if (name == "Play Counts" || name == "iTunesPState")
                copies.push_back(name);
        // A file of which nothing could be read gets no copy, while one that lost a single sector
        // does.
        EXPECT_EQ(copies, c.copies) << "no copy of zeros alone";
    }
    // The copy of the damaged sector: every byte that read, zeros for the sector that did not.
    const auto pod = damagedPod(libraryOf(plays.size()));
    pod->addFile(PlayerLayout::pathOf(Control::PlayCounts), counts);
    // The ten unreadable bytes from 1100 lie in the sector from 1024 to 1536, and the whole of it
    // becomes zeros in the copy. The bytes on both sides must be the player's own.
    pod->failReadsOf(PlayerLayout::pathOf(Control::PlayCounts), 1100, 10);
    testing_support::removeTree(tree / "Tracebox");
    PlayerReport::write(host, "/Tracebox", *pod);
    EXPECT_EQ(tree.read("Tracebox/Play Counts"), counts.substr(0, 1024) + std::string(512, '\0') + counts.substr(1536));
}

TEST_F(PlayerReportTest, APlayerPulledOutNeverHasItsPlaysToldAsNone)
{
    // Pulled out after each number of opens in turn: whenever the Summary is written, its Plays
    // line counts the plays that Play Counts holds or says they are unknown.
    const std::string counts = playCounts({2, 3});
    // The limit moves through the report one open at a time, so the player goes away at a
    // different step in each round, from the very first open onwards.
    for (std::size_t opens = 0; opens < 16; ++opens) {
        SCOPED_TRACE(opens);
        testing_support::removeTree(tree / "Tracebox");
        const auto pod = damagedPod(DatabaseWriter::write(smallLibrary()));
        pod->addFile(PlayerLayout::pathOf(Control::PlayCounts), counts);
        pod->stopAnsweringAfterOpens(opens);
        PlayerReport::write(host, "/Tracebox", *pod);
        // When the player is gone early, no Summary is written and there is nothing to check. The
        // claim is only about a Summary that exists.
        if (!std::filesystem::exists(tree / "Tracebox/Summary"))
            continue;
        const std::string line = lineStarting(tree.read("Tracebox/Summary"), "Plays:");
        // Two answers are allowed: the full count of 2 + 3 = 5, or unknown. "None waiting" would
        // tell the reader that nothing is lost when there are plays on the player.
        EXPECT_TRUE(line == "Plays: 5 plays of 2 tracks waiting to be synced, kept in the copy of Play Counts OK"
                    || line == "Plays: unknown, Play Counts could not be read")
            << line;
    }
}

// A Play Counts that cannot be opened on a player that still answers may hold plays: they are
// unknown, never none; a player without one has none waiting.
TEST_F(PlayerReportTest, APlayCountsThatCannotBeOpenedHasItsPlaysUnknown)
{
    // The code of the failed opening decides the answer. Only ENOENT says that there is no such
    // file and so no plays; any other code in the table leaves open what the file holds.
    const struct {
        int code;
        const char* said;
    } cases[] = {
        {EIO, "Plays: unknown, Play Counts could not be read"},
        {EACCES, "Plays: unknown, Play Counts could not be read"},
        {ENOENT, "Plays: none waiting to be synced OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        testing_support::removeTree(tree / "Tracebox");
        const auto pod = damagedPod(DatabaseWriter::write(smallLibrary()));
        pod->addFile(PlayerLayout::pathOf(Control::PlayCounts), playCounts({2, 3}));
        // The file with its five plays is present in every row, so "none waiting" in the last one
        // comes from the code alone.
        pod->failOpensOf(PlayerLayout::pathOf(Control::PlayCounts), c.code);
        PlayerReport::write(host, "/Tracebox", *pod);
        EXPECT_EQ(lineStarting(tree.read("Tracebox/Summary"), "Plays:"), c.said);
    }
}

TEST_F(PlayerReportTest, AReportFolderOthersCanWriteIsRefused)
{
    const auto pod = damagedPod(DatabaseWriter::write(smallLibrary()));
    // Writable by all, by the group alone, by others alone, and by all with the sticky bit: each
    // is enough for a refusal. The sticky bit limits who may remove files but still lets others
    // add them.
    for (const mode_t mode : {0777, 0775, 0757, 01777}) {
        SCOPED_TRACE(mode);
        testing_support::removeTree(tree / "Tracebox");
        tree.makeFolder("Tracebox");
        // The mode is set by chmod() because the mode given when a folder is made is narrowed by
        // the process's umask.
        ASSERT_EQ(::chmod((tree / "Tracebox").c_str(), mode), 0);
        const PlayerReport::Outcome outcome = PlayerReport::write(host, "/Tracebox", *pod);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.message.find("other users may write into it"), std::string::npos) << outcome.message;
        // The refusal must come before the first document is written, not after a part of the
        // report is in the folder.
        EXPECT_EQ(tree.list("Tracebox"), Names{}) << "nothing is written into it";
    }
}

TEST(ReportFolder, OnlyAFolderOfThisUserAloneIsTrusted)
{
    // The state is filled in by hand, so the rule can be tried with another owner without being
    // root. untrusted() gives the reason for a refusal as text, and an empty text when the folder
    // is accepted. Another user's folder is refused whatever its mode, even with 0755.
    struct stat state {};
    const uid_t me = ::geteuid();
    const struct {
        uid_t owner;
        mode_t mode;
        bool trusted;
    } cases[] = {{me, S_IFDIR | 0755, true},  {me, S_IFDIR | 0700, true},   {me, S_IFDIR | 0777, false},
                 {me, S_IFDIR | 01777, false}, {me, S_IFDIR | 0775, false}, {me + 1, S_IFDIR | 0755, false},
                 {me + 1, S_IFDIR | 01777, false}};
    for (const auto& c : cases) {
        state.st_uid = c.owner;
        state.st_mode = c.mode;
        EXPECT_EQ(ReportFolder::untrusted(state).empty(), c.trusted) << c.owner << " " << std::oct << c.mode;
    }
}

} // namespace
} // namespace diagnostic

namespace diagnostic {
namespace {

// Whether an ordinary user (uid and gid 65534), in a child process of its own, may write a report
// into the folder at `path` of `host`: its exit status, 0 when the report's file was written, 1
// when the folder was refused, 2 when the user could not be taken on.
namespace fs = std::filesystem;

int writeAsOrdinaryUser(const platform::Host& host, const std::string& path)
{
    // The user is changed in a child process because giving up root for good in the test's own
    // process would spoil the tests after it.
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: the groups are given up first and the user last, since a process that
        // is no longer root may not change its groups. The real, effective and saved identifiers
        // are all set, so there is no way back.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        ReportFolder folder(platform::FileManager(host), path);
        // Writing returns nothing here; a refusal or a failed write is remembered by the folder
        // and asked for afterwards with failure().
        folder.writeText("Summary", "text");
        ::_exit(folder.failure() ? 1 : 0);
    }
    int status = 0;
    // A child that could not be made or waited for, or that was ended by a signal, gives -1. No
    // row expects that value, so it fails the test and is not taken for a refusal.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(PlayerReportTest, AnOrdinaryUserWritesOnlyIntoAFolderOfItsOwnThatOthersCannotWrite)
{
    // Only root may give a folder to another user and take that user on, so without root the test
    // has nothing to try.
    if (::geteuid() != 0)
        GTEST_SKIP() << "taking on another user needs root";
    // The tree is the test's own: the other user may pass through it to the folders in it.
    fs::permissions(tree.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Only the first folder is accepted. The others are refused for being open to all, in two rows
    // although root owns them, and the sticky bit does not change that.
    const struct {
        const char* name;
        uid_t owner;
        fs::perms mode;
        int status;
    } cases[] = {
        {"its own folder", 65534, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, 0},
        {"its own folder, open to all", 65534, fs::perms::all, 1},
        {"root's folder open to all, as /tmp is", 0, fs::perms::all | fs::perms::sticky_bit, 1},
        {"root's folder it may write", 0, fs::perms::all, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::removeTree(tree / "Tracebox");
        tree.makeFolder("Tracebox");
        // The folder is given its owner and then its mode. The tree is made by root, so without
        // this every row would have root as the owner.
        ASSERT_EQ(::chown((tree / "Tracebox").c_str(), c.owner, c.owner), 0);
        fs::permissions(tree / "Tracebox", c.mode);
        const int status = writeAsOrdinaryUser(host, "/Tracebox");
        if (status == 2)
            GTEST_SKIP() << "another user cannot be taken on here";
        EXPECT_EQ(status, c.status);
        // The exit status alone could be wrong about what happened, so the file itself is looked
        // for: it must be there exactly when the folder was accepted.
        EXPECT_EQ(tree.exists("Tracebox/Summary"), c.status == 0);
    }
}

} // namespace
} // namespace diagnostic
