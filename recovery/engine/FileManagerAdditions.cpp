// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileManagerAdditions.h"

#include "FileManager.h"

namespace recovery {

// Asks the platform's file manager, and counts the folder flag only when the path exists.
bool isDirectory(std::string_view path)
{
    bool folder = false;
    return platform::FileManager::defaultManager().fileExistsAtPath(path, folder) && folder;
}

} // namespace recovery
