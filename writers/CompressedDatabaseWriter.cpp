// SPDX-License-Identifier: GPL-3.0-or-later
#include "CompressedDatabaseWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace dbwriter {
namespace {

// Builds the little-endian word from its highest byte down. at() throws std::out_of_range past the
// end, so compress() refuses a database of fewer than 8 bytes.
std::uint32_t wordAt(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

} // namespace

std::string CompressedDatabaseWriter::write(const Database& database) { return compress(DatabaseWriter::write(database)); }

std::string CompressedDatabaseWriter::compress(const std::string& database, int level)
{
    // A header length larger than the database is cut to its size; the stream then holds empty
    // input.
    const std::size_t headerLength = std::min<std::size_t>(wordAt(database, 4), database.size());
    const auto* rest = reinterpret_cast<const Bytef*>(database.data() + headerLength);
    const uLong restLength = static_cast<uLong>(database.size() - headerLength);
    // The worst-case size. compress2 replaces it with the real length, to which the file is then
    // cut.
    uLongf streamLength = compressBound(restLength);
    std::string file(headerLength + streamLength, '\0');
    database.copy(file.data(), headerLength);
    if (compress2(reinterpret_cast<Bytef*>(file.data() + headerLength), &streamLength, rest, restLength, level) != Z_OK)
        throw std::runtime_error("zlib could not compress the database");
    file.resize(headerLength + streamLength);
    const auto total = static_cast<std::uint32_t>(file.size());
    // The total is known only after the resize. The second bound keeps a header under 12 bytes
    // from spilling the word into the stream.
    for (std::size_t i = 0; i < 4 && 8 + i < headerLength; ++i)
        file[8 + i] = static_cast<char>(total >> (8 * i) & 0xFF);
    return file;
}

} // namespace dbwriter
