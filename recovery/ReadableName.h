#pragma once

#include <QString>

#include <string>

namespace recovery {

// A readable form of a name that is bytes (a volume's or a file's): UTF-8 decoded, a byte that
// is no UTF-8 shown as U+FFFD, and each control character shown as its visible symbol (U+2400
// and following), so that a name with a newline stays on one line. For showing only: the bytes
// stay the name.
QString readableName(const std::string& bytes);

} // namespace recovery
