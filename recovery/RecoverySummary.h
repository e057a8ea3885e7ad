#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace recovery {

// What one recovery did with the files of the copy list.
struct RecoverySummary {
    std::size_t copied = 0;
    std::size_t alreadyThere = 0;  // an identical file was in the output folder before
    std::vector<std::string> failed;  // paths below the music folder that could not be copied
};

} // namespace recovery
