// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseHeader.h"

#include "Records.h"

#include <algorithm>

namespace diagnostic {
namespace {

// A range of the header in bytes from its start, and the signature that is kept there.
struct Area {
    ModelTable::Signature signature;
    std::size_t offset;
    std::size_t size;
};

// parse walks this table in order, which gives the order of the signatures in the result. The
// areas do not overlap; they end at 0x6C, 0xA0 and 0xE4, so longestRead (0x100) takes in all
// three.
constexpr Area areas[] = {
    {ModelTable::Signature::Hash58, 0x58, 20},
    {ModelTable::Signature::Hash72, 0x72, 46},
    {ModelTable::Signature::HashAB, 0xAB, 57},
};

// The header must hold its length, version and checksum scheme: 0x32 bytes.
constexpr std::size_t shortestHeader = 0x32;

} // namespace

std::optional<DatabaseHeader> DatabaseHeader::parse(std::span<const std::byte> bytes)
{
    if (bytes.size() < shortestHeader)
        return std::nullopt;
    const char magic[] = {'m', 'h', 'b', 'd'};
    for (std::size_t i = 0; i < 4; ++i)
        if (bytes[i] != static_cast<std::byte>(magic[i]))
            return std::nullopt;
    DatabaseHeader header;
    // The bytes hold the shortest header: every field below is there.
    header.headerLength = itunesdb::wordAt(bytes, 4).value_or(0);
    header.version = itunesdb::wordAt(bytes, 0x10).value_or(0);
    header.checksumScheme = static_cast<std::uint16_t>(itunesdb::littleEndianAt<2>(bytes, 0x30).value_or(0));
    // The length field comes from the file and may exceed the bytes given, so the smaller of the
    // two bounds the search. With a headerLength of 0x6C and 0x100 bytes given, only the first
    // area is examined, since the second would end at 0xA0.
    const std::size_t covered = std::min<std::size_t>(header.headerLength, bytes.size());
    for (const Area& area : areas) {
        if (area.offset + area.size > covered)
            continue;
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(area.offset);
        if (std::any_of(first, first + static_cast<std::ptrdiff_t>(area.size), [](std::byte b) { return b != std::byte{0}; }))
            header.signatures.push_back(area.signature);
    }
    return header;
}

const char* DatabaseHeader::verdict(const std::optional<DatabaseHeader>& header,
                                    std::optional<ModelTable::Signature> expected)
{
    if (!header || !expected)
        return "unknown";
    const std::vector<ModelTable::Signature>& present = header->signatures;
    // A header without signatures matches only here; where a signature is expected, other areas
    // may hold data too without spoiling the match.
    if (*expected == ModelTable::Signature::None)
        return present.empty() ? "matches" : "does not match";
    return std::find(present.begin(), present.end(), *expected) != present.end() ? "matches" : "does not match";
}

} // namespace diagnostic
