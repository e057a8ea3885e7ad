// SPDX-License-Identifier: GPL-3.0-or-later
// The ratings prepared from the player's file ahead of its copy: a copy that takes them holds
// what the tag library would have written into it, byte for byte; a copy that is not what they
// were made from is written by the tag library itself; what cannot be prepared is not.
#include "MemoryPlayer.h"
#include "PlayerLayout.h"
#include "RatingTags.h"
#include "TagBytes.h"
#include "TagReader.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace recovery {
namespace {

using player::PlayerLayout;
using testing_support::MemoryPlayer;

const SongFigures figures{4, 12, 3, 1709294400, std::nullopt};

// A 2.4 tag of short frames read as a 2.3 tag: the frames' sizes are the same bytes in both.
std::string asVersion3(std::string tag)
{
    tag[3] = 3;
    return tag;
}

// `content` after RatingTags::write into a copy of it named `name`, with `prepared`.
std::string writtenInto(const std::string& content, const std::string& name, const RatingTags::Prepared* prepared,
                        RatingTags::Outcome& outcome)
{
    const testing_support::TempTree tree;
    tree.write(name, content);
    const int fd = ::open((tree / name).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    outcome = RatingTags::write(fd, name, figures, prepared);
    ::close(fd);
    return tree.read(name);
}

std::unique_ptr<player::PlayerFile> songOf(const MemoryPlayer& player, const std::string& path)
{
    platform::Status status;
    std::unique_ptr<player::PlayerFile> song =
        player.openMusic({path, player::PlayerFiles::EntryKind::File}, status);
    EXPECT_TRUE(song) << path;
    return song;
}

// Every form of MP3 the tag library writes as one run of bytes takes the prepared bytes as it
// would have taken its own write, and the tags come from the same read as a read of them gives.
TEST(PreparedRatingsTest, ACopyTakesThePreparedBytesAsTheTagLibraryWouldHaveWrittenIt)
{
    const std::string frames = tagbytes::mpegFrames(6);
    std::string rated;
    {
        RatingTags::Outcome outcome{};
        rated = writtenInto(tagbytes::id3v2("Rated Before", "Octave", 512) + frames, "RATE.mp3", nullptr, outcome);
        ASSERT_EQ(outcome, RatingTags::Outcome::Written);
    }
    const struct {
        const char* what;
        std::string bytes;
        bool changes = true;
    } cases[] = {
        {"a 2.4 tag with room in its padding", tagbytes::id3v2("Low Hum", "Octave", 1024) + frames},
        {"a 2.3 tag", asVersion3(tagbytes::id3v2("Low Hum", "Octave", 1024)) + frames},
        {"a tag without padding, which grows", tagbytes::id3v2Frames({{"TIT2", "Low Hum"}, {"TALB", "Hums"}, {"TPE2", "Various"}, {"TPOS", "1/2"}}) + frames},
        {"an ID3v1 tag at the end", tagbytes::id3v2("Low Hum", "", 256) + frames + tagbytes::id3v1("One", "Octave")},
        {"a tag that holds the same figures already", rated, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPlayer player("Pod");
        player.addFile(PlayerLayout::pathOfMusic("F00/KQRT.mp3"), c.bytes);
        const auto song = songOf(player, "F00/KQRT.mp3");
        std::optional<SongTags> tags;
        bool tagsRead = false;
        const std::optional<RatingTags::Prepared> prepared =
            RatingTags::prepare(*song, "KQRT.mp3", figures, &tags, &tagsRead);
        ASSERT_TRUE(prepared);
        EXPECT_TRUE(tagsRead);
        EXPECT_EQ(tags, TagReader::read(*song, "KQRT.mp3"));
        RatingTags::Outcome own{};
        RatingTags::Outcome taken{};
        const std::string byTheLibrary = writtenInto(c.bytes, "KQRT.mp3", nullptr, own);
        const std::string byThePrepared = writtenInto(c.bytes, "KQRT.mp3", &*prepared, taken);
        EXPECT_EQ(own, RatingTags::Outcome::Written);
        EXPECT_EQ(taken, RatingTags::Outcome::Written);
        EXPECT_TRUE(byThePrepared == byTheLibrary) << "the prepared copy differs";
        EXPECT_EQ(byThePrepared != c.bytes, c.changes);
    }
}

// Bytes prepared from one file never go into a copy that holds other bytes where they go, or is
// of another size: the tag library writes that copy as it is. A file whose tag could not be read
// whole, one that does not start with its tag (the tag library would search it for one), one
// whose tag is too long to be held ahead, and the kinds whose sizes change further on with the
// tag are not prepared.
TEST(PreparedRatingsTest, WhatWasNotMadeFromTheCopysBytesIsNotTakenAndWhatCannotBeReadIsNotPrepared)
{
    const std::string frames = tagbytes::mpegFrames(6);
    MemoryPlayer player("Pod");
    player.addFile(PlayerLayout::pathOfMusic("F00/KQRT.mp3"), tagbytes::id3v2("Low Hum", "Octave", 1024) + frames);
    const std::optional<RatingTags::Prepared> prepared = RatingTags::prepare(*songOf(player, "F00/KQRT.mp3"), "KQRT.mp3", figures);
    ASSERT_TRUE(prepared);
    for (const std::string& other : {tagbytes::id3v2("Low Hem", "Octave", 1024) + frames,
                                     tagbytes::id3v2("Low Hum", "Octave", 1024) + frames + frames}) {
        RatingTags::Outcome own{};
        RatingTags::Outcome taken{};
        EXPECT_TRUE(writtenInto(other, "KQRT.mp3", &*prepared, taken) == writtenInto(other, "KQRT.mp3", nullptr, own));
        EXPECT_EQ(taken, RatingTags::Outcome::Written);
    }

    const std::string audio(800, '\0');
    const struct {
        const char* path;
        std::string bytes;
    } unprepared[] = {
        {"F01/MP4A.m4a", tagbytes::mp4File("Own Title", "Band", audio)},
        {"F01/WAVE.wav", tagbytes::wavFile(audio, tagbytes::riffChunk("ID3 ", tagbytes::id3v2("Low Hum", "Octave")))},
        {"F01/AIFF.aif", tagbytes::aiffFile(audio, tagbytes::aiffChunk("ID3 ", tagbytes::id3v2("Low Hum", "Octave")))},
        {"F01/JUNK.mp3", std::string(3000, 'x')},
        {"F01/HURT.mp3", tagbytes::id3v2("Low Hum", "Octave", 1024) + frames},
        {"F01/BARE.mp3", frames},
        {"F01/AWAY.mp3", std::string("\xFF\xFB\x90\x00", 4) + std::string(300000, 'x')
                             + tagbytes::id3v2("Far Title", "Far Band", 64) + frames},
        {"F01/HUGE.mp3", tagbytes::id3v2("Low Hum", "Octave", RatingTags::longestPrepared) + frames},
    };
    for (const auto& c : unprepared)
        player.addFile(PlayerLayout::pathOfMusic(c.path), c.bytes);
    player.failReadsOf(PlayerLayout::pathOfMusic("F01/HURT.mp3"), 20, 10);
    for (const auto& c : unprepared) {
        const std::string name = std::string(c.path).substr(4);
        EXPECT_FALSE(RatingTags::prepare(*songOf(player, c.path), name, figures)) << c.path;
    }
}

} // namespace
} // namespace recovery
