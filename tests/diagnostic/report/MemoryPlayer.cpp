// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryPlayer.h"

#include "TempTree.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace diagnostic::samples {
namespace {

// A file of a MemoryPlayer, open: its bytes and its state as they were at the opening.
class MemoryFile final : public player::PlayerFile {
public:
    MemoryFile(const struct stat& state, std::shared_ptr<const std::string> bytes, std::string shownPath, bool failing)
        : state_(state), bytes_(std::move(bytes)), shownPath_(std::move(shownPath)), failing_(failing) {}

    const struct stat& state() const override { return state_; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::byte> into, platform::Status& status) const override
    {
        // The failing check comes before the range check, so a file marked as failing gives EIO at
        // every offset, even past its end, where a healthy file would give 0.
        if (failing_) {
            status = platform::Status::failure("read", shownPath_, EIO);
            return std::nullopt;
        }
        // At or past the end the answer is 0 bytes and no failure. The check also keeps the
        // subtraction below from wrapping round to a huge count.
        if (offset >= bytes_->size())
            return 0;
        // A read across the end is cut short: of 10 bytes, a read at offset 8 into a buffer of 4
        // gives min(4, 2) = 2.
        const std::size_t count = std::min(into.size(), bytes_->size() - static_cast<std::size_t>(offset));
        std::memcpy(into.data(), bytes_->data() + offset, count);
        return count;
    }
    int descriptor() const override { return -1; }
    platform::UniqueFd releaseDescriptor() override { return {}; }
    const std::string& shownPath() const override { return shownPath_; }

private:
    struct stat state_;
    std::shared_ptr<const std::string> bytes_;
    std::string shownPath_;
    bool failing_;
};

} // namespace

// shownPath_ is built from the member volumeName_, not from the parameter, which has been moved
// from by then. This relies on volumeName_ being declared before shownPath_ in the class.
MemoryPlayer::MemoryPlayer(const std::string& top, std::string volumeName, FileSystem fileSystem)
    : volumeName_(std::move(volumeName)), shownPath_("/Volumes/" + volumeName_), fileSystem_(std::move(fileSystem))
{
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        const std::string path = fs::relative(entry.path(), top).string();
        struct stat state {};
        // lstat describes a link itself and not its target, so a link is neither a folder nor a
        // regular file below and enters neither map.
        if (::lstat(entry.path().c_str(), &state) != 0)
            continue;
        if (S_ISDIR(state.st_mode))
            folders_[path] = state;
        else if (S_ISREG(state.st_mode))
            files_[path] = {state, std::make_shared<const std::string>(testing_support::readFile(entry.path()))};
    }
}

std::optional<std::vector<player::PlayerFiles::MusicEntry>> MemoryPlayer::listMusic(platform::Status& status) const
{
    const std::string music(player::PlayerLayout::musicFolder);
    if (!folders_.contains(music)) {
        status = platform::Status::failure("list folder", shownPath_ + "/" + music, ENOENT);
        return std::nullopt;
    }
    std::vector<MusicEntry> entries;
    // files_ is ordered by path, so the listing has the same order each time. The "/" after the
    // folder's name keeps out a sibling whose name merely begins the same way.
    for (const auto& [path, file] : files_)
        if (path.starts_with(music + "/"))
            entries.push_back({path.substr(music.size() + 1), EntryKind::File});
    return entries;
}

std::vector<std::optional<struct stat>> MemoryPlayer::lookAtMusic(const std::vector<MusicEntry>& entries, std::stop_token) const
{
    std::vector<std::optional<struct stat>> states;
    for (const MusicEntry& entry : entries) {
        // Each entry gets exactly one answer, at its own index; a path that is not held gives an
        // empty one instead of being left out.
        const auto found = files_.find(player::PlayerLayout::pathOfMusic(entry.path));
        states.push_back(found == files_.end() ? std::nullopt : std::optional<struct stat>(found->second.state));
    }
    return states;
}

std::unique_ptr<player::PlayerFile> MemoryPlayer::open(const std::string& path, platform::Status& status) const
{
    const auto found = files_.find(path);
    if (found == files_.end()) {
        // A path that is a folder is told apart from one that is not there at all: EISDIR for the
        // first, ENOENT for the second.
        status = platform::Status::failure("open", shownPath_ + "/" + path, folders_.contains(path) ? EISDIR : ENOENT);
        return nullptr;
    }
    // Whether reads fail is settled here, at the opening: a later failReads() does not reach a
    // file already open. The bytes are shared with the map, not copied.
    return std::make_unique<MemoryFile>(found->second.state, found->second.bytes, shownPath_ + "/" + path, failing_.contains(path));
}

std::unique_ptr<player::PlayerFile> MemoryPlayer::openMusic(const MusicEntry& entry, platform::Status& status) const
{
    return open(player::PlayerLayout::pathOfMusic(entry.path), status);
}

std::unique_ptr<player::PlayerFile> MemoryPlayer::openControlFile(player::PlayerLayout::ControlFile file,
                                                                  platform::Status& status) const
{
    return open(player::PlayerLayout::pathOf(file), status);
}

std::optional<std::vector<player::PlayerFiles::FolderEntry>> MemoryPlayer::listFolder(std::string_view folder) const
{
    const std::string prefix = std::string(folder) + "/";
    if (!folders_.contains(std::string(folder)))
        return std::nullopt;
    // Collecting files and folders in one map by name gives a single listing in name order,
    // whichever of the two loops found the child.
    std::map<std::string, struct stat> children;
    const auto add = [&](const std::string& path, const struct stat& state) {
        // Only direct children pass: for the prefix "a/", "a/b" is taken as "b", while "a/b/c" has
        // another "/" after the prefix and is left out.
        if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
            children[path.substr(prefix.size())] = state;
    };
    for (const auto& [path, file] : files_)
        add(path, file.state);
    for (const auto& [path, state] : folders_)
        add(path, state);
    std::vector<FolderEntry> entries;
    for (const auto& [name, state] : children)
        entries.push_back({name, state});
    return entries;
}

} // namespace diagnostic::samples
