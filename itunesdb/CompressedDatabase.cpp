// SPDX-License-Identifier: GPL-3.0-or-later
#include "CompressedDatabase.h"

#include "BadFileFormat.h"
#include "FileHandle.h"
#include "FileReadError.h"
#include "InflatingFile.h"
#include "Records.h"
#include "UnnamedTemporaryFile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace itunesdb {
namespace {

constexpr std::size_t chunk = 256 * 1024;
constexpr std::uint64_t capFactor = 64;
// The most any database inflates to: a real player's uncompressed database holds some
// kilobytes per track, tens of megabytes for the largest libraries, and none comes near 512 MiB;
// a stream that would inflate further is no database, whatever its size on the player.
constexpr std::uint64_t capLimit = std::uint64_t{256} << 20;

// Turns a failed status into an exception, so the copying below needs no checks of its own.
void append(platform::UnnamedTemporaryFile& out, std::span<const std::byte> bytes)
{
    const platform::Status status = out.append(bytes);
    if (!status.ok())
        throw platform::FileReadError(status.message());
}

// Reads exactly bytes.size() bytes from the handle's position; a file that ends first is damaged.
void readFully(platform::FileHandle& in, std::span<std::byte> bytes)
{
    if (in.readInto(bytes) != bytes.size())
        throw BadFileFormat();
}

} // namespace

std::uint64_t CompressedDatabase::inflationCap(std::uint64_t fileLength)
{
    // Comparing before multiplying keeps the product from overflowing: the threshold is 32 MiB, so
    // a 1 MiB file gets 64 MiB and a 40 MiB file gets 2 GiB.
    return fileLength >= capLimit / capFactor ? capLimit : fileLength * capFactor;
}

std::shared_ptr<platform::FileHandle> CompressedDatabase::inflateAtPath(std::string_view path)
{
    return inflateFile(platform::FileHandle::fileHandleForReadingAtPath(path), path);
}

std::shared_ptr<platform::FileHandle> CompressedDatabase::inflateFile(std::shared_ptr<platform::FileHandle> in,
                                                                      std::string_view path)
{
    if (!in)
        return nullptr;
    const std::uint64_t fileLength = in->seekToEndOfFile();
    in->seekToFileOffset(0);

    platform::Status status;
    std::optional<platform::UnnamedTemporaryFile> out = platform::UnnamedTemporaryFile::create(status);
    if (!out)
        throw platform::FileReadError(status.message());

    // The header, copied as it is: the stream begins where its header length says. Headers are
    // a few hundred bytes; one that claims more is copied a piece at a time.
    std::array<std::byte, 12> start{};
    readFully(*in, start);
    const std::uint32_t headerLength = *wordAt(start, 4);
    if (headerLength < 12 || headerLength > fileLength)
        throw BadFileFormat();
    append(*out, start);
    std::vector<std::byte> input(std::min<std::size_t>(headerLength - 12, chunk));
    for (std::uint64_t left = headerLength - 12; left > 0;) {
        const auto piece = std::span(input).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk)));
        readFully(*in, piece);
        append(*out, piece);
        left -= piece.size();
    }

    std::shared_ptr<platform::FileHandle> inflated = out->handleForReadingBeside(std::string(path) + " (inflated)", status);
    if (!inflated)
        throw platform::FileReadError(status.message());
    inflated->readWhileWritten(std::make_shared<InflatingFile>(std::move(in), std::move(*out), headerLength, inflationCap(fileLength)));
    return inflated;
}

} // namespace itunesdb
