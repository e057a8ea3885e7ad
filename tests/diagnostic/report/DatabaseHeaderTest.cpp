// SPDX-License-Identifier: GPL-3.0-or-later
#include "DatabaseHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace diagnostic {
namespace {

using Signature = ModelTable::Signature;
using Signatures = std::vector<Signature>;

// Writes the low byte first: the value 2 in two bytes becomes 02 00. `size` may be 4 at most, as a
// 32-bit value can't be shifted further, and the string must already reach to offset + size.
void putWord(std::string& bytes, std::size_t offset, std::uint32_t value, std::size_t size = 4)
{
    for (std::size_t i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A root record header that says it holds `length` bytes, version 0x19, with the scheme field
// and the areas listed filled; `given` bytes of it (as many as it holds, 0x100 at most, for 0).
std::string header(std::uint32_t length, std::uint16_t scheme, const Signatures& filled, std::size_t given = 0)
{
    // The areas are filled in a full 0x100 bytes and cut only at the end, so each fits: the last,
    // hashAB, ends before 0xAB + 57 = 0xE4. `length` is merely what the header claims.
    std::string bytes(0x100, '\0');
    std::memcpy(bytes.data(), "mhbd", 4);
    putWord(bytes, 4, length);
    putWord(bytes, 0x10, 0x19);
    putWord(bytes, 0x30, scheme, 2);
    for (const Signature signature : filled) {
        // The marked bytes are 0x6B for hash58, 0x9F for hash72 and 0xE3 for hashAB. A header of
        // just that length therefore ends one byte short of the mark.
        const std::size_t offset = signature == Signature::Hash58 ? 0x58 : signature == Signature::Hash72 ? 0x72 : 0xAB;
        // The last byte only: an area holds data when any of its bytes does.
        const std::size_t size = signature == Signature::Hash58 ? 20 : signature == Signature::Hash72 ? 46 : 57;
        bytes[offset + size - 1] = '\x01';
    }
    // Without `given`, a length of 0xF4 yields 0xF4 bytes. With it, the claimed length and the
    // real size can differ either way.
    bytes.resize(given != 0 ? given : std::min<std::size_t>(length, bytes.size()));
    return bytes;
}

std::optional<DatabaseHeader> parsed(const std::string& bytes) { return DatabaseHeader::parse(std::as_bytes(std::span(bytes))); }

TEST(DatabaseHeader, ReadsTheSignatureAreasOfEachScheme)
{
    // An area counts only when it lies whole within both the claimed length and the bytes at hand.
    // Length 0x9F loses hash72 though 0xF4 bytes are given; 0x80 bytes lose hashAB though the
    // header claims 0xF4. The scheme is read as it stands, even when its area is cut off.
    const struct {
        const char* what;
        std::string bytes;
        Signatures present;
        std::uint16_t scheme;
    } cases[] = {
        {"none", header(0xF4, 0, {}), {}, 0},
        {"hash58", header(0xF4, 1, {Signature::Hash58}), {Signature::Hash58}, 1},
        {"hash72", header(0xF4, 2, {Signature::Hash72}), {Signature::Hash72}, 2},
        {"hashAB", header(0xF4, 4, {Signature::HashAB}), {Signature::HashAB}, 4},
        {"hash58 beside hash72", header(0xF4, 2, {Signature::Hash58, Signature::Hash72}), {Signature::Hash58, Signature::Hash72}, 2},
        {"a header that ends before hashAB", header(0xE3, 4, {Signature::Hash58, Signature::Hash72, Signature::HashAB}),
         {Signature::Hash58, Signature::Hash72}, 4},
        {"a header that ends before hash72", header(0x9F, 2, {Signature::Hash58, Signature::Hash72}, 0xF4), {Signature::Hash58}, 2},
        {"an old header of 0x68 bytes", header(0x68, 0, {Signature::Hash58}, 0xF4), {}, 0},
        {"bytes that end before the header does", header(0xF4, 1, {Signature::Hash58, Signature::HashAB}, 0x80),
         {Signature::Hash58}, 1},
        {"a header length beyond any file", header(0xFFFFFFFF, 1, {Signature::Hash58}, 0x70), {Signature::Hash58}, 1},
    };
    for (const auto& c : cases) {
        const auto parsedHeader = parsed(c.bytes);
        ASSERT_TRUE(parsedHeader) << c.what;
        EXPECT_EQ(parsedHeader->signatures, c.present) << c.what;
        EXPECT_EQ(parsedHeader->checksumScheme, c.scheme) << c.what;
        EXPECT_EQ(parsedHeader->version, 0x19U) << c.what;
    }
}

TEST(DatabaseHeader, BytesThatHoldNoRootHeaderGiveNone)
{
    // Of the inputs, the one cut to 0x31 bytes ends in the middle of the two-byte scheme field at
    // 0x30, and the last is long enough but starts with the wrong letter.
    std::string other = header(0xF4, 0, {});
    other[0] = 'x';
    for (const std::string& bytes : {std::string(), std::string("mhbd"), header(0xF4, 0, {}).substr(0, 0x31), other})
        EXPECT_FALSE(parsed(bytes)) << bytes.size();
}

TEST(DatabaseHeader, TheVerdictWeighsThePresentAgainstTheExpected)
{
    // The scheme field stays 0 throughout, so the verdict can rest only on the areas that hold
    // data.
    const auto with = [](const Signatures& present) { return parsed(header(0xF4, 0, present)); };
    // A second area beside the expected one does no harm, but Signature::None demands that there
    // be none. An absent expectation is something else than None: it gives "unknown", as does an
    // absent header.
    const struct {
        std::optional<DatabaseHeader> header;
        std::optional<Signature> expected;
        const char* verdict;
    } cases[] = {
        {with({Signature::Hash58}), Signature::Hash58, "matches"},
        {with({Signature::Hash58, Signature::Hash72}), Signature::Hash72, "matches"},
        {with({}), Signature::None, "matches"},
        {with({}), Signature::Hash58, "does not match"},
        {with({Signature::Hash72}), Signature::Hash58, "does not match"},
        {with({Signature::Hash58}), Signature::None, "does not match"},
        {with({Signature::HashAB}), std::nullopt, "unknown"},
        {std::nullopt, Signature::Hash58, "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(DatabaseHeader::verdict(c.header, c.expected), c.verdict);
}

} // namespace
} // namespace diagnostic
