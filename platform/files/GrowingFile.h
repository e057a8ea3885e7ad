// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace platform {

// A file that is read while another thread still writes it front to back: how far the writing
// has come. A FileHandle that reads such a file (FileHandle::readWhileWritten) asks it before
// every read that reaches the file, so that no read sees a part not yet written. The writer ends
// either whole or with a failure; either way, for good.
class GrowingFile {
public:
    virtual ~GrowingFile() = default;

    // Waits until the file holds at least `length` bytes, or its writing has ended, and returns
    // its length then: `length` or more, or less only once the file is whole. When the writing
    // has failed before `length` bytes, raises the writer's failure instead, on every call that
    // asks for bytes past those written. Safe on any thread.
    virtual std::uint64_t waitForLength(std::uint64_t length) = 0;
};

} // namespace platform
