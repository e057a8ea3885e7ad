// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace platform {
class FileManager;
}

namespace recovery {

// The folder test the recovery uses on top of the platform's file manager: true when something
// exists at `path` (a path of the system, as `files` maps it) and it is a folder. One of the
// system's own operations, kept for its callers to come; the listing knows each entry's kind
// already, so nothing calls it now.
bool isDirectory(const platform::FileManager& files, std::string_view path);

} // namespace recovery
