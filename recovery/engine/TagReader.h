// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"
#include "SongTags.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace TagLib {
class File;
}

namespace recovery {

// Reads the artist, title, album, album artist, track and disc numbers a song file carries: ID3v2, APE and ID3v1 in ".mp3", the MP4 atoms
// of ".m4a", ".m4b", ".m4p" and ".mp4", ID3v2 in ".aif" and ".aiff", ID3v2 and the RIFF INFO
// list in ".wav" (the kind is told by the extension, in any case); each field comes from the
// first of those tags that has it. Only the tags are read, never the audio: the tag
// library is asked for no audio properties, and the middle of an MP3 is never searched. Never
// throws; a damaged file gives nothing or what of its tags can still be read. Meant for one
// thread at a time: nothing here relies on TagLib being safe for reads on several threads at
// once.
class TagReader {
public:
    // The tags of `song`, open for reading, whose own name is `name` (only its `fileExtension`
    // counts). None when the kind is not one of those above, when the file is no regular file
    // or cannot be read as that kind, or when it has none of those fields. Reads at
    // offsets only (PlayerFileStream): a descriptor's offset is unchanged and the file stays
    // open. When `bytesRead` is given, it receives how many bytes of the file were read.
    static std::optional<SongTags> read(const player::PlayerFile& song, std::string_view name,
                                        std::uint64_t* bytesRead = nullptr);
    // The same of `file`, a song whose own name is `name`, already parsed by the tag library
    // from a stream of all of it (as RatingTags parses an MP3 it prepares), without audio
    // properties; under TagLibLock.
    static std::optional<SongTags> of(TagLib::File& file, std::string_view name);
};

} // namespace recovery
