// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountedFile.h"
#include "PlayerFileStream.h"
#include "SongName.h"
#include "TagBytes.h"
#include "TagReader.h"
#include "TempTree.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace recovery {
namespace {

using testing_support::TempTree;

// Builds small music files in memory, writes them to a temporary tree and checks what
// TagReader::read gets from their descriptors. Most tests go through tagsOf, which also checks
// that the descriptor stays open at its offset, and several pass the tags on to songFileName to
// compare the recovered name. The cases go from intact files to files without tags, descriptors
// that are not regular files, damaged bytes and truncations. The last tests bound the number of
// bytes read, so that neither a false size nor the audio is read in full.
const std::string cafe = "Caf\xC3\xA9 Bleu";

// The tags of the file of this machine open at `fd`, which stays open, read as a player's file
// with the state fstat gives it (none that is a regular file where fstat fails).
std::optional<SongTags> readTags(int fd, std::string_view name, std::uint64_t* bytesRead = nullptr)
{
    struct stat state {};
    if (fd >= 0)
        ::fstat(fd, &state);
    const player::MountedFile file(platform::UniqueFd(fd >= 0 ? ::dup(fd) : -1), state, std::string(name));
    return TagReader::read(file, name, bytesRead);
}

} // namespace

// Stands in recovery itself, between two unnamed namespaces, because GoogleTest finds PrintTo by
// argument-dependent lookup, which does not look into an unnamed namespace. With it a failed
// comparison shows both texts.
void PrintTo(const SongTags& tags, std::ostream* out)
{
    *out << "{\"" << tags.artist << "\", \"" << tags.title << "\"}";
}

namespace {

// Reads the tags of `content` written as `name`, and checks that the read left the descriptor
// open at its offset.
std::optional<SongTags> tagsOf(const std::string& name, const std::string& content, std::uint64_t* bytesRead = nullptr)
{
    TempTree tree;
    tree.write(name, content);
    const int fd = ::open((tree / name).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::lseek(fd, 3, SEEK_SET), 3);
    std::optional<SongTags> tags = readTags(fd, name, bytesRead);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3) << name;
    EXPECT_EQ(::close(fd), 0) << name;
    return tags;
}

// The extension in name matters as much as content, because it decides whether and how the bytes
// are read.
struct KindCase {
    std::string name;
    std::string content;
    // Only the first test compares this field; the tests that expect the own name, or just any
    // tags, leave it empty.
    std::string expected; // the recovered name
};

// The tagbytes builders take the title before the artist, the reverse of SongTags. The rows with
// two tags in one file show that the fields are merged one by one: "Version Two" comes from the
// ID3v2 tag, while the artist it lacks comes from the ID3v1 tag. The length 9 given for "Undertow"
// takes in the NUL after its 8 letters.
TEST(TagReader, NamesEachKindOfSongAfterItsTags)
{
    const std::string audio(4000, '\x11');
    const std::string id3 = tagbytes::id3v2("Low Hum", cafe, 64);
    const KindCase cases[] = {
        {"ID2A.mp3", id3 + tagbytes::mpegFrames(4), cafe + " - Low Hum.mp3"},
        {"ID1A.mp3", tagbytes::mpegFrames(4) + tagbytes::id3v1("Bright Bell", "Octave"), "Octave - Bright Bell.mp3"},
        {"BOTH.MP3", tagbytes::id3v2("Version Two", "") + tagbytes::mpegFrames(4) + tagbytes::id3v1("Version One", "Octave"),
         "Octave - Version Two.MP3"},
        {"TITL.mp3", tagbytes::id3v2("Only A Title", "") + tagbytes::mpegFrames(2), "Only A Title.mp3"},
        {"AACA.m4a", tagbytes::mp4File("Soft Rain", cafe, audio), cafe + " - Soft Rain.m4a"},
        {"BOOK.m4b", tagbytes::mp4File("Chapter One", "", audio), "Chapter One.m4b"},
        {"PROT.m4p", tagbytes::mp4File("Harbour", "Octave", audio), "Octave - Harbour.m4p"},
        {"VIDE.mp4", tagbytes::mp4File("Clockwork", "Octave", audio), "Octave - Clockwork.mp4"},
        {"AIFF.aiff", tagbytes::aiffFile(audio, tagbytes::aiffChunk("ID3 ", id3)), cafe + " - Low Hum.aiff"},
        {"AIFS.aif", tagbytes::aiffFile(audio, tagbytes::aiffChunk("ID3 ", tagbytes::id3v2("Tin Roof", "Octave"))),
         "Octave - Tin Roof.aif"},
        {"WAVE.wav", tagbytes::wavFile(audio, tagbytes::riffChunk("id3 ", id3)), cafe + " - Low Hum.wav"},
        {"WAVU.WAV", tagbytes::wavFile(audio, tagbytes::riffChunk("ID3 ", tagbytes::id3v2("A/B", "Octave"))), "Octave - A-B.WAV"},
        // The RIFF INFO list that Windows writes: NUL-ended texts.
        {"INFO.wav",
         tagbytes::wavFile(audio, tagbytes::riffChunk("LIST", "INFO" + tagbytes::riffChunk("INAM", std::string("Undertow", 9))
                                                                   + tagbytes::riffChunk("IART", cafe + '\0'))),
         cafe + " - Undertow.wav"},
        {"BOTH.wav",
         tagbytes::wavFile(audio, tagbytes::riffChunk("id3 ", tagbytes::id3v2("From ID3", ""))
                                      + tagbytes::riffChunk("LIST", "INFO" + tagbytes::riffChunk("INAM", "From INFO")
                                                                    + tagbytes::riffChunk("IART", "Octave"))),
         "Octave - From ID3.wav"},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(songFileName(tagsOf(c.name, c.content), c.name), c.expected) << c.name;
}

// The fields that place a song in its artist's and album's folders, from each kind of tag that
// carries them, and numbers written as players write them ("3/12", "2", junk).
TEST(TagReader, ReadsTheAlbumTheAlbumArtistAndTheTrackAndDiscNumbers)
{
    const std::string audio(4000, '\x11');
    const std::string full = tagbytes::id3v2Frames(
        {{"TIT2", "Low Hum"}, {"TPE1", "Octave"}, {"TALB", "Tides"}, {"TPE2", "Various"}, {"TRCK", "3/12"}, {"TPOS", "2/3"}});
    const struct {
        const char* name;
        std::string content;
        SongTags expected;
    } cases[] = {
        {"FULL.mp3", full + tagbytes::mpegFrames(2), {"Octave", "Low Hum", "Tides", "Various", 3, 2, 3}},
        {"DISC.mp3", tagbytes::id3v2Frames({{"TALB", "Tides"}, {"TRCK", "7"}, {"TPOS", "2"}}) + tagbytes::mpegFrames(2),
         {"", "", "Tides", "", 7, 2, 0}},
        {"JUNK.mp3", tagbytes::id3v2Frames({{"TIT2", "T"}, {"TRCK", "x/y"}, {"TPOS", "/"}}) + tagbytes::mpegFrames(2),
         {"", "T", "", "", 0, 0, 0}},
        {"HUGE.mp3", tagbytes::id3v2Frames({{"TIT2", "T"}, {"TPOS", "99999999999/3"}}) + tagbytes::mpegFrames(2),
         {"", "T", "", "", 0, 0, 3}},
        // The ID3v2 tag goes first; the ID3v1 tag behind it gives what it lacks.
        {"ONE1.mp3",
         tagbytes::id3v2("Two", "") + tagbytes::mpegFrames(2) + tagbytes::id3v1("One", "Octave"),
         {"Octave", "Two", "", "", 0, 0, 0}},
        {"AIFF.aiff", tagbytes::aiffFile(audio, tagbytes::aiffChunk("ID3 ", full)), {"Octave", "Low Hum", "Tides", "Various", 3, 2, 3}},
        {"WAVE.wav", tagbytes::wavFile(audio, tagbytes::riffChunk("id3 ", full)), {"Octave", "Low Hum", "Tides", "Various", 3, 2, 3}},
        {"ALBM.mp3", tagbytes::id3v2Frames({{"TALB", "Only An Album"}}) + tagbytes::mpegFrames(2),
         {"", "", "Only An Album", "", 0, 0, 0}},
        // Fields of their own name in user text frames count as well.
        {"TXXX.mp3",
         tagbytes::id3v2Frames({{"TIT2", "T"},
                                {"TXXX", std::string("ALBUMARTIST\0Guests", 18)},
                                {"TXXX", std::string("DISCTOTAL\0" "4", 11)}})
             + tagbytes::mpegFrames(2),
         {"", "T", "", "Guests", 0, 0, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tagsOf(c.name, c.content), c.expected) << c.name;
}

// A tag whose title and artist are both blank counts as no tag and gives nullopt, not a SongTags
// with empty fields. The name ".mp3" is a dot file without an extension, so its bytes are not read
// as a song even though they hold a tag.
TEST(TagReader, FindsNothingWhereThereIsNoTagToRead)
{
    const std::string audio(4000, '\x11');
    const std::string id3 = tagbytes::id3v2("Low Hum", "Octave");
    const KindCase cases[] = {
        {"NONE.mp3", tagbytes::mpegFrames(4), ""},
        {"NONE.m4a", tagbytes::mp4File("", "", audio), ""},
        {"NONE.aiff", tagbytes::aiffFile(audio, ""), ""},
        {"NONE.wav", tagbytes::wavFile(audio, ""), ""},
        {"EMPT.mp3", "", ""},
        {"EMPT.m4a", "", ""},
        {"EMPT.wav", "", ""},
        {"BLNK.mp3", tagbytes::id3v2("", "") + tagbytes::mpegFrames(2), ""},
        // Kinds that are not read, though the bytes carry a tag.
        {"OTHR.ogg", id3 + tagbytes::mpegFrames(2), ""},
        {"OTHR.txt", id3, ""},
        {"NOEXT", id3, ""},
        {".mp3", id3, ""},
    };
    for (const KindCase& c : cases) {
        const std::optional<SongTags> tags = tagsOf(c.name, c.content);
        EXPECT_EQ(tags, std::nullopt) << c.name;
        // Closes the chain: without tags, the recovered name is the own name unchanged.
        EXPECT_EQ(songFileName(tags, c.name), c.name);
    }
}

TEST(TagReader, FindsNothingInWhatIsNotAnOpenFile)
{
    TempTree tree;
    tree.makeFolder("F00.mp3");
    const int folder = ::open((tree / "F00.mp3").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(readTags(folder, "F00.mp3"), std::nullopt);
    ::close(folder);
    EXPECT_EQ(readTags(-1, "KQRT.mp3"), std::nullopt);
    // A named pipe would block a reader that waits for its writer.
    ASSERT_EQ(::mkfifo((tree / "PIPE.mp3").c_str(), 0600), 0);
    const platform::UniqueFd pipe(::open((tree / "PIPE.mp3").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(pipe.valid());
    EXPECT_EQ(readTags(pipe.get(), "PIPE.mp3"), std::nullopt);

    tree.write("KQRT.mp3", tagbytes::id3v2("Low Hum", "Octave") + tagbytes::mpegFrames(2));
    const platform::UniqueFd song(::open((tree / "KQRT.mp3").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(readTags(song.get(), "KQRT.mp3"), (SongTags{"Octave", "Low Hum"}));
    // A descriptor of a link itself, not of what it leads to.
    tree.link("LINK.mp3", "KQRT.mp3");
    const platform::UniqueFd link(::open((tree / "LINK.mp3").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    ASSERT_TRUE(link.valid());
    EXPECT_EQ(readTags(link.get(), "LINK.mp3"), std::nullopt) << "a link is not followed";
}

// What a damaged file gives: nothing, or what of the tag could still be read; the recovered
// name is then the own name or a name after that tag.
struct DamageCase {
    const char* what;
    std::string name;
    std::string content;
    // Nullopt where nothing is expected to be read; an empty field where only the other one could
    // be recovered.
    std::optional<SongTags> expected;
};

// Takes the text by value, so the caller's string stays intact and calls can be nested to change
// several bytes. The position must lie inside the text, since operator[] does not check it.
std::string withByte(std::string text, std::size_t at, char value)
{
    text[at] = value;
    return text;
}

// An ID3v2 header fills bytes 0 to 9: version at 3, size at 6 to 9 with 7 bits in each byte. The
// first frame's size ends at byte 17 and its text starts at 20 with an encoding byte, so a cut
// after 24 bytes leaves just "Low". The byte 0xFF at 9 breaks the 7-bit rule.
TEST(TagReader, ReadsDamagedFilesWithoutHarm)
{
    const std::string audio(4000, '\x11');
    const std::string id3 = tagbytes::id3v2("Low Hum", "Octave");
    const std::string mp4 = tagbytes::mp4File("Soft Rain", "Octave", audio);
    // An MP4 box begins with a four-byte big-endian size, followed by its type, so the box starts
    // 4 bytes before the type. Adding 1 to this position reaches the size's second byte, where
    // 0x7F claims more than 8 million bytes; adding 3 reaches its lowest byte.
    const std::size_t ilstAt = mp4.find("ilst") - 4;
    // The first data box only. Setting its third size byte to 0x7F claims at least 32512 bytes,
    // yet both texts are still expected.
    const std::size_t dataAt = mp4.find("data") - 4;
    const std::string wav = tagbytes::wavFile(audio, tagbytes::riffChunk("id3 ", id3));
    const std::string aiff = tagbytes::aiffFile(audio, tagbytes::aiffChunk("ID3 ", id3));
    const DamageCase cases[] = {
        {"ID3v2 header alone", "HEAD.mp3", id3.substr(0, 10), std::nullopt},
        {"ID3v2 cut inside a frame", "CUTF.mp3", id3.substr(0, 24), SongTags{"", "Low"}},
        {"ID3v2 claims 256 MiB", "HUGE.mp3", withByte(withByte(id3, 6, '\x7F'), 7, '\x7F') + tagbytes::mpegFrames(2),
         SongTags{"Octave", "Low Hum"}},
        {"ID3v2 size not synchsafe", "SYNC.mp3", withByte(id3, 9, '\xFF') + tagbytes::mpegFrames(2), std::nullopt},
        {"ID3v2 frame claims more than the tag", "FRAM.mp3", withByte(id3, 17, '\x7F') + tagbytes::mpegFrames(2), std::nullopt},
        {"ID3v2 of an unknown version", "VERS.mp3", withByte(id3, 3, '\x09') + tagbytes::mpegFrames(2),
         SongTags{"Octave", "Low Hum"}},
        {"ID3v1 cut short", "CUT1.mp3", tagbytes::mpegFrames(2) + tagbytes::id3v1("Bright Bell", "Octave").substr(0, 100),
         std::nullopt},
        {"random bytes", "RAND.mp3", std::string(5000, '\xA5'), std::nullopt},
        {"MP4 box of size 0", "ZERO.m4a", withByte(mp4, ilstAt + 3, '\0'), SongTags{"Octave", "Soft Rain"}},
        {"MP4 ilst past the end", "LONG.m4a", withByte(mp4, ilstAt + 1, '\x7F'), std::nullopt},
        {"MP4 data box past its item", "DATA.m4a", withByte(mp4, dataAt + 2, '\x7F'), SongTags{"Octave", "Soft Rain"}},
        {"MP4 cut inside moov", "CUTM.m4a", mp4.substr(0, ilstAt + 20), std::nullopt},
        {"MP4 wide box cut short", "WIDE.m4a", withByte(mp4, 3, '\1').substr(0, 12), std::nullopt},
        {"WAV chunk past the end", "CHNK.wav", withByte(wav, 43, '\x7F'), std::nullopt},
        {"WAV cut inside its tag", "CUTW.wav", wav.substr(0, wav.size() - 8), std::nullopt},
        {"WAV of another RIFF kind", "AVIF.wav", withByte(wav, 8, 'X'), SongTags{"Octave", "Low Hum"}},
        {"AIFF chunk past the end", "CHNK.aiff", withByte(aiff, 17, '\x7F'), std::nullopt},
        {"AIFF cut inside its tag", "CUTA.aiff", aiff.substr(0, aiff.size() - 8), std::nullopt},
        // The MPEG reader looks for an ID3v2 tag up to the first MPEG frame, and finds the WAV's.
        {"WAV bytes named MP3", "WAVE.mp3", wav, SongTags{"Octave", "Low Hum"}},
        {"invalid UTF-8 in a UTF-8 frame", "UTF8.mp3", tagbytes::id3v2("Caf\xE9 Bleu", "Oct\xC3") + tagbytes::mpegFrames(2),
         std::nullopt},
    };
    for (const DamageCase& c : cases) {
        std::uint64_t bytesRead = 0;
        EXPECT_EQ(tagsOf(c.name, c.content, &bytesRead), c.expected) << c.what;
        // The bound follows the real length of the file and not the sizes claimed in it, so a tag
        // that claims 256 MiB in a short file must not cause reads of that order. The constant
        // leaves room for small files, where probing for headers outweighs the content.
        EXPECT_LE(bytesRead, 2 * c.content.size() + 4096) << c.what;
    }
}

TEST(TagReader, SurvivesEveryTruncationOfEachKind)
{
    // Kept short because each possible length of each file is written and read once, so the work
    // grows with the square of the size.
    const std::string audio(300, '\x11');
    const std::string id3 = tagbytes::id3v2("Low Hum", "Octave");
    const KindCase files[] = {
        {"KQRT.mp3", id3 + tagbytes::mpegFrames(1) + tagbytes::id3v1("Bright Bell", "Octave"), ""},
        {"KQRT.m4a", tagbytes::mp4File("Soft Rain", "Octave", audio), ""},
        {"KQRT.aiff", tagbytes::aiffFile(audio, tagbytes::aiffChunk("ID3 ", id3)), ""},
        {"KQRT.wav", tagbytes::wavFile(audio, tagbytes::riffChunk("id3 ", id3)), ""},
    };
    const std::string titles = "Low Hum|Bright Bell|Soft Rain";
    for (const KindCase& file : files) {
        // Runs from the empty file up to and including the whole one.
        for (std::size_t length = 0; length <= file.content.size(); ++length) {
            const std::optional<SongTags> tags = tagsOf(file.name, file.content.substr(0, length));
            // A name is either the own one or one after tags as they were written.
            const std::string name = songFileName(tags, file.name);
            // Without tags songFileName returns the own name, so a different name means that tags
            // holds a value and may be dereferenced below.
            if (name != file.name) {
                // A cut may shorten a text but not alter it: the artist must be a beginning of
                // "Octave", which includes the empty one, and the title a piece of one of the
                // written titles.
                EXPECT_TRUE(std::string("Octave").starts_with(tags->artist)) << file.name << " cut at " << length;
                EXPECT_TRUE(titles.find(tags->title) != std::string::npos) << file.name << " cut at " << length;
            }
        }
        // Makes sure the uncut file gives tags; otherwise the loop could pass without having
        // checked any.
        EXPECT_NE(tagsOf(file.name, file.content), std::nullopt) << file.name;
    }
}

// A file of `size` bytes that begins with `start` and is a hole after it.
std::optional<SongTags> tagsOfSparse(const std::string& name, const std::string& start, off_t size,
                                     std::uint64_t& bytesRead)
{
    TempTree tree;
    tree.write(name, start);
    const int fd = ::open((tree / name).c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    std::optional<SongTags> tags = readTags(fd, name, &bytesRead);
    ::close(fd);
    return tags;
}

TEST(TagReader, NeverReadsMoreAtOnceThanATagCanHold)
{
    // An ID3v2 tag that claims 256 MiB at the start of a file that long.
    std::string id3 = tagbytes::id3v2("Low Hum", "Octave");
    id3.replace(6, 4, "\x7F\x7F\x7F\x7F");
    // An MP4 item whose 64-bit size claims 5 GiB, in a file of 6 GiB: more than a TagLib block
    // can count.
    std::string item = std::string("\0\0\0\1\xA9nam", 8) + std::string("\0\0\0\1\x40\0\0\0", 8);
    const std::string mp4 = tagbytes::mp4Box("ftyp", "M4A ") + tagbytes::mp4Box(
        "moov", tagbytes::mp4Box("udta", tagbytes::mp4Box("meta", std::string(4, '\0') + tagbytes::mp4Box("ilst", item))));
    const struct {
        std::string name;
        std::string start;
        off_t size;
    } cases[] = {{"HUGE.mp3", id3, off_t{300} << 20}, {"HUGE.m4a", mp4, off_t{6} << 30}};
    for (const auto& c : cases) {
        std::uint64_t bytesRead = 0;
        tagsOfSparse(c.name, c.start, c.size, bytesRead);
        EXPECT_LE(bytesRead, PlayerFileStream::longestRead + 64 * 1024) << c.name;
    }
}

struct ReadCase {
    std::string name;
    std::string content;
    // An exclusive bound: reading exactly this many bytes already fails.
    std::uint64_t mostBytes;
};

TEST(TagReader, ReadsTheTagsAndNotTheAudio)
{
    // At 4 MiB the audio is far larger than the highest bound below, 316 KiB, so a reader that
    // goes through it cannot pass.
    const std::string audio(4 << 20, '\x11');
    const std::string id3 = tagbytes::id3v2("Low Hum", "Octave", 1024);
    // At 417 bytes a frame this makes 4194304 / 417 = 10058 frames, about as long as the plain
    // audio.
    const std::string frames = tagbytes::mpegFrames((4 << 20) / 417);
    // The MP4 has its audio before its tags, the way many encoders write it.
    const std::string mp4 = tagbytes::mp4File("Soft Rain", "Octave", audio);
    const std::size_t moovAt = mp4.find("moov") - 4;
    const std::size_t mdatAt = mp4.find("mdat") - 4;
    // Moves the moov box behind the audio by joining the part before it, everything from mdat on,
    // and then moov. This relies on mp4File writing moov before mdat; in the other order the
    // length mdatAt - moovAt would wrap around.
    const std::string mp4AudioFirst = mp4.substr(0, moovAt) + mp4.substr(mdatAt) + mp4.substr(moovAt, mdatAt - moovAt);
    const std::string cover(300 * 1024, '\x22');
    const ReadCase cases[] = {
        {"ID2A.mp3", id3 + frames, 16 * 1024},
        {"ID1A.mp3", frames + tagbytes::id3v1("Bright Bell", "Octave"), 16 * 1024},
        // A long tag, as cover art makes it, is read whole, but no more.
        {"LONG.mp3", tagbytes::id3v2("Low Hum", "Octave", cover.size()) + frames, cover.size() + 16 * 1024},
        // Neither an ID3v2 tag nor a frame at the start: searched no farther than near the ends.
        {"JUNK.mp3", audio + tagbytes::id3v1("Bright Bell", "Octave"), 160 * 1024},
        {"AACA.m4a", mp4AudioFirst, 16 * 1024},
        {"AIFF.aiff", tagbytes::aiffFile(audio, tagbytes::aiffChunk("ID3 ", id3)), 16 * 1024},
        {"WAVE.wav", tagbytes::wavFile(audio, tagbytes::riffChunk("id3 ", id3)), 16 * 1024},
    };
    for (const ReadCase& c : cases) {
        std::uint64_t bytesRead = 0;
        // Tags have to be found as well, so that a reader that gives up early cannot pass on its
        // low byte count alone.
        EXPECT_NE(tagsOf(c.name, c.content, &bytesRead), std::nullopt) << c.name;
        EXPECT_LT(bytesRead, c.mostBytes) << c.name;
    }
}

} // namespace
} // namespace recovery
