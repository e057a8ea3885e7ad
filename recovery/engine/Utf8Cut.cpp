// SPDX-License-Identifier: GPL-3.0-or-later
#include "Utf8Cut.h"

#include "Utf8.h"

namespace recovery {

std::size_t utf8CharacterLength(std::string_view text, std::size_t at)
{
    char32_t point = 0;
    return platform::decodeUtf8(text, at, point);
}

std::string_view cutOnCharacterBoundary(std::string_view text, std::size_t budget)
{
    if (text.size() <= budget)
        return text;
    std::size_t end = 0;
    while (end < text.size()) {
        // In "aéb" with a budget of 2, "a" takes one byte and "é" would end at 3, so only "a" is
        // kept. A length of 0 still steps one byte, or the loop would never end.
        const std::size_t length = utf8CharacterLength(text, end);
        const std::size_t step = length == 0 ? 1 : length;
        if (end + step > budget)
            break;
        end += step;
    }
    return text.substr(0, end);
}

std::string fitName(std::string_view stem, std::string_view tail, std::size_t limit)
{
    // Checked first, because the unsigned subtraction below would wrap round to a huge budget.
    if (tail.size() > limit)
        return std::string();
    std::string name(cutOnCharacterBoundary(stem, limit - tail.size()));
    name += tail;
    return name;
}

} // namespace recovery
