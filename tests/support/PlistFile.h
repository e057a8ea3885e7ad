// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "PlistValue.h"
#include "Status.h"

#include <string>

namespace testing_support {

// Writes the document of `value` to the file at `path` (a path of this machine) the way the
// report writes its files: into a temporary file of the same folder that replaces the target
// only once complete, so that a failed write leaves the old file as it was.
platform::Status writePlistFile(const platform::PlistValue& value, const std::string& path);

} // namespace testing_support
