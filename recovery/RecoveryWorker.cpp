/*
 * Lists the music folder first, then copies entry by entry into the flat folder, counting each
 * outcome. The list is complete before the first copy, so its size can serve as the progress
 * maximum.
 */
#include "RecoveryWorker.h"

#include "FileManager.h"
#include "FileManagerAdditions.h"
#include "FlatFolder.h"
#include "PathString.h"

#include <vector>

namespace recovery {

std::string RecoveryWorker::musicFolder(const std::string& volumeName)
{
    return platform::stringWithFormat("/Volumes/%@/iPod_Control/Music", {volumeName});
}

RecoverySummary RecoveryWorker::run(const std::string& volumeName, ProgressListener& listener)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    const std::string music = musicFolder(volumeName);

    std::vector<std::string> copyList;
    // A listing that fails counts as empty: the maximum is then 0 and the summary stays empty,
    // with no error reported.
    for (std::string& entry : files.subpathsAtPath(music).value_or(std::vector<std::string>{})) {
        if (!isDirectory(platform::stringWithFormat("%@/%@", {music, entry})))
            copyList.push_back(std::move(entry));
    }

    // Missing parents are made too, so that a home without a Desktop folder loses nothing.
    const std::string output = platform::stringByExpandingTildeInPath(outputFolder);
    const auto folder = FlatFolder::open(output);
    // Done before the first copy, so that it cannot take away a temporary of this run.
    if (folder)
        folder->removeLeftoverTemporaries();

    listener.setMaxValue(static_cast<double>(copyList.size()));
    RecoverySummary summary;
    platform::Status opened;
    const auto player = files.openDirectoryAtPath(music, opened);
    // There is no early exit: if either folder could not be opened, each entry still advances the
    // progress and is recorded as failed, so the three results add up to the size of the list.
    for (const std::string& entry : copyList) {
        listener.incrementBy(1.0);
        const std::string source = player ? platform::stringWithFormat("%@/%@", {player->path(), entry}) : "";
        // Only the last component is passed on, which flattens the tree: "F00/ABCD.mp3" is added
        // as "ABCD.mp3". Equal names from different folders are left to FlatFolder::add; a failure
        // keeps the longer path.
        const auto outcome = folder && player ? folder->add(source, platform::lastPathComponent(entry))
                                    : FlatFolder::Outcome::Failed;
        switch (outcome) {
        case FlatFolder::Outcome::Copied: ++summary.copied; break;
        case FlatFolder::Outcome::AlreadyThere: ++summary.alreadyThere; break;
        case FlatFolder::Outcome::Failed: summary.failed.push_back(entry); break;
        }
    }
    return summary;
}

} // namespace recovery
