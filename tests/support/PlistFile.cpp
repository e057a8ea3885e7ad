// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlistFile.h"

#include "OpenFolder.h"
#include "PathString.h"
#include "PlistWriter.h"

namespace testing_support {

// Splits the path in two: the parent folder is opened first and its error returned if that fails,
// then the folder's atomic write runs the plist writer on a descriptor.
platform::Status writePlistFile(const platform::PlistValue& value, const std::string& path)
{
    platform::Status status;
    const auto folder = platform::OpenFolder::open(platform::stringByDeletingLastPathComponent(path), status);
    if (!folder)
        return status;
    return folder->writeAtomically(platform::lastPathComponent(path), [&](int fd) {
        return platform::PlistWriter::writeToDescriptor(value, fd, path);
    });
}

} // namespace testing_support
