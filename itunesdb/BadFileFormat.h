// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>

namespace itunesdb {

// Raised for a database whose records cannot be decoded (a track header too short to hold its
// fields). Its message is exactly "Bad File Format".
class BadFileFormat : public std::exception {
public:
    const char* what() const noexcept override { return "Bad File Format"; }
};

} // namespace itunesdb
