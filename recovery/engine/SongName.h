// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"
#include "SongTags.h"
#include "Utf8Cut.h"

#include <optional>
#include <string>
#include <string_view>

namespace recovery {

// The name a recovered song is given after its tags: "ARTIST - TITLE.EXT", "TITLE.EXT" when it
// has no artist, and `ownName` unchanged when it has no title (or no tags). EXT is the
// `fileExtension` of `ownName`; a name without one gets none. The tag text is made safe as a
// name (see `nameSafeText`), loses leading dots and spaces, and the stem is cut on a character
// boundary so that the name is at most `limit` bytes; a caller that will append " k" to a
// clashing name may pass less, or cut the variant itself with `fitName`. A title that leaves
// nothing once made safe counts as none.
std::string songFileName(const std::optional<SongTags>& tags, std::string_view ownName,
                         std::size_t limit = fileNameLimit);

// The name after its tags of `song`, open for reading, whose own name is `ownName`:
// `songFileName` of the tags that TagReader reads from it (a descriptor's offset is left as it
// was), so its own name when it has no title or its tags cannot be read.
std::string nameAfterTags(const player::PlayerFile& song, std::string_view ownName);

// `text` as a part of a file name that ext4, FAT and NTFS all accept: "/" and NUL become "-";
// "\" and ":" become "-"; "*", "?", """, "<", ">" and "|" become "_"; control characters
// (C0, DEL and C1) become a space; a byte that starts no well-formed UTF-8 character becomes
// U+FFFD; spaces at either end are dropped.
std::string nameSafeText(std::string_view text);

} // namespace recovery
