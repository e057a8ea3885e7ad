#pragma once

#include <string>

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

} // namespace platform
