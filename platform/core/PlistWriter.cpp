/*
 * Serialises a PlistValue tree as an XML property list, into a string, a descriptor or a file. An
 * Emitter walks the tree recursively, appends to one buffer and hands that buffer to a callback
 * when it has grown large, so a big document need not be held whole when it goes to a descriptor.
 * Strings and keys pass through the escaping, which also replaces what XML 1.0 cannot carry. A
 * failed write is remembered by the Emitter, while its callback leaves the reason in a Status. The
 * file variant resolves its path through the current Host and uses the descriptor variant for the
 * contents.
 */
#include "PlistWriter.h"

#include "Directory.h"
#include "Host.h"
#include "PathString.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <functional>

namespace platform {
namespace {

constexpr std::string_view prologue =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view epilogue = "</plist>\n";
// U+FFFD in UTF-8, written in place of malformed bytes and of characters that XML 1.0 does not
// allow.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Streams the document through a buffer that `flush` empties whenever it grows large.
class Emitter {
public:
    // The size is checked only after a value has been appended, so the buffer can pass the limit;
    // the extra 4096 bytes absorb a small overshoot without a reallocation.
    explicit Emitter(std::function<bool(std::string_view)> flush) : flush_(std::move(flush)) { out_.reserve(limit + 4096); }

    bool emit(const PlistValue& value)
    {
        out_ += prologue;
        write(value, 0);
        out_ += epilogue;
        return drain();
    }

private:
    static constexpr std::size_t limit = 1 << 20;

    void indent(int depth) { out_.append(static_cast<std::size_t>(depth), '\t'); }

    // Writes one value, indented by one tab per level. Children go one level deeper: in a
    // dictionary at depth 0, a key and its value both start with one tab. The buffer is drained
    // only after a complete value, never in the middle of a string.
    void write(const PlistValue& value, int depth)
    {
        indent(depth);
        if (value.isString()) {
            out_ += "<string>";
            PlistWriter::appendEscaped(out_, value.string());
            out_ += "</string>\n";
        } else if (value.isInteger()) {
            // A 64-bit integer needs at most 20 characters, sign included. to_chars adds no
            // terminator, hence the explicit end.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, value.integer()).ptr;
            out_ += "<integer>";
            out_.append(digits, end);
            out_ += "</integer>\n";
        } else if (value.isArray()) {
            if (value.array().empty()) {
                out_ += "<array/>\n";
                return;
            }
            out_ += "<array>\n";
            for (const PlistValue& item : value.array())
                write(item, depth + 1);
            indent(depth);
            out_ += "</array>\n";
        } else {
            if (value.entries().empty()) {
                out_ += "<dict/>\n";
                return;
            }
            out_ += "<dict>\n";
            for (const PlistValue::Entry& entry : value.entries()) {
                indent(depth + 1);
                out_ += "<key>";
                PlistWriter::appendEscaped(out_, entry.key.text());
                out_ += "</key>\n";
                write(entry.value, depth + 1);
            }
            indent(depth);
            out_ += "</dict>\n";
        }
        if (out_.size() >= limit)
            drain();
    }

    // Once a flush has failed, ok_ stays false: the walk goes on, but later text is dropped here,
    // so nothing is sent after a gap. Clearing in either case keeps the buffer from growing.
    bool drain()
    {
        if (ok_ && !out_.empty())
            ok_ = flush_(out_);
        out_.clear();
        return ok_;
    }

    std::function<bool(std::string_view)> flush_;
    std::string out_;
    bool ok_ = true;
};

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0; `point` receives its
// code point. Overlong forms and code points above U+10FFFF are not well-formed; an encoded
// surrogate (the reader's way of passing on an unpaired UTF-16 code unit) is, and the caller
// replaces it as one character.
std::size_t validSequence(std::string_view text, char32_t& point)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte without a check, so `text` must not be empty.
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t minimum;
    // C0 and C1 could only start overlong forms, and F5 and above only code points past U+10FFFF,
    // so they are refused together with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // Catches what the lead byte alone does not show: E0 80 80 decodes to 0, below the minimum of
    // 0x800, and F4 90 80 80 to 0x110000, above the top.
    if (point < minimum || point > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

// Copies runs of unchanged bytes in one piece. For "a&b" the run "a" is flushed at index 1, the
// entity follows, `plain` moves to 2 and the final flush adds "b".
void PlistWriter::appendEscaped(std::string& out, std::string_view text)
{
    std::size_t plain = 0;  // start of the run of bytes that pass unchanged
    const auto flushPlain = [&](std::size_t upTo) { out.append(text.substr(plain, upTo - plain)); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>') {
            ++i;
            continue;
        }
        if (c == '\t' || c == '\n') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            char32_t point = 0;
            const std::size_t length = validSequence(text.substr(i), point);
            // These code points pass validSequence but are not allowed in XML 1.0. They are
            // replaced whole: ED A0 80 decodes to U+D800 and becomes one replacement character,
            // while malformed input is replaced byte by byte.
            const bool carried = point != 0xFFFE && point != 0xFFFF && (point < 0xD800 || point > 0xDFFF);
            if (length != 0 && carried) {
                i += length;
                continue;
            }
            flushPlain(i);
            out += replacement;
            i += length != 0 ? length : 1;
            plain = i;
            continue;
        }
        flushPlain(i);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // An XML parser turns a literal carriage return into a line feed, so it is written as a
        // character reference.
        case '\r': out += "&#13;"; break;
        // The other control characters cannot appear in XML 1.0, not even as references.
        default: out += replacement; break;
        }
        plain = ++i;
    }
    flushPlain(text.size());
}

std::string PlistWriter::document(const PlistValue& value)
{
    std::string text;
    Emitter([&](std::string_view chunk) {
        text += chunk;
        return true;
    }).emit(value);
    return text;
}

Status PlistWriter::writeToDescriptor(const PlistValue& value, int fd, std::string_view name)
{
    Status status;
    Emitter emitter([&](std::string_view chunk) {
        // A write may take only part of the chunk, so the rest is offered again until none is
        // left.
        while (!chunk.empty()) {
            const ssize_t put = ::write(fd, chunk.data(), chunk.size());
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                status = Status::fromErrno("write", name);
                return false;
            }
            chunk.remove_prefix(static_cast<std::size_t>(put));
        }
        return true;
    });
    emitter.emit(value);
    return status;
}

Status PlistWriter::writeToFile(const PlistValue& value, std::string_view path, bool atomically)
{
    const std::string real = Host::current().resolve(path);
    const std::size_t slash = real.rfind('/');
    // A bare name belongs to the current folder, "/a.plist" to "/" and "/x/a.plist" to "/x".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : real.substr(0, slash));
    const std::string name = lastPathComponent(real);
    Status status;
    const auto directory = Directory::open(folder, status);
    if (!directory)
        return status;
    const auto fill = [&](int fd) { return writeToDescriptor(value, fd, real); };
    if (atomically)
        return directory->writeAtomically(name, fill);
    const int fd = ::openat(directory->fd(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Status::fromErrno("create", real);
    status = fill(fd);
    // Closing can report a delayed write error; it counts only when filling succeeded, so the
    // first failure is the one returned.
    if (::close(fd) != 0 && status.ok())
        status = Status::fromErrno("write", real);
    return status;
}

} // namespace platform
