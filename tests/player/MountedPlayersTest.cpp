// SPDX-License-Identifier: GPL-3.0-or-later
#include "Host.h"
#include "MountedPlayers.h"
#include "SandboxHost.h"
#include "TempTree.h"
#include "VolumeMonitor.h"

#include <gtest/gtest.h>

namespace player {
namespace {

using platform::Host;
using platform::SandboxHost;
using platform::VolumeMonitor;

using testing_support::TempTree;
using Found = std::vector<std::pair<std::string, std::string>>;

// The players mounted on `host`, as (volume name, mount path), which a failure shows readably.
Found mountedPlayers(const Host& host)
{
    Found found;
    for (const MountedPlayers::Volume& player : MountedPlayers::mounted(host))
        found.emplace_back(player.name, player.mountPath);
    // The order is kept as MountedPlayers::mounted gives it, so the tests can check the order as
    // well as the content.
    return found;
}

// A host whose removable media are a fixed list of mount paths, every path lying below `root` on
// this machine: it lists what no real host would, volumes outside /Volumes among them.
class ListedMediaHost final : public Host {
public:
    ListedMediaHost(std::string root, std::vector<std::string> media) : root_(std::move(root)), media_(std::move(media)) {}

    // Adds the root without looking at the path, so "Volumes/Relative" also lands inside the tree.
    // An absolute path gets a double slash after the root, which the file system reads as one.
    std::string resolve(std::string_view path) const override { return root_ + "/" + std::string(path); }
    std::vector<std::string> mountedRemovableMedia() const override { return media_; }
    std::unique_ptr<VolumeMonitor> monitorVolumes() const override { return nullptr; }
    bool openFolder(std::string_view, std::string_view, const FolderOpener&) const override { return false; }

private:
    std::string root_;
    std::vector<std::string> media_;
};

class MountedPlayersTest : public ::testing::Test {
protected:
    // The players of a host whose removable media are `media`.
    Found playersOf(std::vector<std::string> media) const
    {
        // The host is a temporary that lasts until the call returns; the result holds its own
        // strings.
        return mountedPlayers(ListedMediaHost(tree.path(), std::move(media)));
    }

    TempTree tree;
};

TEST_F(MountedPlayersTest, AnyEntryNamedIPodControlMakesAPlayerButALinkToNowhere)
{
    tree.makeFolder("Volumes/Folder/iPod_Control");
    tree.write("Volumes/File/iPod_Control", "a plain file of that name counts");
    tree.makeFolder("Volumes/Backup/iPod_Control");
    // A relative target is resolved from the link's own folder, so this one reaches
    // Volumes/Backup/iPod_Control.
    tree.link("Volumes/Linked/iPod_Control", "../Backup/iPod_Control");
    tree.link("Volumes/Dangling/iPod_Control", "nowhere");
    tree.makeFolder("Volumes/Camera/DCIM");
    tree.makeFolder("Volumes/Lower/ipod_control");
    // Backup holds the entry but is not among the media, so it is no player. Unmounted is among
    // them but has no folder, and it is left out without disturbing the others. Lower fails
    // because the name must match in case.
    EXPECT_EQ(playersOf({"/Volumes/Folder", "/Volumes/File", "/Volumes/Linked", "/Volumes/Dangling", "/Volumes/Camera",
             "/Volumes/Lower", "/Volumes/Unmounted"}),
              (Found{{"Folder", "/Volumes/Folder"}, {"File", "/Volumes/File"}, {"Linked", "/Volumes/Linked"}}));
}

TEST_F(MountedPlayersTest, OnlyAVolumeUnderVolumesHasAName)
{
    // Apart from the two outside /Volumes, each path comes close to the accepted form: an empty
    // component, a doubled or missing leading slash, a longer first folder, or no name after
    // "/Volumes".
    const char* const media[] = {"/media/ann/Elsewhere", "/run/media/ann/Pod", "/Volumes//Empty", "//Volumes/Doubled",
                                 "Volumes/Relative",     "/VolumesX/Pod",      "/Volumes",        "/Volumes/"};
    // Leading slashes are cut off, so "//Volumes/Doubled" becomes "Volumes/Doubled" in the tree.
    // Each path thus has a real iPod_Control, and only its form can be the reason it is refused.
    for (const std::string path : media)  // each made below the tree, never at the machine's own path
        tree.makeFolder(path.substr(path.find_first_not_of('/')) + "/iPod_Control");
    EXPECT_EQ(playersOf({std::begin(media), std::end(media)}), Found{});
}

TEST_F(MountedPlayersTest, PlayersKeepTheMediasOrderAndTheNamesBytes)
{
    const std::string anna = "Anna's iPod \xC3\xA9t\xC3\xA9";
    // 0xFF never occurs in UTF-8 and a newline is unusual in a name; both must come through
    // unchanged, since names are treated as bytes.
    const std::string odd = "Pod \xff\n";
    for (const std::string& name : {std::string("Zed"), anna, odd, std::string("B")})
        tree.makeFolder("Volumes/" + name + "/iPod_Control");
    // Zed comes before the others and B last, so nothing is sorted here. The trailing slash of
    // "/Volumes/B/" is dropped from the name but kept in the mount path.
    EXPECT_EQ(playersOf({"/Volumes/Zed", "/Volumes/" + anna, "/Volumes/" + odd, "/Volumes/B/"}),
              (Found{{"Zed", "/Volumes/Zed"}, {anna, "/Volumes/" + anna}, {odd, "/Volumes/" + odd}, {"B", "/Volumes/B/"}}))
        << "each mount path stays as the host lists it";
}

TEST_F(MountedPlayersTest, ASandboxsPlayersAreItsFoldersWithTheEntryInByteOrder)
{
    tree.makeFolder("Volumes/b pod/iPod_Control");
    tree.makeFolder("Volumes/A Pod/iPod_Control");
    tree.makeFolder("Volumes/Card");
    // The order comes from the host, which lists 'A' (0x41) before 'b' (0x62); Card is a volume
    // too but has no iPod_Control.
    EXPECT_EQ(mountedPlayers(SandboxHost(tree.path())), (Found{{"A Pod", "/Volumes/A Pod"}, {"b pod", "/Volumes/b pod"}}));
}

} // namespace
} // namespace player
