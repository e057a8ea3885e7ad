// SPDX-License-Identifier: GPL-3.0-or-later
#include "Host.h"
#include "PlayerVolumes.h"
#include "SandboxHost.h"
#include "TempTree.h"
#include "VolumeMonitor.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using testing_support::TempTree;
using Found = std::vector<std::pair<std::string, std::string>>;

// The players mounted now, as (volume name, mount path), which a failure shows readably.
Found mountedPlayers()
{
    Found found;
    for (const PlayerVolumes::Volume& player : PlayerVolumes::mounted())
        found.emplace_back(player.name, player.mountPath);
    return found;
}

// A host whose removable media are a fixed list of mount paths, every path lying below `root` on
// this machine: it lists what no real host would, volumes outside /Volumes among them.
class ListedMediaHost final : public Host {
public:
    ListedMediaHost(std::string root, std::vector<std::string> media) : root_(std::move(root)), media_(std::move(media)) {}

    // The slash is put in whatever the path begins with, so that even a relative medium such as
    // "Volumes/Relative" is looked up inside the tree. A doubled slash does no harm to the file
    // system.
    std::string resolve(std::string_view path) const override { return root_ + "/" + std::string(path); }
    std::vector<std::string> mountedRemovableMedia() const override { return media_; }
    std::unique_ptr<VolumeMonitor> monitorVolumes() const override { return nullptr; }
    bool openFolder(std::string_view, std::string_view, const FolderOpener&) const override { return false; }

private:
    std::string root_;
    std::vector<std::string> media_;
};

// Each test chooses its own media through install, and the host stays in place for the whole
// process until TearDown removes it.
class PlayerVolumesTest : public ::testing::Test {
protected:
    void TearDown() override { Host::install(nullptr); }

    void install(std::vector<std::string> media) const
    {
        Host::install(std::make_unique<ListedMediaHost>(tree.path(), std::move(media)));
    }

    TempTree tree;
};

TEST_F(PlayerVolumesTest, AnyEntryNamedIPodControlMakesAPlayerButALinkToNowhere)
{
    tree.makeFolder("Volumes/Folder/iPod_Control");
    tree.write("Volumes/File/iPod_Control", "a plain file of that name counts");
    tree.makeFolder("Volumes/Backup/iPod_Control");
    // The target is relative to the folder that holds the link, so it leads to Backup's entry.
    // Backup has an entry too but isn't among the media installed below, so it is not a player
    // itself.
    tree.link("Volumes/Linked/iPod_Control", "../Backup/iPod_Control");
    tree.link("Volumes/Dangling/iPod_Control", "nowhere");
    tree.makeFolder("Volumes/Camera/DCIM");
    tree.makeFolder("Volumes/Lower/ipod_control");
    // The last path has no folder in the tree at all: a medium that has gone since the host listed
    // it is passed over without an error.
    install({"/Volumes/Folder", "/Volumes/File", "/Volumes/Linked", "/Volumes/Dangling", "/Volumes/Camera",
             "/Volumes/Lower", "/Volumes/Unmounted"});
    EXPECT_EQ(mountedPlayers(),
              (Found{{"Folder", "/Volumes/Folder"}, {"File", "/Volumes/File"}, {"Linked", "/Volumes/Linked"}}));
}

TEST_F(PlayerVolumesTest, OnlyAVolumeUnderVolumesHasAName)
{
    // Every one of these gets an iPod_Control folder, so the path alone can be the reason for
    // leaving it out. "/Volumes//Empty" has an empty name after "/Volumes/", and the last two have
    // no name at all.
    const char* const media[] = {"/media/ann/Elsewhere", "/run/media/ann/Pod", "/Volumes//Empty", "//Volumes/Doubled",
                                 "Volumes/Relative",     "/VolumesX/Pod",      "/Volumes",        "/Volumes/"};
    // Leading slashes are cut off before the folder is made, so "//Volumes/Doubled" becomes
    // "Volumes/Doubled" within the tree.
    for (const std::string path : media)  // each made below the tree, never at the machine's own path
        tree.makeFolder(path.substr(path.find_first_not_of('/')) + "/iPod_Control");
    install({std::begin(media), std::end(media)});
    EXPECT_EQ(mountedPlayers(), Found{});
}

TEST_F(PlayerVolumesTest, PlayersKeepTheMediasOrderAndTheNamesBytes)
{
    const std::string anna = "Anna's iPod \xC3\xA9t\xC3\xA9";
    // A byte that is not valid UTF-8 and a newline are both allowed in a file name here, and must
    // come through unchanged, as the name is also part of a path.
    const std::string odd = "Pod \xff\n";
    for (const std::string& name : {std::string("Zed"), anna, odd, std::string("B")})
        tree.makeFolder("Volumes/" + name + "/iPod_Control");
    // The slash after "B" is left out of the name but kept in the mount path.
    install({"/Volumes/Zed", "/Volumes/" + anna, "/Volumes/" + odd, "/Volumes/B/"});
    EXPECT_EQ(mountedPlayers(),
              (Found{{"Zed", "/Volumes/Zed"}, {anna, "/Volumes/" + anna}, {odd, "/Volumes/" + odd}, {"B", "/Volumes/B/"}}))
        << "each mount path stays as the host lists it";
}

TEST_F(PlayerVolumesTest, ASandboxsPlayersAreItsFoldersWithTheEntryInByteOrder)
{
    // The folders are made in reverse, so the expected order must come from the host's listing:
    // "A" sorts before "b". Card has no such entry and drops out.
    tree.makeFolder("Volumes/b pod/iPod_Control");
    tree.makeFolder("Volumes/A Pod/iPod_Control");
    tree.makeFolder("Volumes/Card");
    Host::install(std::make_unique<SandboxHost>(tree.path()));
    EXPECT_EQ(mountedPlayers(), (Found{{"A Pod", "/Volumes/A Pod"}, {"b pod", "/Volumes/b pod"}}));
}

} // namespace
} // namespace platform
