// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the property-list writer: any bytes become a tree of strings, numbers,
// arrays and dictionaries; the document written for it must load as XML 1.0 (expat) and give back
// the same values, with U+FFFD for every character that XML cannot carry, and an array streamed
// element by element must give the same document as the whole array.
//
// Input encoding, one value at a time: a byte whose value modulo 4 is the kind; 0 a string (a
// length byte, then that many bytes), 1 an unsigned number (8 bytes, little-endian), 2 an array (a
// count byte modulo 16, then its elements), 3 a dictionary (a count byte modulo 8, then for each
// entry a key byte and the value). Missing bytes read as zero.
#include "PlistValue.h"
#include "PlistWriter.h"
#include "Utf8.h"

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using platform::PlistKey;
using platform::PlistValue;

constexpr PlistKey keys[] = {"identifier", "t", "songs", "a&b", "<key>", "name\tx", "\xC3\xA9t\xC3\xA9", "k\r"};
constexpr std::size_t deepest = 24;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    bool empty() const { return at_ >= size_; }

    PlistValue value(std::size_t depth)
    {
        if (empty())
            return PlistValue("");
        switch (byte() % 4) {
        case 0: {
            std::string text;
            for (std::size_t n = byte(); n > 0 && !empty(); --n)
                text += static_cast<char>(byte());
            return PlistValue(text);
        }
        case 1: {
            std::uint64_t number = 0;
            for (int i = 0; i < 8; ++i)
                number |= std::uint64_t{byte()} << (8 * i);
            return PlistValue(number);
        }
        case 2: {
            PlistValue::Array array;
            for (std::size_t n = byte() % 16; n > 0 && depth < deepest && !empty(); --n)
                array.push_back(value(depth + 1));
            return PlistValue(std::move(array));
        }
        default: {
            PlistValue dictionary = PlistValue::dictionary();
            for (std::size_t n = byte() % 8; n > 0 && depth < deepest && !empty(); --n) {
                const PlistKey key = keys[byte() % std::size(keys)];
                PlistValue entry = value(depth + 1);
                if (dictionary.find(key.text()) == nullptr)
                    dictionary.append(key, std::move(entry));
            }
            return dictionary;
        }
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What XML 1.0 gives back for `text`: each well-formed UTF-8 sequence (an encoded surrogate
// counted as one) is kept when it is an XML character and becomes U+FFFD when not; each byte
// that begins no well-formed sequence becomes U+FFFD.
std::string carried(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        const unsigned lead = byte(i);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                              : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            point = point << 6 | (byte(i + k) & 0x3F);
        }
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length == 0 || point < least[length] || point > 0x10FFFF) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const bool xmlChar = point == 0x9 || point == 0xA || point == 0xD || (point >= 0x20 && point <= 0xD7FF)
                             || (point >= 0xE000 && point <= 0xFFFD) || point >= 0x10000;
        if (xmlChar)
            platform::appendUtf8(out, point);
        else
            out += "\xEF\xBF\xBD";
        i += length;
    }
    return out;
}

void appendText(std::string& out, char kind, std::string_view text)
{
    out += kind;
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

// A canonical text of a value as XML gives it back.
void expected(const PlistValue& value, std::string& out)
{
    if (value.isString()) {
        appendText(out, 'S', carried(value.string()));
    } else if (value.isInteger()) {
        out += 'I' + std::to_string(value.integer()) + ';';
    } else if (value.isArray()) {
        out += '[';
        for (const PlistValue& element : value.array())
            expected(element, out);
        out += ']';
    } else {
        out += '{';
        for (const PlistValue::Entry& entry : value.entries()) {
            appendText(out, 'K', carried(entry.key.text()));
            expected(entry.value, out);
        }
        out += '}';
    }
}

// The same canonical text, built from what expat reads.
struct Loaded {
    std::string out;
    std::string text;
    bool inText = false;
    std::string failure;
};

void XMLCALL started(void* data, const XML_Char* name, const XML_Char**)
{
    auto& loaded = *static_cast<Loaded*>(data);
    const std::string_view element = name;
    if (element == "array")
        loaded.out += '[';
    else if (element == "dict")
        loaded.out += '{';
    else if (element == "string" || element == "key" || element == "integer")
        loaded.inText = true, loaded.text.clear();
    else if (element != "plist")
        loaded.failure = "unknown element " + std::string(element);
}

void XMLCALL ended(void* data, const XML_Char* name)
{
    auto& loaded = *static_cast<Loaded*>(data);
    const std::string_view element = name;
    loaded.inText = false;
    if (element == "array")
        loaded.out += ']';
    else if (element == "dict")
        loaded.out += '}';
    else if (element == "string")
        appendText(loaded.out, 'S', loaded.text);
    else if (element == "key")
        appendText(loaded.out, 'K', loaded.text);
    else if (element == "integer")
        loaded.out += 'I' + loaded.text + ';';
}

void XMLCALL characters(void* data, const XML_Char* text, int length)
{
    auto& loaded = *static_cast<Loaded*>(data);
    if (loaded.inText)
        loaded.text.append(text, static_cast<std::size_t>(length));
}

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const PlistValue value = input.value(0);
    const std::string document = platform::PlistWriter::document(value);

    Loaded loaded;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &loaded);
    XML_SetElementHandler(parser, started, ended);
    XML_SetCharacterDataHandler(parser, characters);
    const bool parsed = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
    const std::string error = parsed ? "" : XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    if (!parsed)
        fail("the document is no XML 1.0", error + "\n" + document);
    if (!loaded.failure.empty())
        fail("the document holds an unknown element", loaded.failure);
    std::string wanted;
    expected(value, wanted);
    if (loaded.out != wanted)
        fail("the document gives back other values", "wanted " + wanted + "\nloaded " + loaded.out);

    if (value.isArray()) {
        const std::string streamed = platform::PlistWriter::arrayDocument([&](const auto& append) {
            for (const PlistValue& element : value.array())
                append(element);
        });
        if (streamed != document)
            fail("the streamed array differs from the whole array", streamed);
        // The elements written out beforehand, in runs of one and two.
        for (const std::size_t perRun : {std::size_t{1}, std::size_t{2}}) {
            const std::string runs = platform::PlistWriter::arrayTextDocument([&](const auto& append) {
                const PlistValue::Array& elements = value.array();
                for (std::size_t first = 0; first < elements.size(); first += perRun) {
                    std::string run;
                    platform::PlistWriter::appendElements(
                        run, PlistValue::Array(elements.begin() + static_cast<std::ptrdiff_t>(first),
                                               elements.begin() + static_cast<std::ptrdiff_t>(std::min(first + perRun, elements.size()))));
                    append(run);
                }
            });
            if (runs != document)
                fail("the array written out in runs differs from the whole array", runs);
        }
    }
    return 0;
}
