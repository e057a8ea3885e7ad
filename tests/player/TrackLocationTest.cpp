// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackLocation.h"

#include <gtest/gtest.h>

namespace player {
namespace {

// Pins how a track's location, written with ":" between its parts, is turned into a file path
// below the music folder and back, and how either form is reduced to one spelling for comparison.
// Converting keeps the case of the file's own path; only the comparison folds it, and then only in
// ASCII letters. A location outside the music folder gives an empty string rather than an error.
TEST(TrackLocationTest, ALocationBelowTheMusicFolderNamesItsFileInAnyCaseOfTheFolders)
{
    const struct {
        const char* location;
        const char* file;
    } cases[] = {
        {":iPod_Control:Music:F00:ABCD.mp3", "F00/ABCD.mp3"},
        {":IPOD_CONTROL:MUSIC:F01:x.m4a", "F01/x.m4a"},
        {":ipod_control:music:F02:Deeper:y", "F02/Deeper/y"},
        {":iPod_Control:Music:", ""},            // the folder itself
        {":iPod_Control:Musi", ""},              // shorter than the folder
        {":iPod_Control:Photos:F00:a.jpg", ""},  // elsewhere on the player
        {"iPod_Control:Music:F00:a.mp3", ""},    // not from the top
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackLocation::fileOfLocation(c.location), c.file) << c.location;
}

TEST(TrackLocationTest, AFileAndItsLocationGoBackAndForth)
{
    // The second name has a space and the third has UTF-8 bytes outside ASCII; both must come back
    // byte for byte.
    for (const char* file : {"F00/ABCD.mp3", "F49/a b.mp3", "F00/\xC3\xA9t\xC3\xA9.m4a"}) {
        const std::string location = TrackLocation::locationOfFile(file);
        EXPECT_EQ(location.front(), ':') << file;
        EXPECT_EQ(location.find('/'), std::string::npos) << file;
        EXPECT_EQ(TrackLocation::fileOfLocation(location), file);
    }
    EXPECT_EQ(TrackLocation::locationOfFile("F00/ABCD.mp3"), ":iPod_Control:Music:F00:ABCD.mp3");
}

TEST(TrackLocationTest, APathAndALocationOfOneFileShareTheirComparedPath)
{
    // One leading ":" is dropped, then each other ":" becomes "/" and letters are folded:
    // "::iPod_Control" loses its first colon and its second becomes the "/" of "/ipod_control".
    const struct {
        const char* path;
        const char* compared;
    } cases[] = {
        {"iPod_Control/Music/F00/ABCD.mp3", "ipod_control/music/f00/abcd.mp3"},
        {":iPod_Control:Music:F00:ABCD.mp3", "ipod_control/music/f00/abcd.mp3"},
        {":IPOD_CONTROL/music:F00/Ab:C.MP3", "ipod_control/music/f00/ab/c.mp3"},  // the separators mixed
        {"iPod_Control:Music:F00:a.mp3", "ipod_control/music/f00/a.mp3"},        // no leading ":"
        {"::iPod_Control", "/ipod_control"},                                      // only one ":" is left out
        {"/iPod_Control", "/ipod_control"},                                       // a "/" is kept
        {":Caf\xC3\x89", "caf\xC3\x89"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackLocation::comparedPath(c.path), c.compared) << c.path;
}

TEST(TrackLocationTest, OnlyAsciiLettersAreFolded)
{
    EXPECT_EQ(TrackLocation::folded("F00/AbCd.MP3"), "f00/abcd.mp3");
    // The bytes of the accented capital stay as they are while the T between them is folded. The
    // signs @, [, ` and { lie just outside A to Z and a to z, so a range one too wide would change
    // them.
    EXPECT_EQ(TrackLocation::folded("\xC3\x89T\xC3\x89 @[`{"), "\xC3\x89t\xC3\x89 @[`{");
}

} // namespace
} // namespace player
