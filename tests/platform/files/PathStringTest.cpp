// SPDX-License-Identifier: GPL-3.0-or-later
#include "PathString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>

namespace platform {
namespace {

using Parts = std::vector<std::string>;

// Checks the path functions on fixed strings; no file or folder is made for them. Two ways of
// cutting a path stand side by side: pathComponents drops empty parts and keeps the root as "/",
// while componentsSeparatedByString keeps each empty part. Only the tilde checks depend on the
// environment, through HOME, which their test sets and puts back.
TEST(PathString, JoinsWithExactlyOneSlash)
{
    EXPECT_EQ(stringByAppendingPathComponent("/Volumes/Pod", "Control"), "/Volumes/Pod/Control");
    EXPECT_EQ(stringByAppendingPathComponent("/Volumes/Pod/", "Control"), "/Volumes/Pod/Control");
    EXPECT_EQ(stringByAppendingPathComponent("/", "Volumes"), "/Volumes");
    EXPECT_EQ(stringByAppendingPathComponent("a", "/b"), "a/b");
}

TEST(PathString, ComponentsOfAbsolutePathBeginWithRoot)
{
    EXPECT_EQ(pathComponents("/Volumes/My Pod"), (Parts{"/", "Volumes", "My Pod"}));
    EXPECT_EQ(pathComponents("/"), (Parts{"/"}));
    EXPECT_EQ(pathComponents("a//b/"), (Parts{"a", "b"}));
}

TEST(PathString, SplitKeepsLeadingEmptyComponent)
{
    EXPECT_EQ(componentsSeparatedByString("/Volumes/Pod/Control", "/"),
              (Parts{"", "Volumes", "Pod", "Control"}));
    // One separator always lies between two parts, here both empty, where pathComponents gives the
    // single part "/".
    EXPECT_EQ(componentsSeparatedByString("/", "/"), (Parts{"", ""}));
}

TEST(PathString, PathWithinFolderIsTheFolderOrBelowItAtASlash)
{
    const struct {
        const char* path;
        const char* folder;
        // What follows the folder, with its slash: empty means the path is the folder itself,
        // nullopt that it lies outside. A slash that ends the folder is not taken from the rest,
        // so "/Volumes/Pod" in "/Volumes/" leaves "/Pod".
        std::optional<std::string_view> rest;
    } cases[] = {
        {"/Volumes", "/Volumes", ""},
        {"/Volumes/", "/Volumes", "/"},
        {"/Volumes/Pod/Control", "/Volumes", "/Pod/Control"},
        {"/Volumes/Pod", "/Volumes/", "/Pod"},
        {"/VolumesX", "/Volumes", std::nullopt},
        {"/Volume", "/Volumes", std::nullopt},
        {"Volumes/Pod", "/Volumes", std::nullopt},
        {"~/Desktop/Songlift", "~/Desktop", "/Songlift"},
        {"~/DesktopX", "~/Desktop", std::nullopt},
        {"/media//x", "/media", "//x"},
        {"/anything", "/", "/anything"},
        {"relative", "/", std::nullopt},
        {"", "/Volumes", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathWithinFolder(c.path, c.folder), c.rest) << '"' << c.path << "\" in \"" << c.folder << '"';
}

TEST(PathString, LastComponentAndTilde)
{
    EXPECT_EQ(lastPathComponent("F00/sub/ABCD.mp3"), "ABCD.mp3");
    EXPECT_EQ(lastPathComponent(".hidden"), ".hidden");
    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(stringByDeletingLastPathComponent("/Tracebox/Songs"), "/Tracebox");
    EXPECT_EQ(stringByDeletingLastPathComponent("/Tracebox"), "/");
    EXPECT_EQ(stringByDeletingLastPathComponent("Songs"), ".");

    const char* saved = std::getenv("HOME");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string old = saved != nullptr ? saved : "";
    ::setenv("HOME", "/home/someone/", 1);
    EXPECT_EQ(stringByExpandingTildeInPath("~/Desktop/Songlift"), "/home/someone/Desktop/Songlift");
    EXPECT_EQ(stringByExpandingTildeInPath("~"), "/home/someone");
    // Only a tilde that stands alone or before a slash is expanded; another user's home is left as
    // written.
    EXPECT_EQ(stringByExpandingTildeInPath("~other/x"), "~other/x");
    EXPECT_EQ(stringByExpandingTildeInPath("/abs/~"), "/abs/~");
    ::setenv("HOME", old.c_str(), 1);
}

TEST(PathString, FormatFillsPlaceholdersInOrder)
{
    EXPECT_EQ(stringWithFormat("/Volumes/%@/Control/Music", {"Pod"}), "/Volumes/Pod/Control/Music");
    EXPECT_EQ(stringWithFormat("%@/%@", {"a", "b"}), "a/b");
    // A percent sign without an @ after it is plain text and uses up no argument.
    EXPECT_EQ(stringWithFormat("100% %@", {"x"}), "100% x");
}

} // namespace
} // namespace platform
