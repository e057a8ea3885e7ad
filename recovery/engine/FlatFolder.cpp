// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlatFolder.h"

#include "FileExtension.h"
#include "FileManager.h"
#include "MachineFiles.h"
#include "PendingFile.h"
#include "UniqueFd.h"
#include "Utf8Cut.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace recovery {
namespace {

constexpr unsigned mostCandidates = 100000;

// Whether the folder open at `folderFd` has no entry; false when it cannot be read.
bool holdsNothing(int folderFd)
{
    const auto entries = platform::MachineFiles::listOpenFolder(folderFd);
    return entries && entries->empty();
}

} // namespace

std::optional<FlatFolder> FlatFolder::open(const std::string& path, platform::Status& status)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    status = files.createDirectoryAtPath(path, true);
    if (!status.ok())
        return std::nullopt;
    auto folder = files.openFolderAtPath(path, status);
    if (!folder)
        return std::nullopt;
    const long limit = ::fpathconf(folder->fd(), _PC_NAME_MAX);
    const bool empty = holdsNothing(folder->fd());
    return FlatFolder(std::move(*folder), limit > 0 ? static_cast<std::size_t>(limit) : fileNameLimit, empty);
}

std::string FlatFolder::candidateName(const std::string& name, unsigned index, std::size_t nameLimit)
{
    // "NAME.EXT" becomes "NAME 2.EXT"; a name without extension, or a dot file, gains " 2".
    const std::string suffix = index <= 1 ? std::string() : " " + std::to_string(index);
    std::string_view extension = fileExtension(name);
    // An extension that leaves no room for a stem is treated as part of the stem.
    if (extension.size() + suffix.size() >= nameLimit)
        extension = {};
    const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    return fitName(stem, suffix + std::string(extension), nameLimit);
}

void FlatFolder::removeLeftoverTemporaries() const { platform::PendingFile::removeAbandoned(folder_, temporaryPrefix); }

bool FlatFolder::holdsSameContent(int sourceFd, const struct stat& source, const std::string& candidate) const
{
    const platform::UniqueFd theirs(::openat(folder_.fd(), candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!theirs.valid() || ::fstat(theirs.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != source.st_size)
        return false;
    constexpr std::size_t chunk = 1 << 16;
    thread_local std::vector<char> left(chunk), right(chunk);
    for (off_t offset = 0; offset < source.st_size;) {
        const std::size_t take = static_cast<std::size_t>(std::min<off_t>(source.st_size - offset, chunk));
        if (platform::MachineFiles::readAt(sourceFd, left.data(), take, offset) != take
            || platform::MachineFiles::readAt(theirs.get(), right.data(), take, offset) != take
            || std::memcmp(left.data(), right.data(), take) != 0)
            return false;
        offset += static_cast<off_t>(take);
    }
    return true;
}

FlatFolder::Result FlatFolder::add(int sourceFd, const struct stat& source, const std::string& name,
                                   const platform::MachineFiles::CopyProgress& progress) const
{
    std::optional<platform::PendingFile> copy;
    for (unsigned index = 1; index <= mostCandidates; ++index) {
        const std::string candidate = candidateName(name, index, nameLimit_);
        // A name that looks like a temporary of ours would be taken for a leftover one day.
        if (platform::PendingFile::isTemporaryName(candidate, temporaryPrefix))
            continue;
        // In a folder that held nothing at the start a name is tried before it is looked at:
        // a name that proves taken is looked at then.
        if (!startedEmpty_ && folder_.contains(candidate)) {
            if (holdsSameContent(sourceFd, source, candidate))
                return {Outcome::AlreadyThere, platform::Status::success(), candidate};
            continue;
        }
        if (!copy) {
            platform::Status status;
            auto created = platform::PendingFile::create(folder_, temporaryPrefix, source.st_mode & 0777, status);
            if (!created)
                return {Outcome::Failed, status};
            copy.emplace(std::move(*created));
            status = platform::MachineFiles::copyWithTimes(sourceFd, source, copy->fd(), candidate, progress);
            if (!status.ok())
                return {Outcome::Failed, status};
        }
        const platform::Status status = copy->publish(candidate);
        if (status.ok())
            return {Outcome::Copied, status, candidate};
        if (status.code() != EEXIST)
            return {Outcome::Failed, status};
        if (holdsSameContent(sourceFd, source, candidate))
            return {Outcome::AlreadyThere, platform::Status::success(), candidate};
    }
    return {Outcome::Failed, platform::Status::failure("name", folder_.path() + "/" + name, EEXIST)};
}

bool FlatFolder::holdsBytes(std::string_view content, const std::string& candidate) const
{
    const platform::UniqueFd theirs(::openat(folder_.fd(), candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!theirs.valid() || ::fstat(theirs.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<std::uint64_t>(info.st_size) != content.size())
        return false;
    std::string held(content.size(), '\0');
    return platform::MachineFiles::readAt(theirs.get(), held.data(), held.size(), 0) == held.size() && held == content;
}

FlatFolder::Result FlatFolder::addBytes(std::string_view content, const std::string& name, mode_t mode) const
{
    std::optional<platform::PendingFile> file;
    for (unsigned index = 1; index <= mostCandidates; ++index) {
        const std::string candidate = candidateName(name, index, nameLimit_);
        if (platform::PendingFile::isTemporaryName(candidate, temporaryPrefix))
            continue;
        if (!startedEmpty_ && folder_.contains(candidate)) {
            if (holdsBytes(content, candidate))
                return {Outcome::AlreadyThere, platform::Status::success(), candidate};
            continue;
        }
        if (!file) {
            platform::Status status;
            auto created = platform::PendingFile::create(folder_, temporaryPrefix, mode, status);
            if (!created)
                return {Outcome::Failed, status};
            file.emplace(std::move(*created));
            status = platform::MachineFiles::writeAll(file->fd(), content, "write", folder_.path() + "/" + candidate);
            if (!status.ok())
                return {Outcome::Failed, status};
        }
        const platform::Status status = file->publish(candidate);
        if (status.ok())
            return {Outcome::Copied, status, candidate};
        if (status.code() != EEXIST)
            return {Outcome::Failed, status};
        if (holdsBytes(content, candidate))
            return {Outcome::AlreadyThere, platform::Status::success(), candidate};
    }
    return {Outcome::Failed, platform::Status::failure("name", folder_.path() + "/" + name, EEXIST)};
}

} // namespace recovery
