// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A read from an open file failed (a player unplugged in the middle of a read, say).
class FileReadError : public std::runtime_error {
public:
    explicit FileReadError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}

    // The system's reason (an errno value) when the read itself failed; 0 when the failure lies
    // elsewhere (a temporary file that could not be written, say).
    int code() const { return code_; }

private:
    int code_;
};

} // namespace platform
