// SPDX-License-Identifier: GPL-3.0-or-later
// The songlift program itself under a real X server with a window manager, driven by real
// pointer and keyboard input: what a user's hands do, not what a test can call.
#include "ChildProcess.h"
#include "FaultyPlayer.h"
#include "InputPing.h"
#include "PlayerLayout.h"
#include "PlayerWatch.h"
#include "SelectionWindow.h"
#include "TagBytes.h"
#include "PollFor.h"
#include "TempTree.h"
#include "VirtualDesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <memory>
#include <optional>

#ifndef SONGLIFT_BINARY
#error "SONGLIFT_BINARY must name the program"
#endif

namespace recovery {
namespace {

using player::PlayerLayout;
using testing_support::ChildProcess;
using testing_support::TempTree;
using testing_support::VirtualDesktop;

// Runs a short command to its end; its standard output, or none when it failed or took too long.
std::optional<QString> output(const QString& program, const QStringList& arguments, const QString& display)
{
    return VirtualDesktop::runClient(program, arguments, display);
}

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    return testing_support::pollFor(condition, std::chrono::milliseconds(milliseconds));
}

// A virtual X server on a free display, and a window manager on it.
using Desktop = VirtualDesktop;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Geometry> windowGeometry(const QString& window, const QString& display)
{
    const auto shell = output("xdotool", {"getwindowgeometry", "--shell", window}, display);
    if (!shell)
        return std::nullopt;
    Geometry geometry;
    for (const QString& line : shell->split('\n')) {
        const QStringList pair = line.split('=');
        if (pair.size() != 2)
            continue;
        const int value = pair[1].toInt();
        if (pair[0] == "X") geometry.x = value;
        if (pair[0] == "Y") geometry.y = value;
        if (pair[0] == "WIDTH") geometry.width = value;
        if (pair[0] == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

// Where the Recover button's centre lies from the selection window's lower-right corner: the
// buttons sit at that corner, so the offset holds for any size the window manager gives.
QPoint recoverFromLowerRight()
{
    SelectionWindow window;
    window.volumes()->addItem("Pod");
    window.show();
    QApplication::processEvents();
    const QPushButton* recover = window.recoverButton();
    const QPoint centre = recover->mapTo(&window, recover->rect().center());
    return {window.width() - centre.x(), window.height() - centre.y()};
}

// Starts the program on `desktop` in the sandbox `tree`; none when it cannot be started.
// `environment` holds further variables of the program's (QT_SCALE_FACTOR=2).
// Its standard output and error are appended to the file `log`.
std::unique_ptr<ChildProcess> startSonglift(const Desktop& desktop, const TempTree& tree,
                                            const std::vector<std::string>& environment = {},
                                            const std::string& log = "/dev/null")
{
    tree.makeFolder("home");
    std::vector<std::string> variables = {"DISPLAY=" + desktop.displayName(), "QT_QPA_PLATFORM=xcb",
                                          "SANDBOX_ROOT=" + tree.path(), "HOME=" + (tree / "home")};
    variables.insert(variables.end(), environment.begin(), environment.end());
    auto program = std::make_unique<ChildProcess>(std::vector<std::string>{SONGLIFT_BINARY}, log, -1, variables);
    if (!program->started())
        return nullptr;
    return program;
}

// The selection window, once it is shown; none when it does not appear.
std::optional<QString> selectionWindow(const Desktop& desktop)
{
    const auto found = output("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Songlift$"}, desktop.display());
    if (!found)
        return std::nullopt;
    return found->split('\n').first();
}

// Starts the program on the tree's player into `program`, focuses its selection window and types
// `keys` there, one after the other; a fatal failure when any step does not happen.
void typeIntoTheSelection(const Desktop& desktop, const TempTree& tree, const QStringList& keys,
                          std::unique_ptr<ChildProcess>& program)
{
    program = startSonglift(desktop, tree);
    ASSERT_TRUE(program);
    const auto window = selectionWindow(desktop);
    ASSERT_TRUE(window) << "the selection window did not appear";
    ASSERT_TRUE(output("xdotool", {"windowfocus", "--sync", *window}, desktop.display()));
    ASSERT_TRUE(output("xdotool", QStringList{"key", "--delay", "100"} + keys, desktop.display()));
}

bool recoveryEnded(const TempTree& tree) { return !testing_support::readFile(tree / "opened.log").empty(); }

// Makes the sandbox's log of the requests to show a folder a pipe. A recovery asks to show its
// folder just before it ends, and the request waits until the test reads it: until then the
// recovery runs, however fast the copy.
bool holdTheEnd(const TempTree& tree) { return ::mkfifo((tree / "opened.log").c_str(), 0644) == 0; }

// Reads the request that holdTheEnd held and so lets the recovery end: the request, or less when
// none came within a minute.
std::string letTheEndCome(const TempTree& tree)
{
    const int fd = ::open((tree / "opened.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::string request;
    pollfd ready{fd, POLLIN, 0};
    while (fd >= 0 && request.find('\n') == std::string::npos && ::poll(&ready, 1, 60000) == 1) {
        char buffer[512];
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(length));
    }
    if (fd >= 0)
        ::close(fd);
    return request;
}

// The geometry of `window` once the window manager has stopped moving it; none when it does not rest.
std::optional<Geometry> restingGeometry(const QString& window, const Desktop& desktop)
{
    std::optional<Geometry> geometry;
    const bool rests = waitFor([&] {
        const auto now = windowGeometry(window, desktop.display());
        const bool resting = now && geometry && now->x == geometry->x && now->y == geometry->y
                             && now->width == geometry->width && now->height == geometry->height;
        geometry = now;
        return resting;
    }, 10000);
    return rests ? geometry : std::nullopt;
}

bool sameGeometry(const Geometry& a, const Geometry& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The program's looks at a folder (the sandbox's Volumes, whose entries are the players): each
// listing of it opens and closes the folder, which inotify tells.
class ListingWatch {
public:
    explicit ListingWatch(const std::string& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_NOWRITE | IN_ONLYDIR) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ListingWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ListingWatch(const ListingWatch&) = delete;
    ListingWatch& operator=(const ListingWatch&) = delete;

    bool watching() const { return fd_ >= 0; }
    // Waits for the folder itself (not an entry in it) to be closed after a listing since the
    // last call, a minute at most; whether it was.
    bool waitForListing() const
    {
        pollfd ready{fd_, POLLIN, 0};
        while (::poll(&ready, 1, 60000) == 1) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len == 0 && (event->mask & IN_CLOSE_NOWRITE))
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_;
};

bool selectionWindowShown(const Desktop& desktop)
{
    const auto found = output("xdotool", {"search", "--onlyvisible", "--name", "^Songlift$"}, desktop.display());
    return found && !found->trimmed().isEmpty();
}

TEST(SongliftProgram, ADoubleClickOnRecoverRecoversEverythingAndQuitsNothing)
{
    TempTree tree;
    Desktop desktop;
    if (const std::string reason = desktop.start(tree); !reason.empty())
        GTEST_SKIP() << "no real X server for pointer input: " << reason;

    // The recovery is still running when the second click comes: its end waits for the test.
    constexpr int songs = 40;
    for (int i = 0; i < songs; ++i)
        tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F" + std::to_string(i % 10) + "/S" + std::to_string(i) + ".mp3"),
                   std::string(64 * 1024, char('a' + i % 26)));
    ASSERT_TRUE(holdTheEnd(tree));
    const auto program = startSonglift(desktop, tree);
    ASSERT_TRUE(program);
    const auto found = selectionWindow(desktop);
    ASSERT_TRUE(found) << "the selection window did not appear";
    const QString window = *found;
    // The window manager may still move the window into place: take its geometry once it rests.
    std::optional<Geometry> geometry;
    ASSERT_TRUE(waitFor([&] {
        const auto now = windowGeometry(window, desktop.display());
        const bool resting = now && geometry && now->x == geometry->x && now->y == geometry->y;
        geometry = now;
        return resting;
    }, 10000));
    const QPoint offset = recoverFromLowerRight();
    // Relative to the window itself: its position as the window manager framed it does not count.
    const int x = geometry->width - offset.x();
    const int y = geometry->height - offset.y();
    ASSERT_TRUE(output("xdotool", {"mousemove", "--window", window, "--sync", QString::number(x), QString::number(y),
                                   "click", "--repeat", "2", "--delay", "80", "1"},
                       desktop.display()));

    // Both clicks have reached the program (xdotool waits for the server to have handled its
    // input before it ends); only now may the recovery end.
    ASSERT_EQ(letTheEndCome(tree), "Finder\t" + (tree / "home/Desktop/Songlift") + "\n")
        << "the recovery did not end; songs copied: " << tree.list("home/Desktop/Songlift").size();
    EXPECT_EQ(tree.list("home/Desktop/Songlift").size(), std::size_t{songs});
    // The window shows the end once the program has handled it, after the second click: had
    // that click quit the program, it would not be running to show it.
    const QString pid = QString::number(program->pid());
    EXPECT_TRUE(output("xdotool", {"search", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Songlift: recovery done$"},
                       desktop.display()))
        << "the end of the recovery was not shown";
    EXPECT_TRUE(program->running()) << "the second click quit the program";
    // Only the progress window is open: no question was asked either.
    const auto shown = output("xdotool", {"search", "--onlyvisible", "--pid", pid}, desktop.display());
    ASSERT_TRUE(shown);
    const QStringList windows = shown->split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(windows.size(), 1) << shown->toStdString();
    EXPECT_EQ(output("xdotool", {"getwindowname", windows.first()}, desktop.display()).value_or("").trimmed(),
              "Songlift: recovery done");
}

TEST(SongliftProgram, AltNThenReturnNamesTheSongsAfterTheirTags)
{
    TempTree tree;
    Desktop desktop;
    if (const std::string reason = desktop.start(tree); !reason.empty())
        GTEST_SKIP() << "no real X server for keyboard input: " << reason;
    tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F00/KQRT.mp3"),
               tagbytes::id3v2("Low Hum", "Octave") + tagbytes::mpegFrames(2));
    tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F01/ZXWV.m4a"),
               tagbytes::mp4File("Soft Rain", "", std::string(4000, '\x11')));
    tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F02/NOTG.mp3"), tagbytes::mpegFrames(2));
    std::unique_ptr<ChildProcess> program;
    ASSERT_NO_FATAL_FAILURE(typeIntoTheSelection(desktop, tree, {"alt+n", "Return"}, program));
    ASSERT_TRUE(waitFor([&] { return recoveryEnded(tree); }, 60000)) << "the recovery did not end";
    EXPECT_EQ(tree.list("home/Desktop/Songlift"),
              (std::vector<std::string>{"NOTG.mp3", "Octave - Low Hum.mp3", "Soft Rain.m4a"}));
}

TEST(SongliftProgram, AltSThenReturnSortsTheSongsIntoArtistAndAlbumFolders)
{
    TempTree tree;
    Desktop desktop;
    if (const std::string reason = desktop.start(tree); !reason.empty())
        GTEST_SKIP() << "no real X server for keyboard input: " << reason;
    tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F00/KQRT.mp3"),
               tagbytes::id3v2Frames({{"TIT2", "Low Hum"}, {"TPE1", "Octave"}, {"TALB", "Tides"}, {"TRCK", "3/9"},
                                      {"TPOS", "2/2"}})
                   + tagbytes::mpegFrames(2));
    tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F02/NOTG.mp3"), tagbytes::mpegFrames(2));
    std::unique_ptr<ChildProcess> program;
    ASSERT_NO_FATAL_FAILURE(typeIntoTheSelection(desktop, tree, {"alt+s", "Return"}, program));
    ASSERT_TRUE(waitFor([&] { return recoveryEnded(tree); }, 60000)) << "the recovery did not end";
    EXPECT_EQ(tree.list("home/Desktop/Songlift"), (std::vector<std::string>{"Octave", "Unknown Artist"}));
    EXPECT_EQ(tree.list("home/Desktop/Songlift/Octave/Tides"), std::vector<std::string>{"2-03 Low Hum.mp3"});
    EXPECT_EQ(tree.list("home/Desktop/Songlift/Unknown Artist/Unknown Album"), std::vector<std::string>{"NOTG.mp3"});
}

// The titles of the program's windows that are shown.
QStringList shownTitles(const ChildProcess& program, const Desktop& desktop)
{
    QStringList titles;
    const auto shown = output("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program.pid())},
                              desktop.display());
    for (const QString& window : shown.value_or("").split('\n', Qt::SkipEmptyParts))
        titles << output("xdotool", {"getwindowname", window}, desktop.display()).value_or("").trimmed();
    return titles;
}

// Presses Return in the selection window, on Recover.
bool pressRecover(const Desktop& desktop)
{
    const auto window = selectionWindow(desktop);
    return window && output("xdotool", {"windowfocus", "--sync", *window}, desktop.display())
        && output("xdotool", {"key", "Return"}, desktop.display());
}

// The player chosen goes between the selection and Recover, its mount point still there, so no
// notification takes it off the list: its file system ended (the mount no longer answers), or its
// mount ended and left the empty mount point. The recovery ends without making or showing
// anything. What the window says is checked in ControllerTest; a player unmounted meanwhile
// whose mount point goes too leaves the list, which APlayerPluggedInLaterIsOfferedAndOneUnpluggedIsNot
// checks.
TEST(SongliftProgram, APlayerGoneBetweenTheSelectionAndRecoverMakesNothing)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        const char* what;
        bool unmounted;  // else the file system's process is killed, the mount left
    } cases[] = {{"its file system ended", false}, {"an empty mount point left", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        Desktop desktop;
        if (const std::string reason = desktop.start(tree); !reason.empty())
            GTEST_SKIP() << "no real X server for keyboard input: " << reason;
        tree.write("source/" + PlayerLayout::pathOfMusic("F00/AAAA.mp3"), "a song");
        // A mount point of the test's own stays when the player is unmounted.
        tree.makeFolder("Volumes/Pod");
        testing_support::FaultyPlayer player(tree / "source", tree / "Volumes/Pod");
        ASSERT_EQ(player.failure(), "");
        const auto program = startSonglift(desktop, tree);
        ASSERT_TRUE(program);
        ASSERT_TRUE(selectionWindow(desktop)) << "the selection window did not appear";
        if (c.unmounted) {
            ASSERT_EQ(player.unmount(), "");
            ASSERT_TRUE(tree.list("Volumes/Pod").empty());
        } else {
            player.vanish();
        }
        ASSERT_TRUE(pressRecover(desktop));
        ASSERT_TRUE(waitFor([&] { return shownTitles(*program, desktop) == QStringList{"Songlift: recovery done"}; }, 30000))
            << shownTitles(*program, desktop).join(", ").toStdString();
        EXPECT_TRUE(program->running());
        EXPECT_FALSE(tree.exists("home/Desktop"));
        EXPECT_FALSE(tree.exists("opened.log"));
    }
}

// The lines of `log` that the program wrote for itself, "songlift: ...".
std::vector<std::string> toldLines(const std::string& log)
{
    std::vector<std::string> told;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("songlift:"))
            told.push_back(line);
    return told;
}

// A dying player of 30 songs in five folders: one of its music's folders that cannot be listed
// leaves the other 24 songs to arrive and is named on standard error with the system's reason; a
// music folder that cannot be listed is named there too, and nothing is made or shown. What the
// window says (never done, never a player without music) is checked in ControllerTest on the
// same faulty player.
TEST(SongliftProgram, AMusicFolderThatCannotBeListedIsToldOnStandardErrorWithItsReason)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        const char* unlistable;  // below the player
        std::size_t arrived;
    } cases[] = {{"iPod_Control/Music/F03", 24}, {"iPod_Control/Music", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unlistable);
        TempTree tree;
        Desktop desktop;
        if (const std::string reason = desktop.start(tree); !reason.empty())
            GTEST_SKIP() << "no real X server for keyboard input: " << reason;
        for (int i = 0; i < 30; ++i)
            tree.write("source/" + PlayerLayout::pathOfMusic("F0" + std::to_string(i / 6) + "/S" + std::to_string(100 + i) + ".mp3"),
                       std::string(1000, char('a' + i % 26)));
        testing_support::FaultyPlayer::Faults faults;
        faults.unlistable = {c.unlistable};
        testing_support::FaultyPlayer player(tree / "source", tree / "Volumes/Pod", faults);
        ASSERT_EQ(player.failure(), "");
        const auto program = startSonglift(desktop, tree, {}, tree / "songlift.log");
        ASSERT_TRUE(program);
        ASSERT_TRUE(pressRecover(desktop));
        ASSERT_TRUE(waitFor([&] { return shownTitles(*program, desktop) == QStringList{"Songlift: recovery done"}; }, 60000))
            << shownTitles(*program, desktop).join(", ").toStdString();
        EXPECT_TRUE(program->running());
        EXPECT_EQ(toldLines(tree.read("songlift.log")),
                  std::vector<std::string>{"songlift: the folder " + std::string(c.unlistable)
                                           + " could not be read: Input/output error"});
        EXPECT_EQ(tree.exists("home/Desktop"), c.arrived > 0);
        EXPECT_EQ(tree.exists("opened.log"), c.arrived > 0);
        if (c.arrived > 0) {
            const std::vector<std::string> arrived = tree.list("home/Desktop/Songlift");
            EXPECT_EQ(arrived.size(), c.arrived);
            EXPECT_EQ(std::count_if(arrived.begin(), arrived.end(), [](const std::string& name) {
                          return name >= "S118" && name < "S124";
                      }),
                      0) << "the songs of F03 are S118 to S123";
        }
    }
}

// A folder Songlift cannot be made on the desktop is the recovery's one failure: standard error
// names it once, with its path and the system's reason, and nothing is shown. What the window says
// is checked in ControllerTest and ProgressWindowTest.
TEST(SongliftProgram, AnOutputFolderThatCannotBeMadeIsToldOnceWithItsReason)
{
    const struct {
        const char* what;
        bool readOnlyHome;  // else a plain file stands where the desktop folder goes
        const char* reason;
    } cases[] = {
        {"a home this user may not write", true, "Permission denied"},
        {"a plain file where the desktop folder goes", false, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnlyHome && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": root may write any folder\n";
            continue;
        }
        TempTree tree;
        Desktop desktop;
        if (const std::string reason = desktop.start(tree); !reason.empty())
            GTEST_SKIP() << "no real X server for keyboard input: " << reason;
        for (int i = 0; i < 42; ++i)
            tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F0" + std::to_string(i % 3) + "/S" + std::to_string(100 + i) + ".wav"),
                       "a song");
        tree.makeFolder("home");
        if (c.readOnlyHome)
            ASSERT_EQ(::chmod((tree / "home").c_str(), 0555), 0);
        else
            tree.write("home/Desktop", "a plain file");
        const auto program = startSonglift(desktop, tree, {}, tree / "songlift.log");
        ASSERT_TRUE(program);
        ASSERT_TRUE(pressRecover(desktop));
        const bool ended =
            waitFor([&] { return shownTitles(*program, desktop) == QStringList{"Songlift: recovery done"}; }, 60000);
        ::chmod((tree / "home").c_str(), 0755);
        ASSERT_TRUE(ended) << shownTitles(*program, desktop).join(", ").toStdString();
        EXPECT_TRUE(program->running());
        EXPECT_EQ(toldLines(tree.read("songlift.log")), std::vector<std::string>{"songlift: the folder " + (tree / "home/Desktop/Songlift")
                                                 + " could not be made: " + c.reason});
        EXPECT_FALSE(tree.exists("home/Desktop/Songlift"));
        EXPECT_FALSE(tree.exists("opened.log"));
    }
}

// A cable pulled after 20 of 56 songs ends the recovery with those 20 in the folder, which is
// shown, whether the mount goes with the device or the player stays mounted and silent, which is
// given up only after the longest silence, a minute; two songs that cannot be read on a player
// that answers leave the other 54 to arrive. What the window says (one line for the pulled
// cable, not one per song) is checked in ControllerTest on the same faulty player.
TEST(SongliftProgram, APulledCableEndsTheRecoveryWithTheSongsBeforeIt)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    testing_support::FaultyPlayer::Faults pulled;
    pulled.failAfterOpens = 20;
    pulled.pulledUnmounts = true;
    testing_support::FaultyPlayer::Faults silent;
    silent.failAfterOpens = 20;
    testing_support::FaultyPlayer::Faults unreadable;
    unreadable.failedReads = {"*/S110.mp3", "*/S140.mp3"};
    const struct {
        const char* what;
        testing_support::FaultyPlayer::Faults faults;
        std::size_t arrived;
        bool silent = false;
    } cases[] = {{"pulled after 20 songs", pulled, 20},
                 {"pulled after 20 songs, the player staying mounted and silent", silent, 20, true},
                 {"two songs unreadable", unreadable, 54}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        Desktop desktop;
        if (const std::string reason = desktop.start(tree); !reason.empty())
            GTEST_SKIP() << "no real X server for keyboard input: " << reason;
        for (int i = 0; i < 56; ++i)
            tree.write("source/" + PlayerLayout::pathOfMusic("F00/S" + std::to_string(100 + i) + ".mp3"),
                       std::string(50000, char('a' + i % 26)));
        testing_support::FaultyPlayer player(tree / "source", tree / "Volumes/Pod", c.faults);
        ASSERT_EQ(player.failure(), "");
        const auto program = startSonglift(desktop, tree);
        ASSERT_TRUE(program);
        QElapsedTimer recovering;
        recovering.start();
        ASSERT_TRUE(pressRecover(desktop));
        ASSERT_TRUE(waitFor([&] { return recoveryEnded(tree); }, 120000)) << "the recovery did not end";
        if (c.silent) {
            EXPECT_GE(recovering.elapsed(), std::chrono::milliseconds(recovery::PlayerWatch::longestSilence).count())
                << "the silent player was not waited for";
        }
        const std::vector<std::string> arrived = tree.list("home/Desktop/Songlift");
        EXPECT_EQ(arrived.size(), c.arrived);
        if (!arrived.empty()) {
            EXPECT_EQ(arrived.front(), "S100.mp3");
        }
        EXPECT_TRUE(waitFor([&] { return shownTitles(*program, desktop) == QStringList{"Songlift: recovery done"}; }, 10000));
        EXPECT_TRUE(program->running());
    }
}

// Players come and go while the selection window is open, as the desktop mounts and unmounts
// them: each folder moved into the sandbox's Volumes is a player mounted, each moved out one
// unmounted. Return presses Recover only while a player is chosen.
TEST(SongliftProgram, APlayerPluggedInLaterIsOfferedAndOneUnpluggedIsNot)
{
    TempTree tree;
    Desktop desktop;
    if (const std::string reason = desktop.start(tree); !reason.empty())
        GTEST_SKIP() << "no real X server for keyboard input: " << reason;
    tree.write("Volumes/Gone Pod/" + PlayerLayout::pathOfMusic("F00/GONE.mp3"), "gone");
    tree.write("unmounted/Late Pod/" + PlayerLayout::pathOfMusic("F00/LATE.mp3"), "late");
    const auto program = startSonglift(desktop, tree);
    ASSERT_TRUE(program);
    const auto found = selectionWindow(desktop);
    ASSERT_TRUE(found) << "the selection window did not appear";
    const QString window = *found;
    const auto before = restingGeometry(window, desktop);
    ASSERT_TRUE(before);
    ASSERT_TRUE(output("xdotool", {"windowfocus", "--sync", window}, desktop.display()));

    // Each change is followed by the program's look at the players, and only then by keys.
    const ListingWatch listings(tree / "Volumes");
    ASSERT_TRUE(listings.watching());
    std::filesystem::rename(tree / "Volumes/Gone Pod", tree / "unmounted/Gone Pod");
    ASSERT_TRUE(listings.waitForListing()) << "the program did not look at the players that are left";
    ASSERT_TRUE(output("xdotool", {"key", "Return"}, desktop.display()));
    // The program has handled the key once it has answered a ping sent after it.
    EXPECT_EQ(testing::pingThrough(desktop.displayName(), window.toULong()), "");
    EXPECT_TRUE(selectionWindowShown(desktop)) << "Return recovered a player that is gone";
    EXPECT_FALSE(tree.exists("home/Desktop/Songlift"));
    const auto withoutPlayers = restingGeometry(window, desktop);
    ASSERT_TRUE(withoutPlayers);
    EXPECT_TRUE(sameGeometry(*withoutPlayers, *before)) << "the window changed its size or place";

    std::filesystem::rename(tree / "unmounted/Late Pod", tree / "Volumes/Late Pod");
    ASSERT_TRUE(listings.waitForListing()) << "the program did not look at the player that came";
    const auto withLatePod = restingGeometry(window, desktop);
    ASSERT_TRUE(withLatePod);
    EXPECT_TRUE(sameGeometry(*withLatePod, *before)) << "the window changed its size or place";
    // The player is offered and chosen: Return recovers it.
    ASSERT_TRUE(output("xdotool", {"key", "Return"}, desktop.display()));
    ASSERT_TRUE(waitFor([&] { return recoveryEnded(tree); }, 60000)) << "the player plugged in later was not recovered";
    EXPECT_EQ(tree.list("home/Desktop/Songlift"), std::vector<std::string>{"LATE.mp3"});
    EXPECT_TRUE(program->running());
}

// Tab moves the focus through the pop-up button, the check boxes, Quit and Recover. Return
// presses the button that has the focus, and Recover where the focus is on no button.
TEST(SongliftProgram, ReturnPressesTheFocusedButtonAndRecoverElsewhere)
{
    // The focus starts on the list of players and goes through each check box to Quit, then to
    // Recover.
    const auto boxes = SelectionWindow().findChildren<QCheckBox*>().size();
    ASSERT_GE(boxes, 1);
    struct Case {
        QString keys;
        bool recovers;
    };
    std::vector<Case> cases{{"Return", true}};
    QString tabs;
    for (qsizetype box = 1; box <= boxes + 2; ++box) {
        tabs += "Tab ";
        cases.push_back({tabs + "Return", box != boxes + 1});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        TempTree tree;
        Desktop desktop;
        if (const std::string reason = desktop.start(tree); !reason.empty())
            GTEST_SKIP() << "no real X server for keyboard input: " << reason;
        tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F00/AAAA.mp3"), "a song");
        std::unique_ptr<ChildProcess> program;
        ASSERT_NO_FATAL_FAILURE(typeIntoTheSelection(desktop, tree, c.keys.split(' '), program));
        if (c.recovers) {
            ASSERT_TRUE(waitFor([&] { return recoveryEnded(tree); }, 60000)) << "the recovery did not end";
            EXPECT_EQ(tree.list("home/Desktop/Songlift"), std::vector<std::string>{"AAAA.mp3"});
            EXPECT_TRUE(program->running());
        } else {
            EXPECT_TRUE(waitFor([&] { return !program->running(); }, 10000)) << "Quit did not quit";
            EXPECT_FALSE(tree.exists("home/Desktop"));
            EXPECT_FALSE(tree.exists("opened.log"));
        }
    }
}

// Escape in the progress window does what Quit does: while the copy runs it asks (and Escape
// there answers Continue); once the copy has ended it quits.
TEST(SongliftProgram, EscapeInTheProgressWindowAsksWhileTheCopyRunsAndQuitsAfterwards)
{
    TempTree tree;
    Desktop desktop;
    if (const std::string reason = desktop.start(tree); !reason.empty())
        GTEST_SKIP() << "no real X server for keyboard input: " << reason;
    tree.write("Volumes/Pod/" + PlayerLayout::pathOfMusic("F00/AAAA.mp3"), "a song");
    ASSERT_TRUE(holdTheEnd(tree));
    const auto program = startSonglift(desktop, tree);
    ASSERT_TRUE(program);
    ASSERT_TRUE(pressRecover(desktop));
    const QString pid = QString::number(program->pid());
    std::optional<QString> progress;
    waitFor([&] {
        progress = output("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^Songlift: recovering music$"},
                          desktop.display());
        return progress && !progress->trimmed().isEmpty();
    }, 10000);
    ASSERT_TRUE(progress && !progress->trimmed().isEmpty())
        << "the progress window did not appear: " << shownTitles(*program, desktop).join(", ").toStdString();
    QThread::msleep(1500);  // past the time in which input is taken as meant for the window before
    // The progress window, found afresh each time, gets the keyboard first; a busy window manager
    // may refuse it for a moment, and is asked again, to activate it or to focus it.
    const auto escape = [&] {
        const auto focused = [&] {
            const auto shown = output("xdotool",
                                      {"search", "--onlyvisible", "--pid", pid, "--name",
                                       "^Songlift: recover(ing music|y done)$"},
                                      desktop.display());
            if (!shown || shown->trimmed().isEmpty())
                return false;
            const QString found = shown->split('\n').first();
            return output("xdotool", {"windowactivate", "--sync", found}, desktop.display()).has_value()
                || output("xdotool", {"windowfocus", "--sync", found}, desktop.display()).has_value();
        };
        return waitFor(focused, 10000) && output("xdotool", {"key", "Escape"}, desktop.display());
    };
    // On a loaded machine the window may still take the key as meant for the window before it:
    // Escape is pressed again while no question has come.
    const auto asked = [&] { return shownTitles(*program, desktop).contains("Songlift"); };
    for (int attempt = 0; attempt < 5 && !asked(); ++attempt) {
        ASSERT_TRUE(escape());
        waitFor(asked, 2000);
    }
    EXPECT_TRUE(waitFor(asked, 10000)) << "Escape did not ask: " << shownTitles(*program, desktop).join(", ").toStdString();
    // The question's Continue, once the question has the keyboard.
    const auto question = output("xdotool", {"search", "--onlyvisible", "--pid", pid, "--name", "^Songlift$"},
                                 desktop.display());
    ASSERT_TRUE(question && !question->trimmed().isEmpty());
    ASSERT_TRUE(waitFor([&] {
        return output("xdotool", {"windowfocus", "--sync", question->split('\n').first()}, desktop.display()).has_value();
    }, 10000));
    ASSERT_TRUE(output("xdotool", {"key", "Escape"}, desktop.display()));
    EXPECT_TRUE(waitFor([&] { return shownTitles(*program, desktop) == QStringList{"Songlift: recovering music"}; }, 10000))
        << shownTitles(*program, desktop).join(", ").toStdString();
    ASSERT_TRUE(program->running()) << "Escape in the question stopped the recovery";

    ASSERT_EQ(letTheEndCome(tree), "Finder\t" + (tree / "home/Desktop/Songlift") + "\n");
    ASSERT_TRUE(waitFor([&] { return shownTitles(*program, desktop) == QStringList{"Songlift: recovery done"}; }, 10000));
    EXPECT_EQ(tree.list("home/Desktop/Songlift"), std::vector<std::string>{"AAAA.mp3"});
    ASSERT_TRUE(escape());
    EXPECT_TRUE(waitFor([&] { return !program->running(); }, 10000)) << "Escape after the end did not quit";
}

// The progress window of the program with `pid`, once it is shown; none when it does not appear.
std::optional<QString> progressWindow(const Desktop& desktop, pid_t pid)
{
    std::optional<QString> shown;
    waitFor([&] {
        shown = output("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name",
                                   "^Songlift: (recovering music|reading a damaged part)$"},
                       desktop.display());
        return shown && !shown->trimmed().isEmpty();
    }, 20000);
    if (!shown || shown->trimmed().isEmpty())
        return std::nullopt;
    return shown->split('\n').first();
}

// Sends `keys` to `window` once it has the keyboard; a busy window manager may refuse it for a
// moment, and is asked again.
bool keysTo(const QString& window, const QStringList& keys, const Desktop& desktop)
{
    const bool focused = waitFor([&] {
        return output("xdotool", {"windowactivate", "--sync", window}, desktop.display()).has_value()
            || output("xdotool", {"windowfocus", "--sync", window}, desktop.display()).has_value();
    }, 10000);
    return focused && output("xdotool", QStringList{"key", "--delay", "100"} + keys, desktop.display());
}

// The songs of a player that is dying: KEMU.mp3, the second of three, has a bad range whose
// reads wait 8 s before they fail, as a disk's retries do, but for the first few: those of the
// kernel's copy and the rescue's first pass, which make the damage known, fail at once, so that
// the window tells of the damaged part without a wait and the rescue's reads again wait.
struct DyingPlayer {
    static constexpr std::size_t songSize = 1024 * 1024;
    static testing_support::FaultyPlayer::Faults faults()
    {
        testing_support::FaultyPlayer::Faults faults;
        faults.badRanges = {{PlayerLayout::pathOfMusic("F00/KEMU.mp3"), 300 * 1024, 4096}};
        faults.failDelay = std::chrono::seconds(8);
        faults.quickFailures = 3;
        return faults;
    }
    static void write(const TempTree& tree)
    {
        for (const char* name : {"AAAA", "KEMU", "ZZZZ"})
            tree.write("source/" + PlayerLayout::pathOfMusic(std::string("F00/") + name + ".mp3"),
                       std::string(songSize, name[0]));
    }
};

// The window tells of a damaged part while the rescue reads it, and Stop ends the program within
// a second while a read waits in the kernel for that part, however the stop is asked for: no
// half-made copy is named, and the song copied before is whole.
TEST(SongliftProgram, ADamagedPartIsToldAndStopEndsTheProgramWhileAReadWaitsOnIt)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        const char* what;
        QStringList keys;  // in the progress window, before the question's Stop
    } cases[] = {{"Quit", {"space"}}, {"Escape", {"Escape"}}, {"closing the window", {"alt+F4"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        Desktop desktop;
        if (const std::string reason = desktop.start(tree); !reason.empty())
            GTEST_SKIP() << "no real X server for keyboard input: " << reason;
        DyingPlayer::write(tree);
        testing_support::FaultyPlayer player(tree / "source", tree / "Volumes/Pod", DyingPlayer::faults());
        ASSERT_EQ(player.failure(), "");
        const auto program = startSonglift(desktop, tree);
        ASSERT_TRUE(program);
        ASSERT_TRUE(pressRecover(desktop));
        const auto window = progressWindow(desktop, program->pid());
        ASSERT_TRUE(window) << shownTitles(*program, desktop).join(", ").toStdString();
        // The window tells of the damaged part once a read of it has failed, while the rescue
        // reads it again: the stop comes while one of those reads waits in the player.
        ASSERT_TRUE(waitFor([&] { return shownTitles(*program, desktop).contains("Songlift: reading a damaged part"); },
                            40000))
            << "the damaged part was not told: " << shownTitles(*program, desktop).join(", ").toStdString();
        ASSERT_TRUE(waitFor([&] {
            const auto counts = player.counts();
            return counts && counts->waiting > 0;
        }, 30000)) << "no read waited on the bad range";
        const auto asked = [&] { return shownTitles(*program, desktop).contains("Songlift"); };
        // The window is found afresh each time: a busy window manager may refuse it the keyboard
        // for a while.
        for (int attempt = 0; attempt < 5 && !asked(); ++attempt) {
            if (const auto shown = progressWindow(desktop, program->pid()))
                keysTo(*shown, c.keys, desktop);
            waitFor(asked, 2000);
        }
        ASSERT_TRUE(asked()) << "no stop question came: " << shownTitles(*program, desktop).join(", ").toStdString();
        const auto question = output("xdotool", {"search", "--onlyvisible", "--pid", QString::number(program->pid()),
                                                 "--name", "^Songlift$"},
                                     desktop.display());
        ASSERT_TRUE(question && !question->trimmed().isEmpty());
        const QString questionWindow = question->split('\n').first();
        ASSERT_TRUE(waitFor([&] {
            return output("xdotool", {"windowfocus", "--sync", questionWindow}, desktop.display()).has_value();
        }, 10000));
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_TRUE(output("xdotool", {"key", "alt+s"}, desktop.display()));
        ASSERT_TRUE(waitFor([&] { return !program->running(); }, 20000)) << "Stop did not end the program";
        const qint64 took = stopping.elapsed();
        std::cout << "[          ] " << c.what << ": the program ended " << took << " ms after Stop\n";
        // Generous against the 8 s that the read waits: a loaded machine is slow to deliver keys.
        EXPECT_LT(took, 3000) << "the program waited for the read";
        EXPECT_EQ(tree.list("home/Desktop/Songlift"), std::vector<std::string>{"AAAA.mp3"});
        EXPECT_TRUE(tree.read("home/Desktop/Songlift/AAAA.mp3") == std::string(DyingPlayer::songSize, 'A'));
    }
}

// Thirty songs of 100,000 bytes each on a player that resets itself once, after twelve songs and
// a part of the thirteenth.
struct ResettingPlayer {
    static constexpr int songs = 30;
    static constexpr std::size_t songSize = 100000;
    static std::string song(int i) { return std::string(songSize, char('a' + i % 26)); }
    static void write(const TempTree& tree)
    {
        for (int i = 0; i < songs; ++i)
            tree.write("source/" + PlayerLayout::pathOfMusic("F00/S" + std::to_string(100 + i) + ".mp3"), song(i));
    }
    static testing_support::FaultyPlayer::Faults faults(std::chrono::milliseconds resetFor)
    {
        testing_support::FaultyPlayer::Faults faults;
        faults.resetAfterBytes = 12 * songSize + 30000;
        faults.resetFor = resetFor;
        return faults;
    }
};

// A player that resets itself for 5 s is waited for, the window saying so, and the copy goes on
// where it was: every song arrives whole, none taken for damaged.
TEST(SongliftProgram, APlayerThatResetsIsWaitedForAndEverySongArrivesWhole)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    TempTree tree;
    Desktop desktop;
    if (const std::string reason = desktop.start(tree); !reason.empty())
        GTEST_SKIP() << "no real X server for keyboard input: " << reason;
    ResettingPlayer::write(tree);
    testing_support::FaultyPlayer player(tree / "source", tree / "Volumes/Pod", ResettingPlayer::faults(std::chrono::seconds(5)));
    ASSERT_EQ(player.failure(), "");
    const auto program = startSonglift(desktop, tree);
    ASSERT_TRUE(program);
    ASSERT_TRUE(pressRecover(desktop));
    EXPECT_TRUE(waitFor([&] { return shownTitles(*program, desktop).contains("Songlift: waiting for the iPod"); }, 30000))
        << "the wait was not told: " << shownTitles(*program, desktop).join(", ").toStdString();
    ASSERT_TRUE(waitFor([&] { return recoveryEnded(tree); }, 60000)) << "the recovery did not end";
    std::vector<std::string> expected;
    for (int i = 0; i < ResettingPlayer::songs; ++i)
        expected.push_back("S" + std::to_string(100 + i) + ".mp3");
    ASSERT_EQ(tree.list("home/Desktop/Songlift"), expected);
    for (int i = 0; i < ResettingPlayer::songs; ++i)
        EXPECT_TRUE(tree.read("home/Desktop/Songlift/" + expected[static_cast<std::size_t>(i)]) == ResettingPlayer::song(i))
            << expected[static_cast<std::size_t>(i)] << " is not whole";
    EXPECT_TRUE(waitFor([&] { return shownTitles(*program, desktop) == QStringList{"Songlift: recovery done"}; }, 10000));
}

// A player unmounted while it is waited for is gone: the recovery ends there, as for a player that
// stops answering, with the songs copied before it in the folder, which is shown.
TEST(SongliftProgram, APlayerUnmountedWhileItIsWaitedForEndsTheRecovery)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    TempTree tree;
    Desktop desktop;
    if (const std::string reason = desktop.start(tree); !reason.empty())
        GTEST_SKIP() << "no real X server for keyboard input: " << reason;
    ResettingPlayer::write(tree);
    testing_support::FaultyPlayer player(tree / "source", tree / "Volumes/Pod", ResettingPlayer::faults(std::chrono::minutes(5)));
    ASSERT_EQ(player.failure(), "");
    const auto program = startSonglift(desktop, tree);
    ASSERT_TRUE(program);
    ASSERT_TRUE(pressRecover(desktop));
    ASSERT_TRUE(waitFor([&] { return shownTitles(*program, desktop).contains("Songlift: waiting for the iPod"); }, 30000))
        << "the wait was not told: " << shownTitles(*program, desktop).join(", ").toStdString();
    QElapsedTimer ending;
    ending.start();
    const std::string stillMounted = player.unmount();
    ASSERT_TRUE(waitFor([&] { return recoveryEnded(tree); }, 30000)) << "the recovery did not end: " << stillMounted;
    EXPECT_LT(ending.elapsed(), 10000) << "the recovery waited on for a player that is gone";
    const std::vector<std::string> arrived = tree.list("home/Desktop/Songlift");
    EXPECT_EQ(arrived.size(), 12U);
    EXPECT_TRUE(waitFor([&] { return shownTitles(*program, desktop) == QStringList{"Songlift: recovery done"}; }, 10000));
    EXPECT_TRUE(program->running());
}

// A long volume name is shortened in the pop-up button: at any scale the window, and so every
// button in it, lies inside the screen, and it keeps the size it has for a short name.
TEST(SongliftProgram, ALongVolumeNameKeepsTheWindowInsideTheScreen)
{
    constexpr int screenWidth = 1024;  // as Desktop starts Xvfb
    constexpr int screenHeight = 768;
    for (const char* scale : {"1", "2"}) {
        std::optional<Geometry> shortName;
        for (const std::size_t length : {10, 100, 250}) {
            SCOPED_TRACE(std::string("scale ") + scale + ", a name of " + std::to_string(length) + " characters");
            TempTree tree;
            Desktop desktop;
            if (const std::string reason = desktop.start(tree); !reason.empty())
                GTEST_SKIP() << "no real X server: " << reason;
            std::string name;
            for (std::size_t i = 0; i < length; ++i)
                name += char('a' + i % 26);
            tree.write("Volumes/" + name + "/" + PlayerLayout::pathOfMusic("F00/AAAA.mp3"), "a song");
            const auto program = startSonglift(desktop, tree, {std::string("QT_SCALE_FACTOR=") + scale});
            ASSERT_TRUE(program);
            const auto window = selectionWindow(desktop);
            ASSERT_TRUE(window) << "the selection window did not appear";
            const auto geometry = restingGeometry(*window, desktop);
            ASSERT_TRUE(geometry);
            EXPECT_GE(geometry->x, 0);
            EXPECT_GE(geometry->y, 0);
            EXPECT_LE(geometry->x + geometry->width, screenWidth);
            EXPECT_LE(geometry->y + geometry->height, screenHeight);
            if (!shortName)
                shortName = geometry;
            EXPECT_EQ(geometry->width, shortName->width) << "the name widened the window";
            // Recover at the window's lower-right corner is within reach: Return there recovers.
            ASSERT_TRUE(pressRecover(desktop));
            EXPECT_TRUE(waitFor([&] { return recoveryEnded(tree); }, 60000)) << "the recovery did not end";
        }
    }
}

} // namespace
} // namespace recovery
