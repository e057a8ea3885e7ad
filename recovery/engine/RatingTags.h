// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFile.h"
#include "SongFigures.h"
#include "SongTags.h"
#include "SpliceStream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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
// An MP3's figures can be prepared ahead of its copy from the player's file itself, as the bytes
// that replace the copy's tag: the copy then takes them in one write.
class RatingTags {
public:
    enum class Outcome {
        Written,
        // The file is no kind above, or cannot be read as its kind (an MP3 without an MPEG
        // frame in the 64 KiB after its ID3v2 tag among them): not changed.
        Refused,
        Spoiled,  // a write failed half way: the file may hold part of it
    };

    // The bytes that write a song's figures into its copy, made from the player's file: the
    // splice of the copy's tag, a digest of the bytes it replaces as they were read, and the
    // size of the file it was made from.
    struct Prepared {
        SpliceStream::Splice splice;
        std::size_t replacedDigest = 0;
        std::uint64_t fileSize = 0;
    };
    // A tag longer than this is not prepared ahead (the copy's own is written): the songs
    // prepared ahead (TagNamer::lookAhead of them at most) hold at most this much each, twice.
    static constexpr std::size_t longestPrepared = 1 << 20;

    static constexpr const char* popmEmail = "Windows Media Player 9 Series";
    static constexpr const char* quodLibetEmail = "quodlibet@lists.sacredchao.net";

    // Writes `figures` into the file open for reading and writing at `fd`, whose name `name`
    // tells its kind (its extension, in any case).
    // With `prepared` (what `prepare` made of the player's file of the copy with the same
    // figures), the copy takes its bytes where it has the size and, at their place, the bytes
    // they were made from; otherwise, and for every other copy, the tag library reads and
    // writes the copy.
    static Outcome write(int fd, std::string_view name, const SongFigures& figures, const Prepared* prepared = nullptr);
    // What `write` would write into a copy of `song`, open for reading, whose own name `name`
    // tells its kind, made from the player's file without changing it: for an MP3 that starts
    // with its ID3v2 tag, of at most longestPrepared bytes, which the tag library writes as one
    // run of bytes. None for every other file, and where the file could not be read whole where
    // the tag library read it. With `tags`, the song's tags
    // as TagReader reads them come from the same reading, and `tagsRead` tells whether they
    // did (where not, they are to be read with TagReader). Uses the tag library: call under
    // TagLibLock, as TagReader.
    static std::optional<Prepared> prepare(const player::PlayerFile& song, std::string_view name,
                                           const SongFigures& figures, std::optional<SongTags>* tags = nullptr,
                                           bool* tagsRead = nullptr);
    // The POPM rating byte of `stars`.
    static std::uint8_t popmByteOf(unsigned stars);
    // "2024-03-01T12:00:00Z" for a Unix time.
    static std::string isoTime(std::int64_t unixTime);
};

} // namespace recovery
