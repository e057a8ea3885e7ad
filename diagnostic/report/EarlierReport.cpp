// SPDX-License-Identifier: GPL-3.0-or-later
#include "EarlierReport.h"

#include "MachineFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace diagnostic {
namespace {

// How many variants of a folder's name are tried before the name counts as taken.
constexpr int nameVariants = 1000;

} // namespace

// The name is exact to the minute only, so two reports of the same minute get the same one and
// makeFolder has to tell them apart. A dot stands between hour and minute because FAT names cannot
// hold a colon.
std::string EarlierReport::folderName(std::time_t time)
{
    std::tm local {};
    ::localtime_r(&time, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H.%M", &local);
    return std::string(namePrefix) + std::string(text, length);
}

EarlierReport::Outcome EarlierReport::moveAside(const platform::OpenFolder& folder)
{
    Outcome outcome;
    // Listed before the new folder is made, so that folder is not among the entries to move into
    // itself.
    const auto entries = platform::MachineFiles::listOpenFolder(folder.fd());
    if (!entries) {
        outcome.failure = platform::Status::fromErrno("list folder", folder.path());
        return outcome;
    }
    std::vector<std::string> names;
    for (const platform::MachineFiles::Entry& entry : *entries) {
        // Only folders with the prefix stay; a file or link whose name begins that way is moved
        // like the rest.
        if (!(entry.folder() && entry.name.starts_with(namePrefix)))
            names.push_back(entry.name);
    }
    if (names.empty())
        return outcome;

    platform::Status status;
    std::string name;
    const std::optional<platform::OpenFolder> aside = makeFolder(folder, writtenAt(folder, names), name, status);
    if (!aside) {
        outcome.failure = status;
        return outcome;
    }
    bool moved = false;
    // One failed entry does not stop the loop, and only the first failure is kept. The outcome can
    // therefore hold both a folder and a failure.
    for (const std::string& entry : names) {
        const platform::Status move = folder.moveWithoutReplacing(entry, *aside, entry);
        // An entry gone meanwhile has nothing left to move.
        if (move.ok() || move.code() == ENOENT) {
            moved = moved || move.ok();
            continue;
        }
        if (!outcome.failure)
            outcome.failure = move;
    }
    // When nothing was moved, because each entry failed or had vanished, the new folder goes
    // again. AT_REMOVEDIR removes only an empty folder, so nothing that has got into it meanwhile
    // is lost.
    if (moved)
        outcome.folder = name;
    else
        ::unlinkat(folder.fd(), name.c_str(), AT_REMOVEDIR);  // made here, and still empty
    return outcome;
}

std::time_t EarlierReport::writtenAt(const platform::OpenFolder& folder, const std::vector<std::string>& names)
{
    struct stat info {};
    if (::fstatat(folder.fd(), "DebugList", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        return info.st_mtim.tv_sec;
    // Entries that cannot be examined are skipped; if that is true of all, the time stays 0 and
    // the folder is named after the start of 1970.
    std::time_t latest = 0;
    for (const std::string& name : names) {
        if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            latest = std::max(latest, info.st_mtim.tv_sec);
    }
    return latest;
}

std::optional<platform::OpenFolder> EarlierReport::makeFolder(const platform::OpenFolder& folder, std::time_t time,
                                                              std::string& name, platform::Status& status)
{
    const std::string base = folderName(time);
    // The first try has no number: "14.03", then "14.03 2", and so on up to "14.03 1000".
    for (int variant = 1; variant <= nameVariants; ++variant) {
        name = variant == 1 ? base : base + " " + std::to_string(variant);
        // mkdirat tests and creates in one step, so success means that this call made the folder
        // and no existing one is reused. Only EEXIST leads to another variant, since any other
        // error would meet the next name as well.
        if (::mkdirat(folder.fd(), name.c_str(), 0755) == 0)
            return folder.openFolderBeneath(name, status);
        if (errno != EEXIST) {
            status = platform::Status::fromErrno("create folder", folder.path() + "/" + name);
            return std::nullopt;
        }
    }
    status = platform::Status::failure("create folder", folder.path() + "/" + base, EEXIST);
    return std::nullopt;
}

} // namespace diagnostic
