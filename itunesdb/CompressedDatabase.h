// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {
class FileHandle;
}

namespace itunesdb {

// The compressed form of a database that later players keep: the root record's header stands
// as it is at the start of the file, and everything after it is one zlib stream. Inflating it
// gives the database the reader knows, the header followed by the inflated rest, in an unnamed
// temporary file; the header's own fields are left as they are (its total length counts the
// compressed file). The stream is inflated on a thread of its own while the database is read
// (InflatingFile): a read waits for the bytes it asks for. Memory stays bounded whatever the
// file holds: the stream is inflated piece by piece, and never past inflationCap.
class CompressedDatabase {
public:
    // The most bytes that the stream of a compressed file of `fileLength` bytes may inflate to:
    // 64 times the file, and never more than 256 MiB, which no real player's database comes near.
    static std::uint64_t inflationCap(std::uint64_t fileLength);

    // A read-only handle over the inflated database; none when the file cannot be opened for
    // reading or is a folder. A file too short for its header raises BadFileFormat, and a
    // temporary file that cannot be made FileReadError, at once. A stream that is not zlib, is
    // cut short, fails its check or inflates past the cap fails with BadFileFormat, and a failed
    // read of the file with its FileReadError, raised by the handle's reads that ask for bytes
    // past those inflated before the failure, by its seekToEndOfFile and its waitUntilWritten.
    // Bytes after the end of the stream are no part of the database.
    static std::shared_ptr<platform::FileHandle> inflateAtPath(std::string_view path);
    // The same over a file already open for reading (none when `in` is none); `path` names the
    // file in the inflated handle's failures. Reads `in` from its start; nothing else may read it
    // while the inflated handle, or a handle it was duplicated to, is held.
    static std::shared_ptr<platform::FileHandle> inflateFile(std::shared_ptr<platform::FileHandle> in, std::string_view path);
};

} // namespace itunesdb
