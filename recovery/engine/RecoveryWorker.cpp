// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecoveryWorker.h"

#include "FileManager.h"
#include "FlatFolder.h"
#include "MachineFiles.h"
#include "OpenFolder.h"
#include "PathString.h"
#include "PlayerCatalogue.h"
#include "PlayerLook.h"
#include "PlaylistFiles.h"
#include "ProgressTally.h"
#include "QuickCheck.h"
#include "SongName.h"
#include "TagNamer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace recovery {
namespace {

using platform::OpenFolder;
using platform::FileManager;
using CopyList = std::vector<FileManager::TreeEntry>;

// Why a file of the player could not be opened; `kind` is what the listing found.
CopyFailure sourceFailure(int code, FileManager::EntryKind kind)
{
    const bool link = kind == FileManager::EntryKind::Link;
    switch (code) {
    case EXDEV: return CopyFailure::LinkOutsidePlayer;
    case EISDIR: return link ? CopyFailure::LinkToFolder : CopyFailure::NotARegularFile;
    case EINVAL: return CopyFailure::NotARegularFile;
    case ENOENT:
    case ELOOP: return link ? CopyFailure::LinkToNothing : CopyFailure::UnreadableOnPlayer;
    default: return CopyFailure::UnreadableOnPlayer;
    }
}

CopyFailure copyFailure(const FlatFolder::Result& result)
{
    const int code = result.status.code();
    if (code == ENOSPC || code == EDQUOT)
        return CopyFailure::NoSpace;
    if (code == EFBIG)
        return CopyFailure::TooLargeForTheDisk;
    return result.status.operation() == platform::MachineFiles::readOperation ? CopyFailure::UnreadableOnPlayer
                                                                             : CopyFailure::CouldNotWrite;
}

// Whether a failure with the system's reason `code`, whatever file gave it, means that the
// device holding the player is gone (unplugged, or its file system ended).
bool meansDeviceGone(int code) { return code == ENOTCONN || code == ENODEV || code == ENXIO || code == ENOMEDIUM; }

// Whether a player whose own folder could not be opened, for `code`, is no longer connected: its
// mount point is gone, or the file system mounted there no longer answers. Any other reason (a
// folder this user may not read, say) is a player without music, as one without a music folder.
bool playerFolderGone(int code) { return code == ENOENT || code == EIO || meansDeviceGone(code); }

// Whether the player still answers: its own folder can still be looked at, opened afresh and
// read, which a player pulled out or a file system that ended no longer allows (nor does a
// folder that was removed).
bool playerAnswers(const OpenFolder& player)
{
    struct stat info {};
    if (::fstat(player.fd(), &info) != 0)
        return false;
    const platform::UniqueFd again(::openat(player.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    alignas(dirent64) char entries[4096];
    return again.valid() && ::getdents64(again.get(), entries, sizeof entries) >= 0;
}

// The folder of the volume `volumeName`, below which the music is listed and every file opened,
// so that no link leads out of the player; none when it cannot be opened, with `status` saying why.
std::optional<OpenFolder> openPlayer(const std::string& volumeName, platform::Status& status)
{
    return FileManager::defaultManager().openFolderAtPath(platform::stringWithFormat("/Volumes/%@", {volumeName}),
                                                          status);
}

// The files below the player's music folder, in listing order; none when the music folder cannot
// be opened or listed (it is missing, say), and none when it is reached through a link.
std::optional<CopyList> listMusic(const OpenFolder& player)
{
    platform::Status status;
    const auto music = player.openFolderBeneath("iPod_Control/Music", status);
    return music ? FileManager::defaultManager().filesBelowFolder(*music) : std::nullopt;
}

// The output folder, made with its missing parents (so that a home without a desktop folder loses
// nothing) and rid of the temporaries a killed recovery left; none when it cannot be made.
std::optional<FlatFolder> openOutputFolder()
{
    platform::Status status;
    auto folder = FlatFolder::open(RecoveryWorker::outputFolder, status);
    if (folder)
        folder->removeLeftoverTemporaries();
    return folder;
}

// Opens `entry` of the copy list for reading, a link only when it leads to a file on the player.
platform::UniqueFd openOnPlayer(const OpenFolder& player, const FileManager::TreeEntry& entry, struct stat& info,
                                platform::Status& status)
{
    return player.openFileBeneath("iPod_Control/Music/" + entry.path, entry.kind == FileManager::EntryKind::Link, info,
                                  status);
}

void noteFailure(RecoverySummary& summary, const FileManager::TreeEntry& entry, CopyFailure reason)
{
    summary.failed.push_back({entry.path, reason});
}

// What became of one entry of the copy list.
struct EntryOutcome {
    FlatFolder::Outcome outcome = FlatFolder::Outcome::Failed;
    CopyFailure reason = CopyFailure::UnreadableOnPlayer;  // why it failed
    int code = 0;  // the system's reason for a failure to open or read the file on the player
    std::string name;  // the name the file has in the output folder, unless it failed
};

// Whether `copy`, a failure, may be the player's rather than its file's: a file that could not be
// read or was no longer found.
bool mayBeThePlayers(const EntryOutcome& copy)
{
    return copy.code != 0 && (copy.reason == CopyFailure::UnreadableOnPlayer || copy.reason == CopyFailure::LinkToNothing);
}

// The name after the player's database of the file at `path` below the music folder, named
// `ownName`: none when the database has no entry for it or no title.
std::optional<std::string> nameAfterCatalogue(const PlayerCatalogue* catalogue, const std::string& path,
                                              std::string_view ownName)
{
    const PlayerCatalogue::Track* track = catalogue ? catalogue->trackOfFile(path) : nullptr;
    if (!track || nameSafeText(track->title).empty())
        return std::nullopt;
    return songFileName(SongTags{track->artist, track->title}, ownName);
}

// Copies `entry`, entry `index` of the copy list, from `player` (of the volume `volume`) into
// `folder` under the name `namer` gives it (the database's, where `catalogue` has one, before it),
// or its own name without a namer; `progress` hears of each piece written. An entry that `quick`
// finds there is not opened.
EntryOutcome copyEntry(const OpenFolder& player, const std::string& volume, const FileManager::TreeEntry& entry,
                       std::size_t index, TagNamer* namer, const PlayerCatalogue* catalogue, QuickCheck* quick,
                       const FlatFolder& folder, const platform::MachineFiles::CopyProgress& progress)
{
    if (quick)
        if (std::optional<std::string> there = quick->nameThere(index))
            return {FlatFolder::Outcome::AlreadyThere, CopyFailure::UnreadableOnPlayer, 0, std::move(*there)};
    if (entry.kind == FileManager::EntryKind::Other)
        return {FlatFolder::Outcome::Failed, CopyFailure::NotARegularFile};
    struct stat info {};
    platform::Status status;
    const platform::UniqueFd source = openOnPlayer(player, entry, info, status);
    if (!source.valid())
        return {FlatFolder::Outcome::Failed, sourceFailure(status.code(), entry.kind), status.code()};
    const CopyNote::Source from{volume, entry.path};
    // A song there by its note needs no name, and so no tag read.
    if (namer)
        if (std::optional<std::string> there = folder.findNamedAfterTags(info, from))
            return {FlatFolder::Outcome::AlreadyThere, CopyFailure::UnreadableOnPlayer, 0, std::move(*there)};
    std::string name = namer ? namer->nameOf(index, source.get(), info) : platform::lastPathComponent(entry.path);
    // The namer is asked all the same: it gives the file back the access time its read moved.
    if (namer)
        if (std::optional<std::string> named = nameAfterCatalogue(catalogue, entry.path, platform::lastPathComponent(entry.path)))
            name = std::move(*named);
    FlatFolder::Result result =
        folder.add(source.get(), info, name, from, namer ? Naming::AfterTags : Naming::OwnNames,
                   progress);
    if (result.outcome != FlatFolder::Outcome::Failed)
        return {result.outcome, CopyFailure::UnreadableOnPlayer, 0, std::move(result.name)};
    const CopyFailure reason = copyFailure(result);
    return {result.outcome, reason, reason == CopyFailure::UnreadableOnPlayer ? result.status.code() : 0};
}

} // namespace

RecoverySummary RecoveryWorker::run(const std::string& volumeName, ProgressListener& listener, std::stop_token stop,
                                    Naming naming, Playlists playlists)
{
    RecoverySummary summary;
    summary.player = volumeName;
    platform::Status status;
    const std::optional<OpenFolder> player = openPlayer(volumeName, status);
    const std::optional<CopyList> listed = player ? listMusic(*player) : std::nullopt;
    // A player that is gone gets no output folder: there is nothing to put in it.
    if (player ? !listed && !playerAnswers(*player) : playerFolderGone(status.code())) {
        summary.playerGone = true;
        summary.outputFolderMade = false;
        listener.setMaxValue(0);
        return summary;
    }
    const CopyList copyList = listed.value_or(CopyList{});
    // The database is read once, before the copy, and only when something asks for it.
    std::optional<PlayerCatalogue> catalogue;
    if (player && (naming == Naming::AfterTags || playlists == Playlists::Write))
        catalogue = PlayerCatalogue::read(*player);
    std::optional<PlaylistFiles> lists;
    if (catalogue && playlists == Playlists::Write)
        lists.emplace(*catalogue);
    const std::optional<FlatFolder> folder = openOutputFolder();
    listener.setMaxValue(static_cast<double>(copyList.size()));
    // One look at each file on the player gives the counts their bytes and the quick check its states.
    const PlayerLook look(player, copyList, stop);
    ProgressTally tally(listener, look.sizes());
    const platform::MachineFiles::CopyProgress moved = [&tally](std::size_t bytes) { tally.moved(bytes); };

    // The tags are read ahead on a thread of their own, so that the copy seldom waits for them.
    std::optional<TagNamer> namer;
    if (naming == Naming::AfterTags && folder && player)
        namer.emplace(copyList, [&](const FileManager::TreeEntry& entry, struct stat& info, platform::Status& why) {
            platform::UniqueFd fd = openOnPlayer(*player, entry, info, why);
            // The copy takes a song there by its note for there before it asks for a name.
            if (fd.valid() && folder->findNamedAfterTags(info, {volumeName, entry.path}))
                fd.reset();
            return fd;
        });
    // Under their own names the files already there are found before they are opened.
    std::optional<QuickCheck> quick;
    if (naming == Naming::OwnNames && folder && player)
        quick.emplace(*folder, look, copyList, volumeName);
    summary.files = copyList.size();
    summary.outputFolderMade = folder.has_value();
    for (std::size_t index = 0; index < copyList.size() && !stop.stop_requested(); ++index) {
        listener.incrementBy(1.0);
        const FileManager::TreeEntry& entry = copyList[index];
        if (!folder) {
            noteFailure(summary, entry, CopyFailure::OutputFolderUnavailable);
            tally.fileDone(false);
            continue;
        }
        // Without the player's folder there is no copy list, so `player` is there.
        const EntryOutcome copy =
            copyEntry(*player, volumeName, entry, index, namer ? &*namer : nullptr, catalogue ? &*catalogue : nullptr,
                      quick ? &*quick : nullptr, *folder, moved);
        // A player that stopped answering would fail every file left, each maybe after a
        // time-out of its own: the rest is not tried.
        if (mayBeThePlayers(copy) && (meansDeviceGone(copy.code) || !playerAnswers(*player))) {
            summary.stoppedAnsweringAfter = index;
            break;
        }
        switch (copy.outcome) {
        case FlatFolder::Outcome::Copied: ++summary.copied; break;
        case FlatFolder::Outcome::AlreadyThere: ++summary.alreadyThere; break;
        case FlatFolder::Outcome::Failed: noteFailure(summary, entry, copy.reason); break;
        }
        tally.fileDone(copy.outcome != FlatFolder::Outcome::Failed);
        if (lists && copy.outcome != FlatFolder::Outcome::Failed)
            lists->songInFolder(entry.path, copy.name);
    }
    if (playlists == Playlists::Write && !stop.stop_requested()) {
        PlaylistSummary written;
        if (!catalogue)
            written.catalogueRead = false;
        else if (folder)
            written = lists->write(*folder);
        else
            written.failed = catalogue->playlists().size();
        summary.playlists = written;
    }
    return summary;
}

} // namespace recovery
