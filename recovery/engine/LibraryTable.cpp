// SPDX-License-Identifier: GPL-3.0-or-later
#include "LibraryTable.h"

#include "RatingTags.h"

#include <array>
#include <string_view>

namespace recovery {
namespace {

constexpr std::string_view header =
    "File,Title,Artist,Album,Album Artist,Genre,Year,Track,Disc,Length,Rating,Plays,Skips,Last Played,Date Added";

// Whether `text` is UTF-8 throughout.
bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        unsigned point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 2)
                return false;
            point = point << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are no UTF-8.
        static constexpr std::array<unsigned, 5> least = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

std::string numberOrEmpty(std::uint64_t number) { return number == 0 ? std::string() : std::to_string(number); }

std::string timeOrEmpty(const std::optional<std::int64_t>& time)
{
    return time ? RatingTags::isoTime(*time) : std::string();
}

} // namespace

std::string LibraryTable::field(const std::string& text)
{
    std::string valid = isUtf8(text) ? text : std::string();
    if (!isUtf8(text)) {
        // Only the bytes that are no UTF-8 change; control characters stay what they are.
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::size_t length = 1;
            for (std::size_t k = 4; k > 1; --k)
                if (i + k <= text.size() && isUtf8(std::string_view(text).substr(i, k))) {
                    length = k;
                    break;
                }
            if (length == 1 && !isUtf8(std::string_view(text).substr(i, 1)))
                valid += "\xEF\xBF\xBD";
            else
                valid.append(text, i, length);
            i += length - 1;
        }
    }
    if (valid.find_first_of(",\"\r\n") == std::string::npos)
        return valid;
    std::string quoted = "\"";
    for (const char c : valid) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void LibraryTable::add(const std::string& name, const PlayerCatalogue::Track* track, const SongFigures& figures)
{
    std::string row = field(name);
    const auto put = [&row](const std::string& text) {
        row += ',';
        row += field(text);
    };
    if (track) {
        put(track->title);
        put(track->artist);
        put(track->album);
        put(track->albumArtist);
        put(track->genre);
        put(numberOrEmpty(track->year));
        put(numberOrEmpty(track->trackNumber));
        put(numberOrEmpty(track->discNumber));
        put(track->milliseconds == 0 ? std::string() : std::to_string((track->milliseconds + 500) / 1000));
        put(std::to_string(figures.stars));
        put(std::to_string(figures.plays));
        put(std::to_string(figures.skips));
        put(timeOrEmpty(figures.lastPlayed));
        put(timeOrEmpty(figures.added));
    } else {
        row += std::string(14, ',');
    }
    rows_.emplace(name, std::move(row));
}

std::string LibraryTable::text() const
{
    std::string out(header);
    out += "\r\n";
    for (const auto& [name, row] : rows_) {
        out += row;
        out += "\r\n";
    }
    return out;
}

} // namespace recovery
