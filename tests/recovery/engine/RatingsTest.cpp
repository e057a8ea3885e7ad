// SPDX-License-Identifier: GPL-3.0-or-later
// The player's ratings and play counts kept: in the copies' tags (read back by readers that share
// no code with Songlift), in the library table and in the scrobbling log, and a re-run that knows
// the copies it made.
#include "ChildProcess.h"
#include "CopyFileStream.h"
#include "CopyNote.h"
#include "DatabaseWriter.h"
#include "LibraryTable.h"
#include "PlayCountsWriter.h"
#include "PlayerLayout.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"
#include "ScrobblerLog.h"
#include "SongFigures.h"
#include "TagBytes.h"
#include "TrackLocation.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace recovery {
namespace {

using player::PlayerLayout;
using testing_support::Sandbox;

constexpr std::uint32_t from1904 = 2082844800;
// 2024-03-01T12:00:00Z and 2023-01-02T03:04:05Z, as Unix times.
constexpr std::int64_t march2024 = 1709294400;
constexpr std::int64_t january2023 = 1672628645;

class Quiet final : public ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// A song of the test player: its file below the music folder and bytes, and what its catalogue
// track says (no track where `catalogued` is false).
struct Song {
    std::string file;
    std::string bytes;
    std::string title;
    std::uint8_t rating = 0;
    std::uint32_t plays = 0;
    std::uint32_t skips = 0;
    std::int64_t lastPlayed = 0;  // Unix, UTC; 0 never
    bool catalogued = true;
};

class RatingsTest : public ::testing::Test {
protected:
    void SetUp() override { sandbox.addPlayer("Pod"); }

    // Puts `songs` on the player of `tree`, with a catalogue of those catalogued: the album
    // "Kept", the album artist "Various", disc 2, added 2023-01-02T03:04:05Z. Without `files`,
    // only the catalogue is written.
    static void putSongs(const testing_support::TempTree& tree, const std::vector<Song>& songs, bool files = true)
    {
        dbwriter::Database db;
            for (std::size_t i = 0; i < songs.size(); ++i) {
            const Song& song = songs[i];
            if (files)
                tree.write(Sandbox::music("Pod", song.file), song.bytes);
            if (!song.catalogued)
                continue;
            dbwriter::Track track;
            track.identifier = static_cast<std::uint32_t>(100 + i);
            track.length = 183500;
            track.trackNumber = static_cast<std::uint32_t>(i + 1);
            track.year = 1999;
            track.rating = song.rating;
            track.playCount = song.plays;
            track.lastPlayed = song.lastPlayed == 0 ? 0 : static_cast<std::uint32_t>(song.lastPlayed + from1904);
            track.modified = static_cast<std::uint32_t>(january2023 + from1904);
            track.discNumber = 2;
            track.skipCount = song.skips;
            track.strings = {{1, song.title}, {2, player::TrackLocation::locationOfFile(song.file)}, {3, "Kept"},
                             {4, "Band"}, {5, "Pop"}, {22, "Various"}};
            db.tracks.push_back(track);
        }
        db.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", db.tracks)};
        tree.write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::Database)),
                   dbwriter::DatabaseWriter::write(db));
    }
    void putSongs(const std::vector<Song>& songs, bool files = true) const { putSongs(tree(), songs, files); }

    static RecoverySummary recover(const Sandbox& in, RecoveryWorker::Ratings ratings = RecoveryWorker::Ratings::Keep,
                                   RecoveryWorker::Naming naming = RecoveryWorker::Naming::OwnNames)
    {
        Quiet quiet;
        return RecoveryWorker::run(in.host(), "Pod", quiet, {}, naming, RecoveryWorker::Playlists::Leave,
                                   RecoveryWorker::Folders::Flat, ratings);
    }
    RecoverySummary recover(RecoveryWorker::Ratings ratings = RecoveryWorker::Ratings::Keep) const
    {
        return recover(sandbox, ratings);
    }

    static std::string output(const std::string& name = "") { return "home/Desktop/Songlift" + (name.empty() ? "" : "/" + name); }
    const testing_support::TempTree& tree() const { return sandbox.tree(); }

    // What the foreign reader of `mode` says of the files `names` of the output folder, a line each.
    std::vector<std::string> readBack(const std::string& mode, const std::vector<std::string>& names) const
    {
        std::vector<std::string> argv{"/usr/bin/python3", RATINGS_CHECK, mode};
        for (const std::string& name : names)
            argv.push_back(tree() / output(name));
        const std::string log = tree() / "check.log";
        std::filesystem::remove(log);
        EXPECT_EQ(testing_support::ChildProcess::run(argv, log), 0) << tree().read("check.log");
        std::vector<std::string> lines;
        std::istringstream text(tree().read("check.log"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    Sandbox sandbox;
};

const std::string audio(800, '\0');

// The fields `first` to `first + count - 1`, counted from 0, of a row of the table as the foreign
// reader gives it ("a | b | c").
std::string fieldsOf(const std::string& row, std::size_t first, std::size_t count)
{
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = row.find(" | ", start);
        fields.push_back(row.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 3;
    }
    std::string kept;
    for (std::size_t i = first; i < first + count && i < fields.size(); ++i)
        kept += (i == first ? "" : " | ") + fields[i];
    return kept;
}

std::vector<Song> everyKind()
{
    return {
        {"F00/ID24.mp3", tagbytes::id3v2("Own Title", "Band", 64) + tagbytes::mpegFrames(8), "Rated Four", 80, 12, 3,
         march2024},
        {"F01/BARE.mp3", tagbytes::mpegFrames(8), "Never Played"},
        {"F02/MP4A.m4a", tagbytes::mp4File("Own Title", "Band", audio), "Rated Five", 100, 7, 0, march2024},
        {"F03/AIFF.aif", tagbytes::aiffFile(audio, ""), "Rated Three", 60, 1},
        {"F04/WAVE.wav", tagbytes::wavFile(audio, ""), "Rated One", 20, 2, 5},
        {"F05/JUNK.mp3", std::string(3000, 'x'), "Not Audio", 40, 1},
        {"F06/BOOK.aa", "an audible book", "Audible", 40, 1},
        {"F07/LOST.mp3", tagbytes::mpegFrames(4), "", 0, 0, 0, 0, false},
    };
}

// Each kind the player plays takes the rating and counts in the forms its readers expect; a file
// that is no such kind, or not what its name says, arrives as it was and is counted; a file the
// catalogue does not know arrives as it was, uncounted; the player's files are not touched.
TEST_F(RatingsTest, EachKindTakesTheFiguresInItsFormsAndWhatCannotTakeThemArrivesUnchanged)
{
    const std::vector<Song> songs = everyKind();
    putSongs(songs);
    const RecoverySummary summary = recover();
    EXPECT_EQ(summary.copied, songs.size());
    ASSERT_TRUE(summary.ratings);
    EXPECT_EQ(summary.ratings->refused, 2u) << "the file that is no MPEG and the audible book";
    EXPECT_TRUE(summary.ratings->libraryFailure.ok());
    for (const Song& song : songs)
        EXPECT_EQ(tree().read(Sandbox::music("Pod", song.file)), song.bytes) << song.file << ": the player's file changed";
    for (const char* unchanged : {"JUNK.mp3", "BOOK.aa", "LOST.mp3"})
        EXPECT_EQ(tree().read(output(unchanged)),
                  tree().read(Sandbox::music("Pod", songs[unchanged[0] == 'J' ? 5 : unchanged[0] == 'B' ? 6 : 7].file)))
            << unchanged;
    const std::vector<std::string> expected{
        "ID24.mp3: FMPS_Playcount=12; FMPS_Rating=0.8; LASTPLAYED=2024-03-01T12:00:00Z; "
        "POPM[Windows Media Player 9 Series]=196/12; POPM[quodlibet@lists.sacredchao.net]=204/12; SKIPCOUNT=3; "
        "title=Own Title; v2.4",
        "BARE.mp3: FMPS_Playcount=0; POPM[Windows Media Player 9 Series]=0/0; SKIPCOUNT=0; v2.3",
        "MP4A.m4a: FMPS_Playcount=7; FMPS_Rating=1.0; LASTPLAYED=2024-03-01T12:00:00Z; SKIPCOUNT=0; title=Own Title",
        "AIFF.aif: FMPS_Playcount=1; FMPS_Rating=0.6; POPM[Windows Media Player 9 Series]=128/1; "
        "POPM[quodlibet@lists.sacredchao.net]=153/1; SKIPCOUNT=0; v2.3",
        "WAVE.wav: FMPS_Playcount=2; FMPS_Rating=0.2; POPM[Windows Media Player 9 Series]=1/2; "
        "POPM[quodlibet@lists.sacredchao.net]=51/2; SKIPCOUNT=5; v2.3",
    };
    EXPECT_EQ(readBack("tags", {"ID24.mp3", "BARE.mp3", "MP4A.m4a", "AIFF.aif", "WAVE.wav"}), expected);
}

// Quod Libet, a player that reads ratings and plays from the files themselves, sees them as the
// iPod showed them.
TEST_F(RatingsTest, AMusicPlayerReadsTheRatingsAndPlays)
{
    if (::access("/usr/bin/operon", X_OK) != 0)
        GTEST_SKIP() << "Quod Libet's operon is not installed (Debian's quodlibet)";
    putSongs(everyKind());
    recover();
    EXPECT_EQ(readBack("player", {"ID24.mp3", "AIFF.aif"}),
              (std::vector<std::string>{"ID24.mp3: 0.80/12", "AIFF.aif: 0.60/1"}));
}

// A re-run with the box copies nothing and leaves the table as it was; one without the box takes
// the rated copies for there too; a folder recovered without the box gets rated copies beside
// the plain ones, never in their place.
TEST_F(RatingsTest, AReRunKnowsTheRatedCopiesAndAPlainCopyIsNeverRatedInPlace)
{
    for (const RecoveryWorker::Naming naming : {RecoveryWorker::Naming::OwnNames, RecoveryWorker::Naming::AfterTags}) {
        const Sandbox run;
        run.addPlayer("Pod");
        putSongs(run.tree(), everyKind());
        recover(run, RecoveryWorker::Ratings::Keep, naming);
        const std::vector<std::string> listed = run.tree().list(output());
        struct stat before {};
        ASSERT_EQ(::stat((run.tree() / output("Library.csv")).c_str(), &before), 0);
        for (const RecoveryWorker::Ratings ratings : {RecoveryWorker::Ratings::Keep, RecoveryWorker::Ratings::Leave}) {
            const RecoverySummary again = recover(run, ratings, naming);
            EXPECT_EQ(again.copied, 0u);
            EXPECT_EQ(again.alreadyThere, listed.size() - 1) << "every song but the table";
        }
        EXPECT_EQ(run.tree().list(output()), listed);
        struct stat after {};
        ASSERT_EQ(::stat((run.tree() / output("Library.csv")).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same table was written again";
    }

    Sandbox other;
    other.addPlayer("Pod");
    other.tree().write(Sandbox::music("Pod", "F00/ID24.mp3"), everyKind()[0].bytes);
    Quiet quiet;
    RecoveryWorker::run(other.host(), "Pod", quiet);
    const std::string plainCopy = other.tree().read(output("ID24.mp3"));
    // The catalogue comes after the plain copy.
    dbwriter::Database db;
    dbwriter::Track track;
    track.identifier = 1;
    track.rating = 80;
    track.strings = {{1, "T"}, {2, player::TrackLocation::locationOfFile("F00/ID24.mp3")}};
    db.tracks = {track};
    db.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", db.tracks)};
    other.tree().write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::Database)),
                       dbwriter::DatabaseWriter::write(db));
    const RecoverySummary rated = RecoveryWorker::run(other.host(), "Pod", quiet, {}, RecoveryWorker::Naming::OwnNames,
                                                      RecoveryWorker::Playlists::Leave, RecoveryWorker::Folders::Flat,
                                                      RecoveryWorker::Ratings::Keep);
    EXPECT_EQ(rated.copied, 1u);
    EXPECT_EQ(other.tree().read(output("ID24.mp3")), plainCopy);
    EXPECT_TRUE(other.tree().exists(output("ID24 2.mp3")));
}

// A copy made under its own name with the ratings kept is noted as one of its own name: a later
// run named after the tags gives the song its name after them, rather than taking it for there.
TEST_F(RatingsTest, ACopyUnderItsOwnNameIsNotTakenForOneNamedAfterTheTags)
{
    putSongs(everyKind());
    recover(sandbox, RecoveryWorker::Ratings::Keep, RecoveryWorker::Naming::OwnNames);
    ASSERT_TRUE(tree().exists(output("ID24.mp3")));
    const RecoverySummary named = recover(sandbox, RecoveryWorker::Ratings::Keep, RecoveryWorker::Naming::AfterTags);
    EXPECT_GT(named.copied, 0u);
    EXPECT_TRUE(tree().exists(output("Band - Rated Four.mp3")));
}

// The table holds a row for each song in the folder, as a CSV reader reads it; a table of the
// user's is never touched, and the one Songlift wrote is replaced when the figures change.
TEST_F(RatingsTest, TheLibraryTableListsTheSongsAndReplacesOnlyItsOwn)
{
    std::vector<Song> songs = {
        {"F00/AAAA.mp3", tagbytes::mpegFrames(2), "Comma, \"Quoted\"", 80, 12, 3, march2024},
        {"F01/BBBB.mp3", tagbytes::mpegFrames(3), "Plain"},
        {"F02/CCCC.mp3", tagbytes::mpegFrames(4), "", 0, 0, 0, 0, false},
    };
    putSongs(songs);
    tree().write(output("Library.csv"), "the user's own table\n");
    recover();
    EXPECT_EQ(tree().read(output("Library.csv")), "the user's own table\n");
    const std::vector<std::string> rows{
        "File | Title | Artist | Album | Album Artist | Genre | Year | Track | Disc | Length | Rating | Plays | Skips | "
        "Last Played | Date Added",
        "AAAA.mp3 | Comma, \"Quoted\" | Band | Kept | Various | Pop | 1999 | 1 | 2 | 184 | 4 | 12 | 3 | "
        "2024-03-01T12:00:00Z | 2023-01-02T03:04:05Z",
        "BBBB.mp3 | Plain | Band | Kept | Various | Pop | 1999 | 2 | 2 | 184 | 0 | 0 | 0 |  | 2023-01-02T03:04:05Z",
        "CCCC.mp3 |  |  |  |  |  |  |  |  |  |  |  |  |  | ",
    };
    EXPECT_EQ(readBack("table", {"Library 2.csv"}), rows);
    EXPECT_NE(tree().read(output("Library 2.csv")).find("\r\n"), std::string::npos) << "lines end in CR LF";

    songs[1].plays = 5;
    putSongs(songs, false);
    recover();
    EXPECT_EQ(readBack("table", {"Library 2.csv"})[2],
              "BBBB.mp3 | Plain | Band | Kept | Various | Pop | 1999 | 2 | 2 | 184 | 0 | 5 | 0 |  | 2023-01-02T03:04:05Z");
    EXPECT_EQ(tree().read(output("Library.csv")), "the user's own table\n");
    EXPECT_FALSE(tree().exists(output("Library 3.csv")));
}

// The plays, skips and rating made since the last sync add to the catalogue's in the tags and the
// table, and the plays are kept for scrobbling, one line a song; a re-run finds all of it there.
// A Play Counts file that is damaged leaves the catalogue's figures alone, and no log.
TEST_F(RatingsTest, ThePlaysSinceTheSyncAddInAndAreKeptForScrobbling)
{
    putSongs({{"F00/AAAA.mp3", tagbytes::mpegFrames(2), "Played Since", 60, 12, 3, january2023},
              {"F01/BBBB.mp3", tagbytes::mpegFrames(3), "Not Since", 20, 1}});
    const auto writeCounts = [&](const std::string& bytes) {
        tree().write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::PlayCounts)), bytes);
    };
    dbwriter::PlayCountsFile counts;
    counts.entries = {{.plays = 4, .lastPlayed = static_cast<std::uint32_t>(march2024 + from1904), .rating = 100,
                       .skips = 2},
                      {}};
    writeCounts(dbwriter::PlayCountsWriter::write(counts));
    const RecoverySummary summary = recover();
    ASSERT_TRUE(summary.ratings);
    EXPECT_EQ(summary.ratings->unsyncedPlays, 4u);
    EXPECT_EQ(readBack("tags", {"AAAA.mp3"}),
              std::vector<std::string>{"AAAA.mp3: FMPS_Playcount=16; FMPS_Rating=1.0; LASTPLAYED=2024-03-01T12:00:00Z; "
                                       "POPM[Windows Media Player 9 Series]=255/16; "
                                       "POPM[quodlibet@lists.sacredchao.net]=255/16; SKIPCOUNT=5; v2.3"});
    EXPECT_EQ(readBack("table", {"Library.csv"})[1],
              "AAAA.mp3 | Played Since | Band | Kept | Various | Pop | 1999 | 1 | 2 | 184 | 5 | 16 | 5 | "
              "2024-03-01T12:00:00Z | 2023-01-02T03:04:05Z");
    const std::string log = "#AUDIOSCROBBLER/1.1\n#TZ/UTC\n#CLIENT/Songlift " PROGRAM_VERSION "\n"
                            "Band\tKept\tPlayed Since\t1\t184\tL\t1709294400\t\n";
    EXPECT_EQ(tree().read(output(".scrobbler.log")), log);

    const RecoverySummary again = recover();
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.ratings->unsyncedPlays, 4u);
    EXPECT_EQ(tree().read(output(".scrobbler.log")), log);
    EXPECT_FALSE(tree().exists(output(".scrobbler 2.log")));

    const Sandbox damaged;
    damaged.addPlayer("Pod");
    putSongs(damaged.tree(), {{"F00/AAAA.mp3", tagbytes::mpegFrames(2), "Played Since", 60, 12, 3, january2023}});
    damaged.tree().write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::PlayCounts)),
                         "mhdp but cut short");
    const RecoverySummary unsynced = recover(damaged);
    EXPECT_EQ(unsynced.ratings->unsyncedPlays, 0u);
    EXPECT_FALSE(damaged.tree().exists(output(".scrobbler.log")));
    EXPECT_EQ(unsynced.copied, 1u);
}

// Entry i of Play Counts is track i's only in the file the player wrote beside its catalogue: one
// entry fewer or one more than the tracks (left by a tool that rewrote the database) adds nothing
// to any song and keeps no log, and the summary says so where the file held anything to lose.
TEST_F(RatingsTest, APlayCountsWithAnotherNumberOfEntriesThanTracksIsNotUsed)
{
    const std::vector<Song> songs = {{"F00/AAAA.mp3", tagbytes::mpegFrames(2), "First", 60, 12, 3, january2023},
                                     {"F01/BBBB.mp3", tagbytes::mpegFrames(3), "Second", 20, 1},
                                     {"F02/CCCC.mp3", tagbytes::mpegFrames(4), "Third"}};
    const auto played = [](std::uint32_t plays) {
        return dbwriter::PlayCountsEntry{.plays = plays, .lastPlayed = static_cast<std::uint32_t>(march2024 + from1904),
                                         .rating = 100, .skips = 2};
    };
    const std::vector<std::string> catalogues = {"3 | 12 | 3", "1 | 1 | 0", "0 | 0 | 0"};
    const struct {
        const char* name;
        std::vector<dbwriter::PlayCountsEntry> entries;
        bool unmatched;
        std::uint64_t plays;                // kept in the log
        std::vector<std::string> figures;   // rating, plays and skips of each song in the table
    } cases[] = {
        {"one entry fewer", {played(4), played(5)}, true, 0, catalogues},
        {"one entry more", {played(4), played(5), played(6), played(7)}, true, 0, catalogues},
        {"one entry more, none of them played or rated", {{}, {}, {}, {}}, false, 0, catalogues},
        {"an entry for each track", {played(4), played(5), played(6)}, false, 15,
         {"5 | 16 | 5", "5 | 6 | 2", "5 | 6 | 2"}},
    };
    putSongs(songs);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::removeTree(tree() / output());
        dbwriter::PlayCountsFile counts;
        counts.entries = c.entries;
        tree().write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::PlayCounts)),
                     dbwriter::PlayCountsWriter::write(counts));
        const RecoverySummary summary = recover();
        EXPECT_EQ(summary.copied, songs.size());
        ASSERT_TRUE(summary.ratings);
        EXPECT_EQ(summary.ratings->unsyncedUnmatched, c.unmatched);
        EXPECT_EQ(summary.ratings->unsyncedPlays, c.plays);
        EXPECT_EQ(tree().exists(output(".scrobbler.log")), c.plays > 0);
        const std::vector<std::string> rows = readBack("table", {"Library.csv"});
        ASSERT_EQ(rows.size(), songs.size() + 1);
        for (std::size_t i = 0; i < songs.size(); ++i)
            EXPECT_EQ(fieldsOf(rows[i + 1], 10, 3), c.figures[i]) << rows[i + 1];
    }
}

// The fields a CSV reader must get back whole: separators, quotes, line breaks, and bytes that
// are no UTF-8 (shown as U+FFFD, so that the table stays UTF-8).
TEST(LibraryTableTest, FieldsAreQuotedWhereTheyMustBeAndStayUtf8)
{
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFF" "byte", "bad\xEF\xBF\xBD" "byte"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryTable::field(c.text), c.field) << c.text;
}

// One line for each song played since the sync, its last play's time, in the log's form.
TEST(ScrobblerLogTest, OneLineForEachSongPlayedSinceTheSync)
{
    PlayerCatalogue::Track song;
    song.title = "Tab\there";
    song.artist = "Band";
    song.album = "Kept";
    song.trackNumber = 3;
    song.milliseconds = 183500;
    PlayerCatalogue::Track untimed = song;
    untimed.title = "No Time";
    untimed.trackNumber = 0;
    ScrobblerLog log("1.0");
    log.add(song, {4, 0, march2024, std::nullopt, std::nullopt});
    log.add(untimed, {2, 0, std::nullopt, std::nullopt, std::nullopt});
    log.add(song, {0, 1, std::nullopt, march2024, std::nullopt});
    EXPECT_EQ(log.plays(), 4u);
    EXPECT_EQ(log.text(),
              "#AUDIOSCROBBLER/1.1\n#TZ/UTC\n#CLIENT/Songlift 1.0\n"
              "Band\tKept\tTab here\t3\t184\tL\t1709294400\t\n");
}

// What the player shows: the catalogue's figures with the plays since the sync added in.
TEST(SongFiguresTest, TheUnsyncedPlaysAddToTheCatalogues)
{
    PlayerCatalogue::Track track;
    track.rating = 60;
    track.plays = 10;
    track.skips = 2;
    track.lastPlayed = static_cast<std::uint32_t>(january2023 + from1904);
    track.added = static_cast<std::uint32_t>(january2023 + from1904);
    struct Case {
        const char* what;
        std::optional<SongFigures::Unsynced> unsynced;
        SongFigures figures;
    };
    const Case cases[] = {
        {"none", std::nullopt, {3, 10, 2, january2023, january2023}},
        {"later plays", SongFigures::Unsynced{3, 1, march2024, std::nullopt, std::nullopt},
         {3, 13, 3, march2024, january2023}},
        {"a new rating", SongFigures::Unsynced{0, 0, std::nullopt, std::nullopt, std::uint8_t{100}},
         {5, 10, 2, january2023, january2023}},
        {"an earlier time", SongFigures::Unsynced{1, 0, january2023 - 60, std::nullopt, std::nullopt},
         {3, 11, 2, january2023, january2023}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SongFigures::of(track, c.unsynced ? &*c.unsynced : nullptr), c.figures) << c.what;
    for (const auto& [rating, stars] : {std::pair{0u, 0u}, {9u, 0u}, {10u, 1u}, {20u, 1u}, {50u, 3u}, {100u, 5u}, {255u, 5u}})
        EXPECT_EQ(SongFigures::starsOf(rating), stars) << rating;
    EXPECT_FALSE(SongFigures::utcOfPlayerTime(0));
}

// A rated copy's note round-trips, holds its player file by that file's own size, and is the
// only kind a recovery that keeps the ratings takes.
TEST(CopyNoteRatedTest, ARatedNoteHoldsTheSourceBySizeAndIsTheOnlyOneTakenForRated)
{
    struct stat source {};
    source.st_mode = S_IFREG | 0644;
    source.st_size = 1000;
    source.st_mtim = {1700000000, 0};
    struct stat copy = source;
    copy.st_size = 1180;
    const CopyNote::Source from{"Pod", "F00/AAAA.mp3"};
    const CopyNote rated = CopyNote::of(copy, from, source, Naming::OwnNames).withRatedFrom(1000);
    EXPECT_EQ(rated.text(), "1 1180 1700000000\nrated 1000\nown = Pod/F00/AAAA.mp3\n");
    EXPECT_EQ(CopyNote::parse(rated.text()), rated);
    EXPECT_TRUE(rated.holds(copy, from, source, true));
    EXPECT_TRUE(rated.holds(copy, from, source, false));
    struct stat grown = source;
    grown.st_size = 1001;
    EXPECT_FALSE(rated.holds(copy, from, grown, true)) << "the player's file changed";
    const CopyNote plain = CopyNote::of(source, from, source, Naming::OwnNames);
    EXPECT_TRUE(plain.holds(source, from, source, false));
    EXPECT_FALSE(plain.holds(source, from, source, true));
    for (const char* damaged : {"1 1180 1700000000\nrated x\nown = Pod/F00/AAAA.mp3\n",
                                "1 1180 1700000000\nrated \nown = Pod/F00/AAAA.mp3\n"})
        EXPECT_FALSE(CopyNote::parse(damaged)) << damaged;
}

// The stream moves a file's bytes as TagLib asks, whatever the sizes, as a string would.
TEST(CopyFileStreamTest, InsertAndRemoveMoveTheRestOfTheFile)
{
    struct Case {
        const char* what;
        unsigned long start;
        unsigned long replace;  // for an insert; the length for a remove
        std::string data;       // empty: a remove
    };
    std::string large(3 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>('a' + i % 23);
    const Case cases[] = {
        {"a longer block at the start", 0, 10, std::string(5000, 'T')},
        {"a shorter block inside", 100, 4000, "short"},
        {"the same length", 7, 3, "abc"},
        {"at the end", large.size(), 0, "tail"},
        {"a remove", 50, 2 << 20, ""},
        {"a remove past the end", large.size() - 10, 100, ""},
    };
    for (const Case& c : cases) {
        const std::string path = ::testing::TempDir() + "/stream-" + std::to_string(::getpid());
        std::ofstream(path, std::ios::binary) << large;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string expected = large;
        {
            CopyFileStream stream(fd, path);
            if (c.data.empty()) {
                stream.removeBlock(c.start, c.replace);
                expected.erase(std::min<std::size_t>(c.start, expected.size()), c.replace);
            } else {
                stream.insert(TagLib::ByteVector(c.data.data(), static_cast<unsigned>(c.data.size())), c.start, c.replace);
                expected.replace(c.start, c.replace, c.data);
            }
            EXPECT_EQ(stream.length(), static_cast<long>(expected.size())) << c.what;
            EXPECT_FALSE(stream.failed()) << c.what;
        }
        ::close(fd);
        std::ifstream in(path, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(got == expected) << c.what;
        std::filesystem::remove(path);
    }
}

} // namespace
} // namespace recovery
