#include "RecoveryWorker.h"

#include "Directory.h"
#include "FileManager.h"
#include "FlatFolder.h"
#include "LocalFiles.h"
#include "PathString.h"
#include "TagNamer.h"

#include <cerrno>
#include <optional>
#include <vector>

namespace recovery {
namespace {

using platform::FileManager;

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
    return result.status.operation() == platform::LocalFiles::readOperation ? CopyFailure::UnreadableOnPlayer
                                                                             : CopyFailure::CouldNotWrite;
}

} // namespace

RecoverySummary RecoveryWorker::run(const std::string& volumeName, ProgressListener& listener, std::stop_token stop,
                                    Naming naming)
{
    FileManager& files = FileManager::defaultManager();
    // The music is listed, and every file opened, below the player's own folder, so that no
    // link leads out of it; a music folder reached through a link counts as none.
    platform::Status status;
    const auto player = files.openDirectoryAtPath(platform::stringWithFormat("/Volumes/%@", {volumeName}), status);
    const auto music = player ? player->openFolderBeneath("iPod_Control/Music", status) : std::nullopt;
    const std::vector<FileManager::TreeEntry> copyList =
        music ? files.filesBelowFolder(*music).value_or(std::vector<FileManager::TreeEntry>{})
              : std::vector<FileManager::TreeEntry>{};

    // Missing parents are made too, so that a home without a desktop folder loses nothing.
    const auto folder = FlatFolder::open(outputFolder, status);
    if (folder)
        folder->removeLeftoverTemporaries();

    const TagNamer::Open openEntry = [&player](const FileManager::TreeEntry& entry, struct stat& info,
                                               platform::Status& why) {
        return player->openFileBeneath("iPod_Control/Music/" + entry.path, entry.kind == FileManager::EntryKind::Link,
                                       info, why);
    };

    listener.setMaxValue(static_cast<double>(copyList.size()));
    // The tags are read ahead on a thread of their own, so that the copy seldom waits for them.
    std::optional<TagNamer> namer;
    if (naming == Naming::AfterTags && folder && player)
        namer.emplace(copyList, openEntry);
    RecoverySummary summary;
    summary.files = copyList.size();
    summary.outputFolderMade = folder.has_value();
    const auto fail = [&](const FileManager::TreeEntry& entry, CopyFailure reason) {
        summary.failed.push_back({entry.path, reason});
    };
    for (std::size_t index = 0; index < copyList.size(); ++index) {
        const FileManager::TreeEntry& entry = copyList[index];
        if (stop.stop_requested())
            break;
        listener.incrementBy(1.0);
        if (!folder) {
            fail(entry, CopyFailure::OutputFolderUnavailable);
            continue;
        }
        // Without the player's folder there is no copy list, so `player` is there.
        if (entry.kind == FileManager::EntryKind::Other) {
            fail(entry, CopyFailure::NotARegularFile);
            continue;
        }
        struct stat info {};
        const platform::UniqueFd source = openEntry(entry, info, status);
        if (!source.valid()) {
            fail(entry, sourceFailure(status.code(), entry.kind));
            continue;
        }
        // Naming after the tags, the namer is there whenever a file is copied.
        const std::string name =
            namer ? namer->nameOf(index, source.get(), info) : platform::lastPathComponent(entry.path);
        const FlatFolder::Result result = folder->add(source.get(), info, name);
        switch (result.outcome) {
        case FlatFolder::Outcome::Copied: ++summary.copied; break;
        case FlatFolder::Outcome::AlreadyThere: ++summary.alreadyThere; break;
        case FlatFolder::Outcome::Failed: fail(entry, copyFailure(result)); break;
        }
    }
    return summary;
}

} // namespace recovery
