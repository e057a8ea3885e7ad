// SPDX-License-Identifier: GPL-3.0-or-later
#include "MusicFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace diagnostic {
namespace {

constexpr const char* musicPath = "iPod_Control/Music";
// Music folders hold F00..F49, each holding files; a deeper tree is walked this far and no more.
constexpr int deepestFolder = 8;
// Enough for a folder of a few thousand entries in one read.
constexpr std::size_t listingBuffer = 128 * 1024;
// The threads that walk the music folder's subfolders, and then index and look up what they
// found, the calling one among them: a player's 50 subfolders are walked in about a sixth of the
// time that one thread takes.
constexpr unsigned mostThreads = 6;
// The paths that one thread looks up at a time.
constexpr std::size_t pathsPerTask = 4096;
// The slots of the index that one thread fills at the least; and how full it may let its part
// grow before the index is filled by one thread instead, a whole table being never more than
// half full.
constexpr std::size_t slotsPerPart = 16384;

// A file's number + 1 shares a slot of the index with the upper half of its hash.
constexpr std::uint64_t tagBits = 0xFFFFFFFF00000000ULL;
constexpr std::size_t mostFiles = 0xFFFFFFFEU;
// The names are found by 32-bit offsets.
constexpr std::size_t mostNameBytes = 0xFFFFFFFFU;
// The shortest entry that getdents64 gives: its fixed part and a name of a few bytes.
constexpr std::size_t shortestEntry = 24;
// The lookups that are fetched ahead of the one made.
constexpr std::size_t lookAhead = 16;

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// A path byte as the comparison sees it: ASCII letters in lower case, ":" as "/".
inline unsigned char foldedByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z')
        return static_cast<unsigned char>(byte - 'A' + 'a');
    return byte == ':' ? static_cast<unsigned char>('/') : byte;
}

// Eight path bytes at once as foldedByte sees each: the letters are found by adding to the low
// seven bits of each byte, which carries into its top bit only, never into the next byte.
inline std::uint64_t foldedWord(std::uint64_t bytes)
{
    const std::uint64_t low = bytes & ~highs;
    const std::uint64_t capital = (low + (0x80 - 'A') * ones) & ~(low + (0x80 - 'Z' - 1) * ones) & ~bytes & highs;
    bytes |= capital >> 2;  // 0x80 >> 2 is the 0x20 between 'A' and 'a'
    const std::uint64_t fromColon = bytes ^ (':' * ones);
    const std::uint64_t colon = ~(((fromColon & ~highs) + ~highs) | fromColon) & highs;  // the bytes that were ":"
    return bytes ^ ((colon >> 7) * (':' ^ '/'));
}

// The bytes from `at`, `count` of them (at most eight), in the low bytes of a word; zeros after.
inline std::uint64_t load(const char* at, std::size_t count)
{
    std::uint64_t word = 0;
    if (count == 8)
        std::memcpy(&word, at, 8);
    else
        for (std::size_t i = 0; i < count; ++i)
            word |= std::uint64_t{static_cast<unsigned char>(at[i])} << (8 * i);
    return word;
}

// Whether `a` and `b`, of one length, fold to the same bytes.
bool sameFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8)
        if (foldedWord(load(a.data() + i, 8)) != foldedWord(load(b.data() + i, 8)))
            return false;
    return i == a.size() || foldedWord(load(a.data() + i, a.size() - i)) == foldedWord(load(b.data() + i, a.size() - i));
}

inline std::uint64_t mixed(std::uint64_t hash, std::uint64_t word)
{
    hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
    return hash ^ (hash >> 32);
}

bool isDot(const char* name) { return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')); }

// Opens the folder `name` inside the folder open as `folderFd` without following a link.
platform::UniqueFd openInside(int folderFd, const char* name)
{
    return platform::UniqueFd(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Runs `work` on `threads` threads, the calling one among them, and waits for them all.
template <class Work>
void onThreads(std::size_t threads, const Work& work)
{
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
}

// The threads for `tasks` tasks.
std::size_t threadsFor(std::size_t tasks)
{
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min<std::size_t>({mostThreads, cores, tasks}));
}

// Walks folders, one thread's, reusing one buffer for their entries.
class Walker {
public:
    Walker() : buffer_(new char[listingBuffer]) {}

    // Adds to `into` the files of the folder open as `fd`, at `path` below the player and `depth`
    // deep (the music folder being 1), and those of its subfolders unless `subfolders` is given:
    // then the names of its subfolders go there, to be walked by whoever takes them.
    void walk(MusicFiles::Listing& into, int fd, const std::string& path, int depth,
              std::vector<std::string>* subfolders = nullptr)
    {
        const auto folder = static_cast<std::uint32_t>(into.folders.size());
        into.folders.push_back(path);
        std::string whole = path + "/";  // each file's path in turn, to be hashed
        const std::size_t prefix = whole.size();
        std::vector<std::string> inner;
        std::vector<std::string>& deeper = subfolders != nullptr ? *subfolders : inner;
        for (;;) {
            const ssize_t got = ::getdents64(fd, buffer_.get(), listingBuffer);
            if (got <= 0)
                break;  // the end, or a folder that fails to read: what was read stands
            // Room for every entry read, made once: grown as they come, the lists would be
            // copied over and over, and each copy touch memory afresh.
            into.files.reserve(into.files.size() + static_cast<std::size_t>(got) / shortestEntry);
            into.names.reserve(into.names.size() + static_cast<std::size_t>(got));
            for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer_.get() + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (isDot(name))
                    continue;
                unsigned char type = entry->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat info {};
                    if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                        continue;  // gone since it was listed
                    type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
                }
                if (type == DT_REG) {
                    const std::size_t length = std::strlen(name);
                    const std::string_view named(name, length);
                    whole.resize(prefix);
                    whole += named;
                    into.files.push_back({MusicFiles::foldedHash(whole), static_cast<std::uint32_t>(into.names.size()),
                                          folder, 0, static_cast<std::uint16_t>(length)});
                    into.names += named;
                } else if (type == DT_DIR && depth < deepestFolder) {
                    deeper.emplace_back(name);
                }
            }
        }
        if (subfolders != nullptr)
            return;
        for (const std::string& name : inner)
            if (const platform::UniqueFd opened = openInside(fd, name.c_str()); opened.valid())
                walk(into, opened.get(), path + "/" + name, depth + 1);
    }

private:
    std::unique_ptr<char[]> buffer_;
};

} // namespace

std::uint64_t MusicFiles::foldedHash(std::string_view path)
{
    std::uint64_t hash = path.size();
    std::size_t i = 0;
    for (; i + 8 <= path.size(); i += 8)
        hash = mixed(hash, foldedWord(load(path.data() + i, 8)));
    if (i < path.size())
        hash = mixed(hash, foldedWord(load(path.data() + i, path.size() - i)));
    hash ^= hash >> 29;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 32);
}

std::optional<MusicFiles> MusicFiles::list(const platform::OpenFolder& player)
{
    const platform::UniqueFd control = openInside(player.fd(), "iPod_Control");
    const platform::UniqueFd music = control.valid() ? openInside(control.get(), "Music") : platform::UniqueFd();
    if (!music.valid())
        return std::nullopt;
    // The music folder's own files first, then each of its subfolders, a thread taking one
    // after another; the files are numbered in this order, whichever thread listed them.
    std::vector<std::string> subfolders;
    std::vector<Listing> listings(1);
    Walker().walk(listings[0], music.get(), musicPath, 1, &subfolders);
    listings.resize(1 + subfolders.size());
    std::atomic<std::size_t> next{0};
    onThreads(threadsFor(subfolders.size()), [&] {
        Walker walker;
        for (std::size_t taken; (taken = next.fetch_add(1)) < subfolders.size();) {
            const platform::UniqueFd opened = openInside(music.get(), subfolders[taken].c_str());
            if (opened.valid())
                walker.walk(listings[1 + taken], opened.get(), std::string(musicPath) + "/" + subfolders[taken], 2);
        }
    });
    return MusicFiles(std::move(listings));
}

MusicFiles::MusicFiles(std::vector<Listing>&& listings) : listings_(std::move(listings))
{
    for (Listing& listing : listings_) {
        if (fileCount_ + listing.files.size() > mostFiles || listing.names.size() > mostNameBytes) {
            listing.files.clear();
            listing.names.clear();
        }
        first_.push_back(static_cast<Number>(fileCount_));
        fileCount_ += listing.files.size();
    }
    index();
}

MusicFiles::Found MusicFiles::at(Number index) const
{
    // The last listing that begins at or before `index`: those before it that begin there too
    // hold no file.
    const auto l = static_cast<std::size_t>(std::upper_bound(first_.begin(), first_.end(), index) - first_.begin()) - 1;
    return {&listings_[l], &listings_[l].files[index - first_[l]]};
}

void MusicFiles::index()
{
    tableSize_ = 16;
    while (tableSize_ < 2 * fileCount_)
        tableSize_ *= 2;
    table_ = std::make_unique_for_overwrite<std::uint64_t[]>(tableSize_);
    std::size_t parts = 1;
    while (parts * 2 <= threadsFor(tableSize_ / slotsPerPart))
        parts *= 2;
    std::atomic<bool> uneven{false};
    if (parts > 1) {
        partMask_ = tableSize_ / parts - 1;
        std::atomic<std::size_t> next{0};
        onThreads(parts, [&] {
            for (std::size_t part; (part = next.fetch_add(1)) < parts;)
                if (!indexPart(part, parts))
                    uneven = true;
        });
    }
    if (parts == 1 || uneven) {
        partMask_ = tableSize_ - 1;
        indexPart(0, 1);
    }
}

bool MusicFiles::indexPart(std::size_t part, std::size_t parts)
{
    const std::size_t partSize = tableSize_ / parts;
    const std::size_t begin = part * partSize;
    std::fill(table_.get() + begin, table_.get() + begin + partSize, 0);
    const std::size_t mask = tableSize_ - 1;
    std::size_t filled = 0;
    std::size_t index = 0;
    for (Listing& listing : listings_) {
        std::vector<File>& files = listing.files;
        for (std::size_t k = 0; k < files.size(); ++k, ++index) {
            // The slots of the files a little ahead are fetched meanwhile: one at a time, the
            // index's misses in the cache and in the address translation take most of the time.
            if (k + lookAhead < files.size())
                if (const std::size_t ahead = files[k + lookAhead].hash & mask; ahead - begin < partSize)
                    __builtin_prefetch(&table_[ahead], 1);
            File& file = files[k];
            if ((static_cast<std::size_t>(file.hash) & mask) - begin >= partSize)
                continue;  // another part's
            const std::size_t at = slot(Found{&listing, &file});
            if (table_[at] == 0) {
                if (parts > 1 && ++filled > partSize * 3 / 4)
                    return false;
                table_[at] = (file.hash & tagBits) | (index + 1);
                file.first = static_cast<Number>(index);
            } else {
                file.first = found(table_[at]);
            }
        }
    }
    return true;
}

bool MusicFiles::same(const Found& file, std::string_view path)
{
    const std::string& folder = file.listing->folders[file.file->folder];
    const std::string_view named = name(*file.listing, *file.file);
    return path.size() == folder.size() + 1 + named.size() && sameFolded(folder, path.substr(0, folder.size()))
           && foldedByte(path[folder.size()]) == '/' && sameFolded(named, path.substr(folder.size() + 1));
}

std::size_t MusicFiles::slot(std::uint64_t hash, std::string_view path) const
{
    const std::uint64_t tag = hash & tagBits;
    for (std::size_t at = static_cast<std::size_t>(hash) & (tableSize_ - 1);; at = next(at)) {
        const std::uint64_t held = table_[at];
        if (held == 0 || ((held & tagBits) == tag && same(this->at(found(held)), path)))
            return at;
    }
}

std::size_t MusicFiles::slot(const Found& file) const
{
    const std::uint64_t tag = file.file->hash & tagBits;
    const std::string& folder = file.listing->folders[file.file->folder];
    const std::string_view named = name(*file.listing, *file.file);
    for (std::size_t at = static_cast<std::size_t>(file.file->hash) & (tableSize_ - 1);; at = next(at)) {
        const std::uint64_t held = table_[at];
        if (held == 0)
            return at;
        if ((held & tagBits) != tag)
            continue;
        // Another file of the same hash: the same one when its path folds to the same bytes.
        const Found other = this->at(found(held));
        if (folder.size() + named.size() != other.listing->folders[other.file->folder].size() + other.file->length)
            continue;
        if (same(other, folder + "/" + std::string(named)))
            return at;
    }
}

MusicFiles::Number MusicFiles::find(std::string_view path) const
{
    return found(table_[slot(foldedHash(path), path)]);
}

std::vector<MusicFiles::Number> MusicFiles::findEach(const std::vector<std::string_view>& locations) const
{
    std::vector<Number> result(locations.size());
    const std::size_t tasks = (locations.size() + pathsPerTask - 1) / pathsPerTask;
    std::atomic<std::size_t> next{0};
    onThreads(threadsFor(tasks), [&] {
        for (std::size_t task; (task = next.fetch_add(1)) < tasks;)
            lookUp(locations, task * pathsPerTask, std::min(locations.size(), (task + 1) * pathsPerTask), result);
    });
    return result;
}

void MusicFiles::lookUp(const std::vector<std::string_view>& locations, std::size_t begin, std::size_t end,
                        std::vector<Number>& result) const
{
    const auto path = [&](std::size_t i) { return locations[i].substr(locations[i].starts_with(':') ? 1 : 0); };
    std::uint64_t hashes[pathsPerTask];
    for (std::size_t i = begin; i < end; ++i)
        hashes[i - begin] = foldedHash(path(i));
    // Three steps a little apart: the slot fetched; the file it likely holds fetched; the file's
    // name fetched; then the lookup, which by then finds them all in the cache.
    const auto likely = [&](std::size_t i) -> std::optional<Found> {
        const std::uint64_t hash = hashes[i - begin];
        for (std::size_t at = static_cast<std::size_t>(hash) & (tableSize_ - 1);; at = this->next(at)) {
            const std::uint64_t held = table_[at];
            if (held == 0)
                return std::nullopt;
            if ((held & tagBits) == (hash & tagBits))
                return this->at(found(held));
        }
    };
    const std::size_t count = end - begin;
    for (std::size_t step = 0; step < count + 3 * lookAhead; ++step) {
        if (step < count)
            __builtin_prefetch(&table_[hashes[step] & (tableSize_ - 1)]);
        if (step >= lookAhead && step - lookAhead < count)
            if (const std::optional<Found> file = likely(begin + step - lookAhead))
                __builtin_prefetch(file->file);
        if (step >= 2 * lookAhead && step - 2 * lookAhead < count)
            if (const std::optional<Found> file = likely(begin + step - 2 * lookAhead))
                __builtin_prefetch(file->listing->names.data() + file->file->offset);
        if (step >= 3 * lookAhead && step - 3 * lookAhead < count) {
            const std::size_t i = begin + step - 3 * lookAhead;
            result[i] = found(table_[slot(hashes[i - begin], path(i))]);
        }
    }
}

std::string MusicFiles::playerPath(Number index) const
{
    const Found file = at(index);
    std::string result = ":" + file.listing->folders[file.file->folder] + "/" + std::string(name(*file.listing, *file.file));
    std::replace(result.begin(), result.end(), '/', ':');
    return result;
}

} // namespace diagnostic
