// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportFolder.h"

#include "FileManager.h"
#include "MachineFiles.h"
#include "PlistWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>

namespace diagnostic {

// Writes the report's files into one folder, opened once by the constructor and used for
// everything after. The write methods return at once when that open failed, except that the
// streamed arrays still run their producers. Property lists, texts and arrays replace a file
// through writeAtomically, while copies only ever create a new one. Failures of the folder go to
// note, which keeps the first for failure() instead of returning it; only a failure to read a
// copy's source goes back to the caller.
ReportFolder::ReportFolder(const std::string& path) : path_(path)
{
    platform::FileManager& files = platform::FileManager::defaultManager();
    const platform::Status made = files.createDirectoryAtPath(path, false, 0755);
    // EEXIST covers any entry of that name, a file or a link included; the open below decides
    // whether it can serve as the folder.
    if (!made.ok() && made.code() != EEXIST) {
        note(platform::Status::failure("create folder", path, made.code()));
        return;
    }
    platform::Status status;
    folder_ = files.openFolderNamedAtPath(path, status);
    if (!folder_)
        note(status.code() == ELOOP ? platform::Status::failure("open folder (a symbolic link)", path, ELOOP) : status);
}

void ReportFolder::note(const platform::Status& status)
{
    // Later failures are dropped, so the outcome names the one that came first.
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

void ReportFolder::writeArray(const std::string& name, const platform::PlistWriter::ArrayProducer& produce)
{
    if (!folder_) {
        // Nothing is written, but the elements are still made, with what they raise.
        produce([](const platform::PlistValue&) {});
        return;
    }
    writeStreamed(name, [&](int fd, const std::string& shown) { return platform::PlistWriter::writeArrayToDescriptor(produce, fd, shown); });
}

void ReportFolder::writeArrayText(const std::string& name, const platform::PlistWriter::ArrayTextProducer& produce)
{
    // The producer runs even with nowhere to write: PlayerReport::decode gathers track locations
    // and counts playlists inside it, and learns there of a broken database.
    if (!folder_) {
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
    std::exception_ptr thrown;
    const platform::Status status = folder_->writeAtomically(name, [&](int fd) {
        try {
            return write(fd, shown);
        } catch (...) {
            // The temporary file is removed before the failure goes on.
            thrown = std::current_exception();
            return platform::Status::failure("write", shown, ECANCELED);
        }
    });
    // Rethrown before note, so the ECANCELED status, which only makes writeAtomically give up, is
    // never recorded as a failure of the folder.
    if (thrown)
        std::rethrow_exception(thrown);
    note(status);
}

platform::Status ReportFolder::copyNewFile(int source, const std::string& sourcePath, const std::string& name)
{
    if (!folder_)
        return platform::Status::success();
    struct stat info {};
    if (source < 0)
        return platform::Status::success();
    // Returned without note, since the player's file is at fault here and not the folder.
    if (::fstat(source, &info) != 0)
        return platform::Status::fromErrno(platform::MachineFiles::readOperation, sourcePath);
    if (!S_ISREG(info.st_mode))
        return platform::Status::success();
    const platform::Status status =
        platform::MachineFiles::copyIntoNewFile(source, sourcePath, folder_->fd(), name, 0644, folder_->path() + "/" + name);
    // The operation tells which side of the copy failed: reading is the caller's matter, the rest
    // is the folder's.
    if (status.operation() == platform::MachineFiles::readOperation)
        return status;
    // A copy left by an earlier run stays, and is no failure.
    if (status.code() != EEXIST)
        note(status);
    // Success even after a noted write failure: copyDatabases takes any other status for an
    // unreadable player and would end the report.
    return platform::Status::success();
}

} // namespace diagnostic
