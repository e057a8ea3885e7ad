// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace testing_support {

// The property list in the file at `path` as loaded by Python's plistlib, printed as JSON with
// sorted keys and ASCII escapes; the text "ERROR: ..." when it does not load.
std::string plistAsJson(const std::string& path);

} // namespace testing_support
