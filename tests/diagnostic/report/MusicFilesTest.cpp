// SPDX-License-Identifier: GPL-3.0-or-later
#include "MusicFiles.h"

#include "FaultyPlayer.h"
#include "LibraryChecks.h"
#include "MountedPlayer.h"
#include "PlayerLayout.h"
#include "SandboxHost.h"
#include "TempTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>

namespace diagnostic {
namespace {

namespace fs = std::filesystem;

// The music folder, "/" between its components, below the top of the volume.
const std::string music(player::PlayerLayout::musicFolder);

// `path`, "/" between its components, in the player's form.
std::string playerPath(std::string path)
{
    std::replace(path.begin(), path.end(), '/', ':');
    return ":" + path;
}

// The comparison's folding, one byte at a time: what the player's file systems call one name.
std::string folded(std::string_view path)
{
    std::string result(path);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == ':')
            c = '/';
    }
    return result;
}

class MusicFilesTest : public ::testing::Test {
protected:
    // The music files of the player "Pod", whose volume's top is `volume`.
    std::optional<MusicFiles> list() const
    {
        platform::Status status;
        const auto player = player::MountedPlayer::open(host, "Pod", status);
        EXPECT_TRUE(player) << status.message();
        return MusicFiles::list(*player);
    }

    static std::vector<std::string> paths(const MusicFiles& files)
    {
        std::vector<std::string> result;
        for (MusicFiles::Number i = 0; i < files.size(); ++i)
            result.push_back(files.playerPath(i));
        return result;
    }

    testing_support::TempTree root;
    platform::SandboxHost host{root.path(), root / "home"};
    // The top of the player's volume.
    struct Volume {
        const testing_support::TempTree& root;
        std::string operator/(std::string_view path) const { return root / ("Volumes/Pod/" + std::string(path)); }
        void write(std::string_view path, std::string_view content) const { root.write("Volumes/Pod/" + std::string(path), content); }
        void link(std::string_view path, std::string_view target) const { root.link("Volumes/Pod/" + std::string(path), target); }
    } tree{root};
};

// A dying player (tests/support/FaultyPlayer.h) whose folders fail to list: each is named, the
// deeper one too, and their files are none of the listing.
TEST_F(MusicFilesTest, FoldersThatCannotBeListedOnAMountedPlayerAreNamed)
{
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (const char* file : {"F00/A.mp3", "F03/B.mp3", "F07/deep/C.mp3", "F07/D.mp3"})
        root.write("source/" + music + "/" + file, file);
    testing_support::FaultyPlayer::Faults faults;
    faults.unlistable = {music + "/F03", music + "/F07/deep"};
    const testing_support::FaultyPlayer player(root / "source", root / "Volumes/Pod", faults);
    ASSERT_EQ(player.failure(), "");
    const std::optional<MusicFiles> files = list();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->unreadableFolders(), (std::vector<std::string>{"F03", "F07/deep"}));
    EXPECT_EQ(paths(*files), (std::vector<std::string>{playerPath(music + "/F00/A.mp3"), playerPath(music + "/F07/D.mp3")}));
}

TEST_F(MusicFilesTest, OnlyAsciiLettersFoldAndColonsStandForSlashesAtEveryLength)
{
    // Names of every length up to a few words, of the bytes beside the letters (and those that
    // differ from letters or from each other by the case bit alone), looked up in other cases and
    // with bytes swapped for their case-bit partners; the index must agree with the plain fold.
    const std::string alphabet = std::string("AZaz@[`{]}^~09:._-") + "\xC1\xE1\xDA\xFA\xBA\x9A";
    std::mt19937 random(20261219);
    std::vector<std::string> names;
    std::map<std::string, std::string> byFold;  // the folded path of each file, to the first file
    for (std::size_t length = 1; length <= 26; ++length)
        for (int n = 0; n < 6; ++n) {
            std::string name;
            for (std::size_t i = 0; i < length; ++i)
                name += alphabet[random() % alphabet.size()];
            const std::string path = music + "/F" + std::to_string(length % 3) + "/" + name;
            if (byFold.emplace(folded(path), path).second) {
                tree.write(path, "");
                names.push_back(path);
            }
        }
    const std::optional<MusicFiles> files = list();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), names.size());
    std::vector<std::string> wanted;
    const std::size_t prefix = (music + "/F0/").size();
    for (const std::string& path : names) {
        for (int variant = 0; variant < 4; ++variant) {
            std::string lookup = path;
            for (char& c : lookup)
                if (std::isalpha(static_cast<unsigned char>(c)) && c > 0 && random() % 2 == 0)
                    c = static_cast<char>(c ^ 0x20);
                else if (c == '/' && random() % 2 == 0)
                    c = ':';
            if (variant == 3)  // a byte of the name for its case-bit partner, a letter or not
                lookup[prefix + random() % (lookup.size() - prefix)] ^= 0x20;
            wanted.push_back(lookup);
        }
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto expected = byFold.find(folded(wanted[i]));
        SCOPED_TRACE(wanted[i]);
        const std::vector<MusicFiles::Number> found = {files->find(wanted[i]), files->find(":" + wanted[i])};
        ASSERT_EQ(found[0], found[1]) << "a leading \":\" of the database's form is no part of the path";
        if (expected == byFold.end()) {
            EXPECT_EQ(found[0], MusicFiles::none);
        } else {
            ASSERT_NE(found[0], MusicFiles::none);
            EXPECT_EQ(folded(files->playerPath(found[0]).substr(1)), folded(expected->second));
        }
    }
}

TEST_F(MusicFilesTest, FilesOfOneNameButForCaseAreOneFileTheFirstOfThemStandingForAll)
{
    tree.write(music + "/F00/ABCD.mp3", "");
    tree.write(music + "/F00/abcd.MP3", "");
    tree.write(music + "/f00/Abcd.Mp3", "");
    tree.write(music + "/F00/A:B.mp3", "");
    tree.write(music + "/F00/A/B.MP3", "");
    const std::optional<MusicFiles> files = list();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 5U);
    std::map<std::string, std::set<MusicFiles::Number>> groups;
    for (MusicFiles::Number i = 0; i < files->size(); ++i)
        groups[folded(files->playerPath(i))].insert(i);
    ASSERT_EQ(groups.size(), 2U) << "\":\" in a name is \"/\" to the player";
    for (const auto& [name, members] : groups) {
        for (const MusicFiles::Number member : members)
            EXPECT_EQ(files->first(member), *members.begin()) << name;
        EXPECT_EQ(files->find(name.substr(1)), *members.begin()) << name;
    }
}

TEST_F(MusicFilesTest, AColonThatBeginsANameInTheMusicFolderIsPartOfIt)
{
    tree.write(music + "/:Odd.mp3", "");
    const std::optional<MusicFiles> files = list();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 1U);
    EXPECT_EQ(files->find(files->playerPath(0)), 0U);
    EXPECT_EQ(files->find(music + "//Odd.mp3"), 0U);
    EXPECT_EQ(files->find(music + "/Odd.mp3"), MusicFiles::none);
}

TEST_F(MusicFilesTest, ManyFoldersAreListedIntoTheSameListingEachTime)
{
    // 120 subfolders with nested ones, the music folder's own files, and what is no file of it:
    // links, to files and to folders, and folders deeper than eight.
    std::set<std::string> expected;
    for (int f = 0; f < 120; ++f)
        for (int n = 0; n < f % 7; ++n) {
            const std::string path = music + "/F" + std::to_string(f) + (n % 3 == 2 ? "/Inner/" : "/")
                                     + "S" + std::to_string(n) + ".mp3";
            tree.write(path, "x");
            expected.insert(playerPath(path));
        }
    tree.write(music + "/Root.mp3", "");
    expected.insert(playerPath(music + "/Root.mp3"));
    std::string deep = music;
    for (int depth = 2; depth <= 10; ++depth) {
        deep += "/D" + std::to_string(depth);
        tree.write(deep + "/File.mp3", "");
        if (depth <= 8)  // the music folder is the first of the eight
            expected.insert(playerPath(deep + "/File.mp3"));
    }
    tree.link(music + "/F1/Link.mp3", tree / (music + "/Root.mp3"));
    tree.link(music + "/Linked", tree / (music + "/F6"));

    const std::optional<MusicFiles> files = list();
    ASSERT_TRUE(files);
    const std::vector<std::string> first = paths(*files);
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()), expected);
    EXPECT_EQ(first.size(), expected.size());
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ(paths(*list()), first);
}

TEST_F(MusicFilesTest, EveryFileOfALargeFolderIsFoundAndNoOtherIs)
{
    // More files than a real player's folder holds, all in one folder.
    constexpr std::size_t count = 16500;
    std::vector<std::string> names;
    for (std::size_t n = 0; names.size() < count; ++n)
        names.push_back(music + "/F00/" + std::to_string(n) + ".mp3");
    fs::create_directories(tree / (music + "/F00"));
    for (const std::string& path : names)
        ASSERT_EQ(::close(::open((tree / path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644)), 0) << path;
    const std::optional<MusicFiles> files = list();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), count);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(files->playerPath(files->find(names[i])), playerPath(names[i]));
    EXPECT_EQ(files->find(music + "/F00/none.mp3"), MusicFiles::none);
}

} // namespace
} // namespace diagnostic
