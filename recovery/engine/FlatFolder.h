// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "MachineFiles.h"
#include "OpenFolder.h"
#include "Status.h"
#include "Utf8Cut.h"

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace recovery {

// The output folder of a recovery: one flat folder in which no file is ever replaced or removed.
// A file arrives under its own name, or "NAME 2.EXT", "NAME 3.EXT", ... when that name is taken
// by a different file; a name that already holds identical content means the file is there.
// A copy takes its name only once it is complete, with the player's dates.
class FlatFolder {
public:
    enum class Outcome { Copied, AlreadyThere, Failed };
    struct Result {
        Outcome outcome;
        platform::Status status;  // why it failed
        std::string name;  // Copied or AlreadyThere: the name the file has in the folder
    };

    // Creates the folder at `path` (a path of the system) with its missing parents and opens
    // it; none when that fails, with `status` saying why.
    static std::optional<FlatFolder> open(const std::string& path, platform::Status& status);

    // Removes the named temporaries that a killed recovery left behind (those that no running
    // recovery holds); nothing else.
    void removeLeftoverTemporaries() const;
    // Adds the regular file open at `sourceFd`, described by `source`, under `name` or the
    // first free variant of it; `progress`, where given, hears of each piece of the copy written.
    Result add(int sourceFd, const struct stat& source, const std::string& name,
               const platform::MachineFiles::CopyProgress& progress = {}) const;

    // Adds a file of the permission bits `mode` holding `content` under `name` or the first free
    // variant of it, by the same rules as `add`: complete before it is named, never replacing.
    Result addBytes(std::string_view content, const std::string& name, mode_t mode = 0644) const;

    static constexpr const char* temporaryPrefix = ".songlift-partial-";
    // The candidate name `index` (1 for the name itself) for `name`, at most `nameLimit` bytes:
    // a stem too long for the variant is shortened at a character boundary of UTF-8 (`fitName`).
    static std::string candidateName(const std::string& name, unsigned index, std::size_t nameLimit = fileNameLimit);

private:
    FlatFolder(platform::OpenFolder folder, std::size_t nameLimit, bool startedEmpty)
        : folder_(std::move(folder)), nameLimit_(nameLimit), startedEmpty_(startedEmpty) {}
    bool holdsSameContent(int sourceFd, const struct stat& source, const std::string& candidate) const;
    bool holdsBytes(std::string_view content, const std::string& candidate) const;

    platform::OpenFolder folder_;
    std::size_t nameLimit_;
    bool startedEmpty_;
};

} // namespace recovery
