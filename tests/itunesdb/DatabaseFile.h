// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DatabaseWriter.h"
#include "FileHandle.h"
#include "TempTree.h"
#include "iTunesDBParser.h"

#include <memory>
#include <string>

namespace testing_support {

// A database file in a temporary folder, and ways to open it.
class DatabaseFile {
public:
    // Both constructors end here, so the object holds exactly one file, under the name that path()
    // joins to the folder.
    explicit DatabaseFile(const std::string& bytes) { tree_.write("iTunesDB", bytes); }
    explicit DatabaseFile(const dbwriter::Database& database) : DatabaseFile(dbwriter::DatabaseWriter::write(database)) {}

    std::string path() const { return tree_ / "iTunesDB"; }
    std::shared_ptr<platform::FileHandle> handle() const
    {
        return platform::FileHandle::fileHandleForReadingAtPath(path());
    }
    // Asks for a new parser on every call and keeps none. A test that has used up the tracks of
    // one parser calls this again to start over.
    std::unique_ptr<itunesdb::iTunesDBParser> parser() const { return itunesdb::iTunesDBParser::initWithPath(path()); }

private:
    TempTree tree_;
};

} // namespace testing_support
