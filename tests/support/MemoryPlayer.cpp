// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryPlayer.h"

#include "TempTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace testing_support {
namespace {

// One file of a MemoryPlayer, open: its bytes and its state as they were at the opening.
class MemoryFile final : public player::PlayerFile {
public:
    // Keeps a reference to the player, which must outlive the file. `shownPath_` is built from the
    // member `path_`, since the parameter `path` has been moved from by then; this relies on
    // `path_` being declared before `shownPath_`.
    MemoryFile(const MemoryPlayer& player, std::string path, std::shared_ptr<const std::string> bytes,
               const struct stat& state)
        : player_(player), path_(std::move(path)), shownPath_(player.shownPath() + "/" + path_), bytes_(std::move(bytes)),
          state_(state)
    {
    }

    const struct stat& state() const override { return state_; }
    // The bytes are those of the opening, but the player is asked for a failure at each read, so
    // one set after the opening, or the player's going, also reaches files already open. That
    // question comes before the end-of-file test, so a gone player fails reads past the end too.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into,
                                      platform::Status& status) const override
    {
        if (const int code = player_.readFailure(path_, offset, into.size()); code != 0) {
            status = platform::Status::failure("read", shownPath_, code);
            return std::nullopt;
        }
        // Returning here also keeps the subtraction below from wrapping round, as both sides are
        // unsigned.
        if (offset >= bytes_->size())
            return 0;
        // A read across the end is cut short: with 10 bytes held, 4 asked for at offset 8 give 2.
        const std::size_t count = std::min<std::size_t>(into.size(), bytes_->size() - offset);
        std::memcpy(into.data(), bytes_->data() + offset, count);
        return count;
    }
    int descriptor() const override { return -1; }
    platform::UniqueFd releaseDescriptor() override { return {}; }
    const std::string& shownPath() const override { return shownPath_; }
    std::vector<ByteRange> doubtfulRanges() const override { return player_.guessedOf(path_); }

private:
    const MemoryPlayer& player_;
    const std::string path_;
    const std::string shownPath_;
    const std::shared_ptr<const std::string> bytes_;
    const struct stat state_;
};

// Byte order of each folder's names, depth first: "/" sorts before every byte of a name.
bool listedBefore(const std::string& a, const std::string& b)
{
    // In plain byte order "A b" comes before "A/x", since a space (32) is less than "/" (47), and
    // would part folder "A" from what it holds. With "/" as -1, "A/x" comes first. The cast to
    // unsigned char puts bytes above 127 after ASCII where char is signed.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto key = [](char c) { return c == '/' ? -1 : static_cast<int>(static_cast<unsigned char>(c)); };
        return key(x) < key(y);
    });
}

// The closing "/" keeps a sibling whose name merely begins like the music folder's from matching;
// the length of this prefix is also what is cut off to get an entry's path.
const std::string musicPrefix = std::string(player::PlayerLayout::musicFolder) + "/";

} // namespace

MemoryPlayer::MemoryPlayer(std::string volumeName)
    : volumeName_(std::move(volumeName)), shownPath_("/Volumes/" + volumeName_)
{
}

MemoryPlayer::MemoryPlayer(std::string volumeName, const std::string& top) : MemoryPlayer(std::move(volumeName))
{
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        const std::string path = fs::relative(entry.path(), top).string();
        struct stat state {};
        // lstat does not follow links, so a link matches neither branch below and is left out; an
        // entry that lstat cannot read is passed over silently.
        if (::lstat(entry.path().c_str(), &state) != 0)
            continue;
        if (S_ISDIR(state.st_mode))
            addFolder(path, state);
        else if (S_ISREG(state.st_mode))
            addFile(path, readFile(entry.path()), state);
    }
}

void MemoryPlayer::addFile(const std::string& path, std::string bytes, timespec modified, std::optional<timespec> accessed)
{
    struct stat state {};
    state.st_mode = S_IFREG | 0644;
    state.st_dev = 77;
    {
        // Held in a block of its own: the other addFile, called at the end, takes the same mutex,
        // which is not recursive, so holding it until then would deadlock.
        const std::lock_guard lock(mutex_);
        state.st_ino = files_.size() + links_.size() + 1000;
    }
    state.st_nlink = 1;
    state.st_mtim = modified;
    state.st_atim = accessed.value_or(modified);
    state.st_ctim = modified;
    addFile(path, std::move(bytes), state);
}

void MemoryPlayer::addFile(const std::string& path, std::string bytes, const struct stat& state)
{
    const std::lock_guard lock(mutex_);
    struct stat sized = state;
    // The size must be taken before the next line moves the bytes away.
    sized.st_size = static_cast<off_t>(bytes.size());
    // A file already at this path is replaced; a MemoryFile opened earlier shares ownership of the
    // old string and goes on reading that.
    files_[path] = {std::make_shared<const std::string>(std::move(bytes)), sized};
}

void MemoryPlayer::addFolder(const std::string& path, const struct stat& state)
{
    const std::lock_guard lock(mutex_);
    folders_[path] = state;
}

void MemoryPlayer::setFileSystem(FileSystem facts)
{
    const std::lock_guard lock(mutex_);
    fileSystem_ = std::move(facts);
}

player::PlayerFiles::FileSystem MemoryPlayer::fileSystem() const
{
    const std::lock_guard lock(mutex_);
    FileSystem facts = fileSystem_;
    // Only the returned copy loses its mount. `gone_` is set by the first open past the allowance,
    // so until that open the mount is still told, even after pullOutAfterOpens(0).
    if (gone_ && pulledOut_)
        facts.mount.reset();
    return facts;
}

std::optional<std::vector<player::PlayerFiles::FolderEntry>> MemoryPlayer::listFolder(std::string_view folder) const
{
    const std::lock_guard lock(mutex_);
    const std::string at(folder);
    if ((!folders_.contains(at) && !isFolder(at)) || failingListings_.contains(at))
        return std::nullopt;
    const std::string prefix = at + "/";
    // Each child once: a file, a link or a folder, the last also where only deeper paths name it.
    std::map<std::string, struct stat> children;
    // Reduces a path below the folder to its direct child. For folder "A" and path "A/B/c.mp3" the
    // prefix is 2 long and the slash is found at 3, so the child is "B", a folder. Without a
    // further slash the path is itself the child, and substr stops at its end.
    const auto add = [&](const std::string& path, const struct stat& state) {
        if (!path.starts_with(prefix))
            return;
        const std::size_t slash = path.find('/', prefix.size());
        const std::string name = path.substr(prefix.size(), slash - prefix.size());
        if (slash == std::string::npos) {
            children[name] = state;
            return;
        }
        struct stat folderState {};
        folderState.st_mode = S_IFDIR | 0755;
        const auto known = folders_.find(prefix + name);
        // try_emplace leaves a child that is already there alone, so many files below one folder
        // give one entry. A state given through addFolder is preferred to the made-up one.
        children.try_emplace(name, known != folders_.end() ? known->second : folderState);
    };
    for (const auto& [path, file] : files_)
        add(path, file.state);
    for (const auto& [path, target] : links_) {
        // A link is listed with a state of its own, not its target's; as with lstat, its size is
        // the length of the target path.
        struct stat link {};
        link.st_mode = S_IFLNK | 0777;
        link.st_size = static_cast<off_t>(target.size());
        add(path, link);
    }
    for (const auto& [path, state] : folders_)
        add(path, state);
    std::vector<FolderEntry> entries;
    for (const auto& [name, state] : children)
        entries.push_back({name, state});
    return entries;
}

void MemoryPlayer::addLink(const std::string& path, std::string target)
{
    const std::lock_guard lock(mutex_);
    links_[path] = std::move(target);
}

void MemoryPlayer::failReadsOf(const std::string& path)
{
    const std::lock_guard lock(mutex_);
    failingReads_.insert(path);
}

void MemoryPlayer::stopAnsweringAfterOpens(std::size_t opens)
{
    const std::lock_guard lock(mutex_);
    opensLeft_ = opens;
}

void MemoryPlayer::pullOutAfterOpens(std::size_t opens)
{
    const std::lock_guard lock(mutex_);
    opensLeft_ = opens;
    pulledOut_ = true;
}

void MemoryPlayer::failReadsOf(const std::string& path, std::uint64_t offset, std::uint64_t length)
{
    const std::lock_guard lock(mutex_);
    // A multimap, so several damaged ranges can be set for one file, each added to those before.
    failingRanges_.emplace(path, std::pair(offset, length));
}

void MemoryPlayer::failOpensOf(const std::string& path, int code)
{
    const std::lock_guard lock(mutex_);
    failingOpens_[path] = code;
}

void MemoryPlayer::guessPlaceOf(const std::string& path, std::uint64_t offset, std::uint64_t length)
{
    const std::lock_guard lock(mutex_);
    guessed_[path].push_back({offset, length});
}

std::vector<player::PlayerFile::ByteRange> MemoryPlayer::guessedOf(const std::string& path) const
{
    const std::lock_guard lock(mutex_);
    const auto found = guessed_.find(path);
    // Returns a copy, which the caller can use after the lock is released.
    return found == guessed_.end() ? std::vector<player::PlayerFile::ByteRange>{} : found->second;
}

void MemoryPlayer::failListingOf(const std::string& path, int code)
{
    const std::lock_guard lock(mutex_);
    failingListings_[path] = code;
}

int MemoryPlayer::readFailure(const std::string& path, std::uint64_t offset, std::uint64_t length) const
{
    const std::lock_guard lock(mutex_);
    if (gone_)
        return goneCode();
    if (failingReads_.contains(path))
        return EIO;
    const auto [first, last] = failingRanges_.equal_range(path);
    // Both ranges exclude their end, and touching is not overlapping. With damage at 100 for 50
    // bytes, a read of 20 at 140 fails (140 < 150 and 100 < 160), while a read of 10 at 90 or one
    // starting at 150 goes through.
    for (auto range = first; range != last; ++range)
        if (offset < range->second.first + range->second.second && range->second.first < offset + length)
            return EIO;
    return 0;
}

bool MemoryPlayer::answers() const
{
    const std::lock_guard lock(mutex_);
    return !gone_;
}

// Takes no lock itself; the caller must hold `mutex_`. The maps are sorted, so if a key begins
// with "path/", the first key not less than that text does, and one lookup in each map settles it.
bool MemoryPlayer::isFolder(const std::string& path) const
{
    const std::string below = path + "/";
    const auto under = [&](const auto& entries) {
        const auto at = entries.lower_bound(below);
        return at != entries.end() && at->first.starts_with(below);
    };
    return folders_.contains(path) || under(files_) || under(links_) || under(folders_);
}

std::optional<std::vector<player::PlayerFiles::MusicEntry>> MemoryPlayer::listMusic(platform::Status& status,
                                                                                   std::vector<UnlistedFolder>& unlisted) const
{
    const std::lock_guard lock(mutex_);
    // Cleared before the early returns, so a failed listing never leaves the caller with folders
    // from an earlier one.
    unlisted.clear();
    const std::string music(player::PlayerLayout::musicFolder);
    if (!isFolder(music)) {
        status = platform::Status::failure("open folder", shownPath_ + "/" + musicPrefix, ENOENT);
        return std::nullopt;
    }
    if (const auto failing = failingListings_.find(music); failing != failingListings_.end()) {
        status = platform::Status::failure("list folder", shownPath_ + "/" + music, failing->second);
        return std::nullopt;
    }
    // A folder that cannot be listed is passed over, with all below it.
    const auto listed = [&](const std::string& path) {
        // The comparison is with the folder plus "/", so a failing folder does not hide itself and
        // is still reported below, while a failing folder inside another failing one is hidden
        // with the rest.
        for (const auto& [folder, code] : failingListings_)
            if (path.starts_with(folder + "/"))
                return false;
        return path.starts_with(musicPrefix);
    };
    std::vector<std::string> unlistedPaths;
    // A failure set for a path that is no folder here is not reported.
    for (const auto& [folder, code] : failingListings_)
        if (listed(folder) && isFolder(folder))
            unlistedPaths.push_back(folder);
    std::sort(unlistedPaths.begin(), unlistedPaths.end(), listedBefore);
    for (const std::string& folder : unlistedPaths)
        unlisted.push_back({folder.substr(musicPrefix.size()), failingListings_.at(folder)});
    std::vector<MusicEntry> entries;
    for (const auto& [path, file] : files_)
        if (listed(path))
            entries.push_back({path.substr(musicPrefix.size()), EntryKind::File});
    for (const auto& [path, target] : links_)
        if (listed(path))
            entries.push_back({path.substr(musicPrefix.size()), EntryKind::Link});
    // Files and links were gathered one kind after the other, each in the map's plain byte order;
    // this merges them into the one order of the listing.
    std::sort(entries.begin(), entries.end(),
              [](const MusicEntry& a, const MusicEntry& b) { return listedBefore(a.path, b.path); });
    return entries;
}

std::vector<std::optional<struct stat>> MemoryPlayer::lookAtMusic(const std::vector<MusicEntry>& entries,
                                                                  std::stop_token stop) const
{
    // The result has one place for each entry, at the same index. A place stays empty when no file
    // has that path, which includes links, as they are not followed here, and when the stop came
    // before its turn.
    std::vector<std::optional<struct stat>> states(entries.size());
    const std::lock_guard lock(mutex_);
    for (std::size_t index = 0; index < entries.size() && !stop.stop_requested(); ++index) {
        const auto file = files_.find(musicPrefix + entries[index].path);
        if (file != files_.end())
            states[index] = file->second.state;
    }
    return states;
}

std::unique_ptr<player::PlayerFile> MemoryPlayer::open(const std::string& path, bool followLinks,
                                                       platform::Status& status) const
{
    const std::lock_guard lock(mutex_);
    const auto fail = [&](int code) {
        status = platform::Status::failure("open", shownPath_ + "/" + path, code);
        return nullptr;
    };
    // Tested before counting down: after stopAnsweringAfterOpens(2) two opens take the count to 0
    // and the third sets `gone_`, which nothing resets. An open that fails for a reason further
    // down has still used up one of the count.
    if (opensLeft_ && *opensLeft_ == 0)
        gone_ = true;
    if (gone_)
        return fail(goneCode());
    if (opensLeft_)
        --*opensLeft_;
    if (const auto failing = failingOpens_.find(path); failing != failingOpens_.end())
        return fail(failing->second);
    std::string at = path;
    // Up to eight links are followed, the ninth lookup having to find the file; a longer chain, or
    // links that lead round in a circle, ends in ELOOP.
    for (int hops = 0; hops <= 8; ++hops) {
        // The file is given `at`, the path where the links ended, so its shown path, read failures
        // and guessed ranges are those of the target. The lock is held here, so MemoryFile's
        // constructor must not call a method of the player that takes it.
        if (const auto file = files_.find(at); file != files_.end())
            return std::make_unique<MemoryFile>(*this, at, file->second.bytes, file->second.state);
        const auto link = links_.find(at);
        if (link == links_.end())
            return fail(isFolder(at) ? EISDIR : ENOENT);
        if (!followLinks)
            return fail(ELOOP);
        if (link->second.starts_with("/"))
            return fail(EXDEV);
        // The target replaces the whole path, as it counts from the top of the volume and not from
        // the link's folder.
        at = link->second;
    }
    return fail(ELOOP);
}

std::unique_ptr<player::PlayerFile> MemoryPlayer::openMusic(const MusicEntry& entry, platform::Status& status) const
{
    // Links are followed only if the listing gave the entry as one; an entry listed as a file that
    // has become a link since fails with ELOOP.
    return open(player::PlayerLayout::pathOfMusic(entry.path), entry.kind == EntryKind::Link, status);
}

std::unique_ptr<player::PlayerFile> MemoryPlayer::openControlFile(player::PlayerLayout::ControlFile file,
                                                                  platform::Status& status) const
{
    return open(player::PlayerLayout::pathOf(file), true, status);
}

} // namespace testing_support
