// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenFolder.h"
#include "PendingFile.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string_view>

namespace platform {
namespace {

using testing_support::TempTree;
using Names = std::vector<std::string>;
using Form = PendingFile::Form;

constexpr const char* prefix = ".partial-";

// Each test runs once for each form of pending file, and GetParam() tells which. The fixture opens
// the tree as a folder first, because pending files are created relative to an OpenFolder.
class PendingFileTest : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override
    {
        Status status;
        folder = OpenFolder::open(tree.path(), status);
        ASSERT_TRUE(folder) << status.message();
    }
    PendingFile create()
    {
        Status status;
        auto file = PendingFile::create(*folder, prefix, 0644, status, GetParam());
        EXPECT_TRUE(file) << status.message();
        return std::move(*file);
    }
    static void put(const PendingFile& file, std::string_view text)
    {
        // The whole count is compared, so a short write ends this helper as a failure instead of
        // passing as complete content.
        ASSERT_EQ(::write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    TempTree tree;
    std::optional<OpenFolder> folder;
};

TEST_P(PendingFileTest, TakesANameOnlyWhenPublishedAndNeverReplacesOne)
{
    tree.write("taken", "already here");
    {
        // The block ends the file's life before the final listing, so that listing also shows that
        // no temporary name outlives the object.
        PendingFile file = create();
        EXPECT_EQ(file.form(), GetParam());
        put(file, "new content");
        // The named form is recognisable as a temporary; the unnamed one has no name at all.
        const Names listed = tree.list();
        if (GetParam() == Form::Unnamed) {
            EXPECT_EQ(listed, Names{"taken"});
        } else {
            // The temporary is expected at index 0, because the dot that starts its prefix sorts
            // before "taken".
            ASSERT_EQ(listed.size(), 2U);
            EXPECT_TRUE(PendingFile::isTemporaryName(listed[0], prefix)) << listed[0];
        }
        // A refused publish must not use the file up: after EEXIST the same object is still
        // published under a free name, with its content whole.
        EXPECT_EQ(file.publish("taken").code(), EEXIST);
        EXPECT_EQ(tree.read("taken"), "already here");
        EXPECT_TRUE(file.publish("song.mp3").ok());
    }
    EXPECT_EQ(tree.list(), (Names{"song.mp3", "taken"}));
    EXPECT_EQ(tree.read("song.mp3"), "new content");
}

TEST_P(PendingFileTest, AFileNeverPublishedLeavesNothing)
{
    {
        PendingFile file = create();
        put(file, "half a song");
    }
    // Destroying the object without a publish is all the cleaning up there is here, for both
    // forms.
    EXPECT_TRUE(tree.list().empty());
}

TEST_P(PendingFileTest, OnlyAbandonedTemporariesAreRemoved)
{
    // A temporary's name is the prefix and exactly sixteen hexadecimal digits. The names with
    // fifteen and seventeen digits below test both sides of that length.
    const std::string abandoned = std::string(prefix) + "0123456789abcdef";
    tree.write(abandoned, "left by a killed writer");
    tree.write(std::string(prefix) + "mine.txt", "the user's");
    tree.write(std::string(prefix) + "0123456789abcde", "one digit short");
    tree.write(std::string(prefix) + "0123456789abcdef0", "one digit more");
    // The names of this folder and of the link after it match the pattern fully, so it is their
    // kind alone that keeps them from being removed.
    tree.makeFolder(std::string(prefix) + "fedcba9876543210");
    tree.link(std::string(prefix) + "00000000000000ff", tree / "elsewhere");
    // What must survive is recorded before the running file exists, so that its random name is not
    // part of the list.
    const Names others = [&] {
        Names names = tree.list();
        std::erase(names, abandoned);
        return names;
    }();
    PendingFile running = create();  // held by its writer while we clean up
    PendingFile::removeAbandoned(*folder, prefix);
    Names expected = others;
    if (GetParam() == Form::Named) {
        // The running writer's temporary stays, locked.
        expected = tree.list();
        // The running file's name isn't known here, so the expected list is read back from the
        // tree and the count carries the proof. Had the abandoned file stayed, there would be two
        // entries more than in others, not one.
        EXPECT_EQ(expected.size(), others.size() + 1);
    }
    EXPECT_EQ(tree.list(), expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, PendingFileTest, ::testing::Values(Form::Unnamed, Form::Named),
                         [](const auto& test) { return test.param == Form::Unnamed ? "Unnamed" : "Named"; });

} // namespace
} // namespace platform
