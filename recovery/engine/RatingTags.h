// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SongFigures.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace recovery {

// Writes what the player counted of a song into the tags of its copy, in the forms music
// players read back from files:
// - MP3, and the ID3v2 tags of AIFF and WAV: a POPM frame of the e-mail "Windows Media Player 9
//   Series" (the one most players read and write), its rating byte 0, 1, 64, 128, 196 or 255
//   for 0 to 5 stars and its counter the plays; a second POPM of Quod Libet's e-mail, which
//   reads only its own, its byte stars * 51 (that player takes byte / 255 for the rating), for
//   a song rated or played; TXXX frames "FMPS_Rating" (stars / 5, "0.8") and "FMPS_Playcount";
//   and TXXX "SKIPCOUNT" and "LASTPLAYED" (ISO 8601, UTC).
// - MP4 (".m4a", ".m4b", ".m4p", ".mp4"): the same four as "----:com.apple.iTunes:" items.
// An unrated song gets no rating, and a rating the file held goes, as the player shows none; the
// file's other tags stay as they were. A tag kept in ID3v2.3 stays in 2.3, and a new one is
// 2.3, the version every player reads. Never throws. Uses the tag library under TagLibLock.
class RatingTags {
public:
    enum class Outcome {
        Written,
        // The file is no kind above, or cannot be read as its kind (an MP3 without an MPEG
        // frame in the 64 KiB after its ID3v2 tag among them): not changed.
        Refused,
        Spoiled,  // a write failed half way: the file may hold part of it
    };

    static constexpr const char* popmEmail = "Windows Media Player 9 Series";
    static constexpr const char* quodLibetEmail = "quodlibet@lists.sacredchao.net";

    // Writes `figures` into the file open for reading and writing at `fd`, whose name `name`
    // tells its kind (its extension, in any case).
    static Outcome write(int fd, std::string_view name, const SongFigures& figures);
    // The POPM rating byte of `stars`.
    static std::uint8_t popmByteOf(unsigned stars);
    // "2024-03-01T12:00:00Z" for a Unix time.
    static std::string isoTime(std::int64_t unixTime);
};

} // namespace recovery
