/*
 * Builds names that fit a byte limit without splitting a UTF-8 character. fitName reserves room
 * for the tail, and cutOnCharacterBoundary shortens the stem to the rest, stepping by the lengths
 * utf8CharacterLength reports.
 */
#include "FileNameLimit.h"

namespace recovery {

// Returns 0 for an invalid or cut-off sequence; `at` must lie inside the text, as its byte is read
// unchecked.
std::size_t utf8CharacterLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below U+0800
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong below U+10000
        if (lead == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        return 0;
    }
    // Only the second byte has a narrowed range; later ones take the full 80 to BF.
    if (text.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

std::string_view cutOnCharacterBoundary(std::string_view text, std::size_t budget)
{
    if (text.size() <= budget)
        return text;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = utf8CharacterLength(text, end);
        // An invalid byte counts as one, so the loop still advances. For "aé", three bytes, a
        // budget of 2 keeps "a".
        const std::size_t step = length == 0 ? 1 : length;
        if (end + step > budget)
            break;
        end += step;
    }
    return text.substr(0, end);
}

std::string fitName(std::string_view stem, std::string_view tail, std::size_t limit)
{
    // This check also keeps the subtraction below from wrapping.
    if (tail.size() > limit)
        return std::string();
    std::string name(cutOnCharacterBoundary(stem, limit - tail.size()));
    name += tail;
    return name;
}

} // namespace recovery
