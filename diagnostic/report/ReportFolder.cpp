// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportFolder.h"

#include "FileManager.h"
#include "MachineFiles.h"
#include "PlistWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

namespace diagnostic {

// Opens one folder and puts files into it through its descriptor, either replaced whole through
// writeAtomically or created once as copies. The constructor leaves folder_ set only when the
// folder was made or found, opened, and accepted by untrusted. The public writers test folder_
// before they use it, and the private writeStreamed and copyThroughReads rely on that test.
// Results end in note, which keeps the first failure, except that a copy's failure to read its
// source goes back to the caller through copied.
ReportFolder::ReportFolder(const platform::FileManager& files, const std::string& path) : path_(path)
{
    const platform::Status made = files.createDirectoryAtPath(path, false, 0755);
    // EEXIST is let through because an existing folder is used as it is; the open and the checks
    // below decide whether it will do.
    if (!made.ok() && made.code() != EEXIST) {
        note(platform::Status::failure("create folder", path, made.code()));
        return;
    }
    platform::Status status;
    folder_ = files.openFolderNamedAtPath(path, status);
    if (!folder_) {
        // ELOOP is the system's answer when an open that must not follow links meets one, so the
        // line says so in words.
        note(status.code() == ELOOP ? platform::Status::failure("open folder (a symbolic link)", path, ELOOP) : status);
        return;
    }
    // Judged on the folder opened: what stands at the path later changes nothing.
    struct stat state;
    if (::fstat(folder_->fd(), &state) != 0) {
        note(platform::Status::fromErrno("look at folder", path));
        folder_.reset();
    } else if (const std::string why = untrusted(state); !why.empty()) {
        note(platform::Status::failure("use folder (" + why + ")", path, EPERM));
        folder_.reset();
    }
}

std::string ReportFolder::untrusted(const struct stat& state)
{
    if (state.st_uid != ::geteuid())
        return "another user owns it";
    // Mode 0755 leaves no bit here and passes; 0775 leaves 0020 and is refused, and so is 01777,
    // since the sticky bit is not considered.
    if ((state.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "other users may write into it";
    return {};
}

void ReportFolder::note(const platform::Status& status)
{
    // A success is ignored, so callers can hand over each result untested.
    if (!status.ok() && !failure_)
        failure_ = status;
}

void ReportFolder::writePropertyList(const std::string& name, const platform::PlistValue& value)
{
    if (!folder_)
        return;
    const std::string shown = path_ + "/" + name;
    note(folder_->writeAtomically(name, [&](int fd) { return platform::PlistWriter::writeToDescriptor(value, fd, shown); }));
}

void ReportFolder::writeText(const std::string& name, const std::string& text)
{
    if (!folder_)
        return;
    const std::string shown = path_ + "/" + name;
    note(folder_->writeAtomically(name, [&](int fd) { return platform::MachineFiles::writeAll(fd, text, "write", shown); }));
}

void ReportFolder::writeArrayText(const std::string& name, const platform::PlistWriter::ArrayTextProducer& produce)
{
    if (!folder_) {
        // Nothing is written, but the elements are still made, with what they raise.
        produce([](std::string&) {});
        return;
    }
    writeStreamed(name, [&](int fd, const std::string& shown) {
        return platform::PlistWriter::writeArrayTextToDescriptor(produce, fd, shown);
    });
}

void ReportFolder::writeStreamed(const std::string& name, const std::function<platform::Status(int, const std::string&)>& write)
{
    const std::string shown = path_ + "/" + name;
    // Carries the exception past writeAtomically, which sees an ordinary failure and can clean up
    // before it is thrown again.
    std::exception_ptr thrown;
    const platform::Status status = folder_->writeAtomically(name, [&](int fd) {
        try {
            return write(fd, shown);
        } catch (...) {
            // The temporary file is removed before the failure goes on.
            thrown = std::current_exception();
            // This status only makes writeAtomically give up: the rethrow below comes before note,
            // so ECANCELED is not recorded as the folder's failure.
            return platform::Status::failure("write", shown, ECANCELED);
        }
    });
    if (thrown)
        std::rethrow_exception(thrown);
    note(status);
}

platform::Status ReportFolder::copyNewFile(const player::PlayerFile& source, const std::string& name, std::uint64_t limit)
{
    if (!folder_)
        return platform::Status::success();
    // st_size is signed; without the floor at 0 a negative size would turn into a huge unsigned
    // length.
    const auto length = static_cast<std::uint64_t>(std::max<off_t>(source.state().st_size, 0));
    if (source.descriptor() >= 0 && length <= limit)
        return copied(platform::MachineFiles::copyIntoNewFile(source.descriptor(), source.shownPath(), folder_->fd(), name,
                                                              0644, folder_->path() + "/" + name));
    const auto read = [&source](std::uint64_t offset, std::span<std::byte> into, platform::Status& status) {
        return source.readAt(offset, into, status);
    };
    // Reached without a descriptor or with a file over the limit: with a limit of 1000, a file of
    // 5000 bytes gives a copy of its first 1000.
    return copied(copyThroughReads(read, std::min(length, limit), name));
}

platform::Status ReportFolder::copyNewFileThrough(const ReadFunction& read, std::uint64_t length, const std::string& name)
{
    if (!folder_)
        return platform::Status::success();
    return copied(copyThroughReads(read, length, name));
}

void ReportFolder::removeCopy(const std::string& name)
{
    if (folder_)
        ::unlinkat(folder_->fd(), name.c_str(), 0);
}

platform::Status ReportFolder::copied(const platform::Status& status)
{
    // The operation's name is what tells a failure of the source from one of the folder, so reads
    // must report under readOperation to reach the caller.
    if (status.operation() == platform::MachineFiles::readOperation)
        return status;
    // A copy left by an earlier run stays, and is no failure.
    if (status.code() != EEXIST)
        note(status);
    return platform::Status::success();
}

platform::Status ReportFolder::copyThroughReads(const ReadFunction& read, std::uint64_t length, const std::string& name) const
{
    const std::string shown = folder_->path() + "/" + name;
    platform::UniqueFd out(::openat(folder_->fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    // Returns before the unlink at the end, so an entry that O_EXCL refused to replace is not
    // removed.
    if (!out.valid())
        return platform::Status::fromErrno("create", shown);
    std::vector<std::byte> buffer(128 * 1024);
    platform::Status status;
    for (std::uint64_t offset = 0; status.ok() && offset < length;) {
        // A length of 300000 is asked for in pieces of 131072, 131072 and 37856 bytes.
        const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - offset)));
        const std::optional<std::size_t> got = read(offset, piece, status);
        // A source that ends before `length` ends the copy there, and what it gave is kept.
        if (!got || *got == 0)
            break;
        status = platform::MachineFiles::writeAll(out.get(), {reinterpret_cast<const char*>(buffer.data()), *got}, "write", shown);
        // Advances by what was read, not by what was asked, so a short read is continued where it
        // stopped.
        offset += *got;
    }
    // Closing can be the first to report a failed write; an earlier failure keeps its place as the
    // reason.
    if (!out.close() && status.ok())
        status = platform::Status::fromErrno("write", shown);
    // A partial copy left here would make the next run's exclusive create fail with EEXIST, which
    // copied takes for a finished copy.
    if (!status.ok())
        ::unlinkat(folder_->fd(), name.c_str(), 0);
    return status;
}

} // namespace diagnostic
