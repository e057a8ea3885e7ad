// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlistWriter.h"

#include "BackgroundWriter.h"
#include "MachineFiles.h"
#include "Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view prologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view epilogue = "</plist>\n";
constexpr std::string_view replacement = "\xEF\xBF\xBD";

char* escapeInto(char* out, std::string_view text);

// The most bytes escapeInto writes for `length` bytes of text ("&amp;" for "&").
constexpr std::size_t escapedBound(std::size_t length) { return 5 * length; }

// Streams the document through a buffer that `flush` empties whenever it fills. Each element is
// written through a raw pointer after one check that the buffer has room for all of it. `flush`
// receives the buffer holding just the bytes to write and may take its memory, leaving another
// string in its place.
class Emitter {
public:
    explicit Emitter(std::function<bool(std::string&)> flush) : flush_(std::move(flush)) { buffer_.resize(initial); }
    // An emitter that writes after the text of `target`, into its memory, and never flushes:
    // release() hands the text back.
    explicit Emitter(std::string& target) : buffer_(std::move(target)), used_(buffer_.size()), bounded_(false) {}
    void release(std::string& target)
    {
        buffer_.resize(used_);
        target = std::move(buffer_);
    }

    bool emit(const PlistValue& value)
    {
        begin();
        write(value, 0);
        return end();
    }

    // A document whose value is an array, given one element at a time.
    void begin() { done(put(room(prologue.size()), prologue)); }
    void element(const PlistValue& value)
    {
        if (elements_++ == 0)
            done(put(room(18), "<array>\n"));
        write(value, 1);
    }
    // A run of element text made by another emitter's elements(). A long run is handed on
    // whole, its memory taken and another string's left in its place, instead of copied.
    void elementText(std::string& text)
    {
        if (text.empty())
            return;
        if (elements_++ == 0)
            done(put(room(18), "<array>\n"));
        if (text.size() < initial) {
            done(put(room(text.size()), text));
            return;
        }
        drain();
        if (ok_)
            ok_ = flush_(text);
    }
    // Elements of an array alone, without the document around them.
    void elements(const PlistValue::Array& values)
    {
        for (const PlistValue& value : values)
            write(value, 1);
    }
    bool endArray()
    {
        done(put(room(18), elements_ == 0 ? std::string_view("<array/>\n") : std::string_view("</array>\n")));
        return end();
    }

private:
    // A small document touches only a small buffer (every page of a buffer costs a fault); a
    // large one grows its buffer to `capacity`, then hands it on each time it fills.
    static constexpr std::size_t initial = 64 << 10;
    static constexpr std::size_t capacity = 1 << 20;

    bool end()
    {
        done(put(room(epilogue.size()), epilogue));
        return drain();
    }

    // A pointer to at least `length` free bytes.
    char* room(std::size_t length)
    {
        if (used_ + length > buffer_.size()) {
            if (bounded_ && buffer_.size() >= capacity)
                drain();
            const std::size_t wanted = used_ + length;
            if (wanted > buffer_.size())
                buffer_.resize(std::max({wanted, initial, bounded_ ? std::min(2 * buffer_.size(), capacity) : 2 * buffer_.size()}));
        }
        return buffer_.data() + used_;
    }
    void done(char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    static char* put(char* p, std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }
    // Writes `depth` tabs; room for at least 8 bytes is always asked for, so that a shallow
    // indent is one store.
    static char* indent(char* p, std::size_t depth)
    {
        if (depth <= 8) {
            std::memcpy(p, "\t\t\t\t\t\t\t\t", 8);
            return p + depth;
        }
        std::memset(p, '\t', depth);
        return p + depth;
    }

    // The "<key>...</key>" line of a key, escaped once per key: a document holds few keys, each
    // many times.
    std::string_view keyLine(PlistKey key)
    {
        const auto address = reinterpret_cast<std::uintptr_t>(key.literal());
        std::size_t slot = (address ^ address >> 7) % keySlots;
        for (;; slot = (slot + 1) % keySlots) {
            auto& [known, line] = keys_[slot];
            if (known == key.literal())
                return line;
            if (known == nullptr)
                break;
        }
        if (++keysKnown > keySlots / 2) {
            // So many distinct keys: rendered on the spot.
            keyScratch_ = "<key>";
            PlistWriter::appendEscaped(keyScratch_, key.text());
            keyScratch_ += "</key>\n";
            return keyScratch_;
        }
        auto& [known, line] = keys_[slot];
        known = key.literal();
        line = "<key>";
        PlistWriter::appendEscaped(line, key.text());
        line += "</key>\n";
        return line;
    }

    void write(const PlistValue& value, std::size_t depth)
    {
        if (value.isString()) {
            const std::string_view text = value.string();
            char* p = indent(room(depth + 26 + escapedBound(text.size())), depth);
            p = put(p, "<string>");
            p = escapeInto(p, text);
            done(put(p, "</string>\n"));
        } else if (value.isInteger()) {
            char* p = indent(room(depth + 48), depth);
            p = put(p, "<integer>");
            p = std::to_chars(p, p + 20, value.integer()).ptr;
            done(put(p, "</integer>\n"));
        } else if (value.isArray()) {
            char* p = indent(room(depth + 18), depth);
            if (value.array().empty()) {
                done(put(p, "<array/>\n"));
                return;
            }
            done(put(p, "<array>\n"));
            for (const PlistValue& item : value.array())
                write(item, depth + 1);
            done(put(indent(room(depth + 18), depth), "</array>\n"));
        } else {
            char* p = indent(room(depth + 18), depth);
            if (value.entries().empty()) {
                done(put(p, "<dict/>\n"));
                return;
            }
            done(put(p, "<dict>\n"));
            for (const PlistValue::Entry& entry : value.entries()) {
                const std::string_view key = keyLine(entry.key);
                // A key with its number, the most common entry, in one go.
                p = indent(room(2 * depth + 60 + key.size()), depth + 1);
                p = put(p, key);
                if (entry.value.isInteger()) {
                    p = put(indent(p, depth + 1), "<integer>");
                    p = std::to_chars(p, p + 20, entry.value.integer()).ptr;
                    done(put(p, "</integer>\n"));
                    continue;
                }
                done(p);
                write(entry.value, depth + 1);
            }
            done(put(indent(room(depth + 18), depth), "</dict>\n"));
        }
    }

    bool drain()
    {
        if (ok_ && used_ != 0) {
            // A buffer given back in exchange is nearly full already: growing it again fills little.
            buffer_.resize(used_);
            ok_ = flush_(buffer_);
        }
        used_ = 0;
        return ok_;
    }

    std::function<bool(std::string&)> flush_;
    std::string buffer_;
    std::size_t used_ = 0;
    std::size_t elements_ = 0;
    bool bounded_ = true;  // whether the buffer is flushed once it reaches `capacity`
    bool ok_ = true;
    static constexpr std::size_t keySlots = 128;
    std::vector<std::pair<const char*, std::string>> keys_ = std::vector<std::pair<const char*, std::string>>(keySlots);
    std::size_t keysKnown = 0;
    std::string keyScratch_;
};

// Bytes that pass unchanged: printable ASCII but the three markup characters, tab and line feed.
constexpr auto plainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[c] = c != '&' && c != '<' && c != '>';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

char* escapeInto(char* out, std::string_view text)
{
    const auto put = [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    };
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && plainBytes[static_cast<unsigned char>(text[i])])
            *out++ = text[i++];
        if (i == text.size())
            break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // An encoded surrogate becomes one U+FFFD, not one for each of its bytes.
            char32_t point = 0;
            const std::size_t length = decodeUtf8(text, i, point, Surrogates::Accepted);
            const bool carried = point != 0xFFFE && point != 0xFFFF && (point < 0xD800 || point > 0xDFFF);
            put(length != 0 && carried ? text.substr(i, length) : replacement);
            i += length != 0 ? length : 1;
            continue;
        }
        switch (c) {
        case '&': put("&amp;"); break;
        case '<': put("&lt;"); break;
        case '>': put("&gt;"); break;
        case '\r': put("&#13;"); break;
        default: put(replacement); break;
        }
        ++i;
    }
    return out;
}

} // namespace

void PlistWriter::appendEscaped(std::string& out, std::string_view text)
{
    const std::size_t start = out.size();
    out.resize(start + escapedBound(text.size()));
    out.resize(static_cast<std::size_t>(escapeInto(out.data() + start, text) - out.data()));
}

namespace {

std::string documentOf(const std::function<bool(Emitter&)>& body)
{
    std::string text;
    Emitter emitter([&](std::string& chunk) {
        text += chunk;
        return true;
    });
    body(emitter);
    return text;
}

Status writeWith(int fd, std::string_view name, const std::function<bool(Emitter&)>& body)
{
    // A document that fills the buffer more than once is written on a second thread while the
    // rest is made; a small one with one write at the end.
    std::optional<BackgroundWriter> background;
    std::string first;
    Emitter emitter([&](std::string& chunk) {
        if (!background && first.empty() && !chunk.empty()) {
            first.swap(chunk);
            return true;
        }
        if (!background) {
            background.emplace(fd, name);
            background->put(first);
        }
        return background->put(chunk);
    });
    body(emitter);
    if (background)
        return background->finish();
    return MachineFiles::writeAll(fd, first, "write", name);
}

bool streamArray(Emitter& emitter, const PlistWriter::ArrayProducer& produce)
{
    emitter.begin();
    produce([&](const PlistValue& element) { emitter.element(element); });
    return emitter.endArray();
}

bool streamArrayText(Emitter& emitter, const PlistWriter::ArrayTextProducer& produce)
{
    emitter.begin();
    produce([&](std::string& elements) { emitter.elementText(elements); });
    return emitter.endArray();
}

} // namespace

std::string PlistWriter::document(const PlistValue& value)
{
    return documentOf([&](Emitter& emitter) { return emitter.emit(value); });
}

std::string PlistWriter::arrayDocument(const ArrayProducer& produce)
{
    return documentOf([&](Emitter& emitter) { return streamArray(emitter, produce); });
}

Status PlistWriter::writeToDescriptor(const PlistValue& value, int fd, std::string_view name)
{
    return writeWith(fd, name, [&](Emitter& emitter) { return emitter.emit(value); });
}

void PlistWriter::appendElements(std::string& out, const PlistValue::Array& elements)
{
    Emitter emitter(out);
    emitter.elements(elements);
    emitter.release(out);
}

std::string PlistWriter::arrayTextDocument(const ArrayTextProducer& produce)
{
    return documentOf([&](Emitter& emitter) { return streamArrayText(emitter, produce); });
}

Status PlistWriter::writeArrayTextToDescriptor(const ArrayTextProducer& produce, int fd, std::string_view name)
{
    return writeWith(fd, name, [&](Emitter& emitter) { return streamArrayText(emitter, produce); });
}

Status PlistWriter::writeArrayToDescriptor(const ArrayProducer& produce, int fd, std::string_view name)
{
    return writeWith(fd, name, [&](Emitter& emitter) { return streamArray(emitter, produce); });
}

} // namespace platform
