#include "RecoveryWorker.h"

#include "FileManager.h"
#include "FlatFolder.h"
#include "MachineFiles.h"
#include "OpenFolder.h"
#include "PathString.h"
#include "ProgressTally.h"
#include "TagNamer.h"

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

// The folder of the volume `volumeName`, below which the music is listed and every file opened,
// so that no link leads out of the player; none when it cannot be opened.
std::optional<OpenFolder> openPlayer(const std::string& volumeName)
{
    platform::Status status;
    return FileManager::defaultManager().openFolderAtPath(platform::stringWithFormat("/Volumes/%@", {volumeName}),
                                                          status);
}

// The files below the player's music folder, in listing order: none without the player or its
// music folder, and none when the music folder is reached through a link.
CopyList listMusic(const std::optional<OpenFolder>& player)
{
    platform::Status status;
    const auto music = player ? player->openFolderBeneath("iPod_Control/Music", status) : std::nullopt;
    return music ? FileManager::defaultManager().filesBelowFolder(*music).value_or(CopyList{}) : CopyList{};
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

// Copies `entry`, entry `index` of the copy list, from `player` into `folder` under the name
// `namer` gives it, or its own name without a namer, and counts in `summary` what became of it;
// `progress` hears of each piece of the copy written.
void copyEntry(const OpenFolder& player, const FileManager::TreeEntry& entry, std::size_t index, TagNamer* namer,
               const FlatFolder& folder, RecoverySummary& summary,
               const platform::MachineFiles::CopyProgress& progress)
{
    if (entry.kind == FileManager::EntryKind::Other) {
        noteFailure(summary, entry, CopyFailure::NotARegularFile);
        return;
    }
    struct stat info {};
    platform::Status status;
    const platform::UniqueFd source = openOnPlayer(player, entry, info, status);
    if (!source.valid()) {
        noteFailure(summary, entry, sourceFailure(status.code(), entry.kind));
        return;
    }
    const std::string name = namer ? namer->nameOf(index, source.get(), info) : platform::lastPathComponent(entry.path);
    const FlatFolder::Result result = folder.add(source.get(), info, name, progress);
    switch (result.outcome) {
    case FlatFolder::Outcome::Copied: ++summary.copied; break;
    case FlatFolder::Outcome::AlreadyThere: ++summary.alreadyThere; break;
    case FlatFolder::Outcome::Failed: noteFailure(summary, entry, copyFailure(result)); break;
    }
}

} // namespace

RecoverySummary RecoveryWorker::run(const std::string& volumeName, ProgressListener& listener, std::stop_token stop,
                                    Naming naming)
{
    const std::optional<OpenFolder> player = openPlayer(volumeName);
    const CopyList copyList = listMusic(player);
    const std::optional<FlatFolder> folder = openOutputFolder();
    listener.setMaxValue(static_cast<double>(copyList.size()));
    ProgressTally tally(listener, ProgressTally::sizesOnPlayer(player, copyList, stop));
    const platform::MachineFiles::CopyProgress moved = [&tally](std::size_t bytes) { tally.moved(bytes); };

    // The tags are read ahead on a thread of their own, so that the copy seldom waits for them.
    std::optional<TagNamer> namer;
    if (naming == Naming::AfterTags && folder && player)
        namer.emplace(copyList, [&player](const FileManager::TreeEntry& entry, struct stat& info, platform::Status& why) {
            return openOnPlayer(*player, entry, info, why);
        });
    RecoverySummary summary;
    summary.files = copyList.size();
    summary.outputFolderMade = folder.has_value();
    for (std::size_t index = 0; index < copyList.size() && !stop.stop_requested(); ++index) {
        listener.incrementBy(1.0);
        const std::size_t inFolder = summary.copied + summary.alreadyThere;
        // Without the player's folder there is no copy list, so `player` is there.
        if (folder)
            copyEntry(*player, copyList[index], index, namer ? &*namer : nullptr, *folder, summary, moved);
        else
            noteFailure(summary, copyList[index], CopyFailure::OutputFolderUnavailable);
        tally.fileDone(summary.copied + summary.alreadyThere > inFolder);
    }
    return summary;
}

} // namespace recovery
