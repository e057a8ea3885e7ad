// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>

namespace image {

// The names of the FAT family are UTF-16 code units; the players' interface speaks UTF-8.
class Utf16 {
public:
    // `units` as UTF-8: a surrogate pair becomes its code point, an unpaired surrogate U+FFFD.
    static std::string toUtf8(std::span<const char16_t> units);
};

} // namespace image
