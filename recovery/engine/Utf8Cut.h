// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The cuts that keep a recovered file's name within a file system's limit without splitting a
// UTF-8 character.
namespace recovery {

// The longest file name, in bytes, that a recovered file may have: ext4 and most Linux file
// systems allow 255 bytes, and 255 bytes of UTF-8 are never more than the 255 UTF-16 units that
// FAT and NTFS allow, so such a name survives a later copy onto a USB stick.
inline constexpr std::size_t fileNameLimit = 255;

// The length of the well-formed UTF-8 character that starts at `text[at]` (1 to 4), or 0 when
// the bytes there start none (a stray continuation byte, an overlong form, a surrogate, a value
// past U+10FFFF or a sequence cut short).
std::size_t utf8CharacterLength(std::string_view text, std::size_t at);

// The longest beginning of `text` of at most `budget` bytes that does not end inside a UTF-8
// character. A byte that starts no well-formed character counts as a character of its own, so
// that names in another encoding are cut too.
std::string_view cutOnCharacterBoundary(std::string_view text, std::size_t budget);

// `stem` followed by `tail` (" 2.mp3", ".mp3"), with the stem cut on a character boundary so
// that the whole is at most `limit` bytes. Empty when `tail` alone needs more than `limit`.
std::string fitName(std::string_view stem, std::string_view tail, std::size_t limit = fileNameLimit);

} // namespace recovery
