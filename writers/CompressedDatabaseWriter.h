// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DatabaseWriter.h"

#include <string>

namespace dbwriter {

// The compressed form that later players keep: the root record's header as it is, but with its
// total length counting the compressed file, followed by the rest of the database deflated into
// one zlib stream.
class CompressedDatabaseWriter {
public:
    static std::string write(const Database& database);
    // Compresses the bytes of a whole database (whose root header length, at offset 4, says
    // where the stream begins) at zlib's `level` (0 stores, 9 compresses most).
    static std::string compress(const std::string& database, int level = 6);
};

} // namespace dbwriter
