// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountedFile.h"

#include "MachineFiles.h"

namespace player {

// Reads go through the descriptor held since the opening, so none may follow releaseDescriptor,
// which moves it out.
std::optional<std::size_t> MountedFile::readAt(std::uint64_t offset, std::span<std::byte> into,
                                               platform::Status& status) const
{
    return platform::MachineFiles::readAt(fd_.get(), into, offset, shownPath_, status);
}

} // namespace player
