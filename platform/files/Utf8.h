// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Writes the code point `point` (at most U+10FFFF, no surrogate) as UTF-8 at `out`, which has
// room for four bytes, and returns the end of what it wrote.
inline char* putUtf8(char* out, char32_t point)
{
    if (point < 0x80) {
        *out++ = static_cast<char>(point);
    } else if (point < 0x800) {
        *out++ = static_cast<char>(0xC0 | (point >> 6));
        *out++ = static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (point >> 12));
        *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (point & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (point >> 18));
        *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (point & 0x3F));
    }
    return out;
}

// Appends `point` to `out` as UTF-8, as putUtf8.
inline void appendUtf8(std::string& out, char32_t point)
{
    char bytes[4];
    out.append(bytes, putUtf8(bytes, point));
}

// Whether the three-byte form of a surrogate code point (U+D800 to U+DFFF) counts as one
// sequence. Well-formed UTF-8 has none; the reader passes an unpaired UTF-16 code unit on in that
// form, and the property-list writer replaces each such sequence as one character.
enum class Surrogates { Rejected, Accepted };

// The length of the well-formed UTF-8 sequence at `at` of `bytes` (which must be before its end),
// with its code point in `point`; 0 where none starts there (a stray continuation byte, a
// cut-short or overlong form, a value past U+10FFFF, or a surrogate form unless accepted).
inline std::size_t decodeUtf8(std::string_view bytes, std::size_t at, char32_t& point,
                              Surrogates surrogates = Surrogates::Rejected)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80)
        return point = lead, 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, least = 0x80, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, least = 0x800, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, least = 0x10000, point = lead & 0x07;
    else
        return 0;
    if (bytes.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    if (point < least || point > 0x10FFFF)
        return 0;
    if (surrogates == Surrogates::Rejected && point >= 0xD800 && point <= 0xDFFF)
        return 0;
    return length;
}

} // namespace platform
