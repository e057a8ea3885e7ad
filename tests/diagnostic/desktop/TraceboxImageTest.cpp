// SPDX-License-Identifier: GPL-3.0-or-later
// The tracebox program given a disk image: it reports at once on the player the image holds,
// read without mounting it, and refuses with one line a path that holds none.
#include "DatabaseWriter.h"
#include "ExfatWriter.h"
#include "HfsWriter.h"
#include "MtoolsImage.h"
#include "PlayerLayout.h"
#include "PlistReader.h"
#include "RescuedPod.h"
#include "SmallLibrary.h"
#include "TempTree.h"
#include "TraceboxRunner.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace diagnostic {
namespace {

using player::PlayerLayout;
using testing_support::MtoolsImage;
using testing_support::plistAsJson;
using testing_support::TempTree;
using testing_support::TraceboxRunner;

// The report's sandbox: its root holds the (empty) volumes folder and gets the report folder;
// the image lies beside it.
struct Sandbox {
    // Only the root is handed to the program. An image written straight into tree therefore stays
    // outside the volumes the program looks through.
    Sandbox() { tree.makeFolder("root/Volumes"); }
    std::string root() const { return tree / "root"; }
    TempTree tree;
};

// How tracebox, started in `sandbox` with `path` on its command line, ended.
struct Ended {
    // The defaults describe a program that could not be started: not finished, and a status of -1
    // that no test expects.
    bool finished = false;
    int status = -1;
    std::string standardError;
};
// Starts tracebox with the options first and the path last, and gathers its end. The tests assert
// finished before they look at the status, since an exit code means nothing while the program
// still runs.
Ended runOn(const Sandbox& sandbox, const std::string& path, const std::vector<std::string>& options = {})
{
    QProcess tracebox;
    Ended ended;
    QStringList arguments;
    for (const std::string& option : options)
        arguments << QString::fromStdString(option);
    arguments << QString::fromStdString(path);
    if (!TraceboxRunner::startInSandbox(tracebox, sandbox.root(), arguments))
        return ended;
    // False after 20 seconds, which is how a program that waits for a player shows. The QProcess
    // kills it when it goes out of scope.
    ended.finished = tracebox.waitForFinished(20000);
    ended.status = tracebox.exitCode();
    ended.standardError = tracebox.readAllStandardError().toStdString();
    return ended;
}

// A player's image made by mkfs.vfat and mtools: its database of two songs and one music file.
void fillPlayer(const MtoolsImage& image)
{
    // The folders are made before the files that lie in them.
    image.makeFolder(std::string(PlayerLayout::databaseFolder));
    image.makeFolder(PlayerLayout::pathOfMusic("F00"));
    // The tracks of twoSongs() have no location, so the music file written next belongs to no
    // track; the test of Checks relies on that.
    image.write(PlayerLayout::pathOf(PlayerLayout::ControlFile::Database),
                dbwriter::DatabaseWriter::write(samples::twoSongs()));
    image.write(PlayerLayout::pathOfMusic("F00/ABCD.mp3"), std::string(3000, 'a'));
}

// Clears the FAT32 volume's clean bit (bit 27 of the FAT's second entry), as a player pulled out
// while it was written leaves it. The test's own image: the program never writes one.
void markDirty(const MtoolsImage& image)
{
    // Opened for reading and writing without truncation, so the rest of the image keeps its bytes.
    std::fstream file(image.path(), std::ios::in | std::ios::out | std::ios::binary);
    // Reads a little-endian number of the given length, lowest byte first: the bytes 20 00 give
    // 0x0020, that is 32. Offsets count from the volume's start, so the same code serves an image
    // with partitions.
    const auto at = [&](std::uint64_t offset, int length) {
        file.seekg(static_cast<std::streamoff>(image.volumeOffset() + offset));
        std::uint32_t value = 0;
        for (int i = 0; i < length; ++i)
            value |= std::uint32_t(static_cast<unsigned char>(file.get())) << (8 * i);
        return value;
    };
    // The FAT begins after the reserved sectors: their count is at byte 14, the bytes of a sector
    // at byte 11. With 32 sectors of 512 bytes it begins at 16384, and the second entry, four
    // bytes further, at 16388. The 64-bit factor keeps the product from overflowing.
    const std::uint64_t secondEntry = std::uint64_t(at(14, 2)) * at(11, 2) + 4;
    // Only bit 27 is cleared and the others are kept: 0x0FFFFFFF becomes 0x07FFFFFF.
    const std::uint32_t entry = at(secondEntry, 4) & ~0x08000000u;
    // A file stream needs a seek between reading and writing; this one also goes back to the
    // entry's first byte, which the reading has passed.
    file.seekp(static_cast<std::streamoff>(image.volumeOffset() + secondEntry));
    for (int i = 0; i < 4; ++i)
        file.put(static_cast<char>((entry >> (8 * i)) & 0xFF));
    // Ends only this helper when it fails; the calling test is marked as failed but goes on. The
    // stream writes out its buffer when it closes on return, before tracebox is started.
    ASSERT_TRUE(file.good());
}

// One image to make and what must be reported of it. The volumes are compared as a whole, so a
// partition too many or a changed number fails the case.
struct ImageCase {
    const char* name;
    // Also decides which tools the case needs, and so whether it is skipped.
    bool partitioned;
    bool dirty;
    const char* volumes;
};

class TraceboxImageTest : public testing::TestWithParam<ImageCase> {};

TEST_P(TraceboxImageTest, TheImagesPlayerIsReportedAtOnceWithItsPartitionsAndItsFileSystem)
{
    // The images are made by outside tools; where one is missing the test is skipped with its name
    // and does not fail.
    if (auto missing = MtoolsImage::missingTools(GetParam().partitioned))
        GTEST_SKIP() << *missing;
    const Sandbox sandbox;
    const MtoolsImage image(sandbox.tree / "pod.img", "IMAGEPOD", GetParam().partitioned);
    fillPlayer(image);
    if (GetParam().dirty)
        markDirty(image);

    const Ended ended = runOn(sandbox, image.path());
    // Without this the empty standard error of a program stopped at the time limit would tell
    // nothing.
    ASSERT_TRUE(ended.finished) << "tracebox waited although it was given an image";
    // Expected of the dirty volume too: a missing clean bit is a fact for Device, not a failure of
    // the report.
    EXPECT_EQ(ended.status, 0) << ended.standardError;
    const std::string report = sandbox.root() + "/Tracebox/";
    EXPECT_EQ(plistAsJson(report + "DebugList"), samples::fullLog);
    EXPECT_EQ(plistAsJson(report + "volumes"), GetParam().volumes);
    // Compared inside EXPECT_TRUE, so a difference does not print two binary databases.
    EXPECT_TRUE(testing_support::readFile(report + "iPodDB") == dbwriter::DatabaseWriter::write(samples::twoSongs()));
    EXPECT_NE(plistAsJson(report + "Songs").find("\"t\": \"Song 6\""), std::string::npos);
    const std::string device = plistAsJson(report + "Device");
    // The four facts are looked for as one string, so they must also stand next to each other in
    // this order.
    const std::string facts = std::string("\"cluster size\": 512, \"dirty\": \"") + (GetParam().dirty ? "true" : "false")
                              + "\", \"file system\": \"FAT32\", \"label\": \"IMAGEPOD\"";
    EXPECT_NE(device.find(facts), std::string::npos) << device;
    // The image is read without a mount, so there is no mount point to tell.
    EXPECT_EQ(device.find("mount point"), std::string::npos) << device;
    // The music folder is read from the image too: its one file, which no track names.
    EXPECT_NE(plistAsJson(report + "Checks").find("ABCD.mp3"), std::string::npos);
    // Exactly one line: the folder was opened once, under the path the user knows and not the
    // sandbox's.
    EXPECT_EQ(testing_support::readFile(sandbox.root() + "/opened.log"), "Finder\t/Tracebox\n");
}

// The player's volume is 41943040 bytes, 40 MiB, in each case. Behind the MBR it starts at
// 3145728, where the first partition ends (1048576 + 2097152). That first one holds no known file
// system and is still listed, without the player mark.
INSTANTIATE_TEST_SUITE_P(
    Images, TraceboxImageTest,
    testing::Values(
        ImageCase{"WholeDisk", false, false,
                  "[{\"file system\": \"FAT32\", \"map\": \"none\", \"offset\": 0, \"player\": \"true\", \"size\": 41943040}]"},
        ImageCase{"LeftDirty", false, true,
                  "[{\"file system\": \"FAT32\", \"map\": \"none\", \"offset\": 0, \"player\": \"true\", \"size\": 41943040}]"},
        ImageCase{"BehindAnMbr", true, false,
                  "[{\"file system\": \"unknown\", \"map\": \"MBR\", \"offset\": 1048576, \"size\": 2097152, \"type\": \"0x00\"}, "
                  "{\"file system\": \"FAT32\", \"map\": \"MBR\", \"offset\": 3145728, \"player\": \"true\", \"size\": 41943040, "
                  "\"type\": \"0x0C\"}]"}),
    [](const testing::TestParamInfo<ImageCase>& each) { return std::string(each.param.name); });

// A volume laid out in code (Debian has no tool that makes HFS+), holding the player's database.
template <typename Writer>
std::vector<std::byte> laidOut(const std::string& label, bool dirty)
{
    // Works for each writer that has this constructor, addFile(), setDirty() and image(), so exFAT
    // and HFS+ get the same two files.
    Writer writer(label);
    writer.addFile(PlayerLayout::pathOf(PlayerLayout::ControlFile::Database), dbwriter::DatabaseWriter::write(samples::twoSongs()));
    writer.addFile(PlayerLayout::pathOfMusic("F00/ABCD.mp3"), std::string(3000, 'a'));
    writer.setDirty(dirty);
    return writer.image();
}

struct LaidOutCase {
    const char* name;
    // A function and not the bytes, so an image is laid out when its test runs and not when the
    // cases are registered.
    std::function<std::vector<std::byte>()> image;
    // A part of Device's JSON that must occur in it, not the whole of it.
    const char* facts;  // what Device's volume adds
};

class TraceboxLaidOutImageTest : public testing::TestWithParam<LaidOutCase> {};

TEST_P(TraceboxLaidOutImageTest, TheFileSystemsOwnFactsAreInDevice)
{
    const Sandbox sandbox;
    const std::vector<std::byte> bytes = GetParam().image();
    const std::string path = sandbox.tree / "pod.img";
    // The view is given its length: the image is full of zero bytes, at which a view made from the
    // pointer alone would end.
    testing_support::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    const Ended ended = runOn(sandbox, path);
    ASSERT_TRUE(ended.finished);
    // Dirty volumes and a journal with pending transactions end with 0 as well; they are
    // described, and the report is whole.
    EXPECT_EQ(ended.status, 0) << ended.standardError;
    const std::string report = sandbox.root() + "/Tracebox/";
    EXPECT_EQ(plistAsJson(report + "DebugList"), samples::fullLog);
    const std::string device = plistAsJson(report + "Device");
    EXPECT_NE(device.find(GetParam().facts), std::string::npos) << device;
    EXPECT_NE(plistAsJson(report + "volumes").find("\"player\": \"true\""), std::string::npos);
}

// The dirty cases look only for what differs from their clean counterparts. The journal's place is
// given in bytes: 519680 is 1015 blocks of 512, and its size of 4096 is 8 of them.
INSTANTIATE_TEST_SUITE_P(
    FileSystems, TraceboxLaidOutImageTest,
    testing::Values(
        LaidOutCase{"ExfatClean", [] { return laidOut<testing_support::ExfatWriter>("EXPOD", false); },
                    "\"cluster size\": 512, \"dirty\": \"false\", \"file system\": \"exFAT\", \"label\": \"EXPOD\""},
        LaidOutCase{"ExfatDirty", [] { return laidOut<testing_support::ExfatWriter>("EXPOD", true); },
                    "\"dirty\": \"true\", \"file system\": \"exFAT\""},
        LaidOutCase{"HfsPlusUnmounted", [] { return laidOut<testing_support::HfsWriter>("Mac Pod", false); },
                    "\"cluster size\": 512, \"dirty\": \"false\", \"file system\": \"HFS+\", \"journaled\": \"false\", "
                    "\"label\": \"Mac Pod\""},
        // A journal explains a read-only mount; it is described, never replayed.
        LaidOutCase{"HfsPlusJournaled",
                    [] {
                        // Built by hand because laidOut() has no step for a journal. It holds the
                        // database alone, which is enough for the full log.
                        testing_support::HfsWriter writer("Mac Pod");
                        writer.addFile(PlayerLayout::pathOf(PlayerLayout::ControlFile::Database),
                                       dbwriter::DatabaseWriter::write(samples::twoSongs()));
                        // The pending mark is what the expected "transactions not replayed"
                        // answers to.
                        writer.setJournal({.pending = true});
                        return writer.image();
                    },
                    "\"journal\": {\"info block\": 3, \"offset\": 519680, \"size\": 4096, \"transactions not replayed\": "
                    "\"true\", \"where\": \"this volume\"}, \"journaled\": \"true\""},
        LaidOutCase{"HfsPlusLeftMounted", [] { return laidOut<testing_support::HfsWriter>("Mac Pod", true); },
                    "\"dirty\": \"true\", \"file system\": \"HFS+\""}),
    [](const testing::TestParamInfo<LaidOutCase>& each) { return std::string(each.param.name); });

TEST(TraceboxImage, AReportFromAnImageMovesTheEarlierOneAsideAsAfterAMount)
{
    if (auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const Sandbox sandbox;
    const MtoolsImage image(sandbox.tree / "pod.img", "IMAGEPOD", false);
    fillPlayer(image);
    // Both runs share one sandbox: the second finds the first one's report in the place where it
    // must write its own.
    for (int run = 0; run < 2; ++run) {
        const Ended ended = runOn(sandbox, image.path());
        ASSERT_TRUE(ended.finished);
        EXPECT_EQ(ended.status, 0) << ended.standardError;
    }
    const std::vector<std::string> report{"Checks", "DebugList", "Device", "Playlist", "Songs", "Summary", "iPodDB", "volumes"};
    std::vector<std::string> top = sandbox.tree.list("root/Tracebox");
    // Asserted before the search: eight entries of the new report and one folder with the earlier
    // one make nine.
    ASSERT_EQ(top.size(), report.size() + 1) << "one earlier report beside the new one";
    // Found by the start of its name, since the rest is not known to the test.
    const auto earlier = std::find_if(top.begin(), top.end(), [](const std::string& name) { return name.starts_with("Earlier report "); });
    ASSERT_NE(earlier, top.end());
    // The earlier report was moved whole, with each of its entries.
    EXPECT_EQ(sandbox.tree.list("root/Tracebox/" + *earlier), report);
    // With the earlier report taken out, what is left must be the new report and nothing else.
    top.erase(earlier);
    EXPECT_EQ(top, report);
}

struct RefusedCase {
    const char* name;
    const char* content;  // the file at the path; none for a path that does not exist
    const char* says;
};

class TraceboxRefusedImageTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(TraceboxRefusedImageTest, APathThatHoldsNoPlayerIsOneLineAndStatusTwo)
{
    const Sandbox sandbox;
    const std::string path = sandbox.tree / "given";
    // The pointer is tested and not the text: the case with an empty string still writes a file,
    // one of no bytes.
    if (GetParam().content != nullptr)
        sandbox.tree.write("given", GetParam().content);

    const Ended ended = runOn(sandbox, path);
    ASSERT_TRUE(ended.finished);
    // Status 2 for a path that cannot be used, and the whole of standard error is compared below,
    // so a second line would fail the test.
    EXPECT_EQ(ended.status, 2);
    const std::string error = ended.standardError;
    EXPECT_EQ(error, "tracebox: " + path + GetParam().says + "\n");
    EXPECT_FALSE(sandbox.tree.exists("root/Tracebox")) << "no report on what holds no player";
}

// An absent file and a file without a volume get different messages. The text is 20 bytes long,
// less than one sector, so the search for volumes must also cope with a file that ends early.
INSTANTIATE_TEST_SUITE_P(
    Paths, TraceboxRefusedImageTest,
    testing::Values(RefusedCase{"Missing", nullptr, " does not exist"},
                    RefusedCase{"Empty", "", " holds no player: no FAT32, exFAT or HFS+ volume was found in it"},
                    RefusedCase{"Text", "some notes, no disk\n",
                                " holds no player: no FAT32, exFAT or HFS+ volume was found in it"}),
    [](const testing::TestParamInfo<RefusedCase>& each) { return std::string(each.param.name); });

TEST(TraceboxRefusedImage, AVolumeWithoutThePlayersFolderIsNoPlayer)
{
    if (auto missing = MtoolsImage::missingTools(true))
        GTEST_SKIP() << *missing;
    const Sandbox sandbox;
    // The volume lies behind a partition map and is a proper FAT32, so the refusal can only come
    // from the missing folder. The message names the file system that was found, unlike the one
    // for a file without a volume.
    const MtoolsImage image(sandbox.tree / "stick.img", "STICK", true);
    image.write("notes.txt", "hello");
    const Ended ended = runOn(sandbox, image.path());
    ASSERT_TRUE(ended.finished);
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.standardError,
              "tracebox: " + image.path() + " holds no player: its FAT32 volume has no iPod_Control folder\n");
    EXPECT_FALSE(sandbox.tree.exists("root/Tracebox"));
}

TEST(TraceboxRefusedImage, ACharacterDeviceIsNoImage)
{
    const Sandbox sandbox;
    // The system's own device, not a file of the sandbox. It exists, so the message must tell its
    // kind and not that it is missing.
    const Ended ended = runOn(sandbox, "/dev/null");
    ASSERT_TRUE(ended.finished);
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.standardError, "tracebox: /dev/null is no disk image and no block device\n");
}

TEST(TraceboxRefusedImage, AnImageTheUserMayNotReadSaysHowToBeAllowed)
{
    if (auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const Sandbox sandbox;
    const MtoolsImage image(sandbox.tree / "pod.img", "IMAGEPOD", false);
    fillPlayer(image);
    // Readable by its owner only, which is enough to shut out the other user that the branch for
    // root switches to.
    ASSERT_EQ(::chmod(image.path().c_str(), 0600), 0);
    QProcess tracebox;
    const QStringList arguments{QString::fromStdString(image.path())};
    // File modes do not hold root back, so the test takes two ways to a program that may not read
    // the image.
    if (::geteuid() == 0) {
        // Root reads anything: the program runs as a user who owns neither the image nor the tree.
        ASSERT_EQ(::chmod(sandbox.tree.path().c_str(), 0755), 0);
        // Changing the user needs an outside tool; without it nothing can be shown here, so the
        // test is skipped.
        if (!TraceboxRunner::startInSandboxAs(tracebox, sandbox.root(), 65534, arguments))
            GTEST_SKIP() << "setpriv is missing";
    } else {
        // The test's user owns the image, so the owner's right to read has to go as well.
        ASSERT_EQ(::chmod(image.path().c_str(), 0), 0);
        ASSERT_TRUE(TraceboxRunner::startInSandbox(tracebox, sandbox.root(), arguments));
    }
    ASSERT_TRUE(tracebox.waitForFinished(20000));
    EXPECT_EQ(tracebox.exitCode(), 2);
    EXPECT_EQ(tracebox.readAllStandardError().toStdString(),
              "tracebox: " + image.path()
                  + " may not be read by this user: add the user to the group disk (sudo adduser \"$USER\" disk, then log "
                    "in again) or run tracebox as root\n");
}

// An image with the map of its rescue, beside it or named by --map: Checks names the tracks whose
// files meet areas the rescue did not read, and the Summary counts them.
TEST(TraceboxRescuedImage, ChecksNameTheTracksOverAreasTheRescueDidNotRead)
{
    if (auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    // The same map is given in two ways, and the expectations are the same for both.
    const struct {
        const char* name;
        // The first name is the image's with an ending, which tracebox finds by itself; the second
        // has nothing in common with the image and needs --map.
        const char* mapFile;
        bool named;
    } cases[] = {
        {"beside the image", "pod.img.mapfile", false},
        {"named on the command line", "elsewhere.txt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sandbox sandbox;
        const testing_support::RescuedPod pod(sandbox.tree / "pod.img", false);
        // The areas without data are zeroed in the image, so its bytes agree with the map written
        // next.
        pod.zeroUnrescued();
        pod.writeMap(sandbox.tree / c.mapFile);
        // The option is left out for the map beside the image, so that case passes only if the map
        // is found without being named.
        const Ended ended = runOn(sandbox, pod.path(),
                                  c.named ? std::vector<std::string>{"--map", sandbox.tree / c.mapFile} : std::vector<std::string>{});
        ASSERT_TRUE(ended.finished);
        // Tracks over unread areas are a finding of the report, not a failure.
        EXPECT_EQ(ended.status, 0) << ended.standardError;
        const std::string report = sandbox.root() + "/Tracebox/";
        const std::string checks = plistAsJson(report + "Checks");
        // Just these two, in the colon form that the database uses for locations.
        EXPECT_NE(checks.find("\"unrescued\": [\":iPod_Control:Music:F00:B.mp3\", \":iPod_Control:Music:F00:C.mp3\"]"),
                  std::string::npos) << checks;
        // Three sectors of 512 bytes; the Summary rounds the same number to 1.5 KB.
        EXPECT_NE(checks.find("\"unrescued bytes\": 1536"), std::string::npos) << checks;
        EXPECT_NE(checks.find("\"unrescued count\": 2"), std::string::npos) << checks;
        // The list is there even when empty: with a map, Checks tells that no database was met.
        EXPECT_NE(checks.find("\"unrescued databases\": []"), std::string::npos) << checks;
        const std::string summary = testing_support::readFile(report + "Summary");
        // The line breaks at both ends make this the whole line, so nothing may be added for the
        // databases here.
        EXPECT_NE(summary.find("\nRescue map: 2 tracks whose files meet areas the rescue did not read (1.5 KB of them), "
                               "listed in Checks\n"),
                  std::string::npos) << summary;
    }
}

// A database over an area not rescued is named in Checks and the Summary: the report read zeros
// for its bytes there.
TEST(TraceboxRescuedImage, ADatabaseOverAnAreaNotRescuedIsNamed)
{
    if (auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const Sandbox sandbox;
    const testing_support::RescuedPod pod(sandbox.tree / "pod.img", false);
    // The database's last sector, past its header.
    const std::uint64_t last = (pod.databaseOffset() + pod.databaseSize() - 1) / 512 * 512;
    // The sector is found from the last byte: a database of 3000 bytes at 10000 ends with byte
    // 12999, whose sector starts at 12800. Were it not past the database's start, the header would
    // lie in the unread area too, and the test would be about something else.
    ASSERT_GT(last, pod.databaseOffset());
    // Another name that is found beside the image, this time ending in .map. The one area passed
    // to map() is the sector with the status '-'.
    sandbox.tree.write("pod.img.map", pod.map({{last, 512, '-'}}));
    const Ended ended = runOn(sandbox, pod.path());
    ASSERT_TRUE(ended.finished);
    const std::string report = sandbox.root() + "/Tracebox/";
    const std::string checks = plistAsJson(report + "Checks");
    EXPECT_NE(checks.find("\"unrescued databases\": [\"iTunesDB\"]"), std::string::npos) << checks;
    const std::string summary = testing_support::readFile(report + "Summary");
    // Added at the end of the Summary's line about the map.
    EXPECT_NE(summary.find("; iTunesDB too\n"), std::string::npos) << summary;
}

// Without a map, Checks and the Summary say nothing of one.
TEST(TraceboxRescuedImage, WithoutAMapNothingIsSaidOfOne)
{
    if (auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const Sandbox sandbox;
    // The same kind of image as in the tests above, with no map written, so the silence below
    // comes from the missing map alone.
    const testing_support::RescuedPod pod(sandbox.tree / "pod.img", false);
    const Ended ended = runOn(sandbox, pod.path());
    ASSERT_TRUE(ended.finished);
    EXPECT_EQ(ended.status, 0) << ended.standardError;
    // The bare word is looked for, so the lists, the counts and the databases' entry are all ruled
    // out at once.
    EXPECT_EQ(plistAsJson(sandbox.root() + "/Tracebox/Checks").find("unrescued"), std::string::npos);
    EXPECT_EQ(testing_support::readFile(sandbox.root() + "/Tracebox/Summary").find("Rescue map"), std::string::npos);
}

// A map without an image is a misuse: nothing would read it.
TEST(TraceboxRescuedImage, AMapWithoutAnImageIsOneLineAndStatusTwo)
{
    const Sandbox sandbox;
    sandbox.tree.write("pod.map", "0 + 1\n");
    // Started directly, since runOn() always puts a path on the command line.
    QProcess tracebox;
    ASSERT_TRUE(TraceboxRunner::startInSandbox(tracebox, sandbox.root(),
                                               {"--map", QString::fromStdString(sandbox.tree / "pod.map")}));
    // Without an image the program would normally wait for a player to be mounted; the misuse must
    // end it instead.
    ASSERT_TRUE(tracebox.waitForFinished(20000)) << "tracebox waited for a player";
    EXPECT_EQ(tracebox.exitCode(), 2);
    EXPECT_EQ(tracebox.readAllStandardError().toStdString(),
              "tracebox: --map names the rescue map of an IMAGE, and no IMAGE is given\n");
}

// A map that cannot be used is one line, with its own line's number, and status 2: no report.
TEST(TraceboxRescuedImage, AMapThatCannotBeUsedIsOneLineAndStatusTwo)
{
    if (auto missing = MtoolsImage::missingTools(false))
        GTEST_SKIP() << *missing;
    const Sandbox sandbox;
    const testing_support::RescuedPod pod(sandbox.tree / "pod.img", false);
    // The comment counts as a line, so the bad one is the fourth. Its numbers are in order: it
    // begins at 512, where the area before it ends, and 0x200 is 512. Only the word "done" is
    // wrong.
    sandbox.tree.write("bad.map", "# a map\n0 + 1\n0 512 +\n512 0x200 done\n");
    const Ended ended = runOn(sandbox, pod.path(), {"--map", sandbox.tree / "bad.map"});
    ASSERT_TRUE(ended.finished);
    EXPECT_EQ(ended.status, 2);
    EXPECT_EQ(ended.standardError, "tracebox: the rescue map " + (sandbox.tree / "bad.map")
                                       + " cannot be used: line 4: the status character is none of the map's\n");
    // The map is refused before the report's folder is made, although the image itself holds a
    // player.
    EXPECT_FALSE(sandbox.tree.exists("root/Tracebox"));
}

} // namespace
} // namespace diagnostic
