/*
 * Turns arbitrary bytes into valid UTF-8 text with visible control characters, by decoding one
 * sequence at a time, substituting where needed and encoding the result again.
 */
#include "ReadableName.h"

#include "Utf8.h"

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point, or 0 where none
// starts there (a stray continuation byte, a cut-short, overlong or surrogate form).
std::size_t decode(const std::string& bytes, std::size_t at, std::uint32_t& c)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // `at` must be below the size, which also keeps the subtraction further down from wrapping.
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead < 0x80)
        return c = lead, 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, least = 0x80, c = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, least = 0x800, c = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, least = 0x10000, c = lead & 0x07;
    else
        return 0;
    if (bytes.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::string readableName(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        std::uint32_t c = 0;
        const std::size_t length = decode(bytes, at, c);
        // Only one byte is skipped, so a valid character right after a broken lead byte is kept:
        // C3 41 gives U+FFFD and then "A".
        if (length == 0) {
            appendUtf8(text, 0xFFFD);
            ++at;
            continue;
        }
        // Unicode's control pictures follow the order of the control codes, so 0x0A becomes
        // U+240A; DEL has its own picture at U+2421.
        if (c < 0x20)
            c += 0x2400;
        else if (c == 0x7F)
            c = 0x2421;
        appendUtf8(text, c);
        at += length;
    }
    return text;
}

} // namespace platform
