// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace platform {

// A readable form, in UTF-8, of a name that is bytes (a volume's or a file's): a byte that is no
// UTF-8 shown as U+FFFD, and each control character shown as its visible symbol (U+2400 and
// following), so that a name with a newline stays on one line. For showing only: the bytes stay
// the name.
std::string readableName(const std::string& bytes);

} // namespace platform
