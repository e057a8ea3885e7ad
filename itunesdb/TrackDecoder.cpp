// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrackDecoder.h"

#include "BadFileFormat.h"
#include "Records.h"

#include <iterator>
#include <optional>

namespace itunesdb {
namespace {

using platform::PlistKey;
using platform::PlistValue;

// The track header must hold at least 60 bytes: 48 after its first 12.
constexpr std::size_t shortestRest = 48;

// Numeric fields, by record offset; the rest of the header read begins at record offset 12.
struct NumberField {
    PlistKey key;
    std::size_t recordOffset;
    bool keptWhenZero;
};

// "lp" and "lm" lie past the shortest header: left out when the header ends before them.
constexpr NumberField numberFields[] = {
    {"identifier", 16, true}, {"tc", 32, false}, {"s", 36, true}, {"l", 40, true},  {"ta", 44, false},
    {"ot", 48, false},        {"y", 52, false},  {"b", 56, false}, {"lp", 88, true}, {"lm", 104, false},
};

struct StringType {
    std::uint32_t type;
    PlistKey key;
};

constexpr StringType stringTypes[] = {
    {1, "t"}, {2, "p"}, {3, "al"}, {4, "a"}, {5, "g"}, {6, "k"}, {8, "c"}, {12, "cp"},
};

constexpr std::size_t ratingByte = 31;
// The header is read as far as its last field used, the time last skipped at record offset 160.
constexpr std::size_t restUsed = 164 - RecordHeader::size;
constexpr std::uint32_t albumArtistType = 22;
constexpr std::size_t countDataByte = 68;  // of the rest of the header: record offset 80

void putNumbers(PlistValue::Dictionary& track, std::span<const std::byte> rest)
{
    for (const NumberField& field : numberFields) {
        const std::optional<std::uint32_t> word = wordAt(rest, field.recordOffset - RecordHeader::size);
        if (!word)
            continue;
        if (*word != 0 || field.keptWhenZero)
            track.push_back({field.key, *word});
    }
}

// The index of `type` in stringTypes, or -1.
int stringTypeIndex(std::uint32_t type)
{
    for (std::size_t i = 0; i < std::size(stringTypes); ++i)
        if (stringTypes[i].type == type)
            return static_cast<int>(i);
    return -1;
}

// The word at record offset `recordOffset` of `rest`; 0 where the header ends before it.
std::uint32_t wordOr0(std::span<const std::byte> rest, std::size_t recordOffset)
{
    return wordAt(rest, recordOffset - RecordHeader::size).value_or(0);
}

} // namespace

TrackFigures TrackDecoder::figuresOf(std::span<const std::byte> rest)
{
    TrackFigures figures;
    if (rest.size() > ratingByte - RecordHeader::size)
        figures.rating = std::to_integer<std::uint8_t>(rest[ratingByte - RecordHeader::size]);
    figures.trackNumber = wordOr0(rest, 44);
    figures.trackCount = wordOr0(rest, 48);
    figures.year = wordOr0(rest, 52);
    figures.plays = wordOr0(rest, 80);
    figures.lastPlayed = wordOr0(rest, 88);
    figures.discNumber = wordOr0(rest, 92);
    figures.discCount = wordOr0(rest, 96);
    figures.added = wordOr0(rest, 104);
    figures.skips = wordOr0(rest, 156);
    figures.lastSkipped = wordOr0(rest, 160);
    return figures;
}

TrackDecoder::TrackDecoder() : entries_(PlistValue::dictionary(20)) {}

std::optional<int> TrackDecoder::retrieveCount(std::span<const std::byte> data)
{
    // The count is byte 68 alone, yet the header must reach byte 71: a header that ends inside
    // the word the byte begins has no count.
    if (data.size() < countDataByte + 4)
        return std::nullopt;
    return std::to_integer<int>(data[countDataByte]);
}

PlistValue TrackDecoder::decode(platform::FileHandle& file, const RecordCursor& track)
{
    decodeInto(file, track, entries_);
    PlistValue::Dictionary& entries = entries_.entries();
    return PlistValue(PlistValue::Dictionary(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())));
}

void TrackDecoder::decodeInto(platform::FileHandle& file, const RecordCursor& track, PlistValue& into)
{
    const std::span<const std::byte> rest = readRestOfHeader(track.header, file, track.offset, restUsed, header_);
    if (rest.size() < shortestRest)
        throw BadFileFormat();

    if (!into.isDictionary())
        into = PlistValue::dictionary(20);
    PlistValue::Dictionary& entries = into.entries();
    entries.clear();
    putNumbers(entries, rest);
    figures_ = figuresOf(rest);
    const unsigned rating = (std::to_integer<unsigned>(rest[ratingByte - RecordHeader::size]) >> 4) & 7;
    if (rating != 0)
        entries.push_back({"r", std::uint32_t{rating}});
    if (const std::optional<int> count = retrieveCount(rest))
        entries.push_back({"pc", static_cast<std::uint32_t>(*count)});

    // Where each string key stands in the dictionary once added, so that a later record of the
    // same type replaces the text in place.
    std::size_t slots[std::size(stringTypes)] = {};
    // The string records that lie inside the track record.
    const std::uint64_t end = extentEnd(track);
    RecordCursor child = track;
    if (stepToFirstChild(file, child, tags::string, end)) {
        do {
            const auto body = readRestOfChild(child.header, file, child.offset, end, body_);
            // A string record of fewer than 16 bytes holds no whole type word: passed over.
            const std::optional<std::uint32_t> type = wordAt(body, 0);
            if (type == albumArtistType) {
                figures_.albumArtist = stringOfStringRecord(body, text_);
                continue;
            }
            const int index = type ? stringTypeIndex(*type) : -1;
            if (index < 0)
                continue;
            std::size_t& slot = slots[index];
            if (slot == 0) {
                slot = entries.size() + 1;
                entries.push_back({stringTypes[index].key, stringOfStringRecord(body, text_)});
            } else {
                entries[slot - 1].value = stringOfStringRecord(body, text_);
            }
        } while (stepToNextSibling(file, child, tags::string, end));
    }
}

} // namespace itunesdb
