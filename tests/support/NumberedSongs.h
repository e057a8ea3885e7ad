// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DatabaseWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A database as large as a test needs: the songs 1 to `count`, each titled "Song N" and
// carrying `strings` after its title, all in the master playlist "Pod".
class NumberedSongs {
public:
    static std::string database(std::uint32_t count, const std::vector<dbwriter::StringRecord>& strings);
};

} // namespace testing_support
