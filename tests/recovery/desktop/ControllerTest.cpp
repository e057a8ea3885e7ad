// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"
#include "Controller.h"
#include "DatabaseWriter.h"
#include "FaultyPlayer.h"
#include "MainWindowFile.h"
#include "MtoolsImage.h"
#include "PlayerLayout.h"
#include "ProgressWindow.h"
#include "RecoverySummary.h"
#include "Sandbox.h"
#include "SandboxHost.h"
#include "SelectionWindow.h"
#include "TagBytes.h"
#include "TrackLocation.h"
#include "VolumeMonitor.h"
#include "WindowTesting.h"
#include "WindowedApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

namespace recovery {
namespace {

using testing::answerNextQuestion;
using testing::waitFor;
using player::PlayerLayout;
using testing_support::Sandbox;

// Gives the titles in list order, so one comparison checks their number, order and spelling.
QStringList items(const QComboBox* box)
{
    QStringList titles;
    for (int i = 0; i < box->count(); ++i)
        titles << box->itemText(i);
    return titles;
}

// Mounts a player in the sandbox as a real mount appears: whole, at once, its folder moved into
// Volumes (the sandbox's folder monitor notifies the workspace of it).
void mountPlayer(const Sandbox& sandbox, const std::string& name, const std::string& song = "F00/SONG.mp3")
{
    sandbox.tree().write("unmounted/" + name + "/" + PlayerLayout::pathOfMusic(song), name);
    std::filesystem::rename(sandbox.tree() / ("unmounted/" + name), sandbox.tree() / ("Volumes/" + name));
}

// The folder "unmounted" must exist by now, or the rename throws. mountPlayer makes it, and each
// test that unmounts a player has mounted one before. The files are kept there, so mounting the
// same name again brings them back.
void unmountPlayer(const Sandbox& sandbox, const std::string& name)
{
    std::filesystem::rename(sandbox.tree() / ("Volumes/" + name), sandbox.tree() / ("unmounted/" + name));
}

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Quitting is recorded here with its status in place of ending the process, so a test goes
        // on after a quit and can count several.
        platform::Application::setTerminateHandler([this](int status) { terminations.push_back(status); });
    }
    // A test may end without start(), so the window file can be null. The events caused by hiding
    // the windows are handled while the handler is still set. The handler is removed last but
    // before the fixture goes, because it holds this.
    void TearDown() override
    {
        if (nib) {
            nib->selectionWindow().hide();
            nib->progressWindow().hide();
            QApplication::processEvents();
        }
        platform::Application::setTerminateHandler(nullptr);
    }

    // Loads the main window file the way the application does, and starts the program; `clock`
    // stands in for the progress window's.
    void start(ProgressWindow::Clock clock = {})
    {
        nib = std::make_unique<MainWindowFile>(std::move(clock));
        watcher = platform::WindowedApplication::watchLastWindow(*nib);
        nib->awakeFromNib();
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Waits for the images asked for to be read; false when they are not within the wait.
    bool imageRead()
    {
        return waitFor([&] { return !nib->controller().readingImage(); });
    }

    // Starts the program on a player of one song with tags and one without, checks the check
    // box when `check` says so and presses Return on it: the names that arrive.
    std::vector<std::string> recoverTaggedSongs(bool check)
    {
        sandbox.addPlayer("Pod");
        sandbox.tree().write(Sandbox::music("Pod", "F00/KQRT.mp3"),
                             tagbytes::id3v2("Low Hum", "Octave") + tagbytes::mpegFrames(2));
        sandbox.tree().write(Sandbox::music("Pod", "F01/ZXWV.mp3"), tagbytes::mpegFrames(2));
        start();
        QCheckBox* box = nib->selectionWindow().nameAfterTags();
        EXPECT_EQ(box->text().toStdString(), "&Name the songs after their artist and title");
        EXPECT_EQ(box->shortcut(), QKeySequence(Qt::ALT | Qt::Key_N));
        EXPECT_TRUE(box->isEnabled());
        EXPECT_FALSE(box->isChecked());
        box->setChecked(check);
        // Return pressed while the check box has the focus goes to the default button.
        box->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        EXPECT_TRUE(waitFor([&] { return !sandbox.openedLog().empty(); })) << "the recovery did not end";
        return sandbox.tree().list("home/Desktop/Songlift");
    }

    // Half the difference of the sizes on each axis, rounded down to whole pixels.
    bool isCentred(const QWidget& window) const
    {
        // The sizes alone decide, and the screen's own position is not added. Floor matters for a
        // window larger than the screen: a difference of -1 gives floor(-0.5) = -1, where integer
        // division would give 0.
        const QRect screen = window.screen()->geometry();
        const QRect frame = window.frameGeometry();
        const int x = int(std::floor((screen.width() - frame.width()) / 2.0));
        const int y = int(std::floor((screen.height() - frame.height()) / 2.0));
        const bool centred = frame.x() == x && frame.y() == y;
        if (!centred)
            std::cerr << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height()
                      << " on " << screen.width() << "x" << screen.height() << "\n";
        return centred;
    }

    Sandbox sandbox;
    std::unique_ptr<MainWindowFile> nib;
    std::unique_ptr<platform::LastWindowWatcher> watcher;  // goes before the window file it watches
    std::vector<int> terminations;
    qint64 now = 0;  // the progress window's clock, in milliseconds, where a test gives it this one
};

constexpr const char* noPlayer = "No iPod found\nConnect your iPod; it will appear here.";

TEST_F(ControllerTest, NoPlayerShowsTheMessageWithControlsDisabled)
{
    sandbox.tree().makeFolder("Volumes/Memory Card");               // no control folder
    sandbox.tree().write("Volumes/Startup Disk", "a plain file is no removable volume");
    sandbox.tree().write("elsewhere/" + std::string(PlayerLayout::controlFolder), "x");
    sandbox.tree().link("Volumes/Network", sandbox.tree() / "elsewhere");  // nor is a link
    start();
    SelectionWindow& window = nib->selectionWindow();
    EXPECT_EQ(window.message()->text().toStdString(), noPlayer);
    EXPECT_FALSE(window.volumes()->isEnabled());
    EXPECT_FALSE(window.nameAfterTags()->isEnabled());
    EXPECT_FALSE(window.recoverButton()->isEnabled());
    EXPECT_EQ(window.volumes()->count(), 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(isCentred(window));
    EXPECT_FALSE(nib->progressWindow().isVisible());
}

TEST_F(ControllerTest, ListsPlayersInMediaOrderWithNamesUnchanged)
{
    sandbox.addPlayer("Zed's iPod");
    sandbox.addPlayer("Anna's iPod \xC3\xA9t\xC3\xA9");
    sandbox.tree().makeFolder("Volumes/Camera");
    sandbox.tree().write(Sandbox::onPlayer("Flat", PlayerLayout::controlFolder), "a plain file of that name counts");
    start();
    SelectionWindow& window = nib->selectionWindow();
    EXPECT_EQ(items(window.volumes()),
              (QStringList{"Anna's iPod \u00e9t\u00e9", "Flat", "Zed's iPod"}));
    EXPECT_TRUE(window.recoverButton()->isEnabled());
    EXPECT_TRUE(window.recoverButton()->isDefault());
    EXPECT_NE(window.message()->text().toStdString(), "No iPod found");
    EXPECT_EQ(window.windowTitle().toStdString(), "Songlift");
}

// A long name is shortened in its middle, whole in the tooltips of its item and of the pop-up
// button; the item still carries the name for the recovery.
TEST_F(ControllerTest, ALongNameIsShortenedInItsMiddleAndWholeInItsTooltip)
{
    // 250 letters stay within the 255 bytes that common file systems allow for a name.
    std::string name;
    for (int i = 0; i < 250; ++i)
        name += char('a' + i % 26);
    sandbox.addPlayer(name);
    start();
    const QComboBox* volumes = nib->selectionWindow().volumes();
    ASSERT_EQ(volumes->count(), 1);
    const QString whole = QString::fromStdString(name);
    const QString shown = volumes->itemText(0);
    EXPECT_LT(shown.size(), 100);
    // indexOf gives -1 when there is no ellipsis and 0 when it comes first. Both are stopped here,
    // because the text is split at this position next: what stands before it must begin the name,
    // and what stands after it must end it.
    const qsizetype cut = shown.indexOf(u'\u2026');
    ASSERT_GT(cut, 0) << shown.toStdString();
    EXPECT_TRUE(whole.startsWith(shown.left(cut)));
    EXPECT_TRUE(whole.endsWith(shown.mid(cut + 1)));
    EXPECT_EQ(volumes->itemData(0, Qt::ToolTipRole).toString(), whole);
    EXPECT_EQ(volumes->toolTip(), whole);
    // The recovery reads the item's data and not its title, since the shortened title would name
    // no folder.
    EXPECT_EQ(volumes->currentData().toByteArray().toStdString(), name);
}

TEST_F(ControllerTest, APlayerMountedLaterIsOfferedAndRecovered)
{
    start();
    SelectionWindow& window = nib->selectionWindow();
    // Taken while no player is there, to show that the window keeps its size when the message
    // changes from two lines to one and back.
    const QSize size = window.size();
    const QString usual = "Every song is copied into the folder Songlift on your desktop.";
    nib->controller().recover();  // without a player, nothing happens
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(nib->progressWindow().isVisible());

    mountPlayer(sandbox, "Late Pod");
    ASSERT_TRUE(waitFor([&] { return window.volumes()->count() == 1; })) << "the player that came was not offered";
    EXPECT_EQ(items(window.volumes()), QStringList{"Late Pod"});
    EXPECT_EQ(window.volumes()->currentIndex(), 0) << "a player that comes to an empty list is chosen";
    EXPECT_TRUE(window.volumes()->isEnabled());
    EXPECT_TRUE(window.nameAfterTags()->isEnabled());
    EXPECT_TRUE(window.recoverButton()->isEnabled());
    EXPECT_EQ(window.message()->text(), usual);
    EXPECT_EQ(window.size(), size);

    unmountPlayer(sandbox, "Late Pod");
    ASSERT_TRUE(waitFor([&] { return window.volumes()->count() == 0; })) << "the player that went is still offered";
    EXPECT_EQ(window.message()->text().toStdString(), noPlayer);
    EXPECT_FALSE(window.volumes()->isEnabled());
    EXPECT_FALSE(window.nameAfterTags()->isEnabled());
    EXPECT_FALSE(window.recoverButton()->isEnabled());
    EXPECT_EQ(window.size(), size);

    // The same name comes back after it was gone, and is then recovered as a check that the entry
    // is a working one. The copied song holds the name of its volume.
    mountPlayer(sandbox, "Late Pod");
    ASSERT_TRUE(waitFor([&] { return window.recoverButton()->isEnabled(); }));
    window.recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    EXPECT_EQ(sandbox.tree().read("home/Desktop/Songlift/SONG.mp3"), "Late Pod");

    // Once the recovery has begun the list is left as it was.
    mountPlayer(sandbox, "Later Pod");
    // Here the wait is expected to run out: for half a second the count stays at 1 although
    // another player was mounted.
    EXPECT_FALSE(waitFor([&] { return window.volumes()->count() != 1; }, 500));
}

TEST_F(ControllerTest, ReturnRecoversAPlayerThatCameWhileQuitHadTheFocus)
{
    start();
    SelectionWindow& window = nib->selectionWindow();
    // With Recover disabled, the focus can only be on Quit or on the window.
    for (QWidget* focused : std::initializer_list<QWidget*>{&window, window.quitButton()}) {
        focused->setFocus();
        mountPlayer(sandbox, "Late Pod");
        ASSERT_TRUE(waitFor([&] { return window.recoverButton()->isEnabled(); }));
        EXPECT_EQ(window.focusWidget(), window.recoverButton()) << "Return would still press Quit";
        if (focused == &window) {
            unmountPlayer(sandbox, "Late Pod");
            ASSERT_TRUE(waitFor([&] { return !window.recoverButton()->isEnabled(); }));
        }
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window.focusWidget(), &press);
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    EXPECT_TRUE(terminations.empty()) << "Return quit the program";
    EXPECT_EQ(sandbox.tree().read("home/Desktop/Songlift/SONG.mp3"), "Late Pod");
}

TEST_F(ControllerTest, TheListKeepsItsOrderAndTheChoiceAsPlayersComeAndGo)
{
    sandbox.addPlayer("B Pod");
    sandbox.addPlayer("D Pod");
    start();
    SelectionWindow& window = nib->selectionWindow();
    QComboBox* select = window.volumes();
    const QSize size = window.size();
    ASSERT_EQ(items(select), (QStringList{"B Pod", "D Pod"}));

    // A player that comes goes after those listed, even where the media's order puts it first.
    mountPlayer(sandbox, "A Pod");
    ASSERT_TRUE(waitFor([&] { return select->count() == 3; }));
    EXPECT_EQ(items(select), (QStringList{"B Pod", "D Pod", "A Pod"}));
    EXPECT_EQ(select->currentText(), "B Pod");

    // Setting the index from code doesn't emit activated, which Qt sends only when the user picks
    // an item. Emitting it by hand makes this count as the user's own choice, which is what the
    // list must remember when D Pod goes.
    select->setCurrentIndex(1);
    emit select->activated(1);
    unmountPlayer(sandbox, "D Pod");
    ASSERT_TRUE(waitFor([&] { return select->count() == 2; }));
    EXPECT_EQ(items(select), (QStringList{"B Pod", "A Pod"}));
    EXPECT_EQ(select->currentIndex(), -1) << "the choice moved to another player by itself";
    EXPECT_FALSE(window.recoverButton()->isEnabled());
    EXPECT_TRUE(window.volumes()->isEnabled());
    // With two players listed but none chosen, recovery must do nothing, as it does with an empty
    // list.
    nib->controller().recover();
    EXPECT_TRUE(window.isVisible()) << "Recover without a player chosen";

    // The chosen player is back: it is chosen again.
    mountPlayer(sandbox, "D Pod", "F00/D.mp3");
    ASSERT_TRUE(waitFor([&] { return select->count() == 3; }));
    EXPECT_EQ(items(select), (QStringList{"B Pod", "A Pod", "D Pod"}));
    EXPECT_EQ(select->currentText(), "D Pod");
    EXPECT_TRUE(window.recoverButton()->isEnabled());
    // A player that is not the chosen one going and coming leaves the choice alone.
    unmountPlayer(sandbox, "B Pod");
    ASSERT_TRUE(waitFor([&] { return select->count() == 2; }));
    EXPECT_EQ(select->currentText(), "D Pod");
    // The window kept its size through all the coming and going.
    EXPECT_EQ(window.size(), size);
    window.recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    // The song mounted with D Pod is the only one called D.mp3, so this name alone shows that the
    // chosen player was recovered and not the one at the top of the list.
    EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift"), std::vector<std::string>{"D.mp3"});
}

TEST_F(ControllerTest, ClosingTheSelectionWindowQuits)
{
    start();
    nib->selectionWindow().close();
    // The quit may arrive through the event loop after close() has returned, so it is waited for
    // and not read at once.
    EXPECT_TRUE(waitFor([&] { return !terminations.empty(); }));
    EXPECT_EQ(terminations, std::vector<int>{0});
}

TEST_F(ControllerTest, QuitButtonsTerminate)
{
    // The handler only records, so the second button can be tried after the first has already
    // quit. The progress window has not been shown, but click() works on a hidden button too.
    start();
    nib->selectionWindow().quitButton()->click();
    nib->progressWindow().quitButton()->click();
    EXPECT_EQ(terminations, (std::vector<int>{0, 0}));
}

TEST_F(ControllerTest, RecoveryReplacesTheWindowAndFillsTheBarWithoutQuitting)
{
    sandbox.addPlayer("A Pod");
    sandbox.addPlayer("B Pod");
    const auto& tree = sandbox.tree();
    for (int i = 0; i < 30; ++i)
        tree.write(Sandbox::music("B Pod", "F0" + std::to_string(i % 3) + "/S" + std::to_string(i) + ".mp3"),
                   std::string(1000, char('a' + i % 26)));
    tree.write(Sandbox::music("B Pod", "F00/S1.mp3"), "another song under the name of F01/S1.mp3");
    start();
    nib->selectionWindow().volumes()->setCurrentIndex(1);
    nib->selectionWindow().recoverButton()->click();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(nib->selectionWindow().isVisible());
    EXPECT_TRUE(nib->progressWindow().isVisible());
    EXPECT_TRUE(isCentred(nib->progressWindow()));

    const std::string output = sandbox.home() + "/Desktop/Songlift";
    ASSERT_TRUE(waitFor([&] { return !sandbox.openedLog().empty(); }));
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    EXPECT_EQ(sandbox.openedLog(), "Finder\t" + output + "\n");
    EXPECT_EQ(tree.list("home/Desktop/Songlift").size(), 31U);
    EXPECT_EQ(tree.read("home/Desktop/Songlift/S1 2.mp3"), std::string(1000, 'b'));
    QProgressBar* bar = nib->progressWindow().bar();
    EXPECT_EQ(bar->maximum(), 31);
    EXPECT_EQ(bar->value(), 31);
    EXPECT_EQ(nib->progressWindow().summary()->text().toStdString(), "31 files copied.");
    EXPECT_EQ(nib->progressWindow().count()->text().toStdString(), "31 of 31 files, 30.0 of 30.0 kB");
    EXPECT_EQ(nib->progressWindow().status()->text().toStdString(), "Done: the music is in the folder Songlift on your desktop.");
    EXPECT_FALSE(nib->progressWindow().folder()->isVisibleTo(&nib->progressWindow())) << "the folder was shown";
    EXPECT_TRUE(terminations.empty()) << "closing the selection window for the progress window quit";
}

// The desktop could not show the folder (the sandbox's log of such requests cannot be written):
// the window says where the folder is, beside its summary.
TEST_F(ControllerTest, AFolderTheDesktopCouldNotShowIsNamedInTheWindow)
{
    sandbox.addPlayer("Pod");
    sandbox.tree().write(Sandbox::music("Pod", "F00/AAAA.mp3"), "a");
    sandbox.tree().makeFolder("opened.log");
    start();
    nib->selectionWindow().recoverButton()->click();
    ProgressWindow& window = nib->progressWindow();
    ASSERT_TRUE(waitFor([&] { return !window.summary()->text().isEmpty() && window.folder()->isVisible(); }));
    EXPECT_EQ(window.folder()->text().toStdString(), "The folder is " + sandbox.home() + "/Desktop/Songlift.");
    EXPECT_EQ(window.summary()->text().toStdString(), "1 file copied.");
    EXPECT_EQ(window.status()->text().toStdString(), "Done: the music is in the folder Songlift on your desktop.");
}

// Without the check both songs keep the file names they have on the player, tags or not.
TEST_F(ControllerTest, TheCheckBoxStartsUncheckedAndReturnStillRecovers)
{
    EXPECT_EQ(recoverTaggedSongs(false), (std::vector<std::string>{"KQRT.mp3", "ZXWV.mp3"}));
}

// The tagged song becomes artist, dash and title with its extension kept. The one without tags
// falls back to its own name and is not left out.
TEST_F(ControllerTest, CheckedTheSongsAreNamedAfterTheirTags)
{
    EXPECT_EQ(recoverTaggedSongs(true), (std::vector<std::string>{"Octave - Low Hum.mp3", "ZXWV.mp3"}));
}

TEST_F(ControllerTest, AVolumeNameThatIsNoUtf8IsShownReadablyAndRecoveredByItsBytes)
{
    const std::string name = "Pod \xff\xfe";
    sandbox.tree().write(Sandbox::music(name, "F00/AAAA.mp3"), "a");
    start();
    EXPECT_EQ(items(nib->selectionWindow().volumes()), QStringList{QString::fromUtf8("Pod \uFFFD\uFFFD")});
    nib->selectionWindow().recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    EXPECT_EQ(nib->progressWindow().summary()->text().toStdString(), "1 file copied.");
    EXPECT_EQ(sandbox.tree().read("home/Desktop/Songlift/AAAA.mp3"), "a");
}

TEST_F(ControllerTest, NothingWrittenIsNoSuccess)
{
    sandbox.addPlayer("Pod");
    sandbox.tree().write(Sandbox::music("Pod", "F00/AAAA.mp3"), "a");
    sandbox.tree().write("home/Desktop/Songlift", "a plain file where the folder should be");
    start();
    nib->selectionWindow().recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    // The folder's failure is told once, with its reason, and no file is listed for it.
    EXPECT_EQ(nib->progressWindow().status()->text().toStdString(),
              "The folder " + (sandbox.tree() / "home/Desktop/Songlift") + " could not be made: Not a directory.");
    EXPECT_EQ(nib->progressWindow().failures()->toPlainText().toStdString(), "");
    EXPECT_EQ(nib->progressWindow().summary()->text().toStdString(), "1 file could not be copied.");
    EXPECT_EQ(nib->progressWindow().count()->text().toStdString(), "0 of 1 file, 0 of 1 bytes");
    // The plain file at the folder's path is not handed to the file browser.
    EXPECT_EQ(sandbox.openedLog(), "");
}

// The player chosen is unplugged before Recover, its folder gone or left as an empty mount point:
// the window says so by the player's name, and nothing is made or shown.
TEST_F(ControllerTest, APlayerUnpluggedBeforeRecoverIsNamedAndNothingIsMade)
{
    const std::string name = "Anna's iPod \xff";
    const struct {
        const char* what;
        std::string removed;  // from the sandbox's root
    } cases[] = {
        {"its folder gone", "Volumes/" + name},
        {"its empty mount point left", Sandbox::onPlayer(name, PlayerLayout::controlFolder)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sandbox.tree().write(Sandbox::music(name, "F00/AAAA.mp3"), "a");
        start();
        ASSERT_EQ(nib->selectionWindow().volumes()->count(), 1);
        std::filesystem::remove_all(sandbox.tree() / c.removed);
        nib->selectionWindow().recoverButton()->click();
        ProgressWindow& window = nib->progressWindow();
        ASSERT_TRUE(waitFor([&] { return window.windowTitle() == "Songlift: recovery done"; }));
        EXPECT_EQ(window.status()->text().toStdString(), "The iPod \"Anna's iPod \uFFFD\" is no longer connected.");
        EXPECT_TRUE(window.failures()->toPlainText().isEmpty());
        EXPECT_FALSE(sandbox.tree().exists("home/Desktop"));
        EXPECT_EQ(sandbox.openedLog(), "");
        EXPECT_EQ(window.windowTitle().toStdString(), "Songlift: recovery done");
        nib->selectionWindow().hide();
        nib->progressWindow().hide();
        watcher.reset();
        nib.reset();
        std::filesystem::remove_all(sandbox.tree() / ("Volumes/" + name));
    }
}

// A dying player (tests/support/FaultyPlayer.h) of 30 songs, five folders of six: one folder that
// cannot be listed is named with its reason and the other 24 songs arrive, but the recovery is
// not done; a music folder that cannot be listed is no player without music, and nothing is made.
TEST_F(ControllerTest, AFolderOfTheMusicThatCannotBeListedIsNamedAndNeverDone)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (int i = 0; i < 30; ++i)
        sandbox.tree().write("source/" + PlayerLayout::pathOfMusic("F0" + std::to_string(i / 6) + "/S" + std::to_string(100 + i) + ".mp3"),
                             "a song");
    const struct {
        const char* unlistable;  // below the player
        const char* status;
        const char* summary;
        const char* failures;
        std::size_t arrived;
    } cases[] = {
        {"iPod_Control/Music/F03",
         "1 folder of the iPod's music could not be read, and the songs in it are not copied; it is listed below.",
         "24 files copied.", "F03: the folder could not be read: Input/output error", 24},
        {"iPod_Control/Music", "The music folder of this iPod could not be read: Input/output error.", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unlistable);
        testing_support::FaultyPlayer::Faults faults;
        faults.unlistable = {c.unlistable};
        const testing_support::FaultyPlayer player(sandbox.tree() / "source", sandbox.tree() / "Volumes/Pod", faults);
        ASSERT_EQ(player.failure(), "");
        start();
        nib->selectionWindow().recoverButton()->click();
        ProgressWindow& window = nib->progressWindow();
        ASSERT_TRUE(waitFor([&] { return window.windowTitle() == "Songlift: recovery done"; }));
        EXPECT_EQ(window.status()->text().toStdString(), c.status);
        EXPECT_EQ(window.summary()->text().toStdString(), c.summary);
        EXPECT_EQ(window.failures()->toPlainText().toStdString(), c.failures);
        EXPECT_EQ(sandbox.tree().exists("home/Desktop"), c.arrived > 0);
        if (c.arrived > 0) {
            EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift").size(), c.arrived);
        }
        EXPECT_EQ(sandbox.openedLog(), c.arrived > 0 ? "Finder\t" + sandbox.home() + "/Desktop/Songlift\n" : "");
        nib->selectionWindow().hide();
        nib->progressWindow().hide();
        watcher.reset();
        nib.reset();
        std::filesystem::remove_all(sandbox.tree() / "home/Desktop");
        std::filesystem::remove(sandbox.tree() / "opened.log");
    }
}

// A cable pulled after 20 of 56 songs (tests/support/FaultyPlayer.h), the mount going with the
// device: one line says so, with how far the copy came; the songs after it are counted among
// those not copied, not listed.
TEST_F(ControllerTest, APulledCableIsToldOnceWithHowFarTheCopyCame)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (int i = 0; i < 56; ++i)
        sandbox.tree().write("source/" + PlayerLayout::pathOfMusic("F00/S" + std::to_string(100 + i) + ".mp3"), "a song");
    testing_support::FaultyPlayer::Faults faults;
    faults.failAfterOpens = 20;
    faults.pulledUnmounts = true;
    const testing_support::FaultyPlayer player(sandbox.tree() / "source", sandbox.tree() / "Volumes/Pod", faults);
    ASSERT_EQ(player.failure(), "");
    start();
    nib->selectionWindow().recoverButton()->click();
    ProgressWindow& window = nib->progressWindow();
    ASSERT_TRUE(waitFor([&] { return !window.summary()->text().isEmpty(); }, 30000));
    EXPECT_EQ(window.status()->text().toStdString(),
              "The iPod stopped answering after 20 of 56 files. Connect it again and recover again to copy the rest.");
    EXPECT_EQ(window.summary()->text().toStdString(), "20 files copied and 36 files could not be copied.");
    EXPECT_EQ(window.failures()->toPlainText().toStdString(), "");
    EXPECT_FALSE(window.failures()->isVisibleTo(&window));
    EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift").size(), 20U);
    EXPECT_EQ(sandbox.openedLog(), "Finder\t" + sandbox.home() + "/Desktop/Songlift\n");
}

// A player that stops answering for a while (here: it resets itself for two seconds) is told as
// waited for while it is silent, and the copy then goes on to its end.
TEST_F(ControllerTest, APlayerThatIsSilentIsToldAsWaitedForWhileItIsSilent)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (int i = 0; i < 56; ++i)
        sandbox.tree().write("source/" + PlayerLayout::pathOfMusic("F00/S" + std::to_string(100 + i) + ".mp3"), "a song");
    testing_support::FaultyPlayer::Faults faults;
    faults.resetAfterBytes = 20 * std::string("a song").size();
    faults.resetFor = std::chrono::seconds(2);
    const testing_support::FaultyPlayer player(sandbox.tree() / "source", sandbox.tree() / "Volumes/Pod", faults);
    ASSERT_EQ(player.failure(), "");
    start();
    nib->selectionWindow().recoverButton()->click();
    ProgressWindow& window = nib->progressWindow();
    ASSERT_TRUE(waitFor([&] { return window.status()->text().startsWith("The iPod is not answering"); }, 30000));
    EXPECT_EQ(window.status()->text().toStdString(), "The iPod is not answering; waiting for it…");
    ASSERT_TRUE(waitFor([&] { return !window.summary()->text().isEmpty(); }, 30000));
    EXPECT_FALSE(window.status()->text().startsWith("The iPod is not answering"));
    EXPECT_EQ(window.summary()->text().toStdString(), "56 files copied.");
    EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift").size(), 56U);
}

// A gate that threads wait at until it is opened; it stays open.
class Gate {
public:
    // The flag changes under the lock, so a thread that has just tested it can't miss the notice.
    // The notice goes out after the lock is released, which spares the woken thread a wait for it.
    void open()
    {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // The predicate is tested before the first wait, so a thread that arrives after the opening
    // passes straight through, and a spurious wake-up doesn't let one through early.
    void wait()
    {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The sandbox's host, except that a request to show a folder waits at `gate` first. A recovery
// asks to show its folder just before it ends, so it runs until the gate is opened.
class GatedHost final : public platform::Host {
public:
    // The gate is shared because the host can outlive the body of the test that made it.
    GatedHost(const std::string& root, std::shared_ptr<Gate> gate) : sandbox_(root), gate_(std::move(gate)) {}

    std::string resolve(std::string_view path) const override { return sandbox_.resolve(path); }
    std::optional<std::vector<std::string>> listFolder(std::string_view path) const override
    {
        return sandbox_.listFolder(path);
    }
    std::vector<std::string> mountedRemovableMedia() const override { return sandbox_.mountedRemovableMedia(); }
    std::unique_ptr<platform::VolumeMonitor> monitorVolumes() const override { return sandbox_.monitorVolumes(); }
    // Blocks the thread that calls it, so whoever installs this host must see to it that the gate
    // is opened in the end.
    bool openFolder(std::string_view path, std::string_view application, const FolderOpener& opener) const override
    {
        gate_->wait();
        return sandbox_.openFolder(path, application, opener);
    }

private:
    platform::SandboxHost sandbox_;
    std::shared_ptr<Gate> gate_;
};

// Opens the gate when it goes, so that a test that ends early leaves no recovery waiting.
struct OpenAtEnd {
    std::shared_ptr<Gate> gate;
    ~OpenAtEnd() { gate->open(); }
};

TEST_F(ControllerTest, QuitDuringTheCopyAsksFirstAndQuitsAtOnceAfterIt)
{
    // The recovery does not end before the questions are answered, however fast the copy.
    sandbox.addPlayer("Pod");
    for (int i = 0; i < 3; ++i)
        sandbox.tree().write(Sandbox::music("Pod", "F00/S" + std::to_string(i)), "");
    const auto recoveryEnd = std::make_shared<Gate>();
    const OpenAtEnd openAtEnd{recoveryEnd};
    platform::Host::install(std::make_unique<GatedHost>(sandbox.tree().path(), recoveryEnd));
    start();
    ProgressWindow& window = nib->progressWindow();
    nib->selectionWindow().recoverButton()->click();
    QString asked;
    answerNextQuestion("Continue", asked);
    nib->controller().cancelProgress();
    EXPECT_TRUE(asked.startsWith("Stop the recovery?")) << asked.toStdString();
    EXPECT_TRUE(terminations.empty());

    answerNextQuestion("Continue", asked);
    window.close();  // closing asks the same
    EXPECT_TRUE(terminations.empty());
    EXPECT_TRUE(window.isVisible());

    answerNextQuestion("Stop", asked);
    nib->controller().cancelProgress();
    EXPECT_EQ(terminations, std::vector<int>{0});
    EXPECT_TRUE(window.summary()->text().isEmpty()) << "the recovery ended while the questions were asked";

    recoveryEnd->open();
    ASSERT_TRUE(waitFor([&] { return !window.summary()->text().isEmpty(); }));
    window.quitButton()->click();
    window.close();
    EXPECT_EQ(terminations, (std::vector<int>{0, 0, 0}));
}

// Keeps the text of each question as it is shown.
class QuestionSpy : public QObject {
public:
    // Installed on the application, this sees the events of its objects before they do, and
    // returning false lets them pass on. The text has to be noted at the Show event, because the
    // box may be gone when the call that asked returns.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (auto* box = qobject_cast<QMessageBox*>(watched); box != nullptr && event->type() == QEvent::Show)
            asked = box->text();
        return false;
    }
    QString asked;
};

TEST_F(ControllerTest, TheStopQuestionGoesAwayWhenTheCopyEndsUnderIt)
{
    sandbox.addPlayer("Pod");
    for (int i = 0; i < 40; ++i)
        sandbox.tree().write(Sandbox::music("Pod", "F00/S" + std::to_string(i)), "a song");
    start();
    ProgressWindow& window = nib->progressWindow();
    nib->selectionWindow().recoverButton()->click();
    // Notes the question when it appears; one still open long after the copy must have ended
    // is answered with Stop, so that the fault shows as a termination rather than a hang.
    QuestionSpy spy;
    qApp->installEventFilter(&spy);
    QElapsedTimer open;
    open.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && open.elapsed() > 20000)
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "&Stop")
                    button->click();
    });
    watch.start(10);
    // The copy's end can only arrive while the question waits: no events are handled between.
    nib->controller().cancelProgress();
    watch.stop();
    qApp->removeEventFilter(&spy);
    EXPECT_TRUE(spy.asked.startsWith("Stop the recovery?")) << spy.asked.toStdString();
    EXPECT_TRUE(terminations.empty()) << "the question stayed open after the copy ended";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(window.summary()->text().toStdString(), "40 files copied.");
    EXPECT_EQ(window.status()->text().toStdString(), "Done: the music is in the folder Songlift on your desktop.");

    window.quitButton()->click();
    EXPECT_EQ(terminations, std::vector<int>{0}) << "Quit after the copy asks again";
}

TEST_F(ControllerTest, ReturnQuitsOnceTheCopyHasEnded)
{
    // A failure puts the list of files in the window too: Return there quits as well.
    sandbox.addPlayer("Pod");
    sandbox.tree().write(Sandbox::music("Pod", "F00/AAAA.mp3"), "a");
    sandbox.tree().write("home/Desktop/Songlift", "a plain file where the folder should be");
    start([this] { return now; });
    ProgressWindow& window = nib->progressWindow();
    nib->selectionWindow().recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return !window.summary()->text().isEmpty(); }));
    EXPECT_TRUE(window.quitButton()->isDefault());
    EXPECT_EQ(window.windowTitle().toStdString(), "Songlift: recovery done");
    now += testing::pastTheInputGuard;
    testing::pressReturn(window);
    EXPECT_EQ(terminations, std::vector<int>{0});
    window.failures()->setFocus();
    testing::pressReturn(window);
    EXPECT_EQ(terminations, (std::vector<int>{0, 0}));
}

TEST_F(ControllerTest, ClicksJustAfterTheProgressWindowAppearsAreDropped)
{
    sandbox.addPlayer("Pod");
    start([this] { return now; });
    nib->selectionWindow().recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return nib->progressWindow().windowTitle() == "Songlift: recovery done"; }));
    QPushButton* quit = nib->progressWindow().quitButton();
    const auto clickQuit = [&] {
        const QPointF centre = QRectF(quit->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, centre, quit->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, centre, quit->mapToGlobal(centre), Qt::LeftButton, {}, {});
        QApplication::sendEvent(quit, &press);
        QApplication::sendEvent(quit, &release);
    };
    nib->progressWindow().hide();
    nib->progressWindow().show();
    clickQuit();  // the second click of the double click that pressed Recover
    EXPECT_TRUE(terminations.empty());
    now += QApplication::doubleClickInterval();
    clickQuit();
    EXPECT_TRUE(terminations.empty()) << "a click within the double-click interval was taken";
    now += testing::pastTheInputGuard;
    clickQuit();
    EXPECT_EQ(terminations, std::vector<int>{0});
}



// The playlists' check box stands under the names' one, unchecked, with its own mnemonic, goes
// with it when there is no player, and the window's size holds whatever the message says.
TEST_F(ControllerTest, ThePlaylistsBoxStandsUnderTheNamesBoxAndTheWindowKeepsItsSize)
{
    start();
    SelectionWindow& window = nib->selectionWindow();
    QCheckBox* names = window.nameAfterTags();
    QCheckBox* lists = window.writePlaylists();
    EXPECT_EQ(lists->text().toStdString(), "Write the player's &playlists");
    EXPECT_EQ(lists->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
    EXPECT_NE(lists->shortcut(), names->shortcut());
    EXPECT_FALSE(lists->isChecked());
    EXPECT_FALSE(lists->isEnabled()) << "no player: nothing to choose";
    EXPECT_GT(lists->y(), names->y());
    // Both messages, one line and two, fit the window as it opened.
    const QSize size = window.size();
    for (const char* text : {"Every song is copied into the folder Songlift on your desktop.", noPlayer}) {
        // The message is set directly, so both texts can be tried without a player coming or
        // going. If the smallest height the layout accepts were above the current one, the window
        // would have to grow.
        window.message()->setText(text);
        window.layout()->activate();
        EXPECT_LE(window.minimumSizeHint().height(), size.height()) << text;
        EXPECT_EQ(window.size(), size) << text;
    }
}

// Checked, the playlists' box writes the player's lists beside the songs, Return on it still
// recovers, and the summary says how many were written.
TEST_F(ControllerTest, ThePlaylistsBoxWritesTheListsAndTheSummarySaysSo)
{
    sandbox.addPlayer("Pod");
    sandbox.tree().write(Sandbox::music("Pod", "F00/KQRT.mp3"), tagbytes::mpegFrames(2));
    dbwriter::Database db;
    dbwriter::Track song;
    song.identifier = 7;
    song.length = 3000;
    song.strings = {{1, "Low Hum"}, {2, player::TrackLocation::locationOfFile("F00/KQRT.mp3")}, {4, "Octave"}};
    db.tracks = {song};
    db.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", db.tracks)};
    dbwriter::Playlist list;
    list.name = "Evening";
    list.items = {7, 8};
    db.playlists.push_back(list);
    sandbox.tree().write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::Database)),
                         dbwriter::DatabaseWriter::write(db));
    start();
    QCheckBox* box = nib->selectionWindow().writePlaylists();
    ASSERT_TRUE(box->isEnabled());
    box->setChecked(true);
    box->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); })) << "Return did not recover";
    EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift"), (std::vector<std::string>{"Evening.m3u8", "KQRT.mp3"}));
    EXPECT_EQ(sandbox.tree().read("home/Desktop/Songlift/Evening.m3u8"), "#EXTM3U\n#EXTINF:3,Octave - Low Hum\nKQRT.mp3\n");
    // The list names a song the catalogue does not hold: it is not on the player.
    EXPECT_EQ(nib->progressWindow().summary()->text().toStdString(),
              "1 file copied.\n1 playlist written; 1 song in it is not on the iPod.");
}

// The folders' check box is the last of the boxes, unchecked, goes with the others when there is
// no player, and no two controls of the window share a mnemonic.
TEST_F(ControllerTest, TheFoldersBoxStandsLastWithAMnemonicOfItsOwn)
{
    start();
    SelectionWindow& window = nib->selectionWindow();
    QCheckBox* folders = window.sortIntoFolders();
    EXPECT_EQ(folders->text().toStdString(), "&Sort into artist and album folders");
    EXPECT_EQ(folders->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_FALSE(folders->isChecked());
    EXPECT_FALSE(folders->isEnabled()) << "no player: nothing to choose";
    for (const QCheckBox* box : window.findChildren<QCheckBox*>()) {
        if (box == folders)
            continue;
        EXPECT_GT(folders->y(), box->y()) << box->text().toStdString();
    }
    std::vector<QKeySequence> mnemonics;
    for (const QAbstractButton* control : window.findChildren<QAbstractButton*>()) {
        const QKeySequence mnemonic = control->shortcut();
        if (mnemonic.isEmpty())
            continue;
        EXPECT_EQ(std::count(mnemonics.begin(), mnemonics.end(), mnemonic), 0) << control->text().toStdString();
        mnemonics.push_back(mnemonic);
    }
}

// Checked, the folders' box puts each song into its artist's and album's folder, and the lists at
// the top name them there.
TEST_F(ControllerTest, TheFoldersBoxSortsTheSongsAndTheListsFollowThem)
{
    sandbox.addPlayer("Pod");
    sandbox.tree().write(Sandbox::music("Pod", "F00/KQRT.mp3"),
                         tagbytes::id3v2Frames({{"TPOS", "1/2"}}) + tagbytes::mpegFrames(2));
    dbwriter::Database db;
    dbwriter::Track song;
    song.identifier = 7;
    song.length = 3000;
    song.trackNumber = 4;
    song.strings = {{1, "Low Hum"}, {2, player::TrackLocation::locationOfFile("F00/KQRT.mp3")}, {4, "Octave"}, {3, "Tides"}};
    db.tracks = {song};
    dbwriter::Playlist list;
    list.name = "Evening";
    list.items = {7};
    db.playlists = {dbwriter::DatabaseWriter::masterPlaylist("Pod", db.tracks), list};
    sandbox.tree().write(Sandbox::onPlayer("Pod", PlayerLayout::pathOf(PlayerLayout::ControlFile::Database)),
                         dbwriter::DatabaseWriter::write(db));
    start();
    SelectionWindow& window = nib->selectionWindow();
    ASSERT_TRUE(window.sortIntoFolders()->isEnabled());
    window.sortIntoFolders()->setChecked(true);
    window.writePlaylists()->setChecked(true);
    window.sortIntoFolders()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window.sortIntoFolders(), &press);
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); })) << "Return did not recover";
    EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift"), (std::vector<std::string>{"Evening.m3u8", "Octave"}));
    EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift/Octave/Tides"), std::vector<std::string>{"1-04 Low Hum.mp3"});
    EXPECT_EQ(sandbox.tree().read("home/Desktop/Songlift/Evening.m3u8"),
              "#EXTM3U\n#EXTINF:3,Octave - Low Hum\nOctave/Tides/1-04 Low Hum.mp3\n");
}

// "Open a disk image…" has its mnemonic and its accessible name; an image's player is listed
// after the mounted ones as "NAME (image)", chosen, kept when a mounted player goes, listed once
// however often it is opened, and recovered.
TEST_F(ControllerTest, AnImagesPlayerIsListedAfterTheMountedOnesChosenAndRecovered)
{
    if (const auto missing = testing_support::MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const testing_support::MtoolsImage image(sandbox.tree() / "pod.img", "IMAGED POD", false);
    image.makeFolder(PlayerLayout::pathOfMusic("F00"));
    image.write(PlayerLayout::pathOfMusic("F00/KQRT.mp3"), "from the image");
    mountPlayer(sandbox, "Pod");
    start();
    SelectionWindow& window = nib->selectionWindow();
    QPushButton* open = window.openImageButton();
    EXPECT_EQ(open->text().toStdString(), "&Open a disk image\u2026");
    EXPECT_EQ(open->shortcut(), QKeySequence(Qt::ALT | Qt::Key_O));
    EXPECT_EQ(open->accessibleName().toStdString(), "Open a disk image");
    EXPECT_TRUE(open->isEnabled());
    const QString usual = window.message()->text();

    for (int opened = 0; opened < 2; ++opened) {
        nib->controller().openImage(image.path());
        // The image is read on a thread of its own, which tells the window thread no sooner than
        // its next turn of events; one listed already is chosen at once.
        EXPECT_EQ(nib->controller().readingImage(), opened == 0);
        if (opened == 0) {
            EXPECT_EQ(window.message()->text().toStdString(), "Reading the image " + image.path() + "\u2026");
        }
        ASSERT_TRUE(imageRead());
        EXPECT_EQ(items(window.volumes()), (QStringList{"Pod", "IMAGED POD (image)"}));
        EXPECT_EQ(window.volumes()->currentIndex(), 1);
        EXPECT_TRUE(window.recoverButton()->isEnabled());
        EXPECT_EQ(window.message()->text(), usual);
    }
    unmountPlayer(sandbox, "Pod");
    ASSERT_TRUE(waitFor([&] { return window.volumes()->count() == 1; })) << "the player that went is still offered";
    EXPECT_EQ(items(window.volumes()), QStringList{"IMAGED POD (image)"});
    EXPECT_EQ(window.volumes()->currentIndex(), 0);
    window.recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift"), std::vector<std::string>{"KQRT.mp3"});
    EXPECT_EQ(sandbox.tree().read("home/Desktop/Songlift/KQRT.mp3"), "from the image");
}

// What cannot be opened as a player's image is told in the message line in one sentence, lists
// nothing and leaves the player chosen as it was; the next player chosen takes the message away.
TEST_F(ControllerTest, WhatHoldsNoPlayerIsToldInTheMessageLine)
{
    sandbox.tree().write("zeros.img", std::string(1 << 16, '\0'));
    sandbox.tree().makeFolder("folder.img");
    mountPlayer(sandbox, "Pod");
    start();
    SelectionWindow& window = nib->selectionWindow();
    const QString usual = window.message()->text();
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {sandbox.tree() / "zeros.img", "No iPod was found in the image " + (sandbox.tree() / "zeros.img") + "."},
        {sandbox.tree() / "gone.img",
         "The image " + (sandbox.tree() / "gone.img") + " could not be opened: No such file or directory."},
        {sandbox.tree() / "folder.img", (sandbox.tree() / "folder.img") + " is neither a disk image nor a disk."},
    };
    for (const auto& c : cases) {
        nib->controller().openImage(c.path);
        ASSERT_TRUE(imageRead());
        EXPECT_EQ(window.message()->text().toStdString(), c.message);
        EXPECT_EQ(items(window.volumes()), QStringList{"Pod"});
        EXPECT_EQ(window.volumes()->currentIndex(), 0);
    }
    nib->controller().select();
    EXPECT_EQ(window.message()->text(), usual);
}

// A disk that answers only after a long wait is read off the window thread: the message line says
// so at once, the window goes on answering, and the failure is told as that of any image.
TEST_F(ControllerTest, ASlowImageIsReadWhileTheWindowAnswersAndItsFailureIsTold)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    if (const auto missing = testing_support::MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    sandbox.tree().makeFolder("source");
    const testing_support::MtoolsImage image(sandbox.tree() / "source/pod.img", "SLOW POD", false);
    image.makeFolder(PlayerLayout::pathOfMusic("F00"));
    testing_support::FaultyPlayer::Faults faults;
    faults.badRanges = {{"pod.img", 0, 512}};
    faults.failDelay = std::chrono::milliseconds(1500);
    const testing_support::FaultyPlayer disk(sandbox.tree() / "source", sandbox.tree() / "slow", faults);
    ASSERT_EQ(disk.failure(), "");
    mountPlayer(sandbox, "Pod");
    start();
    SelectionWindow& window = nib->selectionWindow();
    const std::string path = sandbox.tree() / "slow/pod.img";
    nib->controller().openImage(path);
    EXPECT_EQ(window.message()->text().toStdString(), "Reading the image " + path + "\u2026");
    // The window's events go on while the disk waits before it fails.
    bool answered = false;
    QTimer::singleShot(0, window.volumes(), [&] { answered = true; });
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_TRUE(nib->controller().readingImage());
    EXPECT_EQ(items(window.volumes()), QStringList{"Pod"});
    EXPECT_TRUE(window.recoverButton()->isEnabled());
    // Recover, pressed while the image is read, is for the image: it recovers nothing when the
    // image cannot be read.
    window.recoverButton()->click();
    ASSERT_TRUE(imageRead());
    EXPECT_EQ(window.message()->text().toStdString(), "The iPod in the image " + path + " is too damaged to be read.");
    EXPECT_EQ(items(window.volumes()), QStringList{"Pod"});
    EXPECT_EQ(window.volumes()->currentIndex(), 0);
    EXPECT_FALSE(nib->progressWindow().isVisible());
    EXPECT_FALSE(sandbox.tree().exists("home/Desktop/Songlift"));
}

// Recover pressed while an image is read recovers the image's player once it is listed, with the
// boxes checked meanwhile, not the mounted player chosen before.
TEST_F(ControllerTest, RecoverPressedWhileAnImageIsReadRecoversItOnceListed)
{
    if (const auto missing = testing_support::MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const testing_support::MtoolsImage image(sandbox.tree() / "pod.img", "IMAGED POD", false);
    image.makeFolder(PlayerLayout::pathOfMusic("F00"));
    image.write(PlayerLayout::pathOfMusic("F00/KQRT.mp3"), "from the image");
    mountPlayer(sandbox, "Pod");
    start();
    SelectionWindow& window = nib->selectionWindow();
    nib->controller().openImage(image.path());
    ASSERT_TRUE(nib->controller().readingImage());
    EXPECT_TRUE(window.recoverButton()->isEnabled());
    EXPECT_TRUE(window.writePlaylists()->isEnabled());
    window.writePlaylists()->setChecked(true);
    window.recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    EXPECT_EQ(sandbox.tree().list("home/Desktop/Songlift"), std::vector<std::string>{"KQRT.mp3"});
    EXPECT_EQ(sandbox.tree().read("home/Desktop/Songlift/KQRT.mp3"), "from the image");
}

// A file or a disk this user may not read is told with how to be let in: a disk through the group
// disk. Root reads everything, so there the case cannot arise.
TEST_F(ControllerTest, WhatThisUserMayNotReadIsToldWithHowToBeLetIn)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may read every file and disk";
    sandbox.tree().write("locked.img", "x");
    ASSERT_EQ(::chmod((sandbox.tree() / "locked.img").c_str(), 0), 0);
    start();
    SelectionWindow& window = nib->selectionWindow();
    nib->controller().openImage(sandbox.tree() / "locked.img");
    ASSERT_TRUE(imageRead());
    EXPECT_EQ(window.message()->text().toStdString(), "You may not read the image " + (sandbox.tree() / "locked.img") + ".");
    // A disk of this machine's that this user may not read, where there is one.
    for (const QString& name : QDir("/dev").entryList(QDir::System)) {
        const std::string disk = "/dev/" + name.toStdString();
        struct stat status {};
        if (::stat(disk.c_str(), &status) != 0 || !S_ISBLK(status.st_mode) || ::access(disk.c_str(), R_OK) == 0)
            continue;
        nib->controller().openImage(disk);
        ASSERT_TRUE(imageRead());
        EXPECT_EQ(window.message()->text().toStdString(),
                  "You may not read " + disk + ": add yourself to the group disk (sudo adduser $USER disk) and log in "
                  "again, or run Songlift as root.");
        break;
    }
    EXPECT_EQ(window.volumes()->count(), 0);
}

// A block device is read as an image file is: an image attached read-only to a loop device (which
// only root may attach) is listed by the device's path and recovered.
TEST_F(ControllerTest, ABlockDeviceIsReadAsAnImageIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may attach a loop device";
    if (const auto missing = testing_support::MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const testing_support::MtoolsImage image(sandbox.tree() / "disk.img", "DISK POD", false);
    image.makeFolder(PlayerLayout::pathOfMusic("F00"));
    image.write(PlayerLayout::pathOfMusic("F00/ABCD.mp3"), "from the disk");
    std::string device;
    if (FILE* losetup = ::popen(("losetup --read-only --find --show '" + image.path() + "' 2>/dev/null").c_str(), "r")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, losetup))
            device = std::string(line).substr(0, std::string(line).find('\n'));
        ::pclose(losetup);
    }
    if (device.empty())
        GTEST_SKIP() << "no loop device could be attached";
    const struct Detach {
        std::string device;
        ~Detach() { std::system(("losetup --detach '" + device + "'").c_str()); }
    } detach{device};
    start();
    SelectionWindow& window = nib->selectionWindow();
    nib->controller().openImage(device);
    ASSERT_TRUE(imageRead());
    ASSERT_EQ(items(window.volumes()), QStringList{"DISK POD (image)"}) << window.message()->text().toStdString();
    window.recoverButton()->click();
    ASSERT_TRUE(waitFor([&] { return !nib->progressWindow().summary()->text().isEmpty(); }));
    EXPECT_EQ(sandbox.tree().read("home/Desktop/Songlift/ABCD.mp3"), "from the disk");
}

} // namespace
} // namespace recovery
