#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace recovery {

// Why one file of the copy list is not in the output folder.
enum class CopyFailure {
    OutputFolderUnavailable,  // the output folder could not be made or opened
    NoSpace,                  // the output disk is full
    UnreadableOnPlayer,       // the file could not be opened or read on the player
    LinkOutsidePlayer,        // a link that leads out of the player's volume
    LinkToFolder,
    LinkToNothing,            // a link whose target does not exist
    NotARegularFile,          // a device, a pipe or a socket
    TooLargeForTheDisk,       // larger than the output file system allows
    CouldNotWrite,            // any other failure to write the output folder
};

struct FailedCopy {
    std::string path;  // below the music folder, as the listing gave it (bytes, not text)
    CopyFailure reason;
    bool operator==(const FailedCopy&) const = default;
};

// What one recovery did with the files of the copy list.
struct RecoverySummary {
    std::size_t files = 0;  // the length of the copy list
    std::size_t copied = 0;
    std::size_t alreadyThere = 0;  // an identical file was in the output folder before
    std::vector<FailedCopy> failed;
    bool outputFolderMade = true;  // false: there is no output folder to show
};

} // namespace recovery
