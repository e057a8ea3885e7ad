// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Status.h"
#include "UniqueFd.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

class FileHandle;

// A scratch file in this machine's temporary folder that has no name from the start: nothing of
// it is left behind however the program ends, and no other process can open it by a path. It is
// written front to back, then read through a FileHandle.
class UnnamedTemporaryFile {
public:
    // Makes one in the folder that TMPDIR names, or in /tmp; none, with `status` set, when that
    // folder takes no new file.
    static std::optional<UnnamedTemporaryFile> create(Status& status);

    UnnamedTemporaryFile(UnnamedTemporaryFile&& other) noexcept = default;
    UnnamedTemporaryFile& operator=(UnnamedTemporaryFile&&) = delete;

    // Appends all of `bytes` (a full disk fails, it never writes part silently).
    Status append(std::span<const std::byte> bytes);
    // Hands the file to a reading handle, which closes it when its last holder lets go; `name`
    // stands for it in a failed read's message. The object holds nothing afterwards.
    std::shared_ptr<FileHandle> handleForReading(std::string name);
    // A reading handle on a descriptor of its own, while this object goes on appending (see
    // FileHandle::readWhileWritten); none, with `status` set, when no descriptor is left.
    std::shared_ptr<FileHandle> handleForReadingBeside(std::string name, Status& status);

private:
    UnnamedTemporaryFile(UniqueFd fd, std::string folder) : fd_(std::move(fd)), folder_(std::move(folder)) {}

    UniqueFd fd_;
    std::string folder_;
};

} // namespace platform
