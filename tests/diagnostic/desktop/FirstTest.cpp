#include "Application.h"
#include "CompressedDatabaseWriter.h"
#include "DatabaseWriter.h"
#include "First.h"
#include "PlistReader.h"
#include "PlistWriter.h"
#include "Sandbox.h"
#include "Workspace.h"
#include "iTunesDBParser.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

namespace diagnostic {
namespace {

using dbwriter::CompressedDatabaseWriter;
using dbwriter::Database;
using dbwriter::DatabaseWriter;
using testing_support::plistAsJson;
using testing_support::Sandbox;
using Names = std::vector<std::string>;

// Runs the event loop until `condition` holds, for at most five seconds; whether it holds.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// Two tracks and two playlists whose decoded form the tests spell out.
Database smallLibrary()
{
    Database database;
    dbwriter::Track first;
    first.identifier = 7;
    first.rating = 40;
    first.size = 1234;
    first.length = 5000;
    first.playCount = 300;
    first.strings = {{1, "Caf\xC3\xA9 & <Bar>"}, {2, ":iPod_Control:Music:F00:AAAA.mp3"}};
    dbwriter::Track second;
    second.identifier = 9;
    second.year = 1999;
    database.tracks = {first, second};
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks), dbwriter::Playlist{"Mix", 1, 0, {}, {}, {9, 7, 9}}};
    return database;
}

const char* const smallSongs =
    "[{\"identifier\": 7, \"l\": 5000, \"lp\": 0, \"p\": \":iPod_Control:Music:F00:AAAA.mp3\", \"pc\": 44, \"r\": 2, "
    "\"s\": 1234, \"t\": \"Caf\\u00e9 & <Bar>\"}, {\"identifier\": 9, \"l\": 0, \"lp\": 0, \"pc\": 0, \"s\": 0, \"y\": 1999}]";
const char* const smallPlaylists =
    "[{\"listindex\": 1, \"name\": \"Pod\", \"songs\": [7, 9], \"type\": 1}, {\"name\": \"Mix\", \"songs\": [9, 7, 9], \"type\": 1}]";
const char* const fullLog =
    "[\"passed volumes\", \"passed database\", \"passed database init\", \"songs passed\", \"playlist passed\"]";

// A file of the report on smallLibrary() in a player "Pod", as Tracebox has always written it.
std::string plainReport(const std::string& name) { return testing_support::readFile(PLAIN_REPORT "/" + name); }

class FirstTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Application::setTerminateHandler([this](int status) { terminations.push_back(status); });
    }
    void TearDown() override { platform::Application::setTerminateHandler(nullptr); }

    void addPlayer(const std::string& name, const std::string& database) const
    {
        sandbox.addPlayer(name);
        if (!database.empty())
            tree.write("Volumes/" + name + "/iPod_Control/iTunes/iTunesDB", database);
    }
    std::string report(const std::string& name) const { return plistAsJson(tree / ("Tracebox/" + name)); }
    void start()
    {
        first = std::make_unique<First>();
        first->awakeFromNib();
    }

    Sandbox sandbox;
    const testing_support::TempTree& tree = sandbox.tree();
    std::unique_ptr<First> first;
    std::vector<int> terminations;
};

TEST_F(FirstTest, PlayerPresentAtStartIsReportedAtOnce)
{
    const std::string bytes = DatabaseWriter::write(smallLibrary());
    addPlayer("My Pod", bytes);
    tree.makeFolder("Volumes/Card");
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(first->podName(), "My Pod");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Playlist", "Songs", "iPodDB", "volumes"}));
    EXPECT_EQ(report("volumes"), "[\"/Volumes/Card\", \"/Volumes/My Pod\"]");
    EXPECT_EQ(report("DebugList"), fullLog);
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), bytes);
    EXPECT_EQ(report("Songs"), smallSongs);
    EXPECT_EQ(report("Playlist"), smallPlaylists);
    EXPECT_EQ(sandbox.openedLog(), "Finder\t/Tracebox\n");
}

TEST_F(FirstTest, WaitsWithoutWritingUntilAPlayerIsMounted)
{
    start();
    QCoreApplication::processEvents();
    EXPECT_TRUE(terminations.empty());
    EXPECT_FALSE(tree.exists("Tracebox"));

    tree.makeFolder("Volumes/Camera");  // not a player: the first check finds nothing
    EXPECT_TRUE(waitFor([&] { return first->numOfItems() == 1; }));
    EXPECT_TRUE(terminations.empty());
    EXPECT_FALSE(tree.exists("Tracebox"));

    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    EXPECT_TRUE(waitFor([&] { return !terminations.empty(); }));
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(report("Songs"), smallSongs);
}

TEST_F(FirstTest, NotificationWithTheSameNumberOfVolumesStartsNoScan)
{
    tree.makeFolder("Volumes/Later Pod");
    start();
    EXPECT_EQ(first->numOfItems(), 1);
    // The volume becomes a player without the number of volumes changing.
    tree.makeFolder("Volumes/Later Pod/iPod_Control");
    platform::Workspace::sharedWorkspace().postNotification();
    EXPECT_TRUE(terminations.empty());
    EXPECT_FALSE(tree.exists("Tracebox"));

    tree.write("Volumes/Startup Disk", "");  // any change of the count starts a scan
    EXPECT_TRUE(waitFor([&] { return !terminations.empty(); }));
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(first->podName(), "Later Pod");
}

TEST_F(FirstTest, OnlyTheFirstOfTwoPlayersIsReported)
{
    addPlayer("B Pod", "");
    addPlayer("A Pod", "");
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(first->podName(), "A Pod");
}

TEST_F(FirstTest, PlayerWithoutDatabaseGetsOnlyVolumesAndTheWholeLog)
{
    addPlayer("Pod", "");
    tree.write("Tracebox/Songs", "left by an earlier run");
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Songs", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/Songs"), "left by an earlier run");
    EXPECT_EQ(report("DebugList"), fullLog);
}

TEST_F(FirstTest, BadFileFormatWhileTracksAreReadEndsTheReportWithAFailure)
{
    Database database = smallLibrary();
    database.tracks[1].headerLength = 40;
    addPlayer("Pod", DatabaseWriter::write(database));
    start();
    EXPECT_EQ(terminations, std::vector<int>{2});
    EXPECT_EQ(report("DebugList"), "[\"passed volumes\", \"passed database\", \"passed database init\"]");
    EXPECT_FALSE(tree.exists("Tracebox/Songs"));
    EXPECT_EQ(sandbox.openedLog(), "Finder\t/Tracebox\n");
}

// Enough tracks that the report's documents fill several write buffers.
Database largeLibrary()
{
    Database database;
    for (std::uint32_t i = 1; i <= 8000; ++i) {
        dbwriter::Track track;
        track.identifier = i;
        track.playCount = i;
        track.strings = {{1, "Song " + std::to_string(i) + " & <more>"}, {2, ":iPod_Control:Music:F01:X.mp3"}, {4, "Artist"}};
        database.tracks.push_back(track);
    }
    database.playlists = {DatabaseWriter::masterPlaylist("Pod", database.tracks)};
    return database;
}

TEST_F(FirstTest, StreamedDocumentsAreByteForByteTheWholeArrays)
{
    const std::string bytes = DatabaseWriter::write(largeLibrary());
    addPlayer("Pod", bytes);
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    const auto parser = itunesdb::iTunesDBParser::initWithPath(tree / "Volumes/Pod/iPod_Control/iTunes/iTunesDB");
    const std::string songs = platform::PlistWriter::document(platform::PlistValue(parser->allSongs()));
    EXPECT_GT(songs.size(), 2U << 20);
    EXPECT_TRUE(tree.read("Tracebox/Songs") == songs) << "the Songs document differs";
    EXPECT_EQ(tree.read("Tracebox/Playlist"), platform::PlistWriter::document(platform::PlistValue(parser->allPlaylists())));
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Playlist", "Songs", "iPodDB", "volumes"}));
}

TEST_F(FirstTest, FailureAfterManyTracksLeavesNoSongsFileAndTheEarlierOneStays)
{
    Database database = largeLibrary();
    database.tracks[7000].headerLength = 40;  // long after the first buffers were written
    addPlayer("Pod", DatabaseWriter::write(database));
    tree.write("Tracebox/Songs", "left by an earlier run");
    start();
    EXPECT_EQ(terminations, std::vector<int>{2});
    EXPECT_EQ(report("DebugList"), "[\"passed volumes\", \"passed database\", \"passed database init\"]");
    EXPECT_EQ(tree.read("Tracebox/Songs"), "left by an earlier run");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Songs", "iPodDB", "volumes"})) << "no temporary file is left";
}

TEST_F(FirstTest, DatabaseCopyOfAnEarlierRunStays)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    tree.write("Tracebox/iPodDB", "an earlier copy");
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), "an earlier copy");
    EXPECT_EQ(report("DebugList"), fullLog);
}

TEST_F(FirstTest, LinksNeverRedirectTheReport)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    tree.makeFolder("elsewhere");
    tree.link("Tracebox", tree / "elsewhere");
    start();
    EXPECT_EQ(terminations, std::vector<int>{1}) << "a report that could not be written is no success";
    EXPECT_TRUE(tree.list("elsewhere").empty());
    EXPECT_EQ(sandbox.openedLog(), "Finder\t/Tracebox\n");
}

TEST_F(FirstTest, LinksInsideTheFolderAreReplacedNotFollowed)
{
    addPlayer("Pod", DatabaseWriter::write(smallLibrary()));
    tree.write("victim", "must stay");
    tree.link("Tracebox/DebugList", tree / "victim");
    tree.link("Tracebox/iPodDB", tree / "absent-target");
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(tree.read("victim"), "must stay");
    EXPECT_EQ(report("DebugList"), fullLog);
    EXPECT_FALSE(tree.exists("absent-target")) << "the copy must not follow a link";
}

TEST_F(FirstTest, ReportOnAPlainDatabaseIsUnchangedToTheByte)
{
    const std::string bytes = DatabaseWriter::write(smallLibrary());
    addPlayer("Pod", bytes);
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Playlist", "Songs", "iPodDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), bytes);
    for (const char* name : {"volumes", "DebugList", "Songs", "Playlist"})
        EXPECT_EQ(tree.read(std::string("Tracebox/") + name), plainReport(name)) << name;
}

TEST_F(FirstTest, CompressedDatabaseIsCopiedAndReportedLikeThePlainOne)
{
    const std::string compressed = CompressedDatabaseWriter::write(smallLibrary());
    addPlayer("Nano", "");
    tree.write("Volumes/Nano/iPod_Control/iTunes/iTunesCDB", compressed);
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Playlist", "Songs", "iPodCDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/iPodCDB"), compressed);
    for (const char* name : {"DebugList", "Songs", "Playlist"})
        EXPECT_EQ(tree.read(std::string("Tracebox/") + name), plainReport(name)) << name;
    EXPECT_EQ(sandbox.openedLog(), "Finder\t/Tracebox\n");
}

TEST_F(FirstTest, BesideALeftOverPlainDatabaseTheCompressedOneIsReported)
{
    Database leftOver;
    leftOver.tracks.resize(1);
    leftOver.tracks[0].identifier = 99;
    const std::string plain = DatabaseWriter::write(leftOver);
    const std::string compressed = CompressedDatabaseWriter::write(smallLibrary());
    addPlayer("Nano", plain);
    tree.write("Volumes/Nano/iPod_Control/iTunes/iTunesCDB", compressed);
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), plain);
    EXPECT_EQ(tree.read("Tracebox/iPodCDB"), compressed);
    EXPECT_EQ(report("Songs"), smallSongs);
    EXPECT_EQ(report("Playlist"), smallPlaylists);
}

TEST_F(FirstTest, CompressedCopyNeitherReplacesNorFollowsWhatIsThere)
{
    const std::string compressed = CompressedDatabaseWriter::write(smallLibrary());
    addPlayer("Nano", "");
    tree.write("Volumes/Nano/iPod_Control/iTunes/iTunesCDB", compressed);
    tree.write("Tracebox/iPodCDB", "an earlier copy");
    start();
    EXPECT_EQ(tree.read("Tracebox/iPodCDB"), "an earlier copy");
    EXPECT_EQ(report("Songs"), smallSongs);

    testing_support::removeTree(tree / "Tracebox");
    tree.link("Tracebox/iPodCDB", tree / "absent-target");
    start();
    EXPECT_FALSE(tree.exists("absent-target")) << "the copy must not follow a link";
    EXPECT_EQ(terminations, (std::vector<int>{0, 0}));
}

TEST_F(FirstTest, DamagedCompressedDatabaseEndsTheReportAfterTheCopies)
{
    std::string compressed = CompressedDatabaseWriter::write(smallLibrary());
    compressed.resize(compressed.size() - 3);
    addPlayer("Nano", "");
    tree.write("Volumes/Nano/iPod_Control/iTunes/iTunesCDB", compressed);
    start();
    EXPECT_EQ(terminations, std::vector<int>{2});
    EXPECT_EQ(report("DebugList"), "[\"passed volumes\", \"passed database\"]");
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "iPodCDB", "volumes"}));
    EXPECT_EQ(sandbox.openedLog(), "Finder\t/Tracebox\n");
}

TEST_F(FirstTest, LinksThatStayOnThePlayerAreFollowed)
{
    const std::string bytes = DatabaseWriter::write(smallLibrary());
    addPlayer("Pod", "");
    tree.write("Volumes/Pod/iPod_Control/Backup/iTunesDB", bytes);
    tree.link("Volumes/Pod/iPod_Control/iTunes/iTunesDB", "../Backup/iTunesDB");
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), bytes);
    for (const char* name : {"DebugList", "Songs", "Playlist"})
        EXPECT_EQ(tree.read(std::string("Tracebox/") + name), plainReport(name)) << name;
}

TEST_F(FirstTest, ACompressedDatabaseOutOfThePlayerLeavesThePlainOneToBeReported)
{
    Database other;
    other.tracks.resize(1);
    other.tracks[0].identifier = 99;
    const std::string plain = DatabaseWriter::write(smallLibrary());
    addPlayer("Nano", plain);
    tree.write("outside/iTunesCDB", CompressedDatabaseWriter::write(other));
    tree.link("Volumes/Nano/iPod_Control/iTunes/iTunesCDB", "../../../../outside/iTunesCDB");
    start();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_EQ(tree.list("Tracebox"), (Names{"DebugList", "Playlist", "Songs", "iPodDB", "volumes"}));
    EXPECT_EQ(tree.read("Tracebox/iPodDB"), plain);
    EXPECT_EQ(report("Songs"), smallSongs);
    EXPECT_EQ(report("Playlist"), smallPlaylists);
}

} // namespace
} // namespace diagnostic
