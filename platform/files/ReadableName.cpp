// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReadableName.h"

#include "Utf8.h"

#include <cstddef>

namespace platform {

std::string readableName(const std::string& bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(bytes, at, c);
        // Only one byte is skipped, so decoding resumes at the very next byte and a cut-short
        // sequence gives one U+FFFD per byte.
        if (length == 0) {
            appendUtf8(text, 0xFFFD);
            ++at;
            continue;
        }
        // A newline, 0x0A, becomes U+240A; 0x7F lies outside that run.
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
