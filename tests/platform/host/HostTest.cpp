// SPDX-License-Identifier: GPL-3.0-or-later
#include "Host.h"
#include "MountTable.h"
#include "RealHost.h"
#include "SandboxHost.h"
#include "TempTree.h"
#include "VolumeMonitor.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace platform {
namespace {

using testing_support::removeTree;
using testing_support::TempTree;
using Names = std::vector<std::string>;
using Mapping = std::vector<std::pair<std::string, std::string>>;

// Expects every system path of `mapping` to resolve to the path of this machine beside it.
void expectResolves(const Host& host, const Mapping& mapping)
{
    // An expectation rather than an assertion, so one wrong path does not hide the ones after it,
    // and the message names the system path that failed.
    for (const auto& [system, machine] : mapping)
        EXPECT_EQ(host.resolve(system), machine) << system;
}

TEST(SandboxHost, FoldersInVolumesAreTheMediaInByteOrder)
{
    // Byte order compares unsigned bytes: 'Z' is 0x5A, 'b' is 0x62 and the first byte of the
    // accented name is 0xC3, so "Zed" comes before "b pod" and the accented name comes last,
    // whatever the locale.
    TempTree tree;
    tree.makeFolder("Volumes/b pod");
    tree.makeFolder("Volumes/Zed");
    tree.makeFolder("Volumes/\xC3\xA9t\xC3\xA9");
    tree.write("Volumes/Startup Disk", "a plain file stands for a fixed disk");
    // A link is left out of the media even though it leads to a real folder that is itself listed.
    tree.link("Volumes/Network", tree / "Volumes/Zed");
    // The root is given with a trailing slash here; the resolved path below must still have just
    // one slash between the root and "Volumes".
    const SandboxHost host(tree.path() + "/");
    EXPECT_EQ(host.mountedRemovableMedia(), (Names{"/Volumes/Zed", "/Volumes/b pod", "/Volumes/\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(host.resolve("/Volumes/Zed"), tree.path() + "/Volumes/Zed");
}

TEST(SandboxHost, MapsOnlyTheSystemsFixedFolders)
{
    const SandboxHost host("/sandbox");
    // A fixed folder matches only as a whole path component: "/Volumes/Pod/Control" moves below
    // the root, while "/VolumesX" merely begins with the same letters and stays as it is. Relative
    // paths and paths in a home folder also come back unchanged.
    expectResolves(host, {{"/Volumes", "/sandbox/Volumes"},
                          {"/Volumes/Pod/Control", "/sandbox/Volumes/Pod/Control"},
                          {"/Tracebox/DebugList", "/sandbox/Tracebox/DebugList"},
                          {"/VolumesX", "/VolumesX"},
                          {"/home/user/Desktop/Songlift", "/home/user/Desktop/Songlift"},
                          {"relative/Volumes", "relative/Volumes"}});
}

// Whether the monitor signals a change within a second, consuming it.
bool signals(VolumeMonitor& monitor)
{
    // poll() returns 0 on timeout and -1 on error, so only 1 counts as ready. takeChanges() is
    // reached only after that, which makes this check the descriptor and the monitor's own answer
    // together.
    pollfd ready{monitor.fd(), POLLIN, 0};
    return ::poll(&ready, 1, 1000) == 1 && monitor.takeChanges();
}

TEST(SandboxHost, WatchSeesEveryChangeOfTheMediaEvenOfAVolumesFolderMadeLater)
{
    TempTree tree;
    const SandboxHost host(tree.path());
    // The monitor is made while the tree has no Volumes folder yet, so it has to notice that
    // folder's creation as well as what later happens inside it.
    const auto monitor = host.monitorVolumes();
    ASSERT_GE(monitor->fd(), 0);
    EXPECT_FALSE(monitor->takeChanges());

    // The steps depend on their order, since each changes the tree the one before it left. Volumes
    // is removed and made again before the last step, so a monitor still tied to the first folder
    // would miss "Other Pod".
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"Volumes made", [&] { tree.makeFolder("Volumes"); }},
        {"a volume mounted", [&] { tree.makeFolder("Volumes/Pod"); }},
        {"a volume unmounted", [&] { removeTree(tree / "Volumes/Pod"); }},
        {"Volumes removed", [&] { removeTree(tree / "Volumes"); }},
        {"Volumes made again", [&] { tree.makeFolder("Volumes"); }},
        {"a volume in the new Volumes", [&] { tree.makeFolder("Volumes/Other Pod"); }},
    };
    for (const auto& step : steps) {
        step.change();
        // signals() consumes the change, so the check after it must find nothing pending. Without
        // that, a leftover signal from this step could pass for the signal of the next one.
        EXPECT_TRUE(signals(*monitor)) << step.what;
        EXPECT_FALSE(monitor->takeChanges()) << "a change was signalled twice after: " << step.what;
    }
}

TEST(SandboxHost, EachRequestToShowAFolderIsOneLineOfTheLogAndNothingIsOpened)
{
    TempTree tree;
    const SandboxHost host(tree.path());
    // An opener that fails the test when called. It also answers false, so the true expected from
    // openFolder cannot have come from it.
    const auto opener = [](const std::string& path) {
        ADD_FAILURE() << "the sandbox opened " << path;
        return false;
    };
    EXPECT_TRUE(host.openFolder("/Tracebox", "Finder", opener));
    EXPECT_TRUE(host.openFolder("/home/ann/Desktop/Songlift", "Finder", opener));
    // A line is the application, a tab and the folder's path as it was asked for; the sandbox's
    // root is not put in front of it.
    EXPECT_EQ(tree.read("opened.log"), "Finder\t/Tracebox\nFinder\t/home/ann/Desktop/Songlift\n");
    EXPECT_EQ(tree.list(), Names{"opened.log"}) << "the folder itself is not made";
}

TEST(MountTable, ReadsFieldsAndDecodesEscapes)
{
    TempTree tree;
    // The doubled backslashes leave octal escapes in the file: \040 is a space, \303\251 are the
    // bytes 0xC3 0xA9, and \134 is a backslash. The rows carry one, two and no optional fields
    // before the lone "-", so the file system type and the source have to be found from that dash
    // and not by a fixed column.
    tree.write("mountinfo",
               "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
               "40 22 8:17 / /run/media/ann/My\\040Pod rw shared:7 master:2 - vfat /dev/sdb1 rw\n"
               "41 22 0:50 / /media/ann/Caf\\303\\251\\134x rw - tmpfs tmpfs rw\n"
               "garbage line\n");
    const auto mounts = MountTable::read(tree / "mountinfo");
    // Four lines give three mounts: the malformed one is skipped and does not spoil the rest. An
    // assertion, because the entries are indexed below.
    ASSERT_EQ(mounts.size(), 3U);
    EXPECT_EQ(mounts[1].mountPoint, "/run/media/ann/My Pod");
    EXPECT_EQ(mounts[1].source, "/dev/sdb1");
    EXPECT_EQ(mounts[1].device, "8:17");
    EXPECT_EQ(mounts[1].fileSystemType, "vfat");
    EXPECT_EQ(mounts[2].mountPoint, "/media/ann/Caf\xC3\xA9\\x");
}

// Gives RealHost a made-up mount table and sysfs tree in place of the machine's own, so the
// expected media do not depend on what is mounted where the tests run.
class RealHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.write("sys/dev/block/8:16/removable", "1\n");
        tree.write("sys/dev/block/8:0/removable", "0\n");
        // This lands in sys/dev/block/removable, beside the device entries, and holds 0. A lookup
        // that shortened "8:33/.." as mere text would read this flag instead of the one above the
        // partition's real folder.
        tree.write("sys/dev/block/8:0/../removable", "0\n");
        // A partition: its disk's flag lies one folder up.
        tree.makeFolder("sys/devices/sdc");
        tree.write("sys/devices/sdc/removable", "1\n");
        tree.makeFolder("sys/devices/sdc/sdc1");
        tree.makeFolder("sys/dev/block");
        // The device entry is a link, as in the real sysfs. Going one folder up must start from
        // its target sdc1 and so reach sdc/removable, which holds 1.
        tree.link("sys/dev/block/8:33", tree / "sys/devices/sdc/sdc1");
        // Device 8:16 has its own removable flag and 8:33 has its disk's. The 0:5x rows have no
        // entry in the sys tree, so for them only the mount point can decide: folders below
        // /run/media, /media and /Volumes count, while "/media/" without a name and /proc do not.
        // Two rows share the name "My Pod" to test which of them wins.
        tree.write("mountinfo",
                   "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                   "23 22 8:0 / /home rw - ext4 /dev/sda2 rw\n"
                   "40 22 8:16 / /mnt/stick rw - vfat /dev/sdb rw\n"
                   "41 22 8:33 / /srv/card rw - vfat /dev/sdc1 rw\n"
                   "42 22 0:51 / /run/media/ann/My\\040Pod rw - tmpfs tmpfs rw\n"
                   "43 22 0:52 / /media/bob/My\\040Pod rw - tmpfs tmpfs rw\n"
                   "44 22 0:53 / /Volumes/Old rw - hfsplus /dev/sdd1 rw\n"
                   "45 22 0:54 / /media/ rw - tmpfs tmpfs rw\n"
                   "46 22 0:55 / /proc rw - proc proc rw\n");
    }

    TempTree tree;
};

TEST_F(RealHostTest, PresentsRemovableMountsUnderVolumesFirstNameWins)
{
    const RealHost host(tree / "mountinfo", tree / "sys");
    // The media come in the order of the table, not sorted, and the second "My Pod" is dropped.
    EXPECT_EQ(host.mountedRemovableMedia(), (Names{"/Volumes/stick", "/Volumes/card", "/Volumes/My Pod", "/Volumes/Old"}));
    // "My Pod" leads to ann's mount, the earlier row. "Old" is really mounted below /Volumes, so
    // its path maps to itself, and a name no mount has is passed through unchanged.
    expectResolves(host, {{"/Volumes/My Pod/Control/Music", "/run/media/ann/My Pod/Control/Music"},
                          {"/Volumes/My Pod", "/run/media/ann/My Pod"},
                          {"/Volumes/stick/x", "/mnt/stick/x"},
                          {"/Volumes/Old/x", "/Volumes/Old/x"},
                          {"/Volumes/Unknown/x", "/Volumes/Unknown/x"},
                          {"/Tracebox", "/Tracebox"}});
    const auto volumes = host.listFolder("/Volumes");
    ASSERT_TRUE(volumes);
    // Only the presence of each name is checked; neither the order nor the absence of other names
    // is promised here.
    for (const char* name : {"stick", "card", "My Pod", "Old"})
        EXPECT_NE(std::find(volumes->begin(), volumes->end(), name), volumes->end()) << name;
    // Only "/Volumes" is made up; every other folder is the file system's.
    EXPECT_EQ(host.listFolder(tree / "sys/devices"), Names{"sdc"});
    // The path resolves to /run/media/ann/My Pod, which the table names but the test never makes.
    // A folder that cannot be read gives no list at all, which differs from an empty one.
    EXPECT_FALSE(host.listFolder("/Volumes/My Pod"));
}

TEST_F(RealHostTest, AVolumeSaysWhereItIsReallyMountedAndASandboxNone)
{
    const RealHost host(tree / "mountinfo", tree / "sys");
    // The whole row of the table comes back, so a caller gets the real mount point, source and
    // file system type behind the presented name.
    const std::optional<Mount> pod = host.volumeMount("/Volumes/My Pod");
    ASSERT_TRUE(pod);
    EXPECT_EQ(pod->mountPoint, "/run/media/ann/My Pod") << "the first of two of one name";
    EXPECT_EQ(pod->fileSystemType, "tmpfs");
    const std::optional<Mount> card = host.volumeMount("/Volumes/card");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->source, "/dev/sdc1");
    EXPECT_EQ(card->fileSystemType, "vfat");
    // Only "/Volumes/" followed by the name of a known volume has a mount. The folder itself, an
    // unknown name, a path below a volume and the volume's real mount point give none.
    for (const char* path : {"/Volumes", "/Volumes/", "/Volumes/Unknown", "/Volumes/card/Music", "/srv/card", "/Tracebox"})
        EXPECT_FALSE(host.volumeMount(path)) << path;
    TempTree sandbox;
    sandbox.makeFolder("Volumes/Pod");
    const SandboxHost box(sandbox.path());
    // The volume exists in the sandbox, but as a plain folder with no mount behind it.
    EXPECT_FALSE(box.volumeMount("/Volumes/Pod"));
    EXPECT_FALSE(box.volumeMount("/Volumes"));
}

TEST_F(RealHostTest, TheOpenerIsHandedTheFolderWhereItLiesAndItsAnswerIsTheHosts)
{
    const RealHost host(tree / "mountinfo", tree / "sys");
    // Both answers are tried, so a host that ignored the opener's result and returned a constant
    // would fail one round.
    for (const bool made : {true, false}) {
        Names asked;
        const bool opened = host.openFolder("/Volumes/My Pod/Control", "Finder", [&](const std::string& path) {
            asked.push_back(path);
            return made;
        });
        EXPECT_EQ(opened, made);
        // Comparing the whole list also proves that the opener was called exactly once.
        EXPECT_EQ(asked, Names{"/run/media/ann/My Pod/Control"});
    }
}

TEST(Hosts, TheDesktopIsTheUsersOwnOnThisMachineAndHomeDesktopInASandbox)
{
    // Building a std::string from a null pointer is undefined, so an unset HOME becomes an empty
    // string before it is used.
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    // The third argument is the user's desktop folder, whose name need not be "Desktop". The mount
    // table and the sys folder do not exist, and resolving paths must work without them.
    const RealHost german("/nonexistent/mountinfo", "/nonexistent/sys", "/home/anna/Schreibtisch");
    EXPECT_EQ(german.resolve("~/Desktop/Songlift"), "/home/anna/Schreibtisch/Songlift");
    EXPECT_EQ(german.resolve("~/Desktop"), "/home/anna/Schreibtisch");
    // Only the whole component "Desktop" stands for the desktop folder; "DesktopX" is an ordinary
    // name in the home folder.
    EXPECT_EQ(german.resolve("~/DesktopX"), home + "/DesktopX");
    const RealHost unset("/nonexistent/mountinfo", "/nonexistent/sys");
    // Without a desktop folder given, "~/Desktop" falls back to the one in the home folder.
    EXPECT_EQ(unset.resolve("~/Desktop/Songlift"), home + "/Desktop/Songlift");
    const SandboxHost sandbox("/sandbox");
    // The sandbox does not move the desktop below its root: the path stays in the real home
    // folder.
    EXPECT_EQ(sandbox.resolve("~/Desktop/Songlift"), home + "/Desktop/Songlift");
}

TEST_F(RealHostTest, UnreadableTableMeansNoMedia)
{
    // A missing table is answered with an empty list, so callers see a machine without media and
    // not an error.
    const RealHost host(tree / "missing", tree / "sys");
    EXPECT_TRUE(host.mountedRemovableMedia().empty());
}

// A lock or anything else named after the report folder's place is each sandbox's own, and this
// machine's own where the folder is the machine's.
TEST_F(RealHostTest, APlaceNameTellsSandboxesApartAndIsEmptyForThisMachinesOwnPaths)
{
    const RealHost machine(tree / "mountinfo", tree / "sys");
    EXPECT_EQ(machine.placeName("/Tracebox"), "");
    const SandboxHost one(tree / "one");
    // Same root as `one` but for the trailing slash, which must not change the name.
    const SandboxHost again(tree / "one/");
    const SandboxHost other(tree / "other");
    const std::string name = one.placeName("/Tracebox");
    // The name is exactly 16 lowercase hexadecimal digits, so it has a fixed length and contains
    // no slash, whatever the root's path looks like.
    EXPECT_EQ(name.size(), 16U);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
    EXPECT_EQ(again.placeName("/Tracebox"), name) << "the same folder, however its root was written";
    EXPECT_NE(other.placeName("/Tracebox"), name);
    // This path is not below one of the sandbox's fixed folders, so it means the same place as on
    // the machine itself and gets the same empty name.
    EXPECT_EQ(one.placeName("/tmp/elsewhere"), "") << "a path the sandbox leaves to this machine";
}

} // namespace
} // namespace platform
