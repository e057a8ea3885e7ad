#pragma once

#include "ProgressListener.h"
#include "RecoverySummary.h"

#include <string>

namespace recovery {

// The copy of one player's music into the flat output folder: every entry that is not a folder,
// at any depth below "/Volumes/NAME/iPod_Control/Music", hidden ones included, in listing order.
// Plain file-system work, run on the worker thread.
class RecoveryWorker {
public:
    static constexpr const char* outputFolder = "~/Desktop/Songlift";

    // Copies the music of the volume `volumeName` into the output folder, reporting progress to
    // `listener`, and says what became of each file.
    static RecoverySummary run(const std::string& volumeName, ProgressListener& listener);
    // The music folder of a volume, a path of the system.
    static std::string musicFolder(const std::string& volumeName);
};

} // namespace recovery
