// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayCountsWriter.h"

#include <algorithm>

namespace dbwriter {
namespace {

// Writes the Play Counts file by appending little-endian words in order: a header, then entries of
// one fixed size.
void append32(std::string& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

std::string PlayCountsWriter::write(const PlayCountsFile& file)
{
    std::string bytes = "mhdp";
    append32(bytes, file.headerLength);
    append32(bytes, file.entryLength);
    append32(bytes, file.count.value_or(static_cast<std::uint32_t>(file.entries.size())));
    // Pads the header to its stated length but never cuts the 16 bytes already written.
    bytes.resize(std::max<std::size_t>(bytes.size(), file.headerLength), '\0');
    for (const PlayCountsEntry& entry : file.entries) {
        std::string words;
        for (const std::uint32_t word : {entry.plays, entry.lastPlayed, entry.bookmark, entry.rating, entry.unknown,
                                         entry.skips, entry.lastSkipped})
            append32(words, word);
        words += entry.tail;
        // Cuts or pads to the entry length: 0x10 keeps only the first four words, up to the
        // rating.
        words.resize(file.entryLength, '\0');
        bytes += words;
    }
    return bytes;
}

} // namespace dbwriter
