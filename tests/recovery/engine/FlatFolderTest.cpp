// SPDX-License-Identifier: GPL-3.0-or-later
// The notes that let a re-run take the files it copied before for there without reading them
// (the quick check), and how far they are trusted.
#include "CopyNote.h"
#include "FaultyPlayer.h"
#include "FlatFolder.h"
#include "MountedFile.h"
#include "PlayerLayout.h"
#include "RecoveryWorker.h"
#include "Sandbox.h"
#include "StopAfter.h"
#include "TagBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <map>
#include <set>

namespace recovery {
namespace {

using testing_support::Sandbox;
using testing_support::StopAfter;

// A regular file's state with the fields a note is checked against: type, size and modification
// time. The rest stays zero from the braces, so two states made with the same arguments count as
// the same file state.
struct stat fileState(long long size, time_t seconds, long nanoseconds)
{
    struct stat info {};
    info.st_mode = S_IFREG | 0644;
    info.st_size = size;
    info.st_mtim = {seconds, nanoseconds};
    return info;
}

// Short names for the two ways a copy can be named. They show up in a note as the first word of a
// player file's line: "own" for OwnNames, "tags" for AfterTags.
constexpr auto ownName = Naming::OwnNames;
constexpr auto afterTags = Naming::AfterTags;

TEST(CopyNoteText, IsTheDocumentedLinesWithEveryNameByItsBytes)
{
    const struct stat song = fileState(4194304, 1199145600, 0);
    // The first line is the format number, then the copy's size and time; after it comes a line
    // for the player file. The "=" says that the player file's time equals the copy's, which holds
    // here as one state serves for both sides.
    EXPECT_EQ(CopyNote::of(song, {"Anna's iPod", "F07/KQRT.mp3"}, song, ownName).text(),
              "1 4194304 1199145600\nown = Anna's iPod/F07/KQRT.mp3\n");

    // The time before 1970 shows that seconds and nanoseconds are written side by side, not as one
    // decimal number: {-2, 123456789} becomes "-2.123456789", though the moment meant is
    // 1.876543211 seconds before 1970. In the second case the slash in the volume becomes %2F, so
    // the first plain slash still parts volume from path. Bytes that are no control characters,
    // even 0xff alone, stay as they are.
    const struct {
        const char* what;
        CopyNote::Source from;
        struct stat copy;
        struct stat source;
        Naming naming;
        const char* text;
    } cases[] = {
        {"nanoseconds, a time before 1970, named after the tags", {"Pod", "F00/A.mp3"}, fileState(7, 1199145600, 5),
         fileState(7, -2, 123456789), afterTags, "1 7 1199145600.000000005\ntags -2.123456789 Pod/F00/A.mp3\n"},
        {"bytes that would break a line, escapes, a slash in the volume, no UTF-8",
         {"My/Pod%\x01", "F00/a\nb\tc\x7f\xff \xc3\xa9.mp3"}, fileState(0, 0, 0), fileState(0, 0, 0), ownName,
         "1 0 0\nown = My%2FPod%25%01/F00/a%0Ab%09c%7F\xff \xc3\xa9.mp3\n"},
    };
    // Beyond its text, a note must survive the round trip: parsing what it wrote gives an equal
    // note, which holds for the very states it was made from and names one player file by its
    // unescaped volume and path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CopyNote note = CopyNote::of(c.copy, c.from, c.source, c.naming);
        EXPECT_EQ(note.text(), c.text);
        EXPECT_EQ(CopyNote::parse(note.text()), note);
        EXPECT_TRUE(note.holds(c.copy, c.from, c.source));
        EXPECT_EQ(note.entries(), (std::vector<CopyNote::Entry>{{c.naming, c.from}}));
    }
}

// A damaged copy's note keeps its unreadable ranges on a line of its own; a note without that
// line, as every note before it, is a whole copy's.
TEST(CopyNoteText, ADamagedCopysNoteKeepsItsUnreadableRanges)
{
    struct stat copy {};
    copy.st_mode = S_IFREG | 0644;
    copy.st_size = 4194304;
    copy.st_mtim = {1199145600, 0};
    const CopyNote whole = CopyNote::of(copy, {"Pod", "F00/KEMU.mp3"}, copy, Naming::OwnNames);
    // A range is written as offset+length, so 512+1024 covers the bytes 512 to 1535. The line
    // stands between the copy's state and the player files, and parse refuses it anywhere else.
    const CopyNote damaged = whole.withUnreadable({{512, 1024}, {65536, 512}});
    EXPECT_EQ(damaged.text(), "1 4194304 1199145600\nunreadable 512+1024 65536+512\nown = Pod/F00/KEMU.mp3\n");
    EXPECT_EQ(CopyNote::parse(damaged.text()), damaged);
    EXPECT_EQ(CopyNote::parse(whole.text()), whole);
    EXPECT_TRUE(CopyNote::parse("1 4194304 1199145600\nown = Pod/F00/KEMU.mp3\n")->unreadable().empty());
    // Found to hold another player file's content too, it stays damaged.
    EXPECT_EQ(damaged.with(copy, {"Pod", "F01/KEMU.mp3"}, copy, Naming::OwnNames).unreadable(), damaged.unreadable());
}

// A copy with more unreadable ranges than a note holds keeps wider ones that cover them all,
// so that its note can still be written and a later recovery still reads every byte it lacks.
TEST(CopyNoteText, ANoteOfManyRangesKeepsWiderOnesThatCoverThem)
{
    struct stat copy {};
    copy.st_mode = S_IFREG | 0644;
    copy.st_size = 40'000'000;
    copy.st_mtim = {1199145600, 0};
    const CopyNote whole = CopyNote::of(copy, {"Pod", "F00/KEMU.mp3"}, copy, Naming::OwnNames);
    // Ten ranges fit into a note as they are. At 2000 that is impossible: even at six characters a
    // range the line would take 12000 bytes, against the 4096 allowed. With 9000 the last range
    // still ends below 36.9 million, inside the 40,000,000 bytes of the copy, as parse refuses a
    // range past the end.
    for (const std::size_t count : {std::size_t{10}, std::size_t{2000}, std::size_t{9000}}) {
        SCOPED_TRACE(count);
        std::vector<RescueCopy::Range> ranges;
        // Most gaps are 4096 bytes wide, but where i % 7 falls from 6 back to 0 the gap is 512:
        // range 6 ends at 28160 and range 7 starts at 28672. No two ranges touch, so the ten must
        // come back unmerged.
        for (std::size_t i = 0; i < count; ++i)  // gaps that differ, as a dying disk's do
            ranges.push_back({i * 4096 + (i % 7) * 512, 512});
        const std::string text = whole.withUnreadable(ranges).text();
        // The same 4096 bytes that attributeOf below can take in. The text is then parsed again,
        // so the checks that follow look at what a later recovery would get from the note, not at
        // the ranges held in memory.
        EXPECT_LE(text.size(), 4096U);
        const std::optional<CopyNote> parsed = CopyNote::parse(text);
        ASSERT_TRUE(parsed);
        const std::vector<RescueCopy::Range>& kept = parsed->unreadable();
        if (count == 10) {
            EXPECT_EQ(kept, ranges) << "a note that holds them keeps them as they are";
        }
        // Strictly greater, because ranges that merely touch must have been joined into one. A
        // note that listed 1+2 and 3+1 apart would be refused by parse as a whole, and its player
        // files lost with it.
        for (std::size_t i = 1; i < kept.size(); ++i)
            EXPECT_GT(kept[i].offset, kept[i - 1].offset + kept[i - 1].length) << "in order and apart";
        // A merged range may take in readable bytes too, but a range given must lie whole inside a
        // single kept one. Starting in one and ending in another would leave the gap between them
        // uncovered.
        for (const RescueCopy::Range& range : ranges)
            EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const RescueCopy::Range& wide) {
                return wide.offset <= range.offset && range.offset + range.length <= wide.offset + wide.length;
            })) << range.offset;
        EXPECT_EQ(parsed->entries(), whole.entries()) << "the rest of the note is whole";
    }
}

// A rated copy's note names the player file's size only where the copy's differs: the common
// rated copy, whose tag's padding took the new frames, keeps the note of a real player's song
// within the 64 bytes that ext4 keeps in a 256-byte inode. Notes written with the size on every
// rated copy read as before.
TEST(CopyNoteText, ARatedNoteNamesThePlayerFilesSizeOnlyWhereTheCopysDiffers)
{
    const CopyNote::Source from{"Anna's iPod", "F07/KQRT.mp3"};
    // In the first two cases copy and player file are both 4194304 bytes long, so "rated" stands
    // alone. In the third the copy is 4096 bytes longer, and the player file's 4194304 has to be
    // named, or the note could no longer tell which size to expect on the player.
    const struct {
        const char* what;
        long long copySize;
        Naming naming;
        const char* text;
    } cases[] = {
        {"the tag written in place", 4194304, ownName, "1 4194304 1199145600\nrated\nown = Anna's iPod/F07/KQRT.mp3\n"},
        {"named after the tags", 4194304, afterTags, "1 4194304 1199145600\nrated\ntags = Anna's iPod/F07/KQRT.mp3\n"},
        {"the tag grew", 4198400, ownName,
         "1 4198400 1199145600\nrated 4194304\nown = Anna's iPod/F07/KQRT.mp3\n"},
    };
    const struct stat source = fileState(4194304, 1199145600, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const struct stat copy = fileState(c.copySize, 1199145600, 0);
        const CopyNote note = CopyNote::of(copy, from, source, c.naming).withRatedFrom(source.st_size);
        EXPECT_EQ(note.text(), c.text);
        EXPECT_EQ(CopyNote::parse(note.text()), note);
        EXPECT_EQ(note.ratedFrom(), source.st_size);
        EXPECT_TRUE(note.holds(copy, from, source, true));
        // The player file is measured against the size the rating started from, not against the
        // copy's. For the grown tag that is 4194304, so 4198401 fails here, and the copy's own
        // 4198400 fails in the next check. Where both sizes are the same, a player file of the
        // copy's size holds.
        EXPECT_FALSE(note.holds(copy, from, fileState(c.copySize + 1, 1199145600, 0), true))
            << "the player's file grew";
        EXPECT_EQ(note.holds(copy, from, fileState(c.copySize, 1199145600, 0), true), c.copySize == source.st_size)
            << "a player file of the copy's size";
        if (c.copySize == source.st_size) {
            // The first case comes to 58 bytes: 21 for the state, 6 for "rated" and 31 for the
            // player file. "tags" in place of "own" makes it 59.
            EXPECT_LE(note.text().size(), 64U) << "kept in the inode";
            // Puts the size back into the note's text, giving "rated 4194304" beside a copy of
            // 4194304 bytes. It must parse to an equal note, so the shorter form is a matter of
            // writing and not a different meaning.
            std::string old = note.text();
            old.replace(old.find("rated\n"), 6, "rated 4194304\n");
            EXPECT_EQ(CopyNote::parse(old), note) << old;
        }
    }
}

TEST(CopyNoteText, AnythingElseIsNoNote)
{
    // The texts are small departures from "1 10 5" with "own = Pod/A.mp3" below it, so a refusal
    // can be laid to the one thing changed. A value has a single accepted spelling: no leading
    // zero, no "-0", no fraction of nine zeros, no lower-case escape such as %0a. For the ranges
    // the size of 10 matters: 8+3 would end at 11. 1+2 ends at 3, just where 3+1 begins, and so
    // should have been 1+3.
    const char* const texts[] = {
        "",
        "1 10 5\n",                          // no player file
        "2 10 5\nown = Pod/A.mp3\n",         // another format
        "1 10 5\nown = Pod/A.mp3",           // cut short
        "1 010 5\nown = Pod/A.mp3\n",        // a leading zero
        "1 -10 5\nown = Pod/A.mp3\n",
        "1 10 5.5\nown = Pod/A.mp3\n",       // not nine digits
        "1 10 5.000000000\nown = Pod/A.mp3\n",
        "1 10 -0\nown = Pod/A.mp3\n",
        "1 10  5\nown = Pod/A.mp3\n",
        "1 10 5 \nown = Pod/A.mp3\n",
        "1 99999999999999999999 5\nown = Pod/A.mp3\n",
        "1 10 5\nown 5 Pod/A.mp3\n",         // the file's own time is "="
        "1 10 5\nown x Pod/A.mp3\n",
        "1 10 5\nname = Pod/A.mp3\n",        // another naming
        "1 10 5\n= Pod/A.mp3\n",
        "1 10 5\nown = PodA.mp3\n",          // no volume
        "1 10 5\nown = /A.mp3\n",
        "1 10 5\nown = Pod/\n",
        "1 10 5\nown = Pod/A%zz.mp3\n",      // escapes that are none
        "1 10 5\nown = Pod/A%4\n",
        "1 10 5\nown = Pod/A%0a.mp3\n",
        "1 10 5\nown = Pod/A\tB.mp3\n",      // a byte that must be escaped
        "1 10 5\nunreadable\nown = Pod/A.mp3\n",          // unreadable ranges that are none
        "1 10 5\nunreadable \nown = Pod/A.mp3\n",
        "1 10 5\nunreadable 2+3 \nown = Pod/A.mp3\n",
        "1 10 5\nunreadable 2+0\nown = Pod/A.mp3\n",      // an empty range
        "1 10 5\nunreadable 2-3\nown = Pod/A.mp3\n",
        "1 10 5\nunreadable 8+3\nown = Pod/A.mp3\n",      // past the end
        "1 10 5\nunreadable 4+2 1+1\nown = Pod/A.mp3\n",  // out of order
        "1 10 5\nunreadable 1+2 3+1\nown = Pod/A.mp3\n",  // touching
        "1 10 5\nunreadable 1+2\n",                        // no player file
        "1 10 5\nown = Pod/A.mp3\nunreadable 1+2\n",      // after the player files
        "1 10 5\nrated\n",                                // rated, but no player file
        "1 10 5\nrated 010\nown = Pod/A.mp3\n",
        "1 10 5\nrated -10\nown = Pod/A.mp3\n",
        "1 10 5\nrated\nrated\nown = Pod/A.mp3\n",
        "1 10 5\nrated\nunreadable 1+2\nown = Pod/A.mp3\n", // before the unreadable ranges
        "1 10 5\nown = Pod/A.mp3\nrated\n",               // after the player files
    };
    // One bad line costs the whole note, even where the other lines are well formed. The answer is
    // nullopt and not a partly filled note, so a caller has nothing it could trust by mistake.
    for (const char* text : texts)
        EXPECT_EQ(CopyNote::parse(text), std::nullopt) << text;
}

TEST(CopyNoteHolds, OnlyTheNotedPlayerFileWithBothSidesAsNoted)
{
    const CopyNote::Source from{"Pod", "F00/A.mp3"};
    const struct stat state = fileState(1000, 1199145600, 0);
    // Same size and time as the noted copy, with the type alone changed, so that the refusal in
    // the cases below can come from nothing but the file type.
    struct stat folder = state;
    folder.st_mode = S_IFDIR | 0755;
    // One thing differs from the noted state in each case after the first: size, seconds,
    // nanoseconds or type of the copy, size or time of the player file, its path, or its player.
    // Any one of them is enough to send the file back to a comparison by content.
    const struct {
        const char* what;
        struct stat copy;
        CopyNote::Source from;
        struct stat source;
        bool holds;
    } cases[] = {
        {"as noted", state, from, state, true},
        {"the copy of another size", fileState(1001, 1199145600, 0), from, state, false},
        {"the copy of another time", fileState(1000, 1199145601, 0), from, state, false},
        {"the copy a nanosecond later", fileState(1000, 1199145600, 1), from, state, false},
        {"the copy no regular file", folder, from, state, false},
        {"the player file of another time", state, from, fileState(1000, 1199145602, 0), false},
        {"the player file of another size", state, from, fileState(999, 1199145600, 0), false},
        {"another path", state, {"Pod", "F01/A.mp3"}, state, false},
        {"another player", state, {"Other Pod", "F00/A.mp3"}, state, false},
    };
    // The content is the same whatever the name was given by.
    for (const auto naming : {ownName, afterTags}) {
        const CopyNote note = CopyNote::of(state, from, state, naming);
        for (const auto& c : cases)
            EXPECT_EQ(note.holds(c.copy, c.from, c.source), c.holds) << c.what;
    }
}

TEST(CopyNoteHolds, AFileSeenToHoldMoreSongsKeepsThemWhileItIsUnchanged)
{
    const struct stat copy = fileState(1000, 1199145600, 0);
    const CopyNote::Source first{"Pod", "F00/A.mp3"};
    const CopyNote::Source second{"Pod", "F01/A.mp3"};
    // with() adds a player file to a note for the same copy. The second song's time differs from
    // the copy's and is written out as 1199145700, while the first keeps its "=".
    const CopyNote note =
        CopyNote::of(copy, first, copy, ownName).with(copy, second, fileState(1000, 1199145700, 0), ownName);
    EXPECT_EQ(note.text(), "1 1000 1199145600\nown = Pod/F00/A.mp3\nown 1199145700 Pod/F01/A.mp3\n");
    // The first song was touched on the player: its line is renewed, and goes last; met under
    // the other naming it gains a line of its own.
    EXPECT_EQ(note.with(copy, first, fileState(1000, 1199145800, 0), ownName).text(),
              "1 1000 1199145600\nown 1199145700 Pod/F01/A.mp3\nown 1199145800 Pod/F00/A.mp3\n");
    EXPECT_EQ(note.with(copy, first, copy, afterTags).text(),
              "1 1000 1199145600\nown = Pod/F00/A.mp3\nown 1199145700 Pod/F01/A.mp3\ntags = Pod/F00/A.mp3\n");
    // The copy was touched: nothing noted before counts for it any more.
    const struct stat touched = fileState(1000, 1199145900, 0);
    // The copy's time is now 1199145900, so the earlier lines spoke of a state that is gone, and
    // only the player file just compared is kept. Its time, 1199145600, no longer equals the
    // copy's and is written out instead of "=".
    EXPECT_EQ(note.with(touched, second, copy, ownName).text(), "1 1000 1199145900\nown 1199145600 Pod/F01/A.mp3\n");
    // The oldest go beyond the most a note names.
    CopyNote many = note;
    // Adds as many player files as a note may name to the two it has, so F00 and F01, the oldest,
    // must both go. The lines left are those player files and the one for the copy's state. F25
    // comes at i = 15, so the last check counts on a limit of at least 16.
    for (std::size_t i = 0; i < CopyNote::mostSources; ++i)
        many = many.with(copy, {"Pod", "F" + std::to_string(10 + i) + "/A.mp3"}, copy, ownName);
    const std::string text = many.text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(CopyNote::mostSources + 1));
    EXPECT_EQ(text.find("F00/"), std::string::npos);
    EXPECT_EQ(text.find("F01/"), std::string::npos);
    EXPECT_NE(text.find("F25/"), std::string::npos);
}

// Notes the files opened (or with IN_ACCESS, read) in some folders, from its making on.
class OpenWatch {
public:
    // Non-blocking, so that opened() can drain the queue and come back when it is empty instead of
    // waiting for another event. A watch covers the files directly in a folder but not those in
    // folders below it, so nested folders have to be listed by themselves.
    explicit OpenWatch(const std::vector<std::string>& folders, std::uint32_t events = IN_OPEN)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        // An event names its folder by the watch descriptor alone, so the path is kept under that
        // number to build the full name later.
        for (const std::string& folder : folders)
            folders_[::inotify_add_watch(fd_, folder.c_str(), events)] = folder;
    }
    ~OpenWatch() { ::close(fd_); }
    // The object owns its descriptor and closes it when destroyed; a copy would close the same one
    // a second time.
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The files opened (or read) since the last call, as "FOLDER/NAME".
    std::set<std::string> opened()
    {
        // A set, because one file may be opened or read many times. Reading the events also takes
        // them off the queue, so a second call reports just what has happened since.
        std::set<std::string> files;
        // The buffer is read as inotify_event structures further down and must be aligned for
        // them. One read can bring several events; the outer loop goes on until read returns -1
        // for an empty queue.
        alignas(inotify_event) char buffer[8192];
        for (ssize_t length; (length = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Listing a watched folder raises events too. Those for the folder itself carry no
                // name, and those for a folder inside it are marked IN_ISDIR; both are left out,
                // so walking the player does not count as opening a song.
                if (event->len > 0 && (event->mask & IN_ISDIR) == 0)
                    files.insert(folders_[event->wd] + "/" + event->name);
                // Events vary in length: len counts the name with the zero bytes that pad it, so
                // the step is the fixed part plus len and not the length of the string.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return files;
    }

private:
    int fd_;
    std::map<int, std::string> folders_;
};

// The note as it lies on the file, or an empty string when there is none or it can't be read. The
// "l" form looks at the path itself and does not follow a link there.
std::string attributeOf(const std::string& path)
{
    char value[4096];
    const ssize_t length = ::lgetxattr(path.c_str(), CopyNote::attributeName, value, sizeof value);
    return length < 0 ? std::string() : std::string(value, static_cast<std::size_t>(length));
}

void setModified(const std::string& path, time_t seconds, long nanoseconds = 0)
{
    // utimensat takes the access time first and the modification time second. The nanoseconds go
    // to the second alone, the one that notes record.
    const timespec times[2] = {{seconds, 0}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class FlatFolderNoteTest : public ::testing::Test {
public:  // to the cases' changes too
    // The tests below need a place to keep notes. Setting the attribute on a scratch file finds
    // out whether there is one; a skip in SetUp keeps the test's body from running, so a temporary
    // folder without attributes gives a skip and not a row of failures.
    void SetUp() override
    {
        tree.write("probe", "");
        if (::setxattr((tree / "probe").c_str(), CopyNote::attributeName, "x", 1, 0) != 0)
            GTEST_SKIP() << "the file system of the temporary folder keeps no extended attributes";
    }
    static std::string music(const std::string& relative) { return Sandbox::music("Pod", relative); }
    std::string output(const std::string& relative = "") const
    {
        return "home/Desktop/Songlift" + (relative.empty() ? "" : "/" + relative);
    }
    // A song of its own: `size` bytes from `seed`.
    void writeSong(const std::string& relative, char seed, std::size_t size = 3000, time_t modified = 1199145600) const
    {
        // The bytes count up from the seed and start over after 61, so songs with different seeds
        // differ from the first byte on. Size and time have defaults, so two such songs can be
        // told apart by content alone.
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(seed + static_cast<char>(i % 61));
        tree.write(relative, bytes);
        // Set after the write, as writing the file moves its modification time to now.
        setModified(tree / relative, modified);
    }
    // One whole recovery of the player "Pod" with no stop asked for, so it runs to its end. Its
    // summary tells how many songs were copied and how many were found there.
    RecoverySummary recover(RecoveryWorker::Naming naming = RecoveryWorker::Naming::OwnNames) const
    {
        Silent silent;
        return RecoveryWorker::run(sandbox.host(), "Pod", silent, {}, naming);
    }
    // The player file at `path`, open for writing only: any read of it fails.
    static player::MountedFile unreadable(const std::string& path)
    {
        // A descriptor opened for writing still gives the file's state through fstat, but read on
        // it fails. A song that FlatFolder reports as AlreadyThere through it can therefore have
        // been found by its note alone.
        platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
        struct stat info {};
        if (fd.valid())
            ::fstat(fd.get(), &info);
        return player::MountedFile(std::move(fd), info, path);
    }

    class Silent final : public ProgressListener {
    public:
        void setMaxValue(double) override {}
        void incrementBy(double) override {}
    };

    Sandbox sandbox{Sandbox::ProcessHost::Kept};
    // Refers into the sandbox and so must be declared after it: members are set up in the order of
    // their declaration.
    const testing_support::TempTree& tree = sandbox.tree();
};

TEST_F(FlatFolderNoteTest, ACopyCarriesItsNoteAndIsThereByItWithoutAnyRead)
{
    writeSong(music("F00/KQRT.mp3"), 'a');
    writeSong(music("F01/ZXWV.mp3"), 'b');
    ASSERT_EQ(recover().copied, 2U);
    EXPECT_EQ(attributeOf(tree / output("KQRT.mp3")), "1 3000 1199145600\nown = Pod/F00/KQRT.mp3\n");
    // Written after the recovery, so it has neither a copy nor a note, and adding it below has no
    // way around reading it.
    writeSong(music("F02/NEWW.mp3"), 'c');

    platform::Status status;
    const std::optional<FlatFolder> folder = FlatFolder::open(sandbox.host(), RecoveryWorker::outputFolder, status);
    ASSERT_TRUE(folder) << status.message();
    const player::MountedFile copied = unreadable(tree / music("F00/KQRT.mp3"));
    const struct stat& info = copied.state();
    EXPECT_EQ(folder->add(copied, info, "KQRT.mp3", {"Pod", "F00/KQRT.mp3"}).outcome, FlatFolder::Outcome::AlreadyThere);
    // The same name from another folder or player, or a file never copied, would be read.
    EXPECT_EQ(folder->add(copied, info, "KQRT.mp3", {"Pod", "F09/KQRT.mp3"}).outcome, FlatFolder::Outcome::Failed);
    EXPECT_EQ(folder->add(copied, info, "KQRT.mp3", {"Other Pod", "F00/KQRT.mp3"}).outcome,
              FlatFolder::Outcome::Failed);
    const player::MountedFile fresh = unreadable(tree / music("F02/NEWW.mp3"));
    EXPECT_EQ(folder->add(fresh, fresh.state(), "NEWW.mp3", {"Pod", "F02/NEWW.mp3"}).outcome, FlatFolder::Outcome::Failed);
    // The failed adds must leave nothing behind, neither an empty NEWW.mp3 nor a second KQRT.
    EXPECT_EQ(tree.list(output()), (std::vector<std::string>{"KQRT.mp3", "ZXWV.mp3"}));
}

// The kernel's copy of a song that grew or shrank since it was listed: the copy holds the song as
// listed, or as far as it now reaches, and the result says how many bytes it holds.
TEST_F(FlatFolderNoteTest, ASongThatChangedSinceItsListingIsCopiedAsListedOrAsFarAsItReaches)
{
    // "listed" is the size the recovery was told, "onDisk" the size the file really has. The copy
    // ends at the smaller of the two: 2000 bytes for both the grown and the shrunk song, 3000 for
    // the unchanged one.
    const struct {
        const char* what;
        std::size_t listed;
        std::size_t onDisk;
    } cases[] = {{"grew", 2000, 3000}, {"shrank", 3000, 2000}, {"unchanged", 3000, 3000}};
    platform::Status status;
    const std::optional<FlatFolder> folder = FlatFolder::open(sandbox.host(), RecoveryWorker::outputFolder, status);
    ASSERT_TRUE(folder) << status.message();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string(c.what) + ".mp3";
        writeSong(music("F00/" + name), 'a', c.onDisk);
        platform::UniqueFd fd(::open((tree / music("F00/" + name)).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        struct stat listed {};
        ASSERT_EQ(::fstat(fd.get(), &listed), 0);
        // Stands in for a listing made earlier: the file's true state with another size put in.
        // The same state goes to the MountedFile and to add, so neither knows the real length
        // beforehand.
        listed.st_size = static_cast<off_t>(c.listed);
        const player::MountedFile song(std::move(fd), listed, tree / music("F00/" + name));
        const FlatFolder::Result result = folder->add(song, listed, name, {"Pod", "F00/" + name});
        ASSERT_EQ(result.outcome, FlatFolder::Outcome::Copied) << result.status.message();
        const std::size_t held = std::min(c.listed, c.onDisk);
        EXPECT_EQ(result.size, held);
        // Bytes that the song no longer has are not unreadable ones. A range noted for them would
        // mark the copy as damaged.
        EXPECT_TRUE(result.unreadable.empty());
        EXPECT_EQ(tree.read(output(name)), tree.read(music("F00/" + name)).substr(0, held));
    }
}

TEST_F(FlatFolderNoteTest, TwoSongsOfOneNameSizeAndTimeBothArriveAfterAnInterruption)
{
    writeSong(music("F00/ABCD.mp3"), 'a');
    writeSong(music("F01/ABCD.mp3"), 'b');
    writeSong(music("F02/ABCD.mp3"), 'a');  // the first song again
    // Stops the first run after one song, so that the others meet a folder that already holds a
    // file of their name, size and time.
    std::stop_source stop;
    StopAfter stopper(stop, 1);
    const RecoverySummary interrupted = RecoveryWorker::run(sandbox.host(), "Pod", stopper, stop.get_token());
    ASSERT_EQ(interrupted.copied, 1U);

    const RecoverySummary rerun = recover();
    // The first song is there already, the second has the name but other content and becomes "ABCD
    // 2.mp3", and the third has the first one's content and gets no file of its own. Hence one
    // copied and two there.
    EXPECT_EQ(rerun.copied, 1U);
    EXPECT_EQ(rerun.alreadyThere, 2U);
    EXPECT_EQ(tree.list(output()), (std::vector<std::string>{"ABCD 2.mp3", "ABCD.mp3"}));
    EXPECT_EQ(tree.read(output("ABCD 2.mp3")), tree.read(music("F01/ABCD.mp3")));
    // The song found twice is noted for both of its player files.
    EXPECT_EQ(attributeOf(tree / output("ABCD.mp3")),
              "1 3000 1199145600\nown = Pod/F00/ABCD.mp3\nown = Pod/F02/ABCD.mp3\n");

    // Made after the rerun, which had to read songs to compare them. From here on the notes name
    // all three player files, so the third run has no reason to open one.
    OpenWatch opens({tree / music("F00"), tree / music("F01"), tree / music("F02")});
    const RecoverySummary third = recover();
    EXPECT_EQ(third.copied, 0U);
    EXPECT_EQ(third.alreadyThere, 3U);
    EXPECT_EQ(opens.opened(), std::set<std::string>{});
}

TEST_F(FlatFolderNoteTest, ANameThatNoLongerHasItsNotedStateIsComparedByContent)
{
    // "copied" tells the two endings apart. With 0 the content still matches and the file that is
    // there is kept; with 1 it differs, and the player's song arrives beside it under a new name.
    const struct {
        const char* what;
        std::function<void(const FlatFolderNoteTest&)> change;
        std::size_t copied;  // 0: found there by content
    } cases[] = {
        {"the copy touched", [](const FlatFolderNoteTest& t) { setModified(t.tree / t.output("AAAA.mp3"), 1199145700); }, 0},
        {"the copy rewritten, the same size",
         [](const FlatFolderNoteTest& t) { t.writeSong(t.output("AAAA.mp3"), 'x', 3000, 1199145700); }, 1},
        {"the copy cut short, its time kept",
         [](const FlatFolderNoteTest& t) {
             // Cutting the file also changes its time, so the time is put back. The one missing
             // byte, 2999 against 3000, is then all that tells the copy from its note.
             ASSERT_EQ(::truncate((t.tree / t.output("AAAA.mp3")).c_str(), 2999), 0);
             setModified(t.tree / t.output("AAAA.mp3"), 1199145600);
         },
         1},
        {"the song touched on the player",
         [](const FlatFolderNoteTest& t) { setModified(t.tree / t.music("F00/AAAA.mp3"), 1199145700); }, 0},
        {"the song rewritten on the player, the same size",
         [](const FlatFolderNoteTest& t) { t.writeSong(t.music("F00/AAAA.mp3"), 'y', 3000, 1199145700); }, 1},
        {"a note of another player's file",
         [](const FlatFolderNoteTest& t) {
             const char* text = "1 3000 1199145600\nown = Other Pod/F00/AAAA.mp3\n";
             ASSERT_EQ(::setxattr((t.tree / t.output("AAAA.mp3")).c_str(), CopyNote::attributeName, text,
                                  std::strlen(text), 0), 0);
         },
         0},
        {"a note that is none",
         [](const FlatFolderNoteTest& t) {
             ASSERT_EQ(::setxattr((t.tree / t.output("AAAA.mp3")).c_str(), CopyNote::attributeName, "x", 1, 0), 0);
         },
         0},
        {"no note", [](const FlatFolderNoteTest& t) {
             ASSERT_EQ(::removexattr((t.tree / t.output("AAAA.mp3")).c_str(), CopyNote::attributeName), 0);
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tree / output());
        writeSong(music("F00/AAAA.mp3"), 'a');
        ASSERT_EQ(recover().copied, 1U);
        c.change(*this);
        // Read after the change, since some cases rewrite the player's song, and before the watch
        // is made, since this read would otherwise be recorded as an open.
        const std::string song = tree.read(music("F00/AAAA.mp3"));

        OpenWatch opens({tree / music("F00")});
        const RecoverySummary compared = recover();
        EXPECT_EQ(compared.copied, c.copied);
        EXPECT_EQ(compared.alreadyThere, 1 - c.copied);
        // The song on the player must have been opened: that is what shows the comparison by
        // content, as the counts alone would look the same had the note been believed. The call
        // also empties the queue for the quick run below.
        EXPECT_EQ(opens.opened(), std::set<std::string>{tree / music("F00/AAAA.mp3")});
        // Where the content differs, the song goes to "AAAA 2.mp3" and does not replace the file
        // that holds the name.
        EXPECT_EQ(tree.read(output(c.copied == 0 ? "AAAA.mp3" : "AAAA 2.mp3")), song);
        // What was compared is known from then on.
        const RecoverySummary quick = recover();
        EXPECT_EQ(quick.alreadyThere, 1U);
        EXPECT_EQ(opens.opened(), std::set<std::string>{});
    }
}

TEST_F(FlatFolderNoteTest, SongsThatTheirOwnerMayNotWriteKeepTheirPermissionsAndTheirNote)
{
    // The mask can be read only by setting it, so it is set to some value and put back at once.
    // The copy's expected mode depends on it: with 022 a song of 0555 stays 0555, with 077 a song
    // of 0444 becomes 0400.
    const mode_t umask = ::umask(022);
    ::umask(umask);
    for (const mode_t mode : {0444, 0400, 0555}) {
        SCOPED_TRACE(mode);
        std::filesystem::remove_all(tree / output());
        writeSong(music("F00/AAAA.mp3"), 'a');
        ASSERT_EQ(::chmod((tree / music("F00/AAAA.mp3")).c_str(), mode), 0);
        ASSERT_EQ(recover().copied, 1U);
        struct stat copy {};
        ASSERT_EQ(::stat((tree / output("AAAA.mp3")).c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, mode & ~umask);
        // On Linux a user attribute can be set only on a file one may write, so a copy made
        // read-only before its note is attached would end up without one. The mode and the note
        // both being there shows that the two steps agree.
        EXPECT_NE(attributeOf(tree / output("AAAA.mp3")), "");
        OpenWatch opens({tree / music("F00")});
        EXPECT_EQ(recover().alreadyThere, 1U);
        EXPECT_EQ(opens.opened(), std::set<std::string>{});
    }
}

// A rated copy is noted with the size it has once the amendment is written, the player file's
// size only where the two differ, keeps the player file's permissions, and is then there by its
// note alone, for a recovery that keeps the ratings and for one that does not.
TEST_F(FlatFolderNoteTest, ARatedCopyIsNotedWithItsOwnSizeAndIsThereByItsNote)
{
    using Write = FlatFolder::Amendment::Outcome;
    // Three bytes written over the start leave the size at 3000, so the note says just "rated". A
    // hundred written at offset 3000 make it 3100, and the note then names the player file's 3000.
    // A refused amendment still gives a copy, noted as rated like the one written in place, so a
    // later run does not take it up again.
    const struct {
        const char* what;
        std::function<Write(int fd)> write;
        mode_t mode;
        const char* text;
    } cases[] = {
        {"written in place", [](int fd) { return ::pwrite(fd, "ID3", 3, 0) == 3 ? Write::Written : Write::Spoiled; },
         0644, "1 3000 1199145600\nrated\nown = Pod/F00/AAAA.mp3\n"},
        {"written in place, the song read-only",
         [](int fd) { return ::pwrite(fd, "ID3", 3, 0) == 3 ? Write::Written : Write::Spoiled; }, 0444,
         "1 3000 1199145600\nrated\nown = Pod/F00/AAAA.mp3\n"},
        {"grown",
         [](int fd) {
             const std::string frames(100, 't');
             return ::pwrite(fd, frames.data(), frames.size(), 3000) == 100 ? Write::Written : Write::Spoiled;
         },
         0644, "1 3100 1199145600\nrated 3000\nown = Pod/F00/AAAA.mp3\n"},
        {"refused", [](int) { return Write::Refused; }, 0644, "1 3000 1199145600\nrated\nown = Pod/F00/AAAA.mp3\n"},
    };
    const mode_t umask = ::umask(022);
    ::umask(umask);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tree / output());
        writeSong(music("F00/AAAA.mp3"), 'a');
        ASSERT_EQ(::chmod((tree / music("F00/AAAA.mp3")).c_str(), c.mode), 0);
        platform::Status status;
        const std::optional<FlatFolder> folder = FlatFolder::open(sandbox.host(), RecoveryWorker::outputFolder, status);
        ASSERT_TRUE(folder) << status.message();
        platform::UniqueFd fd(::open((tree / music("F00/AAAA.mp3")).c_str(), O_RDONLY | O_CLOEXEC));
        struct stat listed {};
        ASSERT_EQ(::fstat(fd.get(), &listed), 0);
        const player::MountedFile song(std::move(fd), listed, tree / music("F00/AAAA.mp3"));
        // Hands the case's write to FlatFolder, which calls it with the descriptor of the copy.
        // The string that comes along is not needed here.
        const FlatFolder::Amendment amendment{[&](int copy, const std::string&) { return c.write(copy); }};
        const FlatFolder::Result result =
            folder->add(song, listed, "AAAA.mp3", {"Pod", "F00/AAAA.mp3"}, ownName, {}, &amendment);
        ASSERT_EQ(result.outcome, FlatFolder::Outcome::Copied) << result.status.message();
        EXPECT_EQ(attributeOf(tree / output("AAAA.mp3")), c.text);
        struct stat copy {};
        ASSERT_EQ(::stat((tree / output("AAAA.mp3")).c_str(), &copy), 0);
        EXPECT_EQ(copy.st_mode & 07777, c.mode & ~umask);

        // A later recovery, to which the player's file no longer reads: only the note can find
        // the copy.
        ASSERT_EQ(::chmod((tree / music("F00/AAAA.mp3")).c_str(), 0644), 0);
        const player::MountedFile gone = unreadable(tree / music("F00/AAAA.mp3"));
        // Opened anew, so that nothing the first FlatFolder kept in memory can answer for the note
        // on the file.
        const std::optional<FlatFolder> again = FlatFolder::open(sandbox.host(), RecoveryWorker::outputFolder, status);
        ASSERT_TRUE(again) << status.message();
        // Asked with the amendment and then without it, the copy is there both times. The song
        // can't be read through this descriptor, so a note that was not believed would show as
        // Failed.
        EXPECT_EQ(again->add(gone, listed, "AAAA.mp3", {"Pod", "F00/AAAA.mp3"}, ownName, {}, &amendment).outcome,
                  FlatFolder::Outcome::AlreadyThere);
        EXPECT_EQ(again->add(gone, listed, "AAAA.mp3", {"Pod", "F00/AAAA.mp3"}).outcome,
                  FlatFolder::Outcome::AlreadyThere);
        EXPECT_EQ(tree.list(output()), std::vector<std::string>{"AAAA.mp3"});
    }
}

TEST_F(FlatFolderNoteTest, AReRunUnderOwnNamesOpensOnlyWhatIsNewOrChanged)
{
    // More files than the first block of the quick check, in nested folders and at the top.
    std::vector<std::string> folders{tree / music(""), tree / music("F00"), tree / music("F01"),
                                     tree / music("F01/deeper")};
    // The songs go in turn to F00, F01 and F01/deeper, 200 to each. Their numbers run from S1000
    // to S1599 and their sizes from 1000 to 1599 bytes.
    for (int i = 0; i < 600; ++i) {
        const std::string folder = i % 3 == 0 ? "F00/" : i % 3 == 1 ? "F01/" : "F01/deeper/";
        writeSong(music(folder + "S" + std::to_string(1000 + i) + ".mp3"), static_cast<char>('a' + i % 20),
                  1000 + static_cast<std::size_t>(i));
    }
    writeSong(music(".hidden"), 'h');
    tree.link(music("F01/LINK.mp3"), "../F00/S1000.mp3");
    // The 600 songs, the hidden file and the link. The link has S1000's content but a name of its
    // own, so it arrives as a copy of its own.
    ASSERT_EQ(recover().copied, 602U);

    // S1003 was written with i = 3, so it lies in F00 and has 1003 bytes. It keeps that size and
    // changes in content and time, which makes it one of the two songs to copy; of the 602 there
    // before, 601 are left unchanged.
    writeSong(music("F00/S1003.mp3"), 'z', 1003, 1199145700);
    writeSong(music("F01/NEWW.mp3"), 'n');
    OpenWatch opens(folders);
    const RecoverySummary rerun = recover();
    EXPECT_EQ(rerun.copied, 2U);
    EXPECT_EQ(rerun.alreadyThere, 601U);  // the link among them
    EXPECT_TRUE(rerun.failed.empty());
    // The link is opened, as the copy opens links, and its note says it is there.
    EXPECT_EQ(opens.opened(), (std::set<std::string>{tree / music("F00/S1000.mp3"), tree / music("F00/S1003.mp3"),
                                                      tree / music("F01/NEWW.mp3")}));
    EXPECT_EQ(tree.read(output("S1003 2.mp3")), tree.read(music("F00/S1003.mp3")));
}

// A small tagged song brought to an exact size with a fill byte. Songs made with the same title,
// artist and size differ in the fill alone, past the tag and the frames, so a look at their tags
// can't tell them apart.
std::string mp3(const std::string& title, const std::string& artist, std::size_t size, char fill)
{
    std::string bytes = tagbytes::id3v2(title, artist) + tagbytes::mpegFrames(2);
    bytes.resize(size, fill);
    return bytes;
}

TEST_F(FlatFolderNoteTest, NamedAfterTagsTwoSongsOfOneNameBothArriveAndAReRunReadsNoTags)
{
    // Two different songs with the same tags, size and time; and one more.
    tree.write(music("F00/KQRT.mp3"), mp3("Low Hum", "Octave", 5000, 'a'));
    tree.write(music("F01/ZXWV.mp3"), mp3("Low Hum", "Octave", 5000, 'b'));
    tree.write(music("F02/PLMN.mp3"), mp3("Soft Rain", "Octave", 5000, 'c'));
    for (const char* song : {"F00/KQRT.mp3", "F01/ZXWV.mp3", "F02/PLMN.mp3"})
        setModified(tree / music(song), 1199145600);
    // The first run stops after one song, so the second meets a tag name that is taken and has to
    // settle by content whether the song behind it is the same.
    std::stop_source stop;
    StopAfter stopper(stop, 1);
    ASSERT_EQ(RecoveryWorker::run(sandbox.host(), "Pod", stopper, stop.get_token(), RecoveryWorker::Naming::AfterTags).copied, 1U);

    const RecoverySummary rerun = recover(RecoveryWorker::Naming::AfterTags);
    EXPECT_EQ(rerun.copied, 2U);
    EXPECT_EQ(rerun.alreadyThere, 1U);
    EXPECT_EQ(tree.list(output()),
              (std::vector<std::string>{"Octave - Low Hum 2.mp3", "Octave - Low Hum.mp3", "Octave - Soft Rain.mp3"}));
    EXPECT_EQ(tree.read(output("Octave - Low Hum 2.mp3")), tree.read(music("F01/ZXWV.mp3")));
    // The note keeps the song's path on the player and not the name built from its tags. That is
    // how a later run can find the copy before it has read any tag.
    EXPECT_EQ(attributeOf(tree / output("Octave - Low Hum 2.mp3")), "1 5000 1199145600\ntags = Pod/F01/ZXWV.mp3\n");

    // Watches for reads and not for opens: what is claimed for this naming is that no tags are
    // read, and a file that is merely opened does not break that.
    OpenWatch reads({tree / music("F00"), tree / music("F01"), tree / music("F02")}, IN_ACCESS);
    const RecoverySummary third = recover(RecoveryWorker::Naming::AfterTags);
    EXPECT_EQ(third.alreadyThere, 3U);
    EXPECT_EQ(reads.opened(), std::set<std::string>{});
    // Under own names the songs have other names: they arrive again, and are read for it.
    EXPECT_EQ(recover().copied, 3U);
    EXPECT_EQ(reads.opened().size(), 3U);
}

// The number goes into both the title and the fill byte, so the songs get different names after
// their tags and different content.
std::string taggedSong(int i, std::size_t size)
{
    std::string bytes = tagbytes::id3v2("Song " + std::to_string(i), "Octave") + tagbytes::mpegFrames(2);
    bytes.resize(size, static_cast<char>(i));
    return bytes;
}

TEST_F(FlatFolderNoteTest, AReRunAfterAnInterruptionReadsOnlyTheMissingSongsFromAFaultyPlayerInEitherNaming)
{
    // The faulty player can't be set up everywhere. Where it can't, the reason it gives becomes
    // the reason for the skip.
    if (const std::string why = testing_support::FaultyPlayer::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    // Eight of the twelve songs are copied before the stop, which leaves four of 262144 bytes
    // each, 1048576 in all, for the rerun to read.
    constexpr int songs = 12;
    constexpr int beforeTheStop = 8;
    constexpr std::size_t size = 256 * 1024;
    for (int i = 0; i < songs; ++i) {
        // The songs go to a folder of their own laid out like a player, and the faulty player
        // below shows it as the volume "Pod". What the recovery reads then passes through the
        // player's counts.
        const std::string path = "source/" + player::PlayerLayout::pathOfMusic("F0" + std::to_string(i % 3) + "/S" + std::to_string(10 + i) + ".mp3");
        tree.write(path, taggedSong(i, size));
        setModified(tree / path, 1199145600);
    }
    testing_support::FaultyPlayer player(tree / "source", tree / "Volumes/Pod");
    ASSERT_EQ(player.failure(), "");

    for (const auto naming : {RecoveryWorker::Naming::OwnNames, RecoveryWorker::Naming::AfterTags}) {
        const bool tags = naming == RecoveryWorker::Naming::AfterTags;
        SCOPED_TRACE(tags ? "after tags" : "own names");
        // The second naming starts from an empty output, so copies made under the first can't be
        // counted as there.
        std::filesystem::remove_all(tree / output());
        std::stop_source stop;
        StopAfter stopper(stop, beforeTheStop);
        ASSERT_EQ(RecoveryWorker::run(sandbox.host(), "Pod", stopper, stop.get_token(), naming).copied, std::size_t{beforeTheStop});

        // The counts run on over the player's life, so what a run read is the difference between
        // the count before it and the one after.
        const auto before = player.counts();
        const RecoverySummary rerun = recover(naming);
        const auto between = player.counts();
        EXPECT_EQ(rerun.copied, std::size_t{songs - beforeTheStop});
        EXPECT_EQ(rerun.alreadyThere, std::size_t{beforeTheStop});
        ASSERT_TRUE(before && between);
        // The songs copied are read once; named after their tags, their tags too (a few blocks,
        // about 15 KB here), and no others'.
        const std::uint64_t missing = (songs - beforeTheStop) * size;
        // Under own names both limits are the same number, so the rerun must read exactly 1048576
        // bytes. After tags it may read up to 32 KB more for each of the four songs, 1179648 at
        // most; reading even one of the songs already there in full would go past that.
        EXPECT_GE(between->bytes - before->bytes, missing);
        EXPECT_LE(between->bytes - before->bytes, missing + (tags ? (songs - beforeTheStop) * 32 * 1024 : 0));

        // Once all are there, not even the tags are read, and under own names no song is opened.
        const RecoverySummary third = recover(naming);
        const auto after = player.counts();
        ASSERT_TRUE(after);
        EXPECT_EQ(third.alreadyThere, std::size_t{songs});
        EXPECT_EQ(after->bytes, between->bytes);
        // Opens are compared under own names alone; for the other naming the test asks just that
        // no bytes are read.
        if (!tags) {
            EXPECT_EQ(after->opens, between->opens);
        }
        EXPECT_EQ(tree.list(output()).size(), std::size_t{songs});
    }
}

} // namespace
} // namespace recovery
