// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// The whole content of `file`, read through readAt alone in pieces of `piece` bytes; each read
// must succeed.
inline std::string playerFileContent(const player::PlayerFile& file, std::size_t piece)
{
    std::string out;
    std::vector<std::byte> buffer(piece);
    platform::Status status;
    for (std::uint64_t at = 0;;) {
        const auto got = file.readAt(at, buffer, status);
        EXPECT_TRUE(got) << status.message();
        if (!got || *got == 0)
            return out;
        out.append(reinterpret_cast<const char*>(buffer.data()), *got);
        at += *got;
    }
}

} // namespace testing_support
