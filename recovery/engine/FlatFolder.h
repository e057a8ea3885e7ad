// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CopyNote.h"
#include "MachineFiles.h"
#include "OpenFolder.h"
#include "PendingFile.h"
#include "PlayerFile.h"
#include "RescueCopy.h"
#include "Status.h"
#include "Utf8Cut.h"

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {
class Host;
}

namespace recovery {

// The output folder of a recovery: one flat folder in which no file is ever replaced or removed.
// A file arrives under its own name, or "NAME 2.EXT", "NAME 3.EXT", ... when that name is taken
// by a different file; a name that already holds identical content means the file is there.
// A copy takes its name only once it is complete, with the player's dates and its note
// (CopyNote), by which a later recovery knows it without reading it. A song of which some bytes
// could not be read on the player keeps every byte that did, zeros for the rest, and arrives as
// "NAME (damaged).EXT" by the same rules, so that it is never taken for a whole one.
class FlatFolder {
public:
    enum class Outcome { Copied, AlreadyThere, Failed };
    struct Result {
        Outcome outcome;
        platform::Status status;  // why it failed
        std::string name;  // Copied or AlreadyThere: the name the file has in the folder
        // Copied: the ranges of the song that could not be read (zeros in the copy), none for a
        // whole copy; and the bytes the copy holds.
        std::vector<RescueCopy::Range> unreadable = {};
        std::uint64_t size = 0;
        // Failed: the disk of the folder filled up while the file was written, though it had
        // room for it when the copy began.
        bool diskFilled = false;
        // Copied: the copy was to take an amendment and could not, and arrived as the
        // player's file is.
        bool amendmentRefused = false;
    };
    // What is written into a song's copy once it is complete, before it takes its name: the
    // player's ratings and play counts in its tags. A copy that took it, or was found unable to
    // take it, is noted as rated (CopyNote), and a later recovery with an amendment takes only
    // such copies for there. `write` gets the copy open for reading and writing and the name
    // it will take, and says whether it wrote (Written), found the copy unable to take it
    // without changing it (Refused), or failed half way (Spoiled: the copy is then made again,
    // and arrives as the player's file is).
    struct Amendment {
        enum class Outcome { Written, Refused, Spoiled };
        std::function<Outcome(int fd, const std::string& name)> write;
    };

    // Creates the folder at `path` (a path of the system, mapped by `host`) with its missing
    // parents and opens it; none when that fails, with `status` saying why.
    static std::optional<FlatFolder> open(const platform::Host& host, const std::string& path, platform::Status& status);
    // The output folder in `folder`, already open (a folder below another output folder).
    static FlatFolder of(platform::OpenFolder folder);

    // Removes the named temporaries that a killed recovery left behind (those that no running
    // recovery holds); nothing else. Only where the opening saw names of temporaries.
    void removeLeftoverTemporaries() const;
    // Adds `song`, a regular file of the player described by `source`, the player file `from`,
    // under `name` (given by `naming`) or the first free variant of it; `progress`, where given,
    // hears of each piece of the copy written. The file is there when a name up to the first
    // free one holds it by its note (findByNote), without reading; otherwise each name taken is
    // compared by content, and one found to hold the same content gains `from` in its note. The
    // copy reaches `source`'s size at most (a file that grows is copied as it was listed); a song
    // that the disk of the folder has no room for fails with ENOSPC before any of it is written.
    // The kernel copies a song that has a descriptor; one without, and the rest of one whose
    // kernel copy fails on a read, is copied through its reads as a rescue reads (RescueCopy):
    // the copy of a song some of whose bytes do not read is Copied under the name's damaged
    // form (damagedName), with its unreadable ranges.
    // With `amendment`, a whole copy takes it before its name (a damaged one does not, nor is
    // it noted as rated), and only a rated copy counts as there.
    Result add(const player::PlayerFile& song, const struct stat& source, const std::string& name,
               const CopyNote::Source& from, Naming naming = Naming::OwnNames,
               const platform::MachineFiles::CopyProgress& progress = {}, const Amendment* amendment = nullptr) const;

    // Adds a file of the permission bits `mode` holding `content` under `name` or the first free
    // variant of it, by the same rules as `add`: complete before it is named, never replacing.
    Result addBytes(std::string_view content, const std::string& name, mode_t mode = 0644) const;
    // Puts `content` under `name`, as a file of this program's own that a later call replaces:
    // the first of `name`'s candidates that is free, holds `content`, or is a file this method
    // wrote (by its mark, the extended attribute ownFileMark), which is then replaced at once
    // (the folder never shows it half written) when its content differs. A file of anyone
    // else's is never touched: the next variant is tried. On a file system without extended
    // attributes every file counts as someone else's. Copied when a file was written or
    // replaced, AlreadyThere when it held `content`.
    Result putOwnBytes(std::string_view content, const std::string& name, mode_t mode = 0644) const;
    static constexpr const char* ownFileMark = "user.songlift-own";
    // The name of the file that holds `from`, found on the player as `source`, by the quick check
    // alone: `name` or one of its variants taken before the first free one, whose note holds
    // it; none when no such file does. Reads no file's content; safe on any thread.
    // With `damaged`, the same of a damaged copy of `from` (one whose note holds unreadable
    // ranges), which is otherwise never taken for there.
    // With `rated`, only a rated copy's note counts (CopyNote::holds).
    std::optional<std::string> findByNote(const std::string& name, const struct stat& source,
                                          const CopyNote::Source& from, bool damaged = false, bool rated = false) const;
    // The name of the file named after its tags, whatever that name, whose note holds `from`,
    // found on the player as `source`: the quick check of a song to be named after its tags,
    // without reading them; none when no such file does. The folder's notes are read once, at
    // the first ask, and give only what they held then. Safe on any thread.
    std::optional<std::string> findNamedAfterTags(const struct stat& source, const CopyNote::Source& from,
                                                  bool rated = false) const;
    // Whether the folder held nothing when it was opened, and so no note of an earlier run.
    bool startedEmpty() const { return startedEmpty_; }
    // The folder itself, for the folders made inside it.
    const platform::OpenFolder& openFolder() const { return folder_; }

    static constexpr const char* temporaryPrefix = ".songlift-partial-";
    // The candidate name `index` (1 for the name itself) for `name`, at most `nameLimit` bytes:
    // a stem too long for the variant is shortened at a character boundary of UTF-8 (`fitName`).
    static std::string candidateName(const std::string& name, unsigned index, std::size_t nameLimit = fileNameLimit);
    // The name of a damaged copy of `name`: "KEMU.mp3" gives "KEMU (damaged).mp3", at most
    // `nameLimit` bytes, the stem shortened as candidateName shortens it.
    static std::string damagedName(const std::string& name, std::size_t nameLimit = fileNameLimit);

private:
    // The names of the files noted for each player file (volume, a zero byte, path) named
    // after its tags.
    struct NamedAfterTags {
        std::once_flag read;
        std::unordered_multimap<std::string, std::string> names;
    };
    // What `place` gives a name: whether the file already at a candidate name holds it, how
    // a new file is filled before it takes `candidate`, and, where given, the name that the
    // filled file asks for instead of the one it was placed under (a damaged copy's).
    struct Content {
        std::function<bool(const std::string& candidate)> heldBy;
        std::function<platform::Status(const platform::PendingFile& file, const std::string& candidate)> fill;
        mode_t mode;
        std::function<std::optional<std::string>()> renamed = {};
    };

    FlatFolder(platform::OpenFolder folder, std::size_t nameLimit, bool startedEmpty, bool mayHoldTemporaries)
        : folder_(std::move(folder)), nameLimit_(nameLimit), startedEmpty_(startedEmpty),
          mayHoldTemporaries_(mayHoldTemporaries), namedAfterTags_(std::make_unique<NamedAfterTags>()) {}
    // Gives `content` the first name of `name`'s candidates that is free or already holds it.
    Result place(const std::string& name, const Content& content) const;
    bool holdsSameContent(const player::PlayerFile& song, const struct stat& source, const std::string& candidate,
                          const CopyNote::Source& from, Naming naming, bool rated) const;
    bool holdsBytes(std::string_view content, const std::string& candidate) const;
    // Copies `song` into `copy` with its dates and its note; `progress`, where given, hears of
    // each piece written. `unreadable` gets the ranges that could not be read, `copied` the
    // bytes the copy holds. With `amendment` a whole copy takes it (`refused` tells whether it
    // could not).
    static platform::Status fill(const player::PlayerFile& song, const struct stat& source, const CopyNote::Source& from,
                                 Naming naming, const platform::PendingFile& copy, const std::string& shownName,
                                 const platform::MachineFiles::CopyProgress& progress,
                                 std::vector<RescueCopy::Range>& unreadable, std::uint64_t& copied,
                                 const Amendment* amendment, bool& refused);
    // The song `from`, whose damaged copy `damaged` this folder holds by its note: its unreadable
    // ranges read again from `song` into a copy of the damaged one, which takes `name` (or a
    // variant of it) when they all read, the damaged copy then removed; AlreadyThere as
    // `damaged`, with the ranges still unreadable, when some do not.
    Result repair(const player::PlayerFile& song, const struct stat& source, const std::string& name,
                  const std::string& damaged, const CopyNote::Source& from, Naming naming,
                  const Amendment* amendment) const;
    // Gives the filled copy open at `copy` the dates of `source`, its note (with `unreadable`)
    // and the permissions of `source`.
    // With `rated` the note says so.
    static platform::Status finish(const struct stat& source, const CopyNote::Source& from, Naming naming, int copy,
                                   const std::string& shownName, const std::vector<RescueCopy::Range>& unreadable,
                                   bool rated = false);
    // Gives the whole copy open at `copy` `amendment`, made again from `song` where it fails
    // half way; `refused` tells whether it could not take it.
    static platform::Status amend(const player::PlayerFile& song, const struct stat& source, int copy,
                                  const std::string& shownName, const std::string& name, const Amendment& amendment,
                                  bool& refused);
    // Whether the disk of the folder has room for `bytes` more.
    bool hasRoomFor(std::uint64_t bytes) const;
    void readNotesOfNamedAfterTags() const;

    platform::OpenFolder folder_;
    std::size_t nameLimit_;
    bool startedEmpty_;
    bool mayHoldTemporaries_;  // names of them were seen at the opening
    std::unique_ptr<NamedAfterTags> namedAfterTags_;
};

} // namespace recovery
