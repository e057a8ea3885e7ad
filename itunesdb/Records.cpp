#include "Records.h"

#include "FileHandle.h"

namespace itunesdb {
namespace {

Bytes readRest(const RecordHeader& header, std::uint32_t length, platform::FileHandle& file, std::uint64_t offset)
{
    if (!header.complete() || length < RecordHeader::size)
        return {};
    file.seekToFileOffset(offset + RecordHeader::size);
    return file.readDataOfLength(length - static_cast<std::uint32_t>(RecordHeader::size));
}

bool step(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t length, std::uint32_t tag)
{
    if (!cursor.header.complete() || length < RecordHeader::size)
        return false;
    cursor.offset += std::uint64_t{length};
    cursor.header = readHeaderAt(file, cursor.offset);
    return tagOfHeader(cursor.header) == tag;
}

void appendUtf8(std::string& out, char32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

} // namespace

RecordHeader readHeaderAt(platform::FileHandle& file, std::uint64_t offset)
{
    std::array<std::byte, RecordHeader::size> bytes{};
    file.seekToFileOffset(offset);
    const std::size_t got = file.readInto(bytes);
    return RecordHeader(std::span<const std::byte>(bytes.data(), got));
}

Bytes readRestOfHeader(const RecordHeader& header, platform::FileHandle& file, std::uint64_t offset)
{
    return readRest(header, header.headerLength(), file, offset);
}

Bytes readRestOfRecord(const RecordHeader& header, platform::FileHandle& file, std::uint64_t offset)
{
    return readRest(header, header.totalLength(), file, offset);
}

std::uint32_t tagOfHeader(const RecordHeader& header) { return header.tag(); }

bool stepToFirstChild(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t tag)
{
    return step(file, cursor, cursor.header.headerLength(), tag);
}

bool stepToNextSibling(platform::FileHandle& file, RecordCursor& cursor, std::uint32_t tag)
{
    return step(file, cursor, cursor.header.totalLength(), tag);
}

std::optional<std::uint32_t> wordAt(std::span<const std::byte> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return std::nullopt;
    std::uint32_t word = 0;
    for (std::size_t i = 4; i-- > 0;)
        word = word << 8 | std::to_integer<std::uint32_t>(bytes[offset + i]);
    return word;
}

std::optional<std::uint32_t> numberFromLittleEndian(std::span<const std::byte, 4> field)
{
    const std::uint32_t value = *wordAt(field, 0);
    if (value == 0)
        return std::nullopt;
    return value;
}

std::string stringOfStringRecord(std::span<const std::byte> body)
{
    // Body offsets are record offsets less 12: the text length at 16, the text from 28.
    constexpr std::size_t lengthAt = 16;
    constexpr std::size_t textAt = 28;
    const std::optional<std::uint32_t> declared = wordAt(body, lengthAt);
    if (!declared || body.size() <= textAt)
        return {};
    std::size_t length = std::min<std::size_t>(*declared, body.size() - textAt);
    length &= ~std::size_t{1};
    const std::span<const std::byte> text = body.subspan(textAt, length);
    const auto unit = [&](std::size_t i) {
        return static_cast<char16_t>(std::to_integer<unsigned>(text[2 * i]) | std::to_integer<unsigned>(text[2 * i + 1]) << 8);
    };
    std::string out;
    out.reserve(length);
    const std::size_t units = length / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t first = unit(i);
        if (first >= 0xD800 && first <= 0xDBFF && i + 1 < units) {
            const char16_t second = unit(i + 1);
            if (second >= 0xDC00 && second <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(second) - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, first);
    }
    return out;
}

} // namespace itunesdb
