// SPDX-License-Identifier: GPL-3.0-or-later
#include "TagReader.h"

#include "FileExtension.h"
#include "PlayerFileStream.h"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace recovery {
namespace {

// Without an ID3v2 tag at its start, an MPEG file is searched for one up to its first valid
// frame, which in a damaged or mislabelled file may mean all of it. The search, and the APE
// tag at the end, are kept to this many bytes from either end; a tag that starts there is read
// whole however long it is.
constexpr long mpegEdge = 64 * 1024;

std::unique_ptr<TagLib::File> openAs(AudioKind kind, TagLib::IOStream* stream)
{
    switch (kind) {
    case AudioKind::Mpeg:
        return std::make_unique<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    case AudioKind::Mp4:
        return std::make_unique<TagLib::MP4::File>(stream, false);
    case AudioKind::Aiff:
        return std::make_unique<TagLib::RIFF::AIFF::File>(stream, false);
    case AudioKind::Wav:
        return std::make_unique<TagLib::RIFF::WAV::File>(stream, false);
    case AudioKind::None:
        break;
    }
    return nullptr;
}

std::string utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

// The tags of `file` in the order they count: for a WAV file its ID3v2 tag and then its RIFF
// INFO list, which its `tag()` leaves out; for the other kinds what `tag()` gives (for MP3 the
// ID3v2, APE and ID3v1 tags already in that order).
std::vector<const TagLib::Tag*> tagsOf(AudioKind kind, TagLib::File& file)
{
    if (kind == AudioKind::Wav) {
        auto& wav = static_cast<TagLib::RIFF::WAV::File&>(file);
        return {wav.hasID3v2Tag() ? wav.ID3v2Tag() : nullptr, wav.hasInfoTag() ? wav.InfoTag() : nullptr};
    }
    if (kind == AudioKind::Mpeg) {
        // Its union of tags knows no album artist or disc: each tag is asked on its own.
        auto& mpeg = static_cast<TagLib::MPEG::File&>(file);
        const TagLib::Tag* id3v2 = mpeg.hasID3v2Tag() ? mpeg.ID3v2Tag() : nullptr;
        const TagLib::Tag* ape = mpeg.hasAPETag() ? mpeg.APETag() : nullptr;
        const TagLib::Tag* id3v1 = mpeg.hasID3v1Tag() ? mpeg.ID3v1Tag() : nullptr;
        return {id3v2, ape, id3v1};
    }
    return {file.tag()};
}

// Whether the properties of `tag` may hold those asked of them (the album artist, the disc and
// the discs): only its frames TPE2, TPOS and TXXX give them. The properties are built only then:
// they read out every frame of the tag.
bool mayHoldAsked(const TagLib::ID3v2::Tag& tag)
{
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    for (const char* id : {"TPE2", "TPOS", "TXXX"})
        if (const auto found = frames.find(id); found != frames.end() && !found->second.isEmpty())
            return true;
    return false;
}

// The properties of each of `tags` of `file`, in the same order.
// (A tag's own `properties` is not virtual: the base class's knows none of the fields asked here.)
std::vector<TagLib::PropertyMap> propertiesOf(AudioKind kind, TagLib::File& file, const std::vector<const TagLib::Tag*>& tags)
{
    if (kind == AudioKind::Mp4)
        return {file.properties()};
    std::vector<TagLib::PropertyMap> properties;
    for (const TagLib::Tag* tag : tags) {
        if (const auto* id3v2 = dynamic_cast<const TagLib::ID3v2::Tag*>(tag))
            properties.push_back(mayHoldAsked(*id3v2) ? id3v2->properties() : TagLib::PropertyMap());
        else if (const auto* ape = dynamic_cast<const TagLib::APE::Tag*>(tag))
            properties.push_back(ape->properties());
        else if (const auto* info = dynamic_cast<const TagLib::RIFF::Info::Tag*>(tag))
            properties.push_back(info->properties());
        else
            properties.emplace_back();
    }
    return properties;
}

// The first of `tags` that has the field `field`.
std::string firstOf(const std::vector<const TagLib::Tag*>& tags, TagLib::String (TagLib::Tag::*field)() const)
{
    for (const TagLib::Tag* tag : tags) {
        if (tag) {
            std::string text = utf8((tag->*field)());
            if (!text.empty())
                return text;
        }
    }
    return {};
}

// The first of `tags` that has a number in the field `field`.
unsigned firstNumberOf(const std::vector<const TagLib::Tag*>& tags, unsigned (TagLib::Tag::*field)() const)
{
    for (const TagLib::Tag* tag : tags)
        if (tag)
            if (const unsigned number = (tag->*field)(); number != 0)
                return number;
    return 0;
}

// The first value of the property `key` in the first of `tags` that has it.
TagLib::String firstPropertyOf(const std::vector<TagLib::PropertyMap>& tags, const char* key)
{
    for (const TagLib::PropertyMap& properties : tags) {
        const auto found = properties.find(key);
        if (found != properties.end() && !found->second.isEmpty() && !found->second.front().isEmpty())
            return found->second.front();
    }
    return {};
}

// The leading decimal number of `text` ("2" of "2/3"), 0 where there is none or it is too large.
unsigned leadingNumber(std::string_view text)
{
    unsigned number = 0;
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        if (number > 99999)
            return 0;
        number = number * 10 + static_cast<unsigned>(text[at] - '0');
    }
    return number;
}

// Reads the disc number "N" or "N/M" of `tags` into `song`.
void readDisc(const std::vector<TagLib::PropertyMap>& tags, SongTags& song)
{
    const std::string disc = utf8(firstPropertyOf(tags, "DISCNUMBER"));
    song.disc = leadingNumber(disc);
    if (const std::size_t slash = disc.find('/'); slash != std::string::npos)
        song.discs = leadingNumber(std::string_view(disc).substr(slash + 1));
    if (song.discs == 0)
        song.discs = leadingNumber(utf8(firstPropertyOf(tags, "DISCTOTAL")));
}

// The fields of `file`, a valid file of `kind`; none where it has none of them.
std::optional<SongTags> fieldsOf(AudioKind kind, TagLib::File& file)
{
    const std::vector<const TagLib::Tag*> found = tagsOf(kind, file);
    SongTags text;
    text.artist = firstOf(found, &TagLib::Tag::artist);
    text.title = firstOf(found, &TagLib::Tag::title);
    text.album = firstOf(found, &TagLib::Tag::album);
    const std::vector<TagLib::PropertyMap> properties = propertiesOf(kind, file, found);
    text.albumArtist = utf8(firstPropertyOf(properties, "ALBUMARTIST"));
    text.track = firstNumberOf(found, &TagLib::Tag::track);
    readDisc(properties, text);
    if (text == SongTags{})
        return std::nullopt;
    return text;
}

} // namespace

std::optional<SongTags> TagReader::of(TagLib::File& file, std::string_view name)
{
    const AudioKind kind = audioKindOf(name);
    if (kind == AudioKind::None || !file.isValid())
        return std::nullopt;
    try {
        return fieldsOf(kind, file);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<SongTags> TagReader::read(const player::PlayerFile& song, std::string_view name, std::uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    const AudioKind kind = audioKindOf(name);
    if (kind == AudioKind::None)
        return std::nullopt;
    try {
        const std::string fileName(name);
        PlayerFileStream stream(song, fileName.c_str(), kind == AudioKind::Mpeg ? mpegEdge : PlayerFileStream::noEdge);
        std::optional<SongTags> tags;
        if (stream.isOpen()) {
            const std::unique_ptr<TagLib::File> parsed = openAs(kind, &stream);
            if (parsed && parsed->isValid())
                tags = fieldsOf(kind, *parsed);
        }
        if (bytesRead)
            *bytesRead = stream.bytesRead();
        return tags;
    } catch (...) {
        // The tag library reports damage by validity, not by exceptions; what is left here is
        // running out of memory, and a song without a name is the quiet outcome for that too.
        return std::nullopt;
    }
}

} // namespace recovery
