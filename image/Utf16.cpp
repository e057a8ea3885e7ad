// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf16.h"

#include "Utf8.h"

namespace image {

// Handles one code point per step, skipping the second unit of a pair once both are combined: D83D
// DE00 gives U+1F600. A high surrogate at the very end has no partner and counts as unpaired.
std::string Utf16::toUtf8(std::span<const char16_t> units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        char32_t point = unit;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            point = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            point = 0xFFFD;
        }
        platform::appendUtf8(out, point);
    }
    return out;
}

} // namespace image
