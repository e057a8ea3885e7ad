// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlatFolder.h"

#include "FileExtension.h"
#include "FileManager.h"
#include "MachineFiles.h"
#include "UniqueFd.h"
#include "Utf8Cut.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace recovery {
namespace {

constexpr unsigned mostCandidates = 100000;

// Fills the ranges `was` of the damaged copy `name` in the folder `folderFd` (still the file
// `held` was, by its identity) with those of `improved`, a copy of it whose second look read
// some of them, and gives it `note`, which names the ranges that still did not read: a later
// recovery reads only what is still missing, and a disk that dies meanwhile has given what it
// could. Only the copy's zeros are written over, and its note is replaced last, so a write that
// fails half way loses nothing: the old note still names every range. The copy keeps its dates.
void keepWhatNowReads(int folderFd, const std::string& name, const struct stat& held, int improved,
                      const std::vector<RescueCopy::Range>& was, const CopyNote& note)
{
    const platform::UniqueFd out(::openat(folderFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat state {};
    if (!out.valid() || ::fstat(out.get(), &state) != 0 || state.st_ino != held.st_ino || state.st_dev != held.st_dev)
        return;
    const struct timespec dates[2] = {state.st_atim, state.st_mtim};
    std::vector<std::byte> buffer(std::size_t{64} << 10);
    bool written = true;
    for (const RescueCopy::Range& range : was) {
        for (std::uint64_t done = 0; written && done < range.length;) {
            const auto offset = static_cast<off_t>(range.offset + done);
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range.length - done));
            const ssize_t got = ::pread(improved, buffer.data(), want, offset);
            written = got > 0 && ::pwrite(out.get(), buffer.data(), static_cast<std::size_t>(got), offset) == got;
            done += written ? static_cast<std::uint64_t>(got) : 0;
        }
    }
    // The dates first, whatever was written: the note holds only while they are the player's.
    if (::futimens(out.get(), dates) == 0 && written)
        (void)note.writeTo(out.get());
}

// What a first look into the folder open at `folderFd` finds: whether it holds nothing, and
// whether it holds names of the temporaries of a killed run. Neither sorts the names nor asks
// about any entry, so that a large folder costs little more than its reading; a folder that
// cannot be read counts as holding something, temporaries perhaps.
struct FirstLook {
    bool empty = false;
    bool temporaries = true;
};

FirstLook lookInto(int folderFd)
{
    platform::UniqueFd fd(::dup(folderFd));
    DIR* folder = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
    if (folder == nullptr)
        return {};
    fd.release();  // the stream owns it now
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(folder, ::closedir);
    ::rewinddir(folder);  // the copy shares its position with `folderFd`
    FirstLook look{true, false};
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        look.empty = false;
        if (name.starts_with(FlatFolder::temporaryPrefix)) {
            look.temporaries = true;
            break;
        }
    }
    if (errno != 0)
        return {};
    return look;
}

} // namespace

std::optional<FlatFolder> FlatFolder::open(const platform::Host& host, const std::string& path, platform::Status& status)
{
    const platform::FileManager files(host);
    status = files.createDirectoryAtPath(path, true);
    if (!status.ok())
        return std::nullopt;
    auto folder = files.openFolderAtPath(path, status);
    if (!folder)
        return std::nullopt;
    return of(std::move(*folder));
}

FlatFolder FlatFolder::of(platform::OpenFolder folder)
{
    const long limit = ::fpathconf(folder.fd(), _PC_NAME_MAX);
    const FirstLook look = lookInto(folder.fd());
    return FlatFolder(std::move(folder), limit > 0 ? static_cast<std::size_t>(limit) : fileNameLimit, look.empty,
                      look.temporaries);
}

std::string FlatFolder::candidateName(const std::string& name, unsigned index, std::size_t nameLimit)
{
    // "NAME.EXT" becomes "NAME 2.EXT"; a name without extension, or a dot file, gains " 2".
    const std::string suffix = index <= 1 ? std::string() : " " + std::to_string(index);
    std::string_view extension = fileExtension(name);
    // An extension that leaves no room for a stem is treated as part of the stem.
    if (extension.size() + suffix.size() >= nameLimit)
        extension = {};
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return fitName(stem, suffix + std::string(extension), nameLimit);
}

void FlatFolder::removeLeftoverTemporaries() const
{
    if (mayHoldTemporaries_)
        platform::PendingFile::removeAbandoned(folder_, temporaryPrefix);
}

std::optional<std::string> FlatFolder::findByNote(const std::string& name, const struct stat& source,
                                                     const CopyNote::Source& from, bool damaged, bool rated) const
{
    for (unsigned index = 1; index <= mostCandidates; ++index) {
        const std::string candidate = candidateName(name, index, nameLimit_);
        if (platform::PendingFile::isTemporaryName(candidate, temporaryPrefix))
            continue;
        struct stat copy {};
        // The add would take the first free name: no later one counts.
        if (::fstatat(folder_.fd(), candidate.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        // A rated copy has a size of its own; the note tells whether it is one.
        if (!S_ISREG(copy.st_mode) || (damaged && copy.st_size != source.st_size))
            continue;
        const std::optional<CopyNote> note = CopyNote::readOf(folder_.fd(), candidate);
        if (note && note->unreadable().empty() != damaged && note->holds(copy, from, source, rated))
            return candidate;
    }
    return std::nullopt;
}

namespace {

std::string noteKey(const CopyNote::Source& from) { return from.volume + '\0' + from.path; }

} // namespace

void FlatFolder::readNotesOfNamedAfterTags() const
{
    const auto entries = platform::MachineFiles::listOpenFolder(folder_.fd());
    if (!entries)
        return;
    for (const platform::MachineFiles::Entry& entry : *entries) {
        if (entry.type != DT_REG || platform::PendingFile::isTemporaryName(entry.name, temporaryPrefix))
            continue;
        const std::optional<CopyNote> note = CopyNote::readOf(folder_.fd(), entry.name);
        if (!note)
            continue;
        for (const CopyNote::Entry& named : note->entries())
            if (named.naming == Naming::AfterTags)
                namedAfterTags_->names.emplace(noteKey(named.source), entry.name);
    }
}

std::optional<std::string> FlatFolder::findNamedAfterTags(const struct stat& source,
                                                           const CopyNote::Source& from, bool rated) const
{
    if (startedEmpty_)
        return std::nullopt;
    std::call_once(namedAfterTags_->read, [this] { readNotesOfNamedAfterTags(); });
    const auto [first, last] = namedAfterTags_->names.equal_range(noteKey(from));
    for (auto at = first; at != last; ++at) {
        struct stat copy {};
        if (::fstatat(folder_.fd(), at->second.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::optional<CopyNote> note = CopyNote::readOf(folder_.fd(), at->second);
        // A damaged copy is no copy of the song: its ranges are read again.
        if (note && note->unreadable().empty() && note->holds(copy, from, source, rated))
            return at->second;
    }
    return std::nullopt;
}

bool FlatFolder::holdsSameContent(const player::PlayerFile& song, const struct stat& source, const std::string& candidate,
                                  const CopyNote::Source& from, Naming naming, bool rated) const
{
    const platform::UniqueFd theirs(::openat(folder_.fd(), candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!theirs.valid() || ::fstat(theirs.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const std::optional<CopyNote> note = CopyNote::readFrom(theirs.get());
    if (note && note->unreadable().empty() && note->holds(info, from, source, rated))
        return true;
    // The player's very bytes are a copy without its ratings.
    if (rated || info.st_size != source.st_size)
        return false;
    constexpr std::size_t chunk = 1 << 16;
    thread_local std::vector<char> left(chunk), right(chunk);
    for (off_t offset = 0; offset < source.st_size;) {
        const std::size_t take = static_cast<std::size_t>(std::min<off_t>(source.st_size - offset, chunk));
        platform::Status status;
        if (song.readAt(static_cast<std::uint64_t>(offset), std::as_writable_bytes(std::span(left.data(), take)), status)
                != take
            || platform::MachineFiles::readAt(theirs.get(), right.data(), take, offset) != take
            || std::memcmp(left.data(), right.data(), take) != 0)
            return false;
        offset += static_cast<off_t>(take);
    }
    // Known from now on without reading; a file whose permissions refuse the note stays
    // compared by content.
    (note ? note->with(info, from, source, naming) : CopyNote::of(info, from, source, naming)).writeTo(theirs.get());
    return true;
}

namespace {

// Copies `song` into `out` up to `size`: through the kernel's copy where the song has a
// descriptor, continued as a rescue where that copy fails on a read, and as a rescue from the
// start where it has none. `unreadable` gets what the rescue could not read, `copied` the bytes
// the copy holds. The bytes written are counted as they go, so the copy is not looked at again.
platform::Status copySong(const player::PlayerFile& song, std::uint64_t size, int out, std::string_view shownName,
                          const platform::MachineFiles::CopyProgress& progress, std::vector<RescueCopy::Range>& unreadable,
                          std::uint64_t& copied)
{
    std::uint64_t from = 0;
    if (song.descriptor() >= 0) {
        std::uint64_t written = 0;
        const platform::Status status = platform::MachineFiles::copyContents(
            song.descriptor(), out, shownName, [&](std::size_t piece) {
                written += piece;
                if (progress)
                    progress(piece);
            });
        if (status.ok()) {
            // A file that grew since it was listed is copied as it was listed.
            if (written > size && ::ftruncate(out, static_cast<off_t>(size)) != 0)
                return platform::Status::fromErrno("write copy of", shownName);
            copied = std::min(written, size);
            return status;
        }
        if (status.operation() != platform::MachineFiles::readOperation)
            return status;
        // What the kernel wrote was read; the rescue goes on from there.
        from = std::min(written, size);
    }
    RescueCopy::Result rescued = RescueCopy::copy(song, from, size, out, shownName, progress);
    unreadable = std::move(rescued.unreadable);
    copied = rescued.size;
    return rescued.status;
}

} // namespace

std::string FlatFolder::damagedName(const std::string& name, std::size_t nameLimit)
{
    constexpr std::string_view mark = " (damaged)";
    std::string_view extension = fileExtension(name);
    if (extension.size() + mark.size() >= nameLimit)
        extension = {};
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return fitName(stem, std::string(mark) + std::string(extension), nameLimit);
}

bool FlatFolder::hasRoomFor(std::uint64_t bytes) const
{
    struct statvfs disk {};
    // A disk that says nothing of its room is tried.
    if (::fstatvfs(folder_.fd(), &disk) != 0)
        return true;
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= bytes;
}

platform::Status FlatFolder::fill(const player::PlayerFile& song, const struct stat& source, const CopyNote::Source& from,
                                  Naming naming, const platform::PendingFile& copy, const std::string& shownName,
                                  const platform::MachineFiles::CopyProgress& progress,
                                  std::vector<RescueCopy::Range>& unreadable, std::uint64_t& copied,
                                  const Amendment* amendment, bool& refused)
{
    platform::Status status = copySong(song, static_cast<std::uint64_t>(source.st_size), copy.fd(), shownName, progress,
                                       unreadable, copied);
    if (!status.ok())
        return status;
    // A damaged copy, bytes from a guessed place among them, keeps the player's offsets for the
    // repair that reads its ranges again: it takes no amendment.
    const bool rated = amendment && unreadable.empty() && RescueCopy::doubtfulOf(song, copied, unreadable).empty();
    if (rated) {
        status = amend(song, source, copy.fd(), shownName, shownName, *amendment, refused);
        if (!status.ok())
            return status;
    }
    return finish(source, from, naming, copy.fd(), shownName, unreadable, rated);
}

platform::Status FlatFolder::amend(const player::PlayerFile& song, const struct stat& source, int copy,
                                   const std::string& shownName, const std::string& name, const Amendment& amendment,
                                   bool& refused)
{
    // A pending file is open for reading and writing.
    const Amendment::Outcome outcome = amendment.write(copy, name);
    refused = outcome != Amendment::Outcome::Written;
    if (outcome != Amendment::Outcome::Spoiled)
        return platform::Status::success();
    // A copy spoiled half way is made again, so that it arrives as the player's file is.
    if (::ftruncate(copy, 0) != 0)
        return platform::Status::fromErrno("write copy of", shownName);
    std::vector<RescueCopy::Range> unreadable;
    std::uint64_t copied = 0;
    platform::Status status =
        copySong(song, static_cast<std::uint64_t>(source.st_size), copy, shownName, {}, unreadable, copied);
    if (status.ok() && !unreadable.empty())
        return platform::Status::failure("read", song.shownPath(), EIO);
    return status;
}

platform::Status FlatFolder::finish(const struct stat& source, const CopyNote::Source& from, Naming naming, int copy,
                                    const std::string& shownName, const std::vector<RescueCopy::Range>& unreadable,
                                    bool rated)
{
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (::futimens(copy, times) != 0)
        return platform::Status::fromErrno("keep the dates of", shownName);
    // The copy has the player file's size and time now, or a rated copy its own size. A file
    // system without extended attributes keeps no note, and one that keeps times more coarsely
    // makes the note fail its check: such a copy is compared by content when it is met again
    // (and then noted as it is). The size of a rated copy is the amendment's doing: the copy is
    // looked at once for it, and that look also gives the permissions below.
    const bool readOnly = (source.st_mode & S_IWUSR) == 0;
    struct stat written {};
    if ((rated || readOnly) && ::fstat(copy, &written) != 0)
        return platform::Status::fromErrno(rated ? "write copy of" : "keep the permissions of", shownName);
    if (rated)
        CopyNote::of(written, from, source, naming).withRatedFrom(source.st_size).writeTo(copy);
    else
        CopyNote::of(source, from, source, naming).withUnreadable(unreadable).writeTo(copy);
    // The copy was made writable for its owner only so that it could take the note.
    if (readOnly && ::fchmod(copy, written.st_mode & 0777 & ~mode_t{S_IWUSR}) != 0)
        return platform::Status::fromErrno("keep the permissions of", shownName);
    return platform::Status::success();
}

FlatFolder::Result FlatFolder::place(const std::string& name, const Content& content) const
{
    std::optional<platform::PendingFile> file;
    std::string wanted = name;
    for (unsigned index = 1; index <= mostCandidates; ++index) {
        const std::string candidate = candidateName(wanted, index, nameLimit_);
        // A name that looks like a temporary of ours would be taken for a leftover one day.
        if (platform::PendingFile::isTemporaryName(candidate, temporaryPrefix))
            continue;
        // In a folder that held nothing at the start a name is tried before it is looked at:
        // a name that proves taken is looked at then.
        if (!startedEmpty_ && folder_.contains(candidate)) {
            if (content.heldBy(candidate))
                return {Outcome::AlreadyThere, platform::Status::success(), candidate};
            continue;
        }
        if (!file) {
            platform::Status status;
            auto created = platform::PendingFile::create(folder_, temporaryPrefix, content.mode, status);
            if (!created)
                return {Outcome::Failed, status};
            file.emplace(std::move(*created));
            status = content.fill(*file, candidate);
            if (!status.ok())
                return {Outcome::Failed, status};
            // A copy that asks for another name looks for a free one of that name's from its first.
            if (content.renamed)
                if (std::optional<std::string> other = content.renamed(); other && *other != wanted) {
                    wanted = std::move(*other);
                    index = 0;
                    continue;
                }
        }
        const platform::Status status = file->publish(candidate);
        if (status.ok())
            return {Outcome::Copied, status, candidate};
        if (status.code() != EEXIST)
            return {Outcome::Failed, status};
        if (content.heldBy(candidate))
            return {Outcome::AlreadyThere, platform::Status::success(), candidate};
    }
    return {Outcome::Failed, platform::Status::failure("name", folder_.path() + "/" + wanted, EEXIST)};
}

FlatFolder::Result FlatFolder::add(const player::PlayerFile& song, const struct stat& source, const std::string& name,
                                   const CopyNote::Source& from, Naming naming,
                                   const platform::MachineFiles::CopyProgress& progress, const Amendment* amendment) const
{
    const bool rated = amendment != nullptr;
    // A folder that held nothing at the start holds no note of an earlier run.
    if (!startedEmpty_)
        if (std::optional<std::string> there = findByNote(name, source, from, false, rated))
            return {Outcome::AlreadyThere, platform::Status::success(), std::move(*there)};
    const std::uint64_t size = static_cast<std::uint64_t>(std::max<off_t>(source.st_size, 0));
    if (!startedEmpty_)
        if (std::optional<std::string> damaged = findByNote(damagedName(name, nameLimit_), source, from, true))
            return repair(song, source, name, *damaged, from, naming, amendment);
    if (!hasRoomFor(size))
        return {Outcome::Failed, platform::Status::failure("copy", folder_.path() + "/" + name, ENOSPC)};
    std::vector<RescueCopy::Range> unreadable;
    std::uint64_t copied = size;
    bool refused = false;
    Result result = place(
        name, {[&](const std::string& candidate) { return holdsSameContent(song, source, candidate, from, naming, rated); },
               [&](const platform::PendingFile& copy, const std::string& candidate) {
                   return fill(song, source, from, naming, copy, candidate, progress, unreadable, copied, amendment,
                               refused);
               },
               // Writable for its owner while it is written, so that it can take its note
               // whatever the player's permissions; `fill` gives it those.
               static_cast<mode_t>((source.st_mode & 0777) | S_IWUSR),
               // Bytes read from a guessed place make a damaged copy too.
               [&]() -> std::optional<std::string> {
                   if (unreadable.empty() && RescueCopy::doubtfulOf(song, copied, unreadable).empty())
                       return std::nullopt;
                   return damagedName(name, nameLimit_);
               }});
    if (result.outcome == Outcome::Copied) {
        result.unreadable = std::move(unreadable);
        result.size = copied;
        result.amendmentRefused = refused;
    }
    // Room there was at the start: a disk that fills meanwhile is full.
    if (result.outcome == Outcome::Failed && (result.status.code() == ENOSPC || result.status.code() == EDQUOT))
        result.diskFilled = true;
    return result;
}

FlatFolder::Result FlatFolder::repair(const player::PlayerFile& song, const struct stat& source, const std::string& name,
                                      const std::string& damaged, const CopyNote::Source& from, Naming naming,
                                      const Amendment* amendment) const
{
    const platform::UniqueFd held(::openat(folder_.fd(), damaged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat heldState {};
    const std::optional<CopyNote> note = held.valid() ? CopyNote::readFrom(held.get()) : std::nullopt;
    // The damaged copy as it stands, should it stay.
    Result still{Outcome::AlreadyThere, platform::Status::success(), damaged,
                 note ? note->unreadable() : std::vector<RescueCopy::Range>{}, static_cast<std::uint64_t>(source.st_size)};
    if (!note || ::fstat(held.get(), &heldState) != 0 || !note->holds(heldState, from, source))
        return still;
    if (!hasRoomFor(still.size))
        return {Outcome::Failed, platform::Status::failure("copy", folder_.path() + "/" + name, ENOSPC)};
    const std::string shownName = folder_.path() + "/" + name;
    std::vector<RescueCopy::Range> unreadable = note->unreadable();
    // Only a copy that all reads now takes the plain name; one that stays damaged stays as it is.
    constexpr int stillDamaged = EAGAIN;
    bool refused = false;
    Result result = place(
        name, {[&](const std::string& candidate) {
                   return holdsSameContent(song, source, candidate, from, naming, amendment != nullptr);
               },
               [&](const platform::PendingFile& copy, const std::string& candidate) {
                   platform::Status status = platform::MachineFiles::copyContents(held.get(), copy.fd(), shownName);
                   if (!status.ok())
                       return status;
                   RescueCopy::Result reread = RescueCopy::reread(song, note->unreadable(), still.size, copy.fd(), shownName);
                   if (!reread.status.ok())
                       return reread.status;
                   unreadable = std::move(reread.unreadable);
                   if (!unreadable.empty() || !RescueCopy::doubtfulOf(song, still.size, unreadable).empty()) {
                       if (RescueCopy::bytesOf(unreadable) < RescueCopy::bytesOf(note->unreadable()))
                           keepWhatNowReads(folder_.fd(), damaged, heldState, copy.fd(), note->unreadable(),
                                            note->withUnreadable(unreadable));
                       return platform::Status::failure("read", song.shownPath(), stillDamaged);
                   }
                   if (amendment) {
                       status = amend(song, source, copy.fd(), shownName, candidate, *amendment, refused);
                       if (!status.ok())
                           return status;
                   }
                   return finish(source, from, naming, copy.fd(), shownName, unreadable, amendment != nullptr);
               },
               static_cast<mode_t>((source.st_mode & 0777) | S_IWUSR)});
    if (result.outcome == Outcome::Failed && result.status.code() == stillDamaged) {
        still.unreadable = std::move(unreadable);
        return still;
    }
    if (result.outcome != Outcome::Failed) {
        // The whole copy is in place: the damaged one goes, if it is still the one this recovery
        // made and read (its note and its identity), the one file the folder ever loses.
        struct stat now {};
        const std::optional<CopyNote> noteNow = CopyNote::readOf(folder_.fd(), damaged);
        if (::fstatat(folder_.fd(), damaged.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == heldState.st_ino
            && now.st_dev == heldState.st_dev && noteNow && !noteNow->unreadable().empty())
            ::unlinkat(folder_.fd(), damaged.c_str(), 0);
        struct stat whole {};
        result.size = ::fstatat(folder_.fd(), result.name.c_str(), &whole, AT_SYMLINK_NOFOLLOW) == 0
            ? static_cast<std::uint64_t>(whole.st_size)
            : still.size;
        result.amendmentRefused = refused && result.outcome == Outcome::Copied;
    }
    return result;
}

bool FlatFolder::holdsBytes(std::string_view content, const std::string& candidate) const
{
    const platform::UniqueFd theirs(::openat(folder_.fd(), candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!theirs.valid() || ::fstat(theirs.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::uint64_t>(info.st_size) != content.size())
        return false;
    std::string held(content.size(), '\0');
    return platform::MachineFiles::readAt(theirs.get(), held.data(), held.size(), 0) == held.size() && held == content;
}

FlatFolder::Result FlatFolder::addBytes(std::string_view content, const std::string& name, mode_t mode) const
{
    return place(name, {[&](const std::string& candidate) { return holdsBytes(content, candidate); },
                        [&](const platform::PendingFile& file, const std::string& candidate) {
                            return platform::MachineFiles::writeAll(file.fd(), content, "write",
                                                                    folder_.path() + "/" + candidate);
                        },
                        mode});
}

FlatFolder::Result FlatFolder::putOwnBytes(std::string_view content, const std::string& name, mode_t mode) const
{
    static constexpr char mark[] = "1";
    const auto isOurs = [&](int fd) {
        char value[sizeof mark] = {};
        return ::fgetxattr(fd, ownFileMark, value, sizeof value) == sizeof mark - 1 && value[0] == mark[0];
    };
    const auto write = [&](const platform::PendingFile& file, const std::string& candidate) {
        platform::Status status =
            platform::MachineFiles::writeAll(file.fd(), content, "write", folder_.path() + "/" + candidate);
        // Without the mark the file is never replaced, which is the safe side.
        if (status.ok())
            ::fsetxattr(file.fd(), ownFileMark, mark, sizeof mark - 1, 0);
        return status;
    };
    for (unsigned index = 1; index <= mostCandidates; ++index) {
        const std::string candidate = candidateName(name, index, nameLimit_);
        const platform::UniqueFd held(::openat(folder_.fd(), candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!held.valid() && errno == ENOENT) {
            return place(candidate, {[&](const std::string& other) { return holdsBytes(content, other); }, write, mode});
        }
        if (holdsBytes(content, candidate))
            return {Outcome::AlreadyThere, platform::Status::success(), candidate};
        struct stat info {};
        if (!held.valid() || ::fstat(held.get(), &info) != 0 || !S_ISREG(info.st_mode) || !isOurs(held.get()))
            continue;
        platform::Status status;
        auto file = platform::PendingFile::create(folder_, temporaryPrefix, mode, status);
        if (!file)
            return {Outcome::Failed, status};
        status = write(*file, candidate);
        if (!status.ok())
            return {Outcome::Failed, status};
        // Published under a name of a temporary first, which a killed run leaves for the next
        // to remove, and then renamed over the old one in one step.
        const std::string temporary = std::string(temporaryPrefix) + "0000000000000000";
        ::unlinkat(folder_.fd(), temporary.c_str(), 0);
        status = file->publish(temporary);
        if (!status.ok())
            return {Outcome::Failed, status};
        if (::renameat(folder_.fd(), temporary.c_str(), folder_.fd(), candidate.c_str()) != 0) {
            status = platform::Status::fromErrno("replace", folder_.path() + "/" + candidate);
            ::unlinkat(folder_.fd(), temporary.c_str(), 0);
            return {Outcome::Failed, status};
        }
        return {Outcome::Copied, platform::Status::success(), candidate};
    }
    return {Outcome::Failed, platform::Status::failure("name", folder_.path() + "/" + name, EEXIST)};
}

} // namespace recovery
