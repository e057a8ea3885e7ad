#pragma once

#include "Directory.h"

#include <optional>
#include <string>

namespace recovery {

// The output folder of a recovery: one flat folder in which no file is ever replaced or removed.
// A file arrives under its own name, or "NAME 2.EXT", "NAME 3.EXT", ... when that name is taken
// by a different file; a name that already holds identical content means the file is there.
// Copies are written under a hidden temporary name and get their real name only once complete.
class FlatFolder {
public:
    enum class Outcome { Copied, AlreadyThere, Failed };

    // Creates the folder at `path` (a path of the system) with its missing parents and opens
    // it; none when that fails.
    static std::optional<FlatFolder> open(const std::string& path);

    // Removes temporaries that a recovery which no longer runs left behind.
    void removeLeftoverTemporaries() const;
    // Adds the file at `source` (a path of this machine) under `name` or the first free variant.
    Outcome add(const std::string& source, const std::string& name) const;

    static constexpr const char* temporaryPrefix = ".songlift-partial-";
    // The candidate name `index` (1 for the name itself) for `name`.
    static std::string candidateName(const std::string& name, unsigned index);

private:
    explicit FlatFolder(platform::Directory directory) : directory_(std::move(directory)) {}
    bool holdsSameContent(const std::string& source, const std::string& candidate) const;

    platform::Directory directory_;
};

} // namespace recovery
