#include "TagReader.h"

#include "DescriptorStream.h"

#include <taglib/aifffile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace recovery {
namespace {

enum class Kind { None, Mpeg, Mp4, Aiff, Wav };

// Without an ID3v2 tag at its start, an MPEG file is searched for one up to its first valid
// frame, which in a damaged or mislabelled file may mean all of it. The search, and the APE
// tag at the end, are kept to this many bytes from either end; a tag that starts there is read
// whole however long it is.
constexpr long mpegEdge = 64 * 1024;

Kind kindOf(std::string_view name)
{
    const std::size_t slash = name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return Kind::None;
    std::string extension(base.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (extension == "mp3")
        return Kind::Mpeg;
    if (extension == "m4a" || extension == "m4b" || extension == "m4p" || extension == "mp4")
        return Kind::Mp4;
    if (extension == "aif" || extension == "aiff")
        return Kind::Aiff;
    if (extension == "wav")
        return Kind::Wav;
    return Kind::None;
}

std::unique_ptr<TagLib::File> open(Kind kind, TagLib::IOStream* stream)
{
    switch (kind) {
    case Kind::Mpeg:
        return std::make_unique<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    case Kind::Mp4:
        return std::make_unique<TagLib::MP4::File>(stream, false);
    case Kind::Aiff:
        return std::make_unique<TagLib::RIFF::AIFF::File>(stream, false);
    case Kind::Wav:
        return std::make_unique<TagLib::RIFF::WAV::File>(stream, false);
    case Kind::None:
        break;
    }
    return nullptr;
}

std::string utf8(const TagLib::String& text)
{
    return text.to8Bit(true);
}

} // namespace

std::optional<SongTags> TagReader::read(int fd, std::string_view name, std::uint64_t* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    const Kind kind = kindOf(name);
    if (kind == Kind::None)
        return std::nullopt;
    try {
        const std::string fileName(name);
        DescriptorStream stream(fd, fileName.c_str(), kind == Kind::Mpeg ? mpegEdge : DescriptorStream::noEdge);
        std::optional<SongTags> tags;
        if (stream.isOpen()) {
            const std::unique_ptr<TagLib::File> file = open(kind, &stream);
            const TagLib::Tag* tag = file && file->isValid() ? file->tag() : nullptr;
            if (tag) {
                SongTags found{utf8(tag->artist()), utf8(tag->title())};
                if (!found.artist.empty() || !found.title.empty())
                    tags = std::move(found);
            }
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

std::optional<SongTags> TagReader::readFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<SongTags> tags = read(fd, path);
    ::close(fd);
    return tags;
}

} // namespace recovery
