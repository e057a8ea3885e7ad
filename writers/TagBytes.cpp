// SPDX-License-Identifier: GPL-3.0-or-later
#include "TagBytes.h"

#include <cstdint>

namespace tagbytes {
namespace {

// Builds tag and container bytes as strings, from the inside out: payloads are finished first,
// since each size field in front of them is measured from the finished bytes. The three put
// helpers append a number to the caller's string, and the other functions return new strings that
// callers join. Nothing is shared between calls. RIFF and AIFF output differ in byte order, which
// one flag selects, while MP4 boxes nest by passing one box as the content of the next.
void putBig32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

void putLittle32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

// ID3v2 sizes are "synchsafe": seven bits to a byte.
void putSynchsafe(std::string& out, std::uint32_t value)
{
    // Each byte keeps its top bit clear, so 200 becomes 00 00 01 48 (1 * 128 + 72). Four bytes
    // hold 28 bits; higher bits are dropped.
    for (int shift = 21; shift >= 0; shift -= 7)
        out += static_cast<char>((value >> shift) & 0x7F);
}

std::string textFrame(const char* id, const std::string& text)
{
    // An empty result adds nothing when joined, so no frame header is left behind.
    if (text.empty())
        return {};
    std::string frame = id;
    // The extra one counts the encoding byte; the ten header bytes are not counted.
    putSynchsafe(frame, static_cast<std::uint32_t>(text.size() + 1));
    frame += std::string(2, '\0');
    frame += '\3'; // UTF-8
    frame += text;
    return frame;
}

std::string field(const std::string& text, std::size_t width)
{
    std::string cut = text.substr(0, width);
    cut.resize(width, '\0');
    return cut;
}

std::string chunk(const std::string& id, const std::string& payload, bool bigEndian)
{
    std::string out = id;
    // Taken before padding: a 5-byte payload records 5 but is followed by a zero byte, so the next
    // chunk starts at an even offset.
    const auto size = static_cast<std::uint32_t>(payload.size());
    bigEndian ? putBig32(out, size) : putLittle32(out, size);
    out += payload;
    if (payload.size() % 2 != 0)
        out += '\0';
    return out;
}

std::string ilstItem(const char* type, const std::string& text)
{
    if (text.empty())
        return {};
    std::string data;
    putBig32(data, 1); // UTF-8 text
    putBig32(data, 0); // no locale
    data += text;
    // Three bytes of text give a "data" box of 19 bytes inside an item of 27.
    return mp4Box(type, mp4Box("data", data));
}

} // namespace

std::string id3v2(const std::string& title, const std::string& artist, std::size_t padding)
{
    return id3v2Frames({{"TIT2", title}, {"TPE1", artist}}, padding);
}

std::string id3v2Frames(const std::vector<std::pair<std::string, std::string>>& frames, std::size_t padding)
{
    std::string body;
    for (const auto& [id, text] : frames)
        body += textFrame(id.c_str(), text);
    body += std::string(padding, '\0');
    std::string tag = "ID3";
    tag += '\4';
    tag += '\0';
    tag += '\0'; // no flags
    // The size covers frames and padding, but not this ten-byte header.
    putSynchsafe(tag, static_cast<std::uint32_t>(body.size()));
    return tag + body;
}

std::string id3v1(const std::string& title, const std::string& artist)
{
    // 3 + 30 + 30 + 30 + 4 + 30, plus the genre byte, makes 128.
    std::string tag = "TAG" + field(title, 30) + field(artist, 30) + field("", 30) + field("", 4) + field("", 30);
    tag += static_cast<char>(0xFF); // no genre
    return tag;
}

std::string riffChunk(const std::string& id, const std::string& payload)
{
    return chunk(id, payload, false);
}

std::string aiffChunk(const std::string& id, const std::string& payload)
{
    return chunk(id, payload, true);
}

std::string mp4Box(const std::string& type, const std::string& content)
{
    std::string box;
    // The 8 counts the size field itself and the type, so `type` must be exactly four bytes.
    putBig32(box, static_cast<std::uint32_t>(8 + content.size()));
    return box + type + content;
}

std::string mp4File(const std::string& title, const std::string& artist, const std::string& audio)
{
    std::string ftyp = "M4A ";
    putBig32(ftyp, 0);
    ftyp += "M4A mp42isom";
    std::string handler(8, '\0');
    handler += "mdirappl";
    handler += std::string(9, '\0');
    // The second literal is split because "A" is a hex digit and would otherwise be read as part
    // of the escape.
    const std::string ilst = mp4Box("ilst", ilstItem("\xA9nam", title) + ilstItem("\xA9" "ART", artist));
    // "meta" carries four bytes of version and flags before its child boxes.
    const std::string meta = mp4Box("meta", std::string(4, '\0') + mp4Box("hdlr", handler) + ilst);
    return mp4Box("ftyp", ftyp) + mp4Box("moov", mp4Box("udta", meta)) + mp4Box("mdat", audio);
}

std::string mpegFrames(std::size_t count)
{
    std::string frame = "\xFF\xFB\x90\x00";
    // The literal stops at its zero byte, so `frame` holds three bytes until this adds the fourth
    // header byte and the silent rest.
    frame.resize(417, '\0');
    std::string frames;
    frames.reserve(count * frame.size());
    for (std::size_t i = 0; i < count; ++i)
        frames += frame;
    return frames;
}

std::string wavFile(const std::string& audio, const std::string& chunks)
{
    // The explicit length keeps the embedded zeros. Little-endian 40 1F is 8000 Hz, and 80 3E is
    // 16000 bytes a second.
    const std::string format("\1\0\1\0\x40\x1F\0\0\x80\x3E\0\0\2\0\x10\0", 16);
    const std::string body = "WAVE" + riffChunk("fmt ", format) + riffChunk("data", audio) + chunks;
    std::string file = "RIFF";
    putLittle32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

std::string aiffFile(const std::string& audio, const std::string& chunks)
{
    // One channel, its sample frames, 16 bits, 8000 Hz as an 80-bit float.
    std::string common("\0\1", 2);
    // Two bytes make one sample frame, so 16000 bytes of audio count as 8000.
    putBig32(common, static_cast<std::uint32_t>(audio.size() / 2));
    // Exponent 400B means 2^12 and mantissa FA means 1.953125, giving 8000.
    common += std::string("\0\x10\x40\x0B\xFA\0\0\0\0\0\0\0", 12);
    // The eight zeros are the offset and block size that precede the samples in "SSND", and they
    // count towards its size.
    const std::string body = "AIFF" + aiffChunk("COMM", common) + aiffChunk("SSND", std::string(8, '\0') + audio) + chunks;
    std::string file = "FORM";
    putBig32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

} // namespace tagbytes
