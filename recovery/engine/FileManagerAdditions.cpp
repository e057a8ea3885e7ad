// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileManagerAdditions.h"

#include "FileManager.h"

namespace recovery {

// Asks `files` once for both answers; a missing path gives false whatever `folder` holds.
bool isDirectory(const platform::FileManager& files, std::string_view path)
{
    bool folder = false;
    return files.fileExistsAtPath(path, folder) && folder;
}

} // namespace recovery
