// SPDX-License-Identifier: GPL-3.0-or-later
// The songlift program on this machine's own mounts, without a sandbox, on the file systems real
// players carry: a FAT32 and an exFAT image, each mounted through its FUSE driver below
// /run/media as the desktop mounts a player, recovered with the keys a user presses.
#include "MountNamespace.h"
#include "MountPoint.h"
#include "PlayerImage.h"
#include "PlayerLayout.h"
#include "PollFor.h"
#include "TempTree.h"
#include "InputPing.h"
#include "VirtualDesktop.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#ifndef SONGLIFT_BINARY
#error "SONGLIFT_BINARY must name the program"
#endif

namespace recovery {
namespace {

namespace fs = std::filesystem;
using player::PlayerLayout;
using testing_support::MountNamespace;
using testing_support::MountPoint;
using testing_support::PlayerImage;
using testing_support::pollFor;
using testing_support::TempTree;
using testing_support::VirtualDesktop;

// Runs a short X client to its end; its standard output, or none when it failed.
std::optional<QString> xclient(const QStringList& arguments, const QString& display)
{
    return VirtualDesktop::runClient("xdotool", arguments, display);
}

// The files of the folder `root` and its folders, each by its own name (the recovery's folder is
// flat), with its bytes and modification time.
struct File {
    std::string bytes;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const File&) const = default;
};
std::map<std::string, File> filesByName(const std::string& root)
{
    std::map<std::string, File> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        struct stat info {};
        ::stat(it->path().c_str(), &info);
        files[it->path().filename().string()] = {testing_support::readFile(it->path().string()),
                                                 info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
    }
    return files;
}

class SongliftRealPlayerTest : public ::testing::TestWithParam<PlayerImage::Format> {
protected:
    // Why no virtual X server with a window manager could be started; empty when one runs.
    std::string startDesktop() { return desktop.start(tree); }

    // Starts songlift on this machine's mounts, with a home of the test's own (`home` in the
    // tree) and an xdg-open that notes the folder it is asked to show; unless `shows`, it then
    // fails as xdg-open does where no file manager is set, with sixteen lines of why.
    void startSonglift(bool shows, const std::string& home = "home", const QStringList& arguments = {})
    {
        tree.makeFolder(home + "/Desktop");
        tree.makeFolder("config");
        tree.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (tree / "shown") + "'\n"
                                       + (shows ? ""
                                                : "for b in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do\n"
                                                  "  echo \"xdg-open: 882: browser$b: not found\" >&2\n"
                                                  "done\n"
                                                  "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                                  "exit 3\n"));
        fs::permissions(tree / "bin/xdg-open", fs::perms::owner_all);
        songlift.setProgram(SONGLIFT_BINARY);
        songlift.setArguments(arguments);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("SANDBOX_ROOT");
        environment.insert("DISPLAY", QString::fromStdString(display));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("HOME", QString::fromStdString(tree / home));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(tree / "config"));
        environment.insert("PATH", QString::fromStdString(tree / "bin") + ":" + environment.value("PATH"));
        songlift.setProcessEnvironment(environment);
        songlift.start();
        ASSERT_TRUE(songlift.waitForStarted());
    }

    void TearDown() override
    {
        songlift.kill();
        songlift.waitForFinished();
    }

    TempTree tree;
    VirtualDesktop desktop;
    const std::string& display = desktop.displayName();  // its display, once it runs
    std::unique_ptr<MountPoint> point;
    std::unique_ptr<PlayerImage> image;  // after its mount point: it is unmounted first
    QProcess songlift;                   // last: it goes before its desktop and its player
};

TEST_P(SongliftRealPlayerTest, EveryFileArrivesWholeWithItsTimeUnderTheNameThePlayerShows)
{
    if (const std::string why = PlayerImage::unavailable(GetParam()); !why.empty())
        GTEST_SKIP() << why;
    if (const std::string why = startDesktop(); !why.empty())
        GTEST_SKIP() << "no real X server for keyboard input: " << why;
    // Only the test's own player is mounted where songlift looks.
    if (const std::string why = MountNamespace::enterPrivate(); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(MountNamespace::detachRemovableMedia(), "");

    // Names in several scripts, one that FAT keeps as a short name, a song of many clusters, and
    // the player's own files beside the music.
    const struct {
        const char* path;
        std::size_t size;
    } songs[] = {{"F00/KQRT.mp3", 70000},          {"F01/ZXWV.m4a", 3000000},
                 {"F02/Caf\xC3\xA9 \xC3\xBC.mp3", 1200}, {"F03/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.mp3", 4097},
                 {"F04/abcd.mp3", 1},               {"F05/\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.wav", 65536}};
    for (const auto& song : songs) {
        std::string bytes(song.size, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + song.size) % 251);
        const std::string path = "source/" + PlayerLayout::pathOfMusic(song.path);
        tree.write(path, bytes);
        const timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
        ::utimensat(AT_FDCWD, (tree / path).c_str(), times, 0);
    }
    tree.write("source/" + PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), "not music");
    const std::string label = std::string(GetParam() == PlayerImage::Format::Fat32 ? "FAT" : "exFAT") + " Songs "
                              + std::to_string(::getpid());
    point = std::make_unique<MountPoint>("/run/media/tester/" + label);
    ASSERT_EQ(point->failure(), "");
    image = std::make_unique<PlayerImage>(GetParam(), tree / "source", tree.path());
    ASSERT_EQ(image->failure(), "");
    ASSERT_EQ(image->mount(point->path()), "");
    // What the player's file system shows is what must arrive: its names, bytes and times.
    const std::map<std::string, File> expected = filesByName(point->path() + "/" + std::string(PlayerLayout::musicFolder));
    ASSERT_EQ(expected.size(), std::size(songs));

    // One of the two desktops has no file manager.
    const bool shows = GetParam() == PlayerImage::Format::Fat32;
    startSonglift(shows);
    const auto found = xclient({"search", "--sync", "--onlyvisible", "--name", "^Songlift$"}, QString::fromStdString(display));
    ASSERT_TRUE(found) << "the selection window did not appear";
    const QString window = found->split('\n').first();
    ASSERT_TRUE(xclient({"windowfocus", "--sync", window}, QString::fromStdString(display)));
    ASSERT_TRUE(xclient({"key", "--delay", "100", "Return"}, QString::fromStdString(display)));
    ASSERT_TRUE(pollFor([&] { return !tree.read("shown").empty(); }, std::chrono::seconds(60)))
        << "the recovery did not end";
    EXPECT_EQ(tree.read("shown"), tree / "home/Desktop/Songlift\n");
    const std::map<std::string, File> arrived = filesByName(tree / "home/Desktop/Songlift");
    EXPECT_EQ(arrived.size(), expected.size());
    for (const auto& [name, file] : expected) {
        SCOPED_TRACE(name);
        const auto copy = arrived.find(name);
        ASSERT_NE(copy, arrived.end()) << "missing from the Songlift folder";
        EXPECT_TRUE(copy->second.bytes == file.bytes) << "the bytes differ";
        EXPECT_EQ(copy->second.modified, file.modified);
    }
    const auto title = xclient({"search", "--onlyvisible", "--name", "^Songlift: recovery done$"}, QString::fromStdString(display));
    EXPECT_TRUE(title) << "the progress window does not say the recovery is done";
    // A folder that could not be shown is told in one line of standard error, not in the opener's sixteen.
    QByteArray said;
    const auto told = [&] {
        songlift.waitForReadyRead(20);
        said += songlift.readAllStandardError();
        return said.contains("could not be shown");
    };
    EXPECT_EQ(pollFor(told, std::chrono::seconds(shows ? 0 : 60)), !shows) << said.toStdString();
    EXPECT_EQ(said.count("xdg-open"), shows ? 0 : 1) << said.toStdString();

    // The same player's image, read without its driver, gives the same folder: every name, byte
    // and time. The mount is taken down first, so that only the image can be recovered.
    songlift.kill();
    songlift.waitForFinished();
    ASSERT_EQ(image->unmount(), "");
    startSonglift(true, "home2", {QString::fromStdString(image->path())});
    const auto second = xclient({"search", "--sync", "--onlyvisible", "--name", "^Songlift$"}, QString::fromStdString(display));
    ASSERT_TRUE(second) << "the selection window did not appear";
    const QString secondWindow = second->split('\n').first();
    ASSERT_TRUE(xclient({"windowfocus", "--sync", secondWindow}, QString::fromStdString(display)));
    // The program has handled its window's first events, the image's reading begun among them,
    // before Return comes: Return then recovers the image once its player is listed.
    ASSERT_EQ(testing::pingThrough(display, secondWindow.toULong()), "");
    ASSERT_TRUE(xclient({"key", "--delay", "100", "Return"}, QString::fromStdString(display)));
    ASSERT_TRUE(pollFor([&] { return tree.read("shown").find(tree / "home2/Desktop/Songlift") != std::string::npos; },
                        std::chrono::seconds(60)))
        << "the recovery from the image did not end";
    const std::map<std::string, File> fromImage = filesByName(tree / "home2/Desktop/Songlift");
    // The image gives what was written: each name as the player's files have it and each time.
    std::map<std::string, File> written;
    for (const auto& song : songs) {
        const std::string path = std::string(song.path);
        written[path.substr(path.find('/') + 1)] = {tree.read("source/" + PlayerLayout::pathOfMusic(song.path)),
                                                    1234567890LL * 1000000000LL};
    }
    EXPECT_EQ(fromImage, written);
    if (GetParam() == PlayerImage::Format::Exfat) {
        EXPECT_EQ(fromImage, arrived) << "the image and the mount differ";
    } else {
        // fusefat shows a short name in capitals, whatever case its entry keeps for it, and
        // its times a month late: the same bytes arrive under each name, case aside.
        const auto folded = [](std::map<std::string, File> files) {
            std::map<std::string, std::string> bytes;
            for (auto& [name, file] : files) {
                std::string key = name;
                for (char& c : key)
                    c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
                bytes[key] = std::move(file.bytes);
            }
            return bytes;
        };
        EXPECT_EQ(folded(fromImage), folded(arrived));
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SongliftRealPlayerTest,
                         ::testing::Values(PlayerImage::Format::Fat32, PlayerImage::Format::Exfat),
                         [](const ::testing::TestParamInfo<PlayerImage::Format>& format) {
                             return format.param == PlayerImage::Format::Fat32 ? "Fat32" : "Exfat";
                         });

} // namespace
} // namespace recovery
