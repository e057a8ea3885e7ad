// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Naming.h"
#include "RescueCopy.h"

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recovery {

// What a file of the output folder holds: the player files whose content it was found, or
// written, to be, and the naming each was met under. A recovery that finds a name of the folder
// whose note names the very player file it is copying, with the same size and modification
// time on both sides as when the note was written, takes the file for there without reading
// either (the quick check, as rsync's); any other file of that name is compared by content. The
// note goes with the file: it is the extended attribute "user.songlift", set on a copy before
// the copy takes its name, so that no name is ever seen without its note, and replaced as a
// whole. A file system without extended attributes keeps none, and every file there is compared
// by content.
//
// The attribute is text, lines that each end in a newline:
//
//     1 SIZE TIME                      the format (1), and the file's size in bytes and its
//                                      modification time as the note was written
//     NAMING TIME VOLUME/PATH          one line for each player file found to hold the same
//                                      content, the oldest first: "own" where the file was given
//                                      the player file's own name (or a variant of it), "tags"
//                                      where the name after its tags; the player file's
//                                      modification time then, "=" where it is the file's own;
//                                      the volume name of its player; and its path below the
//                                      player's music folder
//
// A damaged copy (one with bytes that could not be read on the player, zeros in it) has, after
// the first line, one more:
//
//     unreadable OFFSET+LENGTH ...    the ranges of bytes that could not be read, in order, none
//                                      touching another, in decimal
//
// so that a later recovery reads those ranges alone (more ranges than the attribute's 4 KiB
// hold are kept as fewer, wider ones that cover them); a note without that line is that of a
// whole copy, as every note before it was. A copy into whose tags the player's ratings and
// play counts were written (or that was found unable to take them, and so arrived unchanged)
// has, after those, one more:
//
//     rated                           where the player file it was made from had the size
//                                      of the first line (the tag's padding held the new
//                                      frames, or the copy arrived unchanged)
//     rated SIZE                      where it had another: its size in bytes
//
// (notes written before the short form name the size on every rated copy, and read the same).
// TIME is the seconds since 1970 (UTC) and, where its nanoseconds are not zero, a dot and nine
// digits of them. In VOLUME and PATH the bytes below 0x20, 0x7F and "%" are written as "%" and
// two uppercase hexadecimal digits; every other byte stands as it is (names are bytes). A
// volume name holds no "/" (one would be written "%2F"), so the first "/" of a line ends it.
// Anything else is no note. The note of a copy is short, so that a file system that keeps
// small attributes in the file's own inode (ext4 with inodes of 256 bytes does up to 64 bytes)
// reads it at no cost; a player's file system keeps whole seconds, so a rated song's note is
// 58 bytes here:
//
//     1 4194304 1199145600
//     rated
//     own = Anna's iPod/F07/KQRT.mp3
class CopyNote {
public:
    struct Source {
        std::string volume;  // the player's volume name
        std::string path;    // below its music folder
        bool operator==(const Source&) const = default;
    };

    struct Entry {
        Naming naming;
        Source source;
        bool operator==(const Entry&) const = default;
    };

    static constexpr const char* attributeName = "user.songlift";
    // The most player files one note names; beyond, the oldest are forgotten.
    static constexpr std::size_t mostSources = 16;

    // The note of a file found as `copy` holding the content of `from`, found as `source`,
    // named by `naming`.
    static CopyNote of(const struct stat& copy, const Source& from, const struct stat& source, Naming naming);
    // The note `text` holds; none when it is none of this format.
    static std::optional<CopyNote> parse(std::string_view text);
    std::string text() const;

    // The note the entry `name` of the folder open at `folderFd` carries (not following a
    // link); none where it carries none that can be read.
    static std::optional<CopyNote> readOf(int folderFd, const std::string& name);
    // The note the file open at `fd` carries; none where it carries none that can be read.
    static std::optional<CopyNote> readFrom(int fd);
    // Sets the note on the file open at `fd`, replacing the one it had; false when the file
    // system or the file's permissions refuse it.
    bool writeTo(int fd) const;

    // Whether the file, found now as `copy`, holds the content of `from`, found now as `source`,
    // by this note: the file has the size and time noted, and `from` that size and the
    // time noted for it.
    // A note of a rated copy holds `from` whatever `rated` asks; one of a plain copy only where
    // `rated` is false: a recovery that keeps the ratings wants them in its copies.
    bool holds(const struct stat& copy, const Source& from, const struct stat& source, bool rated = false) const;
    // This note with `from`, found as `source` and named by `naming`, added or renewed, for the
    // file found as `copy` that was just seen to hold `from`'s content. The other player files
    // stay only while the file has the size and time noted; beyond mostSources the oldest go.
    CopyNote with(const struct stat& copy, const Source& from, const struct stat& source, Naming naming) const;
    // The player files named, with the naming each was met under.
    std::vector<Entry> entries() const;
    // The ranges of the copy that could not be read on the player; none for a whole copy.
    const std::vector<RescueCopy::Range>& unreadable() const { return unreadable_; }
    // This note for a copy whose unreadable ranges are `ranges`.
    CopyNote withUnreadable(std::vector<RescueCopy::Range> ranges) const;
    // Whether the copy was rated, and from a player file of what size.
    std::optional<long long> ratedFrom() const { return ratedFrom_; }
    // This note for a rated copy made from a player file of `sourceSize` bytes.
    CopyNote withRatedFrom(long long sourceSize) const;

    bool operator==(const CopyNote&) const = default;

private:
    struct Time {
        long long seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Time&) const = default;
    };
    struct Line {
        Time time;
        Entry entry;
        bool operator==(const Line&) const = default;
    };

    static Time timeOf(const struct timespec& time) { return {time.tv_sec, time.tv_nsec}; }

    long long size_ = 0;
    Time time_;
    std::vector<Line> sources_;
    std::vector<RescueCopy::Range> unreadable_;
    std::optional<long long> ratedFrom_;
};

} // namespace recovery
