// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseWriter.h"

namespace dbwriter {
namespace {

// Builds an iTunesDB file as byte strings, from the innermost records outwards. A Record holds one
// header, patched with little-endian words at fixed offsets, and finish() joins it to children
// that are already serialised, so that its total length can be taken from their real size. write()
// nests track and playlist records in lists, the lists in data sets and those in the root record.
// sharedChildren() assembles the same pieces into a file whose header lengths overlap.
void put32(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    // Bytes past the end are dropped, not appended: with a 156-byte track header the word at
    // offset 160 vanishes and the record keeps its size.
    for (std::size_t i = 0; i < 4 && offset + i < bytes.size(); ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::u16string toUtf16(const std::string& text)
{
    std::u16string units;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        char32_t point = byte(i);
        std::size_t length = 1;
        // The lead byte gives the sequence length and its payload bits. A stray continuation byte
        // (0x80 to 0xBF) matches no case and passes as a code point of its own value.
        if (point >= 0xF0)
            point &= 0x07, length = 4;
        else if (point >= 0xE0)
            point &= 0x0F, length = 3;
        else if (point >= 0xC0)
            point &= 0x1F, length = 2;
        // A sequence cut off by the end of the text is decoded from the bytes there are; adding
        // the full length below then ends the outer loop.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            point = point << 6 | (byte(i + k) & 0x3F);
        i += length;
        // Points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (point >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(point);
        }
    }
    return units;
}

// A record: a header of `headerLength` bytes (fields past it are dropped, so short headers are
// easy to make) and its children; the total length counts both unless it is given.
class Record {
public:
    Record(const char* tag, std::uint32_t headerLength) : bytes_(headerLength, '\0'), headerLength_(headerLength)
    {
        for (std::size_t i = 0; i < 4 && i < bytes_.size(); ++i)
            bytes_[i] = tag[i];
        put32(bytes_, 4, headerLength);
    }
    Record& word(std::size_t offset, std::uint32_t value)
    {
        put32(bytes_, offset, value);
        return *this;
    }
    Record& byte(std::size_t offset, std::uint8_t value)
    {
        if (offset < headerLength_)
            bytes_[offset] = static_cast<char>(value);
        return *this;
    }
    std::string finish(const std::string& children, std::optional<std::uint32_t> totalLength = std::nullopt)
    {
        // The children join a copy, so the header held here stays as it was. The total length can
        // only be written afterwards, because it counts them.
        std::string record = bytes_ + children;
        put32(record, 8, totalLength.value_or(static_cast<std::uint32_t>(record.size())));
        return record;
    }

private:
    std::string bytes_;
    std::uint32_t headerLength_;
};

std::string positionRecord(std::uint32_t position)
{
    // The string record a playlist item carries: type 100, with the item's position at record
    // offset 24 where a text record has its position too.
    std::string body(20, '\0');
    put32(body, 0, position);
    // The 24-byte header puts the body's first word at record offset 24; with the 20-byte body the
    // total length is 44.
    return Record("mhod", 0x18).word(12, 100).finish(body);
}

std::string item(std::uint32_t identifier, std::uint32_t position, ItemLayout layout)
{
    Record mhip("mhip", 0x4C);
    mhip.word(12, 1).word(24, identifier).word(28, 0x5A0B1C2D);
    // Nested counts the 44-byte position record in the item's total, 76 + 44 = 120. Sibling leaves
    // the total at 76 and puts the same bytes after the item.
    if (layout == ItemLayout::Nested)
        return mhip.finish(positionRecord(position));
    if (layout == ItemLayout::Bare)
        return mhip.finish("");
    return mhip.finish("") + positionRecord(position);
}

std::string playlist(const Playlist& list, ItemLayout layout)
{
    std::string children = DatabaseWriter::stringRecord({list.nameType, list.name, {}, {}, {}, {}});
    for (const StringRecord& string : list.leadingStrings)
        children += DatabaseWriter::stringRecord(string);
    for (std::size_t i = 0; i < list.items.size(); ++i)
        children += item(list.items[i], static_cast<std::uint32_t>(i), layout);
    Record mhyp("mhyp", list.headerLength);
    // Only the items are counted here, not the name or the other string records before them.
    mhyp.word(12, list.listIndex).word(16, list.itemCount.value_or(static_cast<std::uint32_t>(list.items.size())));
    return mhyp.finish(children, list.totalLength);
}

} // namespace

std::string DatabaseWriter::stringRecord(const StringRecord& record)
{
    // Units that are given win over the text even when they are empty.
    const std::u16string units = record.units.value_or(toUtf16(record.text));
    std::string text;
    for (char16_t unit : units) {
        text += static_cast<char>(unit & 0xFF);
        text += static_cast<char>(unit >> 8);
    }
    Record mhod("mhod", 0x18);
    mhod.word(12, record.type);
    std::string body(16, '\0');
    put32(body, 0, 1);  // position
    // The length is in bytes, not UTF-16 units: "Tones" gives 10.
    put32(body, 4, record.textLength.value_or(static_cast<std::uint32_t>(text.size())));
    put32(body, 8, 1);  // UTF-16
    // The text starts at record offset 40, after 24 bytes of header and 16 of body. The tail
    // follows it and adds to the total length, but not to the text length.
    return mhod.finish(body + text + record.tail, record.totalLength);
}

std::string DatabaseWriter::track(const Track& track)
{
    Record mhit("mhit", track.headerLength);
    // Counts the string records alone; the raw bytes put before them are not included.
    mhit.word(12, static_cast<std::uint32_t>(track.strings.size()))
        .word(16, track.identifier)
        .word(20, 1)
        .byte(31, track.rating)
        .word(32, track.added)
        .word(36, track.size)
        .word(40, track.length)
        .word(44, track.trackNumber)
        .word(48, track.trackCount)
        .word(52, track.year)
        .word(56, track.bitRate)
        .word(60, 44100 << 16)
        .word(80, track.playCount)
        .word(84, track.playCount)
        .word(88, track.lastPlayed)
        .word(92, track.discNumber)
        .word(96, track.discCount)
        .word(104, track.modified)
        .word(156, track.skipCount)
        .word(160, track.lastSkipped);
    std::string children = track.between;
    for (const StringRecord& string : track.strings)
        children += stringRecord(string);
    return mhit.finish(children, track.totalLength);
}

Playlist DatabaseWriter::masterPlaylist(const std::string& name, const std::vector<Track>& tracks)
{
    Playlist master;
    master.name = name;
    master.listIndex = 1;
    // Sort indexes (types 52) and their jump tables (53), and the view settings (100).
    master.leadingStrings.push_back({100, {}, std::u16string(), 0, {}, std::string(600, '\1')});
    // Five pairs of types 52 and 53 with no text. Their tails are filler that grows by four bytes
    // a track, so 40 tracks give 192 bytes each.
    for (std::uint32_t i = 0; i < 10; ++i)
        master.leadingStrings.push_back({i % 2 == 0 ? 52U : 53U, {}, std::u16string(), 0, {}, std::string(32 + 4 * tracks.size(), '\2')});
    // Items refer to tracks by identifier, so the tracks must have theirs before this is called.
    for (const Track& track : tracks)
        master.items.push_back(track.identifier);
    return master;
}

std::string DatabaseWriter::sharedChildren(SharedChildren kind, std::uint32_t count)
{
    const bool tracks = kind == SharedChildren::TrackStrings;
    const std::uint32_t recordLength = tracks ? 0x9C : 0x6C;
    std::string shared;
    if (!tracks)
        shared = stringRecord({1, "Shared"});
    for (std::uint32_t i = 0; i < count; ++i)
        shared += tracks ? stringRecord({1 + i % 8, "Shared text " + std::to_string(i)}) : item(i + 1, i, ItemLayout::Nested);
    std::string records;
    // With three tracks of 156 bytes the header lengths are 468, 312 and 156, and each one ends at
    // byte 468, where the shared run begins.
    for (std::uint32_t i = 0; i < count; ++i) {
        // The header length reaches from this record to the shared run.
        const auto reach = (count - i) * recordLength;
        Record record(tracks ? "mhit" : "mhyp", recordLength);
        record.word(16, tracks ? i + 1 : count);
        // Replaces the true header length set by the constructor, while the total length stays
        // that of the record alone.
        records += record.word(4, reach).finish("", recordLength);
    }
    const std::string list = Record(tracks ? "mhlt" : "mhlp", 0x5C).finish(records + shared, count);
    // The other kind gets a list with no entries, so the root still holds both data sets it
    // counts.
    const std::string empty = Record(tracks ? "mhlp" : "mhlt", 0x5C).finish("", 0);
    const std::string trackSet = Record("mhsd", 0x60).word(12, 1).finish(tracks ? list : empty);
    const std::string playlistSet = Record("mhsd", 0x60).word(12, 2).finish(tracks ? empty : list);
    return Record("mhbd", 0x68).word(12, 1).word(16, 0x19).word(20, 2).finish(trackSet + playlistSet);
}

std::string DatabaseWriter::write(const Database& database)
{
    std::string tracks;
    for (const Track& track : database.tracks)
        tracks += DatabaseWriter::track(track);
    std::string lists;
    for (const Playlist& list : database.playlists)
        lists += playlist(list, database.layout);

    // In a list header the word at offset 8 holds the number of entries, not a byte length, so it
    // is passed in place of the computed total.
    const std::string trackList = Record("mhlt", 0x5C).finish(tracks, static_cast<std::uint32_t>(database.tracks.size()));
    const std::string playlistList = Record("mhlp", 0x5C).finish(lists, static_cast<std::uint32_t>(database.playlists.size()));
    const std::string trackSet = Record("mhsd", 0x60).word(12, 1).finish(trackList);
    const std::string playlistSet = Record("mhsd", 0x60).word(12, 2).finish(playlistList);
    const std::string podcastSet = database.podcastsFirst ? Record("mhsd", 0x60).word(12, 3).finish(playlistList) : "";
    // The podcast set holds the same list bytes as the playlist set and goes before it; the root's
    // count of data sets follows from whether it was built.
    return Record("mhbd", 0x68).word(12, 1).word(16, 0x19).word(20, podcastSet.empty() ? 2 : 3).finish(trackSet + podcastSet + playlistSet);
}

} // namespace dbwriter
