// SPDX-License-Identifier: GPL-3.0-or-later
#include "CompressedDatabase.h"

#include "BadFileFormat.h"
#include "FileHandle.h"
#include "FileReadError.h"
#include "Records.h"
#include "UnnamedTemporaryFile.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace itunesdb {
namespace {

constexpr std::size_t chunk = 256 * 1024;
constexpr std::uint64_t capFactor = 64;
constexpr std::uint64_t capLimit = std::uint64_t{2} << 30;

// One zlib inflate stream, ended however the inflating ends.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit(&stream_) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
};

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

    // The header, copied as it is: the stream begins where its header length says.
    std::vector<std::byte> input(chunk);
    readFully(*in, std::span(input).first(12));
    const std::uint32_t headerLength = *wordAt(input, 4);
    if (headerLength < 12 || headerLength > fileLength)
        throw BadFileFormat();
    append(*out, std::span(input).first(12));
    for (std::uint64_t left = headerLength - 12; left > 0;) {
        const auto piece = std::span(input).first(static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk)));
        readFully(*in, piece);
        append(*out, piece);
        left -= piece.size();
    }

    const std::uint64_t cap = inflationCap(fileLength);
    std::uint64_t inflated = 0;
    std::vector<std::byte> output(chunk);
    Inflater inflater;
    z_stream& stream = inflater.stream();
    int result = Z_OK;
    bool fileEnded = false;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0 && !fileEnded) {
            const std::size_t got = in->readInto(input);
            fileEnded = got == 0;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        // Not zlib, a damaged block, a failed check, or a stream that wants more than the file has.
        if ((result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) || (result == Z_BUF_ERROR && fileEnded))
            throw BadFileFormat();
        const std::size_t produced = output.size() - stream.avail_out;
        inflated += produced;
        if (inflated > cap)
            throw BadFileFormat();
        append(*out, std::span(output).first(produced));
    }
    return out->handleForReading(std::string(path) + " (inflated)");
}

} // namespace itunesdb
