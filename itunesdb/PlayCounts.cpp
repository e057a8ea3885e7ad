// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlayCounts.h"

#include "BadFileFormat.h"
#include "RecordHeader.h"
#include "Records.h"

namespace itunesdb {
namespace {

// Entry offsets of the fields; a field lies in an entry only when the entry reaches its end.
constexpr std::size_t playsAt = 0;
constexpr std::size_t lastPlayedAt = 4;
constexpr std::size_t ratingAt = 12;
constexpr std::size_t skipsAt = 20;
constexpr std::size_t lastSkippedAt = 24;

constexpr std::uint32_t maximumRating = 100;

std::uint32_t headerWord(std::span<const std::byte> bytes, std::size_t offset)
{
    return *wordAt(bytes, offset);  // the header's words lie in the first 16 bytes, checked before
}

std::optional<std::int64_t> timeOf(std::optional<std::uint32_t> word)
{
    if (!word || *word == 0)
        return std::nullopt;
    // Widened to signed 64 bits first, so that a time before 1970 comes out negative; the word
    // 2082844860 gives 60.
    return static_cast<std::int64_t>(*word) - PlayCounts::macEpochOffset;
}

// The span holds one entry alone, so a field that a short entry lacks is never taken from the
// entry after it.
PlayCounts::Entry entryOf(std::span<const std::byte> entry)
{
    PlayCounts::Entry result;
    result.plays = wordAt(entry, playsAt).value_or(0);
    result.lastPlayed = timeOf(wordAt(entry, lastPlayedAt));
    // The range is checked before the word is narrowed to a byte: 356 would otherwise be kept as
    // 100.
    if (const std::optional<std::uint32_t> rating = wordAt(entry, ratingAt); rating && *rating != 0 && *rating <= maximumRating)
        result.rating = static_cast<std::uint8_t>(*rating);
    result.skips = wordAt(entry, skipsAt).value_or(0);
    result.lastSkipped = timeOf(wordAt(entry, lastSkippedAt));
    return result;
}

} // namespace

PlayCounts PlayCounts::read(std::span<const std::byte> bytes)
{
    // The size is tested first, since the tag and the three header words need these 16 bytes.
    if (bytes.size() < shortestHeader || RecordHeader(bytes).tag() != tagFromText("mhdp"))
        throw BadFileFormat();
    const std::uint64_t headerLength = headerWord(bytes, 4);
    const std::uint64_t entryLength = headerWord(bytes, 8);
    const std::uint64_t count = headerWord(bytes, 12);
    // A header no longer than the file keeps the subtraction below from wrapping round.
    if (headerLength < shortestHeader || headerLength > bytes.size() || entryLength < shortestEntry)
        throw BadFileFormat();
    // At most 2^32 entries of at most 2^32 bytes: the product cannot overflow 64 bits.
    if (count * entryLength > bytes.size() - headerLength)
        throw BadFileFormat();

    PlayCounts counts;
    // The count has passed the size check by now, so it is at most a twelfth of the file's bytes.
    counts.entries_.reserve(static_cast<std::size_t>(count));
    // Entries start at the length the header states: with a header of 96 bytes and entries of 28,
    // entry 2 starts at 152.
    for (std::uint64_t i = 0; i < count; ++i)
        counts.entries_.push_back(entryOf(bytes.subspan(static_cast<std::size_t>(headerLength + i * entryLength),
                                                        static_cast<std::size_t>(entryLength))));
    return counts;
}

std::uint64_t PlayCounts::unsyncedPlays() const
{
    // Summed in 64 bits, as the 32-bit counts together may pass 2^32.
    std::uint64_t plays = 0;
    for (const Entry& entry : entries_)
        plays += entry.plays;
    return plays;
}

} // namespace itunesdb
