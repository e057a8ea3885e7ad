// SPDX-License-Identifier: GPL-3.0-or-later
#include "MountedFile.h"

#include <unistd.h>

#include <cerrno>

namespace player {

std::optional<std::size_t> MountedFile::readAt(std::uint64_t offset, std::span<std::byte> into,
                                               platform::Status& status) const
{
    std::size_t filled = 0;
    while (filled < into.size()) {
        const ssize_t got = ::pread(fd_.get(), into.data() + filled, into.size() - filled,
                                    static_cast<off_t>(offset + filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            status = platform::Status::fromErrno("read", shownPath_);
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

} // namespace player
