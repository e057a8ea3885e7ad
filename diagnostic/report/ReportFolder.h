// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "OpenFolder.h"
#include "PlayerFile.h"
#include "PlistValue.h"
#include "PlistWriter.h"
#include "Status.h"

#include <span>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace platform {
class FileManager;
}

namespace diagnostic {

// The report folder and the files written into it. The folder is opened once, without following
// a symbolic link, and every file is made relative to it without following one either, so that
// no link can redirect the report's writes. A folder that another user could write into (not
// this user's own, or open to writes of others) is refused as well, judged on the folder opened,
// so that no one else can plant a file or a link among the report's. When the folder cannot be
// made, opened or trusted, every write does nothing; the first failure that lost part of the
// report is kept for the end.
class ReportFolder {
public:
    using ReadFunction = std::function<std::optional<std::size_t>(std::uint64_t, std::span<std::byte>, platform::Status&)>;
    static constexpr std::uint64_t whole = std::numeric_limits<std::uint64_t>::max();

    // Makes the folder (an existing one is used) at `path`, a path of the system that `files`
    // works on, and opens it.
    ReportFolder(const platform::FileManager& files, const std::string& path);

    // Why a folder in the state `state` (as fstat gives it) is no place for this user's report:
    // one owned by another user than the effective one, or that its group or others may write;
    // empty when it is this user's alone. Root's own folder is root's.
    static std::string untrusted(const struct stat& state);

    // Replaces `name` whole with the property list.
    void writePropertyList(const std::string& name, const platform::PlistValue& value);
    // Replaces `name` whole with the bytes of `text`.
    void writeText(const std::string& name, const std::string& text);
    // Replaces `name` whole with the array whose elements `produce` gives as runs of their text
    // (PlistWriter::appendElements), writing each run as it comes. The file appears under its
    // name only once complete; when `produce` throws, nothing appears, an earlier file of that
    // name stays, and the exception reaches the caller.
    void writeArrayText(const std::string& name, const platform::PlistWriter::ArrayTextProducer& produce);
    // Copies the whole of the player's file `source` to `name`, unless an entry of that name
    // exists (a link included, which is not followed). A failure to read `source` is no failure
    // of the folder: it is returned, and no copy is left; any other failure is the folder's. A
    // file with a descriptor is copied by the kernel from the descriptor's offset, which must be
    // the file's start. At most `limit` bytes are copied, through the file's reads when it holds
    // more.
    platform::Status copyNewFile(const player::PlayerFile& source, const std::string& name, std::uint64_t limit = whole);
    // The same for a file of `length` bytes that `read` reads (as PlayerFile::readAt does), which
    // `shown` names.
    platform::Status copyNewFileThrough(const ReadFunction& read, std::uint64_t length, const std::string& name);

    // Removes the file `name` that a copy made.
    void removeCopy(const std::string& name);

    const std::string& path() const { return path_; }
    // The first failure that kept part of the report from being written, if any.
    const std::optional<platform::Status>& failure() const { return failure_; }

private:
    void note(const platform::Status& status);
    // Copies the first `length` bytes that `read` gives into the new file `name`.
    platform::Status copyThroughReads(const ReadFunction& read, std::uint64_t length, const std::string& name) const;
    // Whether a copy's result is the source's failure, which it returns; notes any other.
    platform::Status copied(const platform::Status& status);
    // Replaces `name` whole with what `write` writes to its descriptor, unless `write` throws.
    void writeStreamed(const std::string& name, const std::function<platform::Status(int fd, const std::string& shown)>& write);

    std::string path_;
    std::optional<platform::OpenFolder> folder_;
    std::optional<platform::Status> failure_;
};

} // namespace diagnostic
