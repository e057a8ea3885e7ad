#pragma once

#include "ProgressListener.h"
#include "RecoverySummary.h"

#include <stop_token>
#include <string>

namespace recovery {

// The copy of one player's music into the flat output folder: every entry that is not a folder,
// at any depth below "/Volumes/NAME/iPod_Control/Music", hidden ones included, in listing order;
// a music folder reached through a link is taken for a missing one.
// The output folder holds only regular files: a link on the player is copied as the content of
// the file it leads to when that is a regular file on the same player, and is otherwise a
// failure; no link is ever followed out of the player. Plain file-system work, run on the
// worker thread; when the files are named after their tags, the tags are read ahead on one
// thread more, which ends with the run.
class RecoveryWorker {
public:
    static constexpr const char* outputFolder = "~/Desktop/Songlift";

    // What a copied file is named after: its own name on the player, or its tags.
    enum class Naming { OwnNames, AfterTags };

    // Copies the music of the volume `volumeName` (its name's bytes, as the host lists it) into
    // the output folder, each file named as `naming` says (see `outputName`), reporting progress
    // to `listener`, and says what became of each file. A stop request ends the copy before the
    // next file.
    static RecoverySummary run(const std::string& volumeName, ProgressListener& listener,
                               std::stop_token stop = {}, Naming naming = Naming::OwnNames);
    // The name that the file at `entry` (a path below the music folder), open for reading at
    // `sourceFd`, is given in the output folder, before any variant for a name that is taken:
    // its own name, or with `Naming::AfterTags` "ARTIST - TITLE.EXT" or "TITLE.EXT" from the
    // tags read through `sourceFd` (its offset is left as it was), its own name when it has no
    // title or its tags cannot be read.
    static std::string outputName(const std::string& entry, int sourceFd, Naming naming);
};

} // namespace recovery
