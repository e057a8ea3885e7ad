// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlayerFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace testing_support {

// A player of another kind than a mounted one, held in memory: files and links by their paths
// below the top of the volume (PlayerLayout::pathOfMusic("F00/A.mp3")), folders wherever a path has one.
// Its files have no descriptors, so everything of them is read through readAt; nothing of this
// machine is reached. It keeps the rules of every player (no link followed off it, the reasons of
// failures) and can fail as a real one does. Safe on any thread.
class MemoryPlayer final : public player::PlayerFiles {
public:
    explicit MemoryPlayer(std::string volumeName);
    // A player holding the regular files and folders below `top`, a folder of this machine, with
    // their bytes and states as lstat gives them; a link there is left out.
    MemoryPlayer(std::string volumeName, const std::string& top);

    // A regular file at `path` holding `bytes`, modified at `modified` and last read at
    // `accessed` (then too, without it).
    void addFile(const std::string& path, std::string bytes, timespec modified = {1199145600, 0},
                 std::optional<timespec> accessed = std::nullopt);
    // A regular file at `path` holding `bytes` with the state `state` (its size set to theirs).
    void addFile(const std::string& path, std::string bytes, const struct stat& state);
    // A folder at `path` with the state `state`; folders that only the paths of files name are
    // there too, with a state of their own.
    void addFolder(const std::string& path, const struct stat& state);
    // The file system the player says holds it (none of its facts without this).
    void setFileSystem(FileSystem facts);
    // A symbolic link at `path` to `target`: a path below the top of the volume, or one that
    // begins with "/", which lies off the player.
    void addLink(const std::string& path, std::string target);
    // Every read of the file at `path` fails from now on, as a damaged file's do.
    void failReadsOf(const std::string& path);
    // Every read of the file at `path` that touches its bytes from `offset` to `offset + length`
    // fails from now on, as a damaged range of a file does; the rest reads.
    void failReadsOf(const std::string& path, std::uint64_t offset, std::uint64_t length);
    // Every open of the file at `path` fails from now on for the system's reason `code`, as a
    // file whose folder entry cannot be read does.
    void failOpensOf(const std::string& path, int code);
    // The bytes of the file at `path` from `offset` to `offset + length` read, but from a guessed
    // place (PlayerFile::doubtfulRanges), as a damaged file system's broken chain gives them.
    void guessPlaceOf(const std::string& path, std::uint64_t offset, std::uint64_t length);
    // The file's guessed ranges, in order.
    std::vector<player::PlayerFile::ByteRange> guessedOf(const std::string& path) const;
    // The folder at `path` can no longer be listed, as a damaged folder cannot, for the system's
    // reason `code`; the music listing passes over it and names it.
    void failListingOf(const std::string& path, int code = EIO);
    // After `opens` more opens the player stops answering and stays silent, as one that hangs on
    // its bus does: the next open and every open and read after it fail with EIO, and it answers
    // no more, yet nothing tells that its device is gone.
    void stopAnsweringAfterOpens(std::size_t opens);
    // After `opens` more opens the player is pulled out: its device is gone, so the next open and
    // every open and read after it fail with ENODEV, it answers no more and the mount it told of
    // (setFileSystem) has ended.
    void pullOutAfterOpens(std::size_t opens);

    const std::string& volumeName() const override { return volumeName_; }
    const std::string& shownPath() const override { return shownPath_; }
    using PlayerFiles::listMusic;
    std::optional<std::vector<MusicEntry>> listMusic(platform::Status& status,
                                                     std::vector<UnlistedFolder>& unlisted) const override;
    std::vector<std::optional<struct stat>> lookAtMusic(const std::vector<MusicEntry>& entries,
                                                        std::stop_token stop) const override;
    std::unique_ptr<player::PlayerFile> openMusic(const MusicEntry& entry, platform::Status& status) const override;
    std::unique_ptr<player::PlayerFile> openControlFile(player::PlayerLayout::ControlFile file,
                                                        platform::Status& status) const override;
    std::optional<std::vector<FolderEntry>> listFolder(std::string_view folder) const override;
    FileSystem fileSystem() const override;
    bool answers() const override;

    // Why a read of `length` bytes at `offset` of `path` fails (EIO for damage, the player's
    // failure once it no longer answers); 0 when it reads.
    int readFailure(const std::string& path, std::uint64_t offset, std::uint64_t length) const;

private:
    struct File {
        std::shared_ptr<const std::string> bytes;
        struct stat state;
    };

    std::unique_ptr<player::PlayerFile> open(const std::string& path, bool followLinks, platform::Status& status) const;
    bool isFolder(const std::string& path) const;
    int goneCode() const { return pulledOut_ ? ENODEV : EIO; }  // what it answers once gone

    const std::string volumeName_;
    const std::string shownPath_;
    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::map<std::string, struct stat> folders_;
    std::map<std::string, std::string> links_;
    FileSystem fileSystem_;
    std::set<std::string> failingReads_;
    std::multimap<std::string, std::pair<std::uint64_t, std::uint64_t>> failingRanges_;  // offset, length
    std::map<std::string, int> failingOpens_;     // the files, and why they cannot be opened
    std::map<std::string, int> failingListings_;  // the folders, and why they cannot be listed
    std::map<std::string, std::vector<player::PlayerFile::ByteRange>> guessed_;
    mutable std::optional<std::size_t> opensLeft_;  // none: answers for ever
    mutable bool gone_ = false;
    bool pulledOut_ = false;  // its going takes its device with it, not only its answers
};

} // namespace testing_support
