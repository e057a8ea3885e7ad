// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlbumPath.h"
#include "ChildProcess.h"
#include "DatabaseWriter.h"
#include "PlayerLayout.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"
#include "TagBytes.h"
#include "TrackLocation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace recovery {
namespace {

using Names = std::vector<std::string>;
using Frames = std::vector<std::pair<std::string, std::string>>;
using testing_support::Sandbox;

// Each case gives the tags as artist, title, album, album artist, track, disc and disc count, and
// expects an artist folder, an album folder and a file name. The disc goes before the track when
// its number or the count is above one: track 4 of disc 2 gives "2-04". Without a track number
// there is no prefix at all, even on disc 2 of 2.
TEST(AlbumPathOf, GivesArtistAlbumAndNumberedTitleMadeSafe)
{
    const std::string a300(300, 'a');
    // "Ü" is two bytes: a cut at 255 bytes must not split one.
    std::string umlauts;
    // 150 letters make 300 bytes. The largest cut within 255 that ends on a whole letter is 254
    // bytes, or 127 letters, which is what the last case expects.
    for (int i = 0; i < 150; ++i)
        umlauts += "\xC3\x9C";
    const struct {
        const char* what;
        SongTags tags;
        // The file's name on the player supplies the extension, and the whole name where the title
        // is empty; then no track number is added, so track 7 without a title stays "KQRT.mp3".
        const char* ownName;
        AlbumPath expected;
    } cases[] = {
        {"one disc", {"Octave", "Low Hum", "Tides", "", 3, 1, 1}, "KQRT.mp3", {"Octave", "Tides", "03 Low Hum.mp3"}},
        {"album artist first", {"Guest", "Song", "Mix", "Various", 12, 0, 0}, "A.m4a", {"Various", "Mix", "12 Song.m4a"}},
        {"disc count above one", {"Band", "One", "Double", "", 1, 1, 2}, "A.mp3", {"Band", "Double", "1-01 One.mp3"}},
        {"second disc without a count", {"Band", "Two", "Double", "", 4, 2, 0}, "A.mp3", {"Band", "Double", "2-04 Two.mp3"}},
        {"several discs, no disc number", {"Band", "X", "Box", "", 5, 0, 3}, "A.mp3", {"Band", "Box", "1-05 X.mp3"}},
        {"three-digit track", {"Band", "Long", "Box", "", 104, 0, 0}, "A.mp3", {"Band", "Box", "104 Long.mp3"}},
        {"no track number", {"Band", "Loose", "Album", "", 0, 2, 2}, "A.mp3", {"Band", "Album", "Loose.mp3"}},
        {"no artist or album", {"", "Alone", "", "", 0, 0, 0}, "A.mp3", {"Unknown Artist", "Unknown Album", "Alone.mp3"}},
        {"no title keeps the own name", {"Band", "", "Album", "", 7, 0, 0}, "KQRT.mp3", {"Band", "Album", "KQRT.mp3"}},
        {"no tags", {}, "KQRT.wav", {"Unknown Artist", "Unknown Album", "KQRT.wav"}},
        {"parent and self", {"..", "x", ".", "", 1, 0, 0}, "A.mp3", {"Unknown Artist", "Unknown Album", "01 x.mp3"}},
        {"a way up is no way up", {"../..", "x", "/..", "", 1, 0, 0}, "A.mp3", {"-", "-", "01 x.mp3"}},
        {"slashes and refused characters", {"AC/DC", "Why?", "Back: in *Black*", "", 1, 0, 0}, "A.mp3",
         {"AC-DC", "Back- in _Black_", "01 Why_.mp3"}},
        {"dots and spaces at the ends", {" .hidden ", "...Dots", "Album... ", "", 0, 0, 0}, "A.mp3",
         {"hidden", "Album", "Dots.mp3"}},
        {"a number keeps a title's dot", {"Band", ".38", "Album", "", 2, 0, 0}, "A.mp3", {"Band", "Album", "02 .38.mp3"}},
        {"unicode kept", {"Bj\xC3\xB6rk", "J\xC3\xB3ga", "Homogenic \xE2\x80\xA6", "", 2, 0, 0}, "A.mp3",
         {"Bj\xC3\xB6rk", "Homogenic \xE2\x80\xA6", "02 J\xC3\xB3ga.mp3"}},
        {"control characters and broken UTF-8", {"Tab\tBand", "T", "Caf\xE9", "", 1, 0, 0}, "A.mp3",
         {"Tab Band", "Caf\xEF\xBF\xBD", "01 T.mp3"}},
        {"overlong names cut", {a300, a300, umlauts, "", 1, 0, 0}, "A.mp3",
         {std::string(255, 'a'), umlauts.substr(0, 254), "01 " + std::string(248, 'a') + ".mp3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlbumPath::of(c.tags, c.ownName), c.expected) << c.what;
    // Absent tags must give the same path as tags whose fields are all empty.
    EXPECT_EQ(AlbumPath::of(std::nullopt, "KQRT.mp3"), (AlbumPath{"Unknown Artist", "Unknown Album", "KQRT.mp3"}));
}

TEST(AlbumPathParse, TakesApartOnlyWhatTextGives)
{
    const AlbumPath path{"A", "B", "01 C.mp3"};
    // The round trip shows that parse undoes text for a well-formed path.
    EXPECT_EQ(AlbumPath::parse(path.text()), path);
    // A path has exactly three parts and none may be empty, so too few, too many, and a leading,
    // doubled or trailing slash are all refused.
    for (const char* text : {"", "A", "A/B", "A/B/C/D", "/B/C", "A//C", "A/B/"})
        EXPECT_FALSE(AlbumPath::parse(text)) << text;
}

// The worker takes a listener by reference; this one drops the progress, which these tests don't
// look at.
class Quiet final : public ProgressListener {
public:
    void setMaxValue(double) override {}
    void incrementBy(double) override {}
};

// One song of the test player: its file below the music folder, its content (tags and frames),
// and what the database says of it, where it has an entry.
struct Song {
    std::string file;
    std::string content;
    // Without an entry the song lies on the player unknown to the database, so its path can come
    // from nothing but its tags and its own name.
    std::optional<dbwriter::Track> entry;
};

// The disc number is left at its default; a test that needs one sets it on the returned track.
dbwriter::Track entry(std::uint32_t identifier, const std::string& file, const std::string& title,
                      const std::string& artist, const std::string& album, std::uint32_t trackNumber)
{
    dbwriter::Track made;
    made.identifier = identifier;
    made.length = 1000;
    made.trackNumber = trackNumber;
    // The number before each text is its kind: 1 is the title, 2 the location, 3 the album and 4
    // the artist. The location is what ties the entry to its file, so `file` must equal the song's
    // path below the music folder.
    made.strings = {{2, player::TrackLocation::locationOfFile(file)}};
    // An empty text is left out rather than stored empty, so the entry simply lacks that field.
    for (const auto& [type, text] : {std::pair{1U, title}, std::pair{4U, artist}, std::pair{3U, album}})
        if (!text.empty())
            made.strings.push_back({type, text});
    return made;
}

// The audio count varies the content: two files with equal frames and an equal count are the same
// bytes, which the recovery treats as one song.
std::string mp3(const Frames& frames, std::size_t audio = 2) { return tagbytes::id3v2Frames(frames) + tagbytes::mpegFrames(audio); }

class AlbumFoldersTest : public ::testing::Test {
protected:
    std::string output(const std::string& relative = "") const
    {
        // The result is relative to the sandbox's tree, so callers that need a real path put `tree
        // /` before it. An empty argument gives the folder itself, without a trailing slash.
        return "home/Desktop/Songlift" + (relative.empty() ? "" : "/" + relative);
    }
    // Lays out `songs` on the player "Pod" with a database of their entries and one playlist,
    // "All", of every entry in order.
    void makePlayer(const std::vector<Song>& songs) const
    {
        dbwriter::Database db;
        dbwriter::Playlist all;
        all.name = "All";
        for (const Song& song : songs) {
            tree.write(Sandbox::music("Pod", song.file), song.content);
            // A song without an entry is still written to the music folder but joins neither the
            // track table nor "All". If no song has an entry, "All" is an empty list.
            if (song.entry) {
                db.tracks.push_back(*song.entry);
                all.items.push_back(song.entry->identifier);
            }
        }
        // The master playlist goes first and holds every track. It yields no list file of its own:
        // the tests expect "All.m3u8" alone.
        db.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", db.tracks), all};
        tree.write(Sandbox::onPlayer("Pod", std::string(player::PlayerLayout::databaseFolder) + "/iTunesDB"),
                   dbwriter::DatabaseWriter::write(db));
    }
    // Every run through here sorts into album folders and writes playlists; only the naming
    // varies. Calling it again on the same sandbox is how the tests make a second run.
    RecoverySummary recover(RecoveryWorker::Naming naming = RecoveryWorker::Naming::OwnNames) const
    {
        Quiet quiet;
        return RecoveryWorker::run(sandbox.host(), "Pod", quiet, {}, naming, RecoveryWorker::Playlists::Write,
                                   RecoveryWorker::Folders::ByArtistAndAlbum);
    }
    // Every file below the output folder, by its path relative to it, sorted.
    Names filesInOutput() const
    {
        Names files;
        const std::filesystem::path top = tree / output();
        // The iterator doesn't descend into linked folders, but is_directory follows a link, so
        // the is_symlink test is what keeps a link to a folder in the list. The iterator throws if
        // the output folder doesn't exist, so a run must come first.
        for (const auto& item : std::filesystem::recursive_directory_iterator(top))
            if (!item.is_directory() || item.is_symlink())
                files.push_back(item.path().lexically_relative(top).string());
        // Directory iteration has no fixed order, so the names are sorted to compare equal to the
        // expected vectors.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Members are initialised in the order of declaration, so the sandbox must stand before the
    // reference taken from it.
    Sandbox sandbox;
    const testing_support::TempTree& tree = sandbox.tree();
};

// All the cases are laid out on one player and recovered in a single run, so they can affect each
// other. The last three rely on that: they compete for one name in one album, and their order in
// the table decides which song gets the plain name.
TEST_F(AlbumFoldersTest, SongsGoIntoTheirArtistsAndAlbumsFoldersFromTheCatalogueFirstThenTheTags)
{
    const std::string lowHum = mp3({{"TIT2", "Low Hum"}, {"TPE1", "Octave"}, {"TALB", "Tides"}, {"TRCK", "3/12"}});
    const struct {
        Song song;
        const char* expected;  // below the output folder
    } cases[] = {
        // The catalogue's texts win over the tags'; the tags give what the catalogue lacks.
        {{"F00/AAAA.mp3", mp3({{"TIT2", "Tag Title"}, {"TPE1", "Tag Band"}, {"TALB", "Tag Album"}, {"TRCK", "9"}}),
          entry(1, "F00/AAAA.mp3", "Shown", "Player Band", "Player Album", 4)},
         "Player Band/Player Album/04 Shown.mp3"},
        {{"F00/BBBB.mp3", mp3({{"TIT2", "One"}, {"TPOS", "1/2"}}), entry(2, "F00/BBBB.mp3", "One", "Band", "Double", 1)},
         "Band/Double/1-01 One.mp3"},
        {{"F00/CCCC.mp3", mp3({{"TIT2", "Two"}, {"TPE1", "Band"}, {"TALB", "Double"}, {"TRCK", "1"}, {"TPOS", "2/2"}}),
          std::nullopt},
         "Band/Double/2-01 Two.mp3"},
        // The catalogue's disc where the tags have none.
        {{"F00/KKKK.mp3", mp3({{"TIT2", "Three"}, {"TPE1", "Band"}, {"TALB", "Double"}, {"TRCK", "2"}}),
          [] {
              // The tags of this song have no TPOS frame, so the 2 in "2-02" can come from nowhere
              // but this entry.
              dbwriter::Track onDiscTwo = entry(11, "F00/KKKK.mp3", "Three", "Band", "Double", 2);
              onDiscTwo.discNumber = 2;
              return onDiscTwo;
          }()},
         "Band/Double/2-02 Three.mp3"},
        // The album artist goes before the artist.
        {{"F01/DDDD.mp3",
          mp3({{"TIT2", "Guest Song"}, {"TPE1", "Guest"}, {"TPE2", "Various Artists"}, {"TALB", "Mix"}, {"TRCK", "7"}}),
          entry(4, "F01/DDDD.mp3", "Guest Song", "Guest", "Mix", 7)},
         "Various Artists/Mix/07 Guest Song.mp3"},
        {{"F01/EEEE.mp3", tagbytes::mpegFrames(3), std::nullopt}, "Unknown Artist/Unknown Album/EEEE.mp3"},
        {{"F01/FFFF.mp3", mp3({{"TIT2", "Solo"}, {"TPE1", "Lone"}}), std::nullopt}, "Lone/Unknown Album/Solo.mp3"},
        {{"F02/GGGG.mp3", mp3({{"TIT2", "..hidden"}, {"TPE1", ".."}, {"TALB", " . "}}), std::nullopt},
         "Unknown Artist/Unknown Album/hidden.mp3"},
        {{"F02/HHHH.mp3", mp3({{"TIT2", "J\xC3\xB3ga"}, {"TPE1", "Bj\xC3\xB6rk"}, {"TALB", "AC/DC: *Live*"}, {"TRCK", "2"}}),
          std::nullopt},
         "Bj\xC3\xB6rk/AC-DC- _Live_/02 J\xC3\xB3ga.mp3"},
        // Two songs of one name in one album: the second gets " 2"; one filed twice is there once.
        {{"F03/IIII.mp3", lowHum, entry(9, "F03/IIII.mp3", "Low Hum", "Octave", "Tides", 3)}, "Octave/Tides/03 Low Hum.mp3"},
        {{"F04/IIII.mp3", lowHum + "other", entry(10, "F04/IIII.mp3", "Low Hum", "Octave", "Tides", 3)},
         "Octave/Tides/03 Low Hum 2.mp3"},
        {{"F05/JJJJ.mp3", lowHum, std::nullopt}, "Octave/Tides/03 Low Hum.mp3"},
    };
    std::vector<Song> songs;
    Names expected{"All.m3u8"};
    for (const auto& c : cases) {
        songs.push_back(c.song);
        // F05/JJJJ.mp3 has the same bytes as F03/IIII.mp3 and so expects the same path, which must
        // be listed once.
        if (std::find(expected.begin(), expected.end(), c.expected) == expected.end())
            expected.emplace_back(c.expected);
    }
    std::sort(expected.begin(), expected.end());
    makePlayer(songs);

    const RecoverySummary summary = recover();
    // Of the 12 songs 11 are copied. The twelfth, F05/JJJJ.mp3, is found already there, as its
    // content was copied earlier in this same run.
    EXPECT_EQ(summary.copied, std::size(cases) - 1);
    EXPECT_EQ(summary.alreadyThere, 1U);
    EXPECT_TRUE(summary.failed.empty());
    EXPECT_EQ(filesInOutput(), expected);
    // Each copy keeps its player file's time.
    struct stat onPlayer {}, copied {};
    // A failed stat must end the test here: two structures left zeroed would compare equal below.
    ASSERT_EQ(::stat((tree / Sandbox::music("Pod", "F00/BBBB.mp3")).c_str(), &onPlayer), 0);
    ASSERT_EQ(::stat((tree / output("Band/Double/1-01 One.mp3")).c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mtim.tv_sec, onPlayer.st_mtim.tv_sec);
    EXPECT_EQ(copied.st_mtim.tv_nsec, onPlayer.st_mtim.tv_nsec);

    // The list at the top names each song by its path below it, and a reader that is not ours
    // finds every entry.
    const std::string list = tree.read(output("All.m3u8"));
    // The line breaks on both sides pin the whole line, so an absolute path or one with a prefix
    // would not match.
    EXPECT_NE(list.find("\nBand/Double/1-01 One.mp3\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\nOctave/Tides/03 Low Hum 2.mp3\n"), std::string::npos) << list;
    // The log lies at the top of the tree, outside the output folder, so it doesn't show up in
    // filesInOutput.
    const std::string log = tree / "check.log";
    EXPECT_EQ(testing_support::ChildProcess::run(
                  {testing_support::ChildProcess::programPath("python3"), PLAYLIST_CHECK, tree / output()}, log),
              0)
        << tree.read("check.log");

    // A second run, with either naming, finds every song by its note and copies nothing.
    for (const RecoveryWorker::Naming naming : {RecoveryWorker::Naming::OwnNames, RecoveryWorker::Naming::AfterTags}) {
        const RecoverySummary again = recover(naming);
        EXPECT_EQ(again.copied, 0U);
        // All 12 songs count now, the doubled one included, because each finds a copy of its
        // content.
        EXPECT_EQ(again.alreadyThere, std::size(cases));
        // The next line dereferences the optional, so an empty one has to stop the test.
        ASSERT_TRUE(again.playlists);
        EXPECT_EQ(again.playlists->alreadyThere, 1U);
        EXPECT_EQ(filesInOutput(), expected);
    }
}

// Nothing of the user's is replaced: a file or a link where a folder would go gives the folder a
// variant, and a file of another content where a song would go gives the song one.
TEST_F(AlbumFoldersTest, NamesTakenByOtherEntriesGetVariants)
{
    // No song has an entry, so the paths come from the tags alone: "Band/Album/01 Song.mp3",
    // "Linked/Album/Other.mp3" and "Kept/Album/02 Mine.mp3" before anything stands in the way.
    makePlayer({{"F00/AAAA.mp3", mp3({{"TIT2", "Song"}, {"TPE1", "Band"}, {"TALB", "Album"}, {"TRCK", "1"}}), std::nullopt},
                {"F00/BBBB.mp3", mp3({{"TIT2", "Other"}, {"TPE1", "Linked"}, {"TALB", "Album"}}), std::nullopt},
                {"F00/CCCC.mp3", mp3({{"TIT2", "Mine"}, {"TPE1", "Kept"}, {"TALB", "Album"}, {"TRCK", "2"}}), std::nullopt}});
    tree.write(output("Band"), "the user's file");
    tree.write("elsewhere/keep.txt", "not ours");
    // The link leads to a real folder, so a run that followed it would write the song outside the
    // output folder.
    tree.link(output("Linked"), tree / "elsewhere");
    tree.write(output("Kept/Album/02 Mine.mp3"), "the user's song");

    const RecoverySummary summary = recover();
    EXPECT_EQ(summary.copied, 3U);
    // "Mine 2" sorts before "Mine.mp3" because a space comes before a dot. "All.m3u8" is written
    // even though its list has no entries.
    EXPECT_EQ(filesInOutput(), (Names{"All.m3u8", "Band", "Band 2/Album/01 Song.mp3", "Kept/Album/02 Mine 2.mp3",
                                      "Kept/Album/02 Mine.mp3", "Linked", "Linked 2/Album/Other.mp3"}));
    EXPECT_EQ(tree.read(output("Band")), "the user's file");
    EXPECT_EQ(tree.read(output("Kept/Album/02 Mine.mp3")), "the user's song");
    // The folder behind the link still holds just its own file, so nothing was written through it.
    EXPECT_EQ(tree.list("elsewhere"), Names{"keep.txt"});

    // The copies now bear variant names, and a second run must still find them instead of making a
    // "Band 3" or a "Mine 3".
    const RecoverySummary again = recover();
    EXPECT_EQ(again.copied, 0U);
    EXPECT_EQ(again.alreadyThere, 3U);
}

// A song copied by a flat run is no copy in an album folder, nor one in an album folder a copy for
// a flat run: each arrangement finds its own.
TEST_F(AlbumFoldersTest, FlatAndSortedRunsKeepTheirOwnCopies)
{
    makePlayer({{"F00/AAAA.mp3", mp3({{"TIT2", "Song"}, {"TPE1", "Band"}, {"TALB", "Album"}}), std::nullopt}});
    Quiet quiet;
    const auto flat = [&] {
        // The folder argument is left at its default, which gives the flat arrangement: "Band -
        // Song.mp3" directly in the output folder.
        return RecoveryWorker::run(sandbox.host(), "Pod", quiet, {}, RecoveryWorker::Naming::AfterTags);
    };
    // The order matters: the sorted run has to copy although the flat copy of the same content
    // exists, and afterwards each kind of run has to find its own.
    EXPECT_EQ(flat().copied, 1U);
    EXPECT_EQ(recover().copied, 1U);
    EXPECT_EQ(filesInOutput(), (Names{"All.m3u8", "Band - Song.mp3", "Band/Album/Song.mp3"}));
    EXPECT_EQ(flat().alreadyThere, 1U);
    EXPECT_EQ(recover().alreadyThere, 1U);
}

// The sample player, plain and compressed: every song lands in an album folder, every list at the
// top plays, and a second run copies nothing.
TEST_F(AlbumFoldersTest, TheSamplePlayerSortsAndItsListsAllPlay)
{
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        // Both rounds share one sandbox. Without clearing it, the compressed round would find the
        // plain round's copies and copy nothing. Removing a path that doesn't exist is no error,
        // so the first round passes through.
        std::filesystem::remove_all(tree / "Volumes");
        std::filesystem::remove_all(tree / output());
        std::vector<std::string> make{SAMPLE_PLAYER};
        if (compressed)
            make.emplace_back("--compressed");
        make.push_back(tree.path());
        // The program gets the tree as its last argument and must leave a player named "Sample
        // iPod" there, the volume that `run` asks for.
        ASSERT_EQ(testing_support::ChildProcess::run(make), 0);
        Quiet quiet;
        const auto run = [&] {
            return RecoveryWorker::run(sandbox.host(), "Sample iPod", quiet, {}, RecoveryWorker::Naming::OwnNames,
                                       RecoveryWorker::Playlists::Write, RecoveryWorker::Folders::ByArtistAndAlbum);
        };
        const RecoverySummary summary = run();
        // These lower bounds keep the loop below from passing on an empty output.
        EXPECT_GT(summary.copied, 0U);
        ASSERT_TRUE(summary.playlists);
        EXPECT_GT(summary.playlists->written, 0U);
        for (const std::string& file : filesInOutput()) {
            const bool list = file.ends_with(".m3u8");
            // A song lies at artist/album/file, which is two slashes; a list lies at the top, with
            // none.
            EXPECT_EQ(std::count(file.begin(), file.end(), '/'), list ? 0 : 2) << file;
        }
        // Its album of two discs shows them: five songs on the first, four on the second.
        const Names discs = tree.list(output("The Sine Waves/The Sine Waves- First Light"));
        // The prefix "1-0" matches the tracks 1 to 9 of the first disc, since track numbers are
        // padded to two digits.
        EXPECT_EQ(std::count_if(discs.begin(), discs.end(), [](const std::string& name) { return name.starts_with("1-0"); }), 5)
            << testing::PrintToString(discs);
        EXPECT_EQ(std::count_if(discs.begin(), discs.end(), [](const std::string& name) { return name.starts_with("2-0"); }), 4)
            << testing::PrintToString(discs);
        const std::string log = tree / "check.log";
        EXPECT_EQ(testing_support::ChildProcess::run(
                      {testing_support::ChildProcess::programPath("python3"), PLAYLIST_CHECK, tree / output()}, log),
                  0)
            << tree.read("check.log");
        const Names before = filesInOutput();
        const RecoverySummary again = run();
        EXPECT_EQ(again.copied, 0U);
        // Songs that the first run already found there are added, because a doubled song is
        // counted again on each run.
        EXPECT_EQ(again.alreadyThere, summary.copied + summary.alreadyThere);
        EXPECT_EQ(filesInOutput(), before);
    }
}

} // namespace
} // namespace recovery
