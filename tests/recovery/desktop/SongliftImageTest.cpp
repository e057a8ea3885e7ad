// SPDX-License-Identifier: GPL-3.0-or-later
// The songlift program on a player read from a disk image (a FAT32 volume made by mkfs.vfat and
// filled by mtools, never mounted): named on the command line or typed into the file dialog that
// "Open a disk image…" opens, then recovered with the keys a user presses.
#include "ChildProcess.h"
#include "DatabaseWriter.h"
#include "InputPing.h"
#include "MtoolsImage.h"
#include "PlayerLayout.h"
#include "TagBytes.h"
#include "PollFor.h"
#include "RescuedPod.h"
#include "TempTree.h"
#include "TrackLocation.h"
#include "VirtualDesktop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#ifndef SONGLIFT_BINARY
#error "SONGLIFT_BINARY must name the program"
#endif

namespace recovery {
namespace {

using player::PlayerLayout;
using testing_support::ChildProcess;
using testing_support::MtoolsImage;
using testing_support::pollFor;
using testing_support::TempTree;
using testing_support::VirtualDesktop;

std::optional<QString> xdotool(const QStringList& arguments, const VirtualDesktop& desktop)
{
    return VirtualDesktop::runClient("xdotool", arguments, desktop.display());
}

// The visible window of the program titled `title` (a regular expression); none when none appears.
std::optional<QString> windowNamed(const ChildProcess& program, const QString& title, const VirtualDesktop& desktop)
{
    const auto found = xdotool({"search", "--sync", "--onlyvisible", "--pid", QString::number(program.pid()),
                                "--name", title}, desktop);
    if (!found || found->trimmed().isEmpty())
        return std::nullopt;
    return found->split('\n').first();
}

// Makes `tree/pod.img`: an iPod's FAT32 volume labelled POD whose songs have tags, two of them
// filed under one name in two folders, and whose catalogue holds the playlist "Evening".
std::string makePlayerImage(const TempTree& tree)
{
    const MtoolsImage image(tree / "pod.img", "POD", false);
    image.makeFolder(PlayerLayout::pathOfMusic("F00"));
    image.makeFolder(PlayerLayout::pathOfMusic("F01"));
    image.makeFolder(std::string(PlayerLayout::databaseFolder));
    image.write(PlayerLayout::pathOfMusic("F00/KQRT.mp3"), tagbytes::id3v2("Low Hum", "Octave") + tagbytes::mpegFrames(2));
    image.write(PlayerLayout::pathOfMusic("F00/ABCD.mp3"), tagbytes::mpegFrames(2));
    image.write(PlayerLayout::pathOfMusic("F01/ABCD.mp3"), tagbytes::mpegFrames(3));
    dbwriter::Database db;
    dbwriter::Track song;
    song.identifier = 7;
    song.length = 3000;
    song.strings = {{1, "Low Hum"}, {2, player::TrackLocation::locationOfFile("F00/KQRT.mp3")}, {4, "Octave"}};
    db.tracks = {song};
    db.playlists = {dbwriter::DatabaseWriter::masterPlaylist("POD", db.tracks)};
    dbwriter::Playlist list;
    list.name = "Evening";
    list.items = {7};
    db.playlists.push_back(list);
    image.write(PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), dbwriter::DatabaseWriter::write(db));
    return image.path();
}

// Starts the program on `desktop` in a sandbox in `tree` with no player mounted, with `arguments`;
// its standard output and error go to `tree/songlift.log`.
std::unique_ptr<ChildProcess> startSonglift(const VirtualDesktop& desktop, const TempTree& tree,
                                            const std::vector<std::string>& arguments = {})
{
    tree.makeFolder("home");
    tree.makeFolder("Volumes");
    std::vector<std::string> argv = {SONGLIFT_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    auto program = std::make_unique<ChildProcess>(
        argv, tree / "songlift.log", -1,
        std::vector<std::string>{"DISPLAY=" + desktop.displayName(), "QT_QPA_PLATFORM=xcb", "LANGUAGE=en",
                                 "SANDBOX_ROOT=" + tree.path(), "HOME=" + (tree / "home")});
    return program->started() ? std::move(program) : nullptr;
}

bool recoveryEnded(const TempTree& tree) { return !testing_support::readFile(tree / "opened.log").empty(); }

// A desktop and a sandbox for the program, which each test starts.
class SongliftImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string reason = desktop.start(tree); !reason.empty())
            GTEST_SKIP() << "no real X server for keyboard input: " << reason;
    }

    // Starts the program with `arguments` and gives its selection window the focus.
    void startFocused(const std::vector<std::string>& arguments = {})
    {
        program = startSonglift(desktop, tree, arguments);
        ASSERT_TRUE(program);
        const auto found = windowNamed(*program, "^Songlift$", desktop);
        ASSERT_TRUE(found) << "the selection window did not appear";
        window = *found;
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}, desktop));
    }

    TempTree tree;
    VirtualDesktop desktop;
    std::unique_ptr<ChildProcess> program;  // after its desktop: it goes first
    QString window;
};

const std::vector<std::string> everythingNamed = {"ABCD 2.mp3", "ABCD.mp3", "Evening.m3u8", "Octave - Low Hum.mp3"};

// The image on the command line is listed and chosen: Alt+N, Alt+P and Return recover it with the
// songs named after the catalogue, the playlist written and the flat folder's variants.
TEST_F(SongliftImage, AnImageOnTheCommandLineIsChosenAndRecoveredWithNamesAndPlaylists)
{
    if (const auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    ASSERT_NO_FATAL_FAILURE(startFocused({makePlayerImage(tree)}));
    ASSERT_TRUE(xdotool({"key", "--delay", "100", "alt+n", "alt+p", "Return"}, desktop));
    ASSERT_TRUE(pollFor([&] { return recoveryEnded(tree); })) << "the image's player was not recovered";
    EXPECT_EQ(tree.list("home/Desktop/Songlift"), everythingNamed);
    EXPECT_EQ(tree.read("home/Desktop/Songlift/Evening.m3u8"), "#EXTM3U\n#EXTINF:3,Octave - Low Hum\nOctave - Low Hum.mp3\n");
    EXPECT_EQ(tree.read("home/Desktop/Songlift/ABCD 2.mp3"), tagbytes::mpegFrames(3));
    EXPECT_TRUE(program->running());
}

// Alt+O opens the file dialog, where the path is typed; the player is then chosen and Return
// recovers it.
TEST_F(SongliftImage, AltOOpensTheDialogWhereTheImageIsTypedAndReturnRecoversIt)
{
    if (const auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const std::string image = makePlayerImage(tree);
    ASSERT_NO_FATAL_FAILURE(startFocused());
    ASSERT_TRUE(xdotool({"key", "alt+o"}, desktop));
    const auto dialog = windowNamed(*program, "^Open a disk image$", desktop);
    ASSERT_TRUE(dialog) << "Alt+O opened no dialog";
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", *dialog}, desktop));
    ASSERT_EQ(testing::pingThrough(desktop.displayName(), dialog->toULong()), "");
    // The dialog may take its first keys before its field has the focus: the path is typed, then
    // all of it chosen and typed again, into a field that is ready by then.
    for (int typed = 0; typed < 2; ++typed) {
        ASSERT_TRUE(xdotool({"key", "ctrl+a"}, desktop));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", QString::fromStdString(image)}, desktop));
    }
    // Return takes the name typed; a completion offered for it takes one Return more.
    // The selection window is active again once the dialog has taken the path.
    const auto selectionActive = [&] {
        const auto active = xdotool({"getactivewindow"}, desktop);
        return active && active->trimmed() == window;
    };
    ASSERT_TRUE(xdotool({"key", "Return"}, desktop));
    if (!pollFor(selectionActive, std::chrono::seconds(5))) {
        ASSERT_TRUE(xdotool({"key", "Return"}, desktop));
    }
    ASSERT_TRUE(pollFor(selectionActive)) << "the dialog did not take the path";
    // The program has read its window's activation before Return comes. On a slow machine a
    // Return that the dialog no longer took may have reached the window already, and Recover
    // with it: the image is being recovered then, and the window has gone.
    if (testing::pingThrough(desktop.displayName(), window.toULong()).empty()) {
        ASSERT_TRUE(xdotool({"key", "Return"}, desktop));
    }
    ASSERT_TRUE(pollFor([&] { return recoveryEnded(tree); })) << "the image's player was not recovered";
    EXPECT_EQ(tree.list("home/Desktop/Songlift"), (std::vector<std::string>{"ABCD 2.mp3", "ABCD.mp3", "KQRT.mp3"}));
}

// An image that holds no player's volume, or one that is not there, is told in one sentence on
// standard error (and in the window); the program goes on with nothing to recover.
TEST_F(SongliftImage, AnImageWithoutAPlayerIsToldAndNothingIsRecovered)
{
    tree.write("zeros.img", std::string(1 << 20, '\0'));
    ASSERT_NO_FATAL_FAILURE(startFocused({tree / "zeros.img", tree / "gone.img"}));
    const std::string expected = "songlift: No iPod was found in the image " + (tree / "zeros.img") +
                                 ".\nsonglift: The image " + (tree / "gone.img") +
                                 " could not be opened: No such file or directory.\n";
    ASSERT_TRUE(pollFor([&] { return testing_support::readFile(tree / "songlift.log").find(expected) != std::string::npos; }))
        << testing_support::readFile(tree / "songlift.log");
    EXPECT_TRUE(program->running());
    EXPECT_FALSE(tree.exists("home/Desktop"));
}

// An image with the map of its rescue, beside it or named by --map: the songs over areas the
// rescue did not read arrive damaged, zeros there, the others whole.
TEST_F(SongliftImage, SongsOverAreasTheRescueDidNotReadArriveDamaged)
{
    if (const auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    using testing_support::RescuedPod;
    const struct {
        const char* name;
        const char* mapFile;  // below the tree
        bool named;           // on the command line
    } cases[] = {
        {"the map beside the image, by its older name", "pod.img.log", false},
        {"a map named on the command line", "maps/rescue of pod", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree own;
        own.makeFolder("maps");
        const RescuedPod pod(own / "pod.img", false);
        pod.zeroUnrescued();
        pod.writeMap(own / c.mapFile);
        std::vector<std::string> arguments{pod.path()};
        if (c.named)
            arguments = {"--map", own / c.mapFile, pod.path()};
        testing_support::removeTree(tree / "home");
        testing_support::removeTree(tree / "opened.log");
        ASSERT_NO_FATAL_FAILURE(startFocused(arguments));
        ASSERT_TRUE(xdotool({"key", "Return"}, desktop));
        ASSERT_TRUE(pollFor([&] { return recoveryEnded(tree); })) << testing_support::readFile(tree / "songlift.log");
        EXPECT_EQ(tree.list("home/Desktop/Songlift"),
                  (std::vector<std::string>{"A.mp3", "B (damaged).mp3", "C (damaged).mp3"}));
        EXPECT_EQ(tree.read("home/Desktop/Songlift/A.mp3"), RescuedPod::song('A'));
        EXPECT_EQ(tree.read("home/Desktop/Songlift/B (damaged).mp3"), RescuedPod::rescuedSong('B'));
        EXPECT_EQ(tree.read("home/Desktop/Songlift/C (damaged).mp3"), RescuedPod::rescuedSong('C'));
        program.reset();
    }
}

// A song whose chain of clusters is broken is continued on the clusters that follow, where the
// player wrote it: its bytes arrive as they are, but the song is named damaged, for they may not be its own.
TEST_F(SongliftImage, ASongWhosePlaceWasGuessedArrivesDamagedWithItsBytes)
{
    if (const auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    using testing_support::RescuedPod;
    const RescuedPod pod(tree / "pod.img", false);
    pod.breakChainOf('A', 4096);
    ASSERT_NO_FATAL_FAILURE(startFocused({pod.path()}));
    ASSERT_TRUE(xdotool({"key", "Return"}, desktop));
    ASSERT_TRUE(pollFor([&] { return recoveryEnded(tree); })) << testing_support::readFile(tree / "songlift.log");
    EXPECT_EQ(tree.list("home/Desktop/Songlift"), (std::vector<std::string>{"A (damaged).mp3", "B.mp3", "C.mp3"}));
    EXPECT_EQ(tree.read("home/Desktop/Songlift/A (damaged).mp3"), RescuedPod::song('A'));
    EXPECT_EQ(tree.read("home/Desktop/Songlift/B.mp3"), RescuedPod::song('B'));
    // Run again, nothing more arrives: the damaged copy is the song's, and stays damaged.
    program.reset();
    testing_support::removeTree(tree / "opened.log");
    ASSERT_NO_FATAL_FAILURE(startFocused({pod.path()}));
    ASSERT_TRUE(xdotool({"key", "Return"}, desktop));
    ASSERT_TRUE(pollFor([&] { return recoveryEnded(tree); })) << testing_support::readFile(tree / "songlift.log");
    EXPECT_EQ(tree.list("home/Desktop/Songlift"), (std::vector<std::string>{"A (damaged).mp3", "B.mp3", "C.mp3"}));
}

// A map that cannot be used is told, with its line, and the image is not opened: reading it as
// whole would give zeros for music.
TEST_F(SongliftImage, AMapThatCannotBeUsedIsToldAndTheImageIsNotOpened)
{
    if (const auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const testing_support::RescuedPod pod(tree / "pod.img", false);
    tree.write("pod.img.map", "0 + 1\n0 512 +\n1024 512 -\n");
    ASSERT_NO_FATAL_FAILURE(startFocused({pod.path()}));
    const std::string expected = "songlift: The rescue map " + (tree / "pod.img.map")
                                 + " cannot be used: the block of line 3 does not begin where the one before it ends.\n";
    ASSERT_TRUE(pollFor([&] { return testing_support::readFile(tree / "songlift.log").find(expected) != std::string::npos; }))
        << testing_support::readFile(tree / "songlift.log");
    EXPECT_TRUE(program->running());
    EXPECT_FALSE(tree.exists("home/Desktop"));
}

// A map without an image is a misuse, told before any window opens: nothing would read it.
TEST(SongliftRescueMap, AMapWithoutAnImageIsToldWithStatusTwo)
{
    const TempTree tree;
    tree.makeFolder("mounted");
    EXPECT_EQ(ChildProcess::run({SONGLIFT_BINARY, "--map", tree / "pod.map"}, tree / "alone.log"), 2);
    EXPECT_EQ(ChildProcess::run({SONGLIFT_BINARY, "--map", tree / "pod.map", tree / "mounted"}, tree / "folder.log"), 2);
    EXPECT_EQ(testing_support::readFile(tree / "folder.log"),
              "songlift: --map names the rescue map of an IMAGE, and no IMAGE is given\n");
}

} // namespace
} // namespace recovery
