// SPDX-License-Identifier: GPL-3.0-or-later
#include "SongName.h"

#include "FileExtension.h"
#include "TagReader.h"

#include <algorithm>

namespace recovery {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// The result is a view into `text`, which must outlive it; text of spaces alone gives an empty
// view.
std::string_view withoutEdgeSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Dots and spaces go in any mixture, so ". .Intro" becomes "Intro".
std::string_view withoutLeadingDots(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(". ");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// A control character of two bytes in UTF-8: U+0080 to U+009F.
bool isC1Control(std::string_view character)
{
    return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2
        && static_cast<unsigned char>(character[1]) <= 0x9F;
}

// Whether `c` is a printable ASCII character that every file system named above stores as it is.
bool keptAsItIs(char c)
{
    switch (c) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|': return false;
    // A byte past ASCII fails this test whether `char` is signed (it is negative) or not (it is
    // above 0x7F).
    default: return c >= 0x20 && c < 0x7F;
    }
}

} // namespace

std::string nameSafeText(std::string_view text)
{
    // Most tags are plain ASCII that needs no change: only their edge spaces go.
    if (std::all_of(text.begin(), text.end(), keptAsItIs))
        return std::string(withoutEdgeSpaces(text));
    std::string safe;
    safe.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8CharacterLength(text, at);
        // Only the one bad byte is passed over, so reading picks up at the next byte and three
        // stray bytes give three replacement characters.
        if (length == 0) {
            safe += replacementCharacter;
            ++at;
            continue;
        }
        const std::string_view character = text.substr(at, length);
        at += length;
        if (isC1Control(character)) {
            safe += ' ';
            continue;
        }
        if (length > 1) {
            safe += character;
            continue;
        }
        const char c = character[0];
        switch (c) {
        case '\0':
        case '/':
        case '\\':
        case ':':
            safe += '-';
            break;
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            safe += '_';
            break;
        default:
            safe += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
        }
    }
    // The trim comes after the replacements because control characters have become spaces by now:
    // a tab before "Song" leaves no space in front of it.
    return std::string(withoutEdgeSpaces(safe));
}

std::string songFileName(const std::optional<SongTags>& tags, std::string_view ownName, std::size_t limit)
{
    if (!tags)
        return std::string(ownName);
    const std::string title = nameSafeText(tags->title);
    const std::string artist = nameSafeText(tags->artist);
    // Whichever part begins the name loses its leading dots, which would hide the file.
    const std::string_view leadingArtist = withoutLeadingDots(artist);
    // An artist of dots alone counts as none. After an artist, the title keeps its own leading
    // dots, as they no longer begin the name.
    const std::string stem =
        leadingArtist.empty() ? std::string(withoutLeadingDots(title)) : std::string(leadingArtist) + " - " + title;
    const std::string_view extension = fileExtension(ownName);
    // The stem needs its own test: with no artist, a title of "..." is not empty but leaves an
    // empty stem. The extension must be shorter than `limit`, or the unsigned subtraction below
    // would wrap or leave no byte for the stem.
    if (title.empty() || stem.empty() || extension.size() >= limit)
        return std::string(ownName);
    // With a limit of 255 and the extension ".mp3", the stem gets 251 bytes. It is trimmed again
    // since the cut can fall just after a space, which would then stand before the extension.
    const std::string_view kept = withoutEdgeSpaces(cutOnCharacterBoundary(stem, limit - extension.size()));
    if (kept.empty())
        return std::string(ownName);
    std::string name(kept);
    name += extension;
    return name;
}

std::string nameAfterTags(const player::PlayerFile& song, std::string_view ownName)
{
    return songFileName(TagReader::read(song, ownName), ownName);
}

} // namespace recovery
