// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OpenFolder.h"
#include "Status.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace diagnostic {

// What an earlier report left in the report folder, moved out of the next report's way into a
// folder of its own inside it, "Earlier report 2026-12-18 14.03" after the local time at which
// the earlier report was last written (" 2", " 3" and so on where that name is taken), so that
// the report folder holds one report and a reader cannot take one player's files for another's.
// Every entry goes as it is, hidden ones and links too; the folders of still earlier reports stay
// where they are. Nothing is deleted or replaced, and no link is followed.
class EarlierReport {
public:
    struct Outcome {
        // The name of the folder that now holds the earlier report; empty when nothing was moved.
        std::string folder;
        // Why the folder could not be made, or the first entry that could not be moved (the
        // others are moved all the same); none when all went.
        std::optional<platform::Status> failure;
    };

    // The beginning of the names of the earlier reports' folders.
    static constexpr std::string_view namePrefix = "Earlier report ";

    // Moves what lies in the open report folder `folder` aside. When there is nothing but earlier
    // reports' folders, nothing is made.
    static Outcome moveAside(const platform::OpenFolder& folder);
    // The name of the folder for a report last written at `time`, in local time, without a variant.
    static std::string folderName(std::time_t time);

private:
    // When the earlier report was last written: its log's modification time, or, without a log
    // (a file of that name, not a link), the latest of the entries `names` that are moved.
    static std::time_t writtenAt(const platform::OpenFolder& folder, const std::vector<std::string>& names);
    // Makes a new folder named after `time` in `folder` and opens it; its name in `name`.
    static std::optional<platform::OpenFolder> makeFolder(const platform::OpenFolder& folder, std::time_t time,
                                                          std::string& name, platform::Status& status);
};

} // namespace diagnostic
