// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A read from an open file failed (a player unplugged in the middle of a read, say).
class FileReadError : public std::runtime_error {
public:
    explicit FileReadError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace platform
