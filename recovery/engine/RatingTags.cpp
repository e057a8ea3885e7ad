// SPDX-License-Identifier: GPL-3.0-or-later
#include "RatingTags.h"

#include "CopyFileStream.h"
#include "FileExtension.h"
#include "MachineFiles.h"
#include "TagLibLock.h"
#include "TagReader.h"

#include <taglib/aifffile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

namespace recovery {
namespace {

// How far past its ID3v2 tag an MP3's first MPEG frame is looked for.
constexpr std::size_t frameSearch = 64 * 1024;

// Whether the four bytes at `at` are an MPEG audio frame header: the sync, a version, a layer,
// a bit rate and a sample rate that exist.
bool isFrameHeader(const unsigned char* at)
{
    return at[0] == 0xFF && (at[1] & 0xE0) == 0xE0 && (at[1] & 0x18) != 0x08 && (at[1] & 0x06) != 0
        && (at[2] & 0xF0) != 0xF0 && (at[2] & 0xF0) != 0 && (at[2] & 0x0C) != 0x0C;
}

// The bytes that the ID3v2 tag at the start of a file takes (its header and footer among them),
// by what `read` reads (bytes at an offset into a buffer, giving how many there were); none
// where the file does not start with the header of one.
template <class Read>
std::optional<std::uint64_t> id3v2Length(const Read& read)
{
    unsigned char head[10] = {};
    if (read(reinterpret_cast<char*>(head), sizeof head, 0) != sizeof head || head[0] != 'I' || head[1] != 'D'
        || head[2] != '3' || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
        return std::nullopt;
    std::uint64_t length =
        10 + (std::uint64_t{head[6]} << 21 | std::uint64_t{head[7]} << 14 | std::uint64_t{head[8]} << 7 | head[9]);
    if (head[5] & 0x10)
        length += 10;  // a footer
    return length;
}

// Whether the MP3 that `read` reads has an MPEG frame header within frameSearch bytes after its
// ID3v2 tag (or its start): a file without one is not what its name says. The tag library's own
// search goes through the whole of such a file a byte at a time.
template <class Read>
bool hasMpegFrame(const Read& read)
{
    const std::uint64_t start = id3v2Length(read).value_or(0);
    // A piece at a time: the frame is nearly always the first thing after the tag.
    constexpr std::size_t piece = 4096;
    unsigned char bytes[piece + 3];
    for (std::size_t done = 0; done < frameSearch; done += piece) {
        const std::size_t got = read(reinterpret_cast<char*>(bytes), sizeof bytes, start + done);
        for (std::size_t i = 0; i + 4 <= got; ++i)
            if (isFrameHeader(&bytes[i]))
                return true;
        if (got < sizeof bytes)
            return false;
    }
    return false;
}

bool copyHasMpegFrame(int fd)
{
    return hasMpegFrame([fd](char* into, std::size_t length, std::uint64_t offset) {
        return platform::MachineFiles::readAt(fd, into, length, static_cast<off_t>(offset));
    });
}

std::size_t readOf(const player::PlayerFile& song, char* into, std::size_t length, std::uint64_t offset)
{
    platform::Status status;
    return song.readAt(offset, std::as_writable_bytes(std::span(into, length)), status).value_or(0);
}

// The text fields written, by their names, with their values; an empty value removes one.
struct Fields {
    std::string rating;
    std::string playcount;
    std::string skipcount;
    std::string lastPlayed;
};

Fields fieldsOf(const SongFigures& figures)
{
    Fields fields;
    if (figures.stars > 0) {
        static constexpr std::array<const char*, 6> ratings = {"", "0.2", "0.4", "0.6", "0.8", "1.0"};
        fields.rating = ratings[std::min(figures.stars, 5u)];
    }
    fields.playcount = std::to_string(figures.plays);
    fields.skipcount = std::to_string(figures.skips);
    if (figures.lastPlayed)
        fields.lastPlayed = RatingTags::isoTime(*figures.lastPlayed);
    return fields;
}

void setUserText(TagLib::ID3v2::Tag& tag, const char* description, const std::string& value)
{
    const TagLib::String key(description, TagLib::String::UTF8);
    // Every frame of that description goes, whatever its case, so that one value stands.
    TagLib::ID3v2::FrameList frames = tag.frameList("TXXX");
    for (TagLib::ID3v2::Frame* frame : frames) {
        auto* text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (text && text->description().upper() == key.upper())
            tag.removeFrame(frame, true);
    }
    if (value.empty())
        return;
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(key);
    frame->setText(TagLib::String(value, TagLib::String::UTF8));
    tag.addFrame(frame);
}

// Replaces the POPM frame of `email` in `tag` with one of `rating` and the plays of `figures`;
// with no rating and no plays, only removes it.
void setPopm(TagLib::ID3v2::Tag& tag, const char* email, std::uint8_t rating, const SongFigures& figures, bool always)
{
    const TagLib::String owner(email, TagLib::String::UTF8);
    TagLib::ID3v2::FrameList popms = tag.frameList("POPM");
    for (TagLib::ID3v2::Frame* frame : popms) {
        auto* popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame);
        if (popm && popm->email() == owner)
            tag.removeFrame(frame, true);
    }
    if (!always && rating == 0 && figures.plays == 0)
        return;
    auto* popm = new TagLib::ID3v2::PopularimeterFrame();
    popm->setEmail(owner);
    popm->setRating(rating);
    popm->setCounter(static_cast<unsigned>(std::min<std::uint64_t>(figures.plays, 0xFFFFFFFFu)));
    tag.addFrame(popm);
}

void writeId3v2(TagLib::ID3v2::Tag& tag, const SongFigures& figures)
{
    setPopm(tag, RatingTags::popmEmail, RatingTags::popmByteOf(figures.stars), figures, true);
    setPopm(tag, RatingTags::quodLibetEmail, static_cast<std::uint8_t>(std::min(figures.stars, 5u) * 51), figures,
            false);
    const Fields fields = fieldsOf(figures);
    setUserText(tag, "FMPS_Rating", fields.rating);
    setUserText(tag, "FMPS_Playcount", fields.playcount);
    setUserText(tag, "SKIPCOUNT", fields.skipcount);
    setUserText(tag, "LASTPLAYED", fields.lastPlayed);
}

// The version to save `tag` in: the one it was read in where that was 2.4, otherwise 2.3.
TagLib::ID3v2::Version versionOf(const TagLib::ID3v2::Tag& tag)
{
    const TagLib::ID3v2::Header* header = tag.header();
    return header && header->majorVersion() == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
}

void setItem(TagLib::MP4::Tag& tag, const char* name, const std::string& value)
{
    const TagLib::String key = TagLib::String("----:com.apple.iTunes:") + TagLib::String(name, TagLib::String::UTF8);
    tag.removeItem(key);
    if (!value.empty())
        tag.setItem(key, TagLib::MP4::Item(TagLib::StringList(TagLib::String(value, TagLib::String::UTF8))));
}

// Writes into the MP3 of `stream`; whether the tag library says it saved. `parsed`, where given,
// hears of the file once it is read, before anything is changed.
bool saveMpeg(TagLib::IOStream& stream, const SongFigures& figures, bool& valid,
              const std::function<void(TagLib::File&)>& parsed = {})
{
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!(valid = file.isValid()))
        return false;
    if (parsed)
        parsed(file);
    const bool had = file.hasID3v2Tag();
    TagLib::ID3v2::Tag& tag = *file.ID3v2Tag(true);
    const TagLib::ID3v2::Version version = had ? versionOf(tag) : TagLib::ID3v2::v3;
    writeId3v2(tag, figures);
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
}

// Writes into `stream`; whether the tag library says it saved.
bool save(AudioKind kind, CopyFileStream& stream, const SongFigures& figures, bool& valid)
{
    valid = false;
    switch (kind) {
    case AudioKind::Mpeg: return saveMpeg(stream, figures, valid);
    case AudioKind::Mp4: {
        TagLib::MP4::File file(&stream, false);
        if (!(valid = file.isValid() && file.tag()))
            return false;
        const Fields fields = fieldsOf(figures);
        setItem(*file.tag(), "FMPS_Rating", fields.rating);
        setItem(*file.tag(), "FMPS_Playcount", fields.playcount);
        setItem(*file.tag(), "SKIPCOUNT", fields.skipcount);
        setItem(*file.tag(), "LASTPLAYED", fields.lastPlayed);
        return file.save();
    }
    case AudioKind::Aiff: {
        TagLib::RIFF::AIFF::File file(&stream, false);
        if (!(valid = file.isValid() && file.tag()))
            return false;
        const TagLib::ID3v2::Version version = file.hasID3v2Tag() ? versionOf(*file.tag()) : TagLib::ID3v2::v3;
        writeId3v2(*file.tag(), figures);
        return file.save(version);
    }
    case AudioKind::Wav: {
        TagLib::RIFF::WAV::File file(&stream, false);
        if (!(valid = file.isValid() && file.ID3v2Tag()))
            return false;
        const TagLib::ID3v2::Version version = file.hasID3v2Tag() ? versionOf(*file.ID3v2Tag()) : TagLib::ID3v2::v3;
        writeId3v2(*file.ID3v2Tag(), figures);
        // The RIFF INFO list the file may have stays.
        return file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, version);
    }
    case AudioKind::None: break;
    }
    return false;
}

std::size_t digestOf(std::string_view bytes)
{
    return std::hash<std::string_view>{}(bytes);
}

// Whether the copy at `fd` is as long as the file `prepared` was made from, and holds, where it
// goes, the bytes it was made from.
bool fits(int fd, const RatingTags::Prepared& prepared)
{
    struct stat copy {};
    if (::fstat(fd, &copy) != 0 || static_cast<std::uint64_t>(copy.st_size) != prepared.fileSize)
        return false;
    std::string there(static_cast<std::size_t>(prepared.splice.replaced), '\0');
    return platform::MachineFiles::readAt(fd, there.data(), there.size(), static_cast<off_t>(prepared.splice.at))
            == there.size()
        && digestOf(there) == prepared.replacedDigest;
}

// Writes `splice` into the copy at `fd`: in place where it is as long as what it replaces, the
// rest of the file moved where not (through the tag library's stream, so under its lock).
RatingTags::Outcome apply(int fd, std::string_view name, const SpliceStream::Splice& splice)
{
    if (splice.bytes.size() == splice.replaced)
        return platform::MachineFiles::writeAllAt(fd, splice.bytes, static_cast<off_t>(splice.at), "write", name).ok()
                   ? RatingTags::Outcome::Written
                   : RatingTags::Outcome::Spoiled;
    const std::lock_guard tagLib(TagLibLock::mutex());
    CopyFileStream stream(fd, std::string(name));
    stream.insert(TagLib::ByteVector(splice.bytes.data(), static_cast<unsigned int>(splice.bytes.size())),
                  static_cast<unsigned long>(splice.at), static_cast<unsigned long>(splice.replaced));
    if (!stream.failed())
        return RatingTags::Outcome::Written;
    return stream.changed() ? RatingTags::Outcome::Spoiled : RatingTags::Outcome::Refused;
}

} // namespace

std::uint8_t RatingTags::popmByteOf(unsigned stars)
{
    static constexpr std::array<std::uint8_t, 6> bytes = {0, 1, 64, 128, 196, 255};
    return bytes[std::min(stars, 5u)];
}

std::string RatingTags::isoTime(std::int64_t unixTime)
{
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm fields{};
    char text[32] = {};
    if (::gmtime_r(&time, &fields) == nullptr || std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields) == 0)
        return {};
    return text;
}

RatingTags::Outcome RatingTags::write(int fd, std::string_view name, const SongFigures& figures, const Prepared* prepared)
{
    const AudioKind kind = audioKindOf(name);
    if (kind == AudioKind::None)
        return Outcome::Refused;
    if (prepared && fits(fd, *prepared))
        return apply(fd, name, prepared->splice);
    CopyFileStream stream(fd, std::string(name));
    // A file without a single MPEG frame is not what its name says: it is left as it is.
    if (!stream.isOpen() || (kind == AudioKind::Mpeg && !copyHasMpegFrame(fd)))
        return Outcome::Refused;
    bool saved = false;
    bool valid = false;
    const std::lock_guard tagLib(TagLibLock::mutex());
    try {
        saved = save(kind, stream, figures, valid);
    } catch (...) {
        // Out of memory inside the tag library: whatever it wrote counts as spoiled.
        saved = false;
    }
    if (saved && !stream.failed())
        return Outcome::Written;
    return stream.changed() ? Outcome::Spoiled : Outcome::Refused;
}

std::optional<RatingTags::Prepared> RatingTags::prepare(const player::PlayerFile& song, std::string_view name,
                                                        const SongFigures& figures, std::optional<SongTags>* tags,
                                                        bool* tagsRead)
{
    if (tagsRead)
        *tagsRead = false;
    // Only an MP3's tag is written as one run of bytes: the other kinds' sizes and offsets
    // further on change with it. And only an MP3 whose tag is at its start is prepared: the tag
    // library finds that one without a search through the song, as the tags' reader does, and
    // the bytes the new tag replaces are the old one's.
    if (audioKindOf(name) != AudioKind::Mpeg)
        return std::nullopt;
    const auto read = [&song](char* into, std::size_t length, std::uint64_t offset) {
        return readOf(song, into, length, offset);
    };
    const std::optional<std::uint64_t> tag = id3v2Length(read);
    if (!tag || *tag > longestPrepared || !hasMpegFrame(read))
        return std::nullopt;
    const std::string fileName(name);
    SpliceStream stream(song, fileName.c_str());
    if (!stream.isOpen())
        return std::nullopt;
    bool saved = false;
    bool valid = false;
    try {
        saved = saveMpeg(stream, figures, valid, [&](TagLib::File& file) {
            if (tags && tagsRead) {
                *tags = TagReader::of(file, name);
                *tagsRead = true;
            }
        });
    } catch (...) {
        saved = false;
    }
    std::optional<SpliceStream::Splice> splice = stream.splice();
    if (!saved || !splice || splice->bytes.size() > longestPrepared || splice->replaced > longestPrepared)
        return std::nullopt;
    // The bytes replaced, read again: the copy takes the splice only where it holds them.
    std::string replaced(static_cast<std::size_t>(splice->replaced), '\0');
    platform::Status status;
    if (song.readAt(splice->at, std::as_writable_bytes(std::span(replaced)), status).value_or(0) != replaced.size())
        return std::nullopt;
    return Prepared{std::move(*splice), digestOf(replaced), static_cast<std::uint64_t>(song.state().st_size)};
}

} // namespace recovery
