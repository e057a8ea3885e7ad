// SPDX-License-Identifier: GPL-3.0-or-later
#include "SortedFolder.h"

#include "MachineFiles.h"
#include "PendingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace recovery {
namespace {

// The variants of a folder name tried before its fallback.
constexpr unsigned mostVariants = 1000;

// A path cannot contain NUL, so the separator keeps volume "a" with path "bc" apart from volume
// "ab" with path "c".
std::string noteKey(const CopyNote::Source& from) { return from.volume + '\0' + from.path; }

// Whether an entry could not be made for its name alone, which another name may avoid: FAT's
// FUSE driver refuses a name past ASCII with EPERM, others with EINVAL or EILSEQ.
bool nameRefused(int code) { return code == EINVAL || code == EILSEQ || code == ENAMETOOLONG || code == EPERM; }

// `name` with "_" for each character past ASCII (and each byte that starts none).
std::string asciiForm(std::string_view name)
{
    std::string ascii;
    for (std::size_t at = 0; at < name.size();) {
        // At least one byte is taken, or a malformed byte of length 0 would loop forever. A
        // character of several bytes gives a single "_": "Café" becomes "Caf_".
        const std::size_t length = std::max<std::size_t>(utf8CharacterLength(name, at), 1);
        ascii += static_cast<unsigned char>(name[at]) < 0x80 ? name[at] : '_';
        at += length;
    }
    return ascii;
}

std::size_t nameLimitOf(int folderFd)
{
    // fpathconf gives -1 both on failure and where there is no fixed limit; either way the general
    // limit applies.
    const long limit = ::fpathconf(folderFd, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : fileNameLimit;
}

// The real folders in the folder open at `folderFd`, links to folders not counting.
std::vector<std::string> foldersIn(int folderFd)
{
    std::vector<std::string> names;
    if (const auto entries = platform::MachineFiles::listOpenFolder(folderFd))
        for (const platform::MachineFiles::Entry& entry : *entries)
            if (entry.folder())
                names.push_back(entry.name);
    return names;
}

} // namespace

SortedFolder::SortedFolder(const FlatFolder& top) : top_(top), topNameLimit_(nameLimitOf(top.openFolder().fd())) {}

// Makes or reuses a folder for `wanted` in `parent` and puts the name it really got in `made`,
// which may differ from `wanted`. Callers judge by the returned folder, and read `status` only
// when there is none.
std::optional<platform::OpenFolder> SortedFolder::folderIn(const platform::OpenFolder& parent, std::size_t limit,
                                                           const std::string& wanted, std::string_view unknown,
                                                           std::string& made, platform::Status& status)
{
    // The names are tried in order: as wanted, then in ASCII, then the fallback. "Café" is thus
    // followed by "Caf_" and then `unknown`; a form equal to `wanted` is not tried twice.
    std::vector<std::string> bases{wanted};
    if (std::string ascii = asciiForm(wanted); ascii != wanted)
        bases.push_back(std::move(ascii));
    if (wanted != unknown)
        bases.emplace_back(unknown);
    for (const std::string& base : bases) {
        for (unsigned index = 1; index <= mostVariants; ++index) {
            // The variants run "Name", "Name 2", "Name 3" and so on, each fitted to `limit` with
            // its number kept apart from the base.
            const std::string name = fitName(base, index == 1 ? std::string() : " " + std::to_string(index), limit);
            if (name.empty())
                break;
            // Making the folder first and accepting EEXIST needs no earlier check that another
            // process could outrun, and lets a later run reuse the same folder.
            if (::mkdirat(parent.fd(), name.c_str(), 0755) != 0 && errno != EEXIST) {
                // A number would not cure a refused name, so the next base is tried rather than
                // the next variant.
                if (nameRefused(errno))
                    break;
                status = platform::Status::fromErrno("make folder", parent.path() + "/" + name);
                return std::nullopt;
            }
            std::optional<platform::OpenFolder> folder = parent.openFolderBeneath(name, status);
            if (folder) {
                made = name;
                return folder;
            }
            // A file or a link holds the name: it stays, and the folder takes another.
            if (status.code() != ENOTDIR && status.code() != ELOOP && status.code() != EXDEV)
                return std::nullopt;
        }
    }
    status = platform::Status::failure("make folder", parent.path() + "/" + wanted, EEXIST);
    return std::nullopt;
}

// Gives the one Album of a real path, whoever asks first. Albums are held by pointer, so the
// reference stays good while the map grows.
const SortedFolder::Album& SortedFolder::remember(std::string path, platform::OpenFolder folder) const
{
    // Called with `mutex_` held.
    auto& album = albums_[path];
    // For a known path the `folder` passed in is dropped. Leftover temporaries are therefore
    // cleared only when the Album is first made, before any song is added through it, and not
    // while another thread may be copying into it.
    if (!album) {
        album = std::make_unique<Album>(Album{std::move(path), FlatFolder::of(std::move(folder))});
        album->folder.removeLeftoverTemporaries();
    }
    return *album;
}

// The cache is keyed by the wanted name, not the one made, so later songs of the artist go
// straight to the same folder even when it had to take a variant. A failure is not remembered: the
// next song tries again. Called with `mutex_` held.
SortedFolder::Artist* SortedFolder::artistOf(const std::string& wanted, platform::Status& status) const
{
    if (const auto known = artists_.find(wanted); known != artists_.end())
        return known->second.get();
    std::string name;
    std::optional<platform::OpenFolder> folder =
        folderIn(top_.openFolder(), topNameLimit_, wanted, AlbumPath::unknownArtist, name, status);
    if (!folder)
        return nullptr;
    // The limit is asked of the artist's own folder, since the album folders are made in it.
    const std::size_t limit = nameLimitOf(folder->fd());
    auto artist = std::make_unique<Artist>(Artist{std::move(name), std::move(*folder), limit, {}});
    return artists_.emplace(wanted, std::move(artist)).first->second.get();
}

const SortedFolder::Album* SortedFolder::albumOf(const AlbumPath& path, platform::Status& status) const
{
    Artist* artist = artistOf(path.artist, status);
    if (!artist)
        return nullptr;
    if (const auto known = artist->albums.find(path.album); known != artist->albums.end())
        return known->second;
    std::string albumName;
    std::optional<platform::OpenFolder> album =
        folderIn(artist->folder, artist->nameLimit, path.album, AlbumPath::unknownAlbum, albumName, status);
    if (!album)
        return nullptr;
    // Two wanted names can end in one folder: where names past ASCII are refused, "Café" and
    // "Cafè" both become "Caf_". Keyed by the real path, they share one Album, as they do with one
    // that `readNotes` already opened.
    const Album& made = remember(artist->name + '/' + albumName, std::move(*album));
    artist->albums.emplace(path.album, &made);
    return &made;
}

FlatFolder::Result SortedFolder::add(const player::PlayerFile& song, const struct stat& source, const AlbumPath& path,
                                     const CopyNote::Source& from, const platform::MachineFiles::CopyProgress& progress,
                                     const FlatFolder::Amendment* amendment) const
{
    platform::Status status;
    const Album* album = nullptr;
    {
        // The lock covers only the finding or making of the folders. The copy runs outside it, so
        // a long one does not hold up other threads, and the Album pointer stays valid meanwhile.
        const std::lock_guard lock(mutex_);
        album = albumOf(path, status);
    }
    if (!album)
        return {FlatFolder::Outcome::Failed, status};
    FlatFolder::Result result = album->folder.add(song, source, path.file, from, Naming::AfterTags, progress, amendment);
    // A song's name that the disk refuses is tried once more in ASCII.
    if (result.outcome == FlatFolder::Outcome::Failed && !result.diskFilled && nameRefused(result.status.code()))
        if (const std::string ascii = asciiForm(path.file); ascii != path.file)
            result = album->folder.add(song, source, ascii, from, Naming::AfterTags, progress, amendment);
    // The album's folder knows only the bare file name; the caller gets it relative to the top, as
    // "ARTIST/ALBUM/FILE".
    if (result.outcome != FlatFolder::Outcome::Failed)
        result.name = album->path + '/' + result.name;
    return result;
}

// Fills `noted_` with the copies that the folders hold, by source. It takes `mutex_` itself for
// each album, so it must not be called with the lock held. A folder that cannot be opened or
// listed is passed over, and its copies are then not found.
void SortedFolder::readNotes() const
{
    const platform::OpenFolder& top = top_.openFolder();
    for (const std::string& artistName : foldersIn(top.fd())) {
        platform::Status status;
        const std::optional<platform::OpenFolder> artist = top.openFolderBeneath(artistName, status);
        if (!artist)
            continue;
        for (const std::string& albumName : foldersIn(artist->fd())) {
            std::optional<platform::OpenFolder> opened = artist->openFolderBeneath(albumName, status);
            if (!opened)
                continue;
            const Album* album = nullptr;
            {
                const std::lock_guard lock(mutex_);
                album = &remember(artistName + '/' + albumName, std::move(*opened));
            }
            const int fd = album->folder.openFolder().fd();
            const auto entries = platform::MachineFiles::listOpenFolder(fd);
            if (!entries)
                continue;
            for (const platform::MachineFiles::Entry& entry : *entries) {
                if (entry.type != DT_REG || platform::PendingFile::isTemporaryName(entry.name, FlatFolder::temporaryPrefix))
                    continue;
                const std::optional<CopyNote> note = CopyNote::readOf(fd, entry.name);
                if (!note)
                    continue;
                // One copy can be noted for several sources, and each one named after its tags
                // gets its own key. Entries with another naming are left out.
                for (const CopyNote::Entry& named : note->entries())
                    if (named.naming == Naming::AfterTags)
                        noted_.emplace(noteKey(named.source), std::pair(album, entry.name));
            }
        }
    }
}

std::optional<std::string> SortedFolder::findSorted(const struct stat& source, const CopyNote::Source& from,
                                                    bool rated) const
{
    // A top folder that began empty holds no copies of an earlier run, so the walk through its
    // folders is spared.
    if (top_.startedEmpty())
        return std::nullopt;
    // The notes are read at the first search, not at construction, and once for all threads:
    // others that arrive meanwhile wait until the table is complete.
    std::call_once(notesRead_, [this] { readNotes(); });
    const auto [first, last] = noted_.equal_range(noteKey(from));
    // A source may have several noted copies; the first that still holds is taken.
    for (auto at = first; at != last; ++at) {
        const auto& [album, name] = at->second;
        const int fd = album->folder.openFolder().fd();
        struct stat copy {};
        // The table may be out of date: a copy removed since it was read is skipped, and a link
        // now under its name is not followed.
        if (::fstatat(fd, name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The note is read afresh, so the answer rests on the file as it is now rather than as it
        // was listed.
        const std::optional<CopyNote> note = CopyNote::readOf(fd, name);
        // A damaged copy is no copy of the song: its ranges are read again.
        if (note && note->unreadable().empty() && note->holds(copy, from, source, rated))
            return album->path + '/' + name;
    }
    return std::nullopt;
}

} // namespace recovery
