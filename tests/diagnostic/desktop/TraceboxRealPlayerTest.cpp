// SPDX-License-Identifier: GPL-3.0-or-later
// The tracebox program on this machine's own mounts, without a sandbox, on the file systems real
// players carry: a FAT32 and an exFAT image, each mounted through its FUSE driver below
// /run/media as the desktop mounts a player.
#include "MachineReportFolder.h"
#include "MountPoint.h"
#include "NumberedSongs.h"
#include "PlayerImage.h"
#include "PlayerLayout.h"
#include "PlistReader.h"
#include "TempTree.h"
#include "TraceboxRunner.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <unistd.h>

namespace diagnostic {
namespace {

using player::PlayerLayout;
using testing_support::MachineReportFolder;
using testing_support::MountPoint;
using testing_support::NumberedSongs;
using testing_support::PlayerImage;
using testing_support::plistAsJson;
using testing_support::TempTree;
using testing_support::TraceboxRunner;

// A database of several clusters on either file system.
std::string database() { return NumberedSongs::database(300, {{4, "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC"}}); }

class TraceboxRealPlayerTest : public testing::TestWithParam<PlayerImage::Format> {};

TEST_P(TraceboxRealPlayerTest, APlayerMountedThroughItsDriverIsReportedWhole)
{
    if (const std::string why = PlayerImage::unavailable(GetParam()); !why.empty())
        GTEST_SKIP() << why;
    // Only the test's own player is mounted where tracebox looks, and the report lands on a
    // tmpfs of the test's own.
    const MachineReportFolder reportFolder;
    if (!reportFolder.unavailable().empty())
        GTEST_SKIP() << reportFolder.unavailable();
    ASSERT_EQ(reportFolder.failure(), "");

    TempTree tree;
    const std::string bytes = database();
    tree.write("source/" + PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), bytes);
    tree.write("source/" + PlayerLayout::pathOfMusic("F00/ABCD.mp3"), std::string(5000, 'a'));
    const std::string label = std::string(GetParam() == PlayerImage::Format::Fat32 ? "FAT" : "exFAT") + " Pod "
                              + std::to_string(::getpid());
    MountPoint point("/run/media/tester/" + label);
    ASSERT_EQ(point.failure(), "");
    PlayerImage image(GetParam(), tree / "source", tree.path());
    ASSERT_EQ(image.failure(), "");

    QProcess tracebox;
    ASSERT_TRUE(TraceboxRunner::start(tracebox));
    EXPECT_FALSE(tracebox.waitForFinished(700)) << "quit before the player was mounted: "
                                                << tracebox.readAllStandardError().toStdString();
    const std::string mounted = image.mount(point.path());
    ASSERT_EQ(mounted, "");
    ASSERT_TRUE(tracebox.waitForFinished(20000)) << "the mount did not wake tracebox";
    EXPECT_EQ(tracebox.exitCode(), 0) << tracebox.readAllStandardError().toStdString();
    EXPECT_EQ(plistAsJson("/Tracebox/DebugList"),
              "[\"passed volumes\", \"passed database\", \"passed database init\", \"songs passed\", \"playlist passed\", \"device passed\", \"checks passed\"]");
    EXPECT_EQ(plistAsJson("/Tracebox/volumes"), "[\"/Volumes/" + label + "\"]");
    EXPECT_TRUE(testing_support::readFile("/Tracebox/iPodDB") == bytes) << "the copy differs from the player's database";
    const std::string songs = plistAsJson("/Tracebox/Songs");
    EXPECT_NE(songs.find("\"t\": \"Song 300\""), std::string::npos) << songs.substr(0, 200);
    EXPECT_NE(plistAsJson("/Tracebox/Playlist").find("\"name\": \"Pod\""), std::string::npos);

    // The same player's image, read without its driver, gives the same report file by file, but
    // for where the player lies: its volumes (the image's partitions) and its device (no mount).
    const auto reportFiles = [](const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().filename().string()] = testing_support::readFile(entry.path().string());
        return files;
    };
    std::map<std::string, std::string> fromMount = reportFiles("/Tracebox");
    QProcess fromImage;
    QProcessEnvironment environment;
    ASSERT_TRUE(TraceboxRunner::start(fromImage, environment, {QString::fromStdString(image.path())}));
    ASSERT_TRUE(fromImage.waitForFinished(20000));
    EXPECT_EQ(fromImage.exitCode(), 0) << fromImage.readAllStandardError().toStdString();
    std::map<std::string, std::string> fromTheImage = reportFiles("/Tracebox");
    for (const char* placed : {"volumes", "Device"}) {
        EXPECT_TRUE(fromTheImage.contains(placed)) << placed;
        fromMount.erase(placed);
        fromTheImage.erase(placed);
    }
    // The summary names the file system by the mount's type, which an image has not.
    for (auto* report : {&fromMount, &fromTheImage}) {
        std::string& summary = (*report)["Summary"];
        const std::size_t line = summary.find("\nFile system: ");
        ASSERT_NE(line, std::string::npos) << summary;
        summary.erase(line, summary.find('\n', line + 1) - line);
        // fusefat shows a short name in capitals, whatever case its entry keeps for it.
        if (GetParam() == PlayerImage::Format::Fat32)
            for (char& c : (*report)["Checks"])
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    EXPECT_EQ(fromTheImage, fromMount);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, TraceboxRealPlayerTest,
                         testing::Values(PlayerImage::Format::Fat32, PlayerImage::Format::Exfat),
                         [](const testing::TestParamInfo<PlayerImage::Format>& format) {
                             return format.param == PlayerImage::Format::Fat32 ? "Fat32" : "Exfat";
                         });

} // namespace
} // namespace diagnostic
