// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"
#include "PlayerFileContent.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testing_support {

// `size` bytes that differ from one file to the next and from one place of a file to another,
// so that a piece read from the wrong cluster shows.
inline std::string songBytes(std::uint32_t seed, std::size_t size)
{
    std::string out(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : out) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

inline std::string textOf(std::span<const std::byte> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The whole content of `file`, read through readAt in pieces of `piece` bytes; each read must
// succeed.
inline std::string wholeContent(const player::PlayerFile& file, std::size_t piece)
{
    return testing_support::playerFileContent(file, piece);
}

} // namespace testing_support
