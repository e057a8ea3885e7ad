// SPDX-License-Identifier: GPL-3.0-or-later
#include "TempTree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

// Creates a uniquely named folder and resolves the relative names given to the other methods
// against it. Writing and linking make missing parents first. The destructor hands the path to
// removeTree, which ignores errors, so cleaning up does not throw on a file system failure.
TempTree::TempTree()
{
    std::string pattern = (fs::temp_directory_path() / "tree-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so afterwards the pattern is the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempTree::~TempTree() { removeTree(path_); }

void TempTree::write(std::string_view relative, std::string_view content) const
{
    const fs::path file = fs::path(path_) / relative;
    fs::create_directories(file.parent_path());
    writeFile(file.string(), content);
}

void TempTree::makeFolder(std::string_view relative) const { fs::create_directories(fs::path(path_) / relative); }

void TempTree::link(std::string_view relative, std::string_view target) const
{
    const fs::path file = fs::path(path_) / relative;
    fs::create_directories(file.parent_path());
    // The target is stored as given: it need not exist, and a relative one resolves from the
    // link's own folder.
    fs::create_symlink(target, file);
}

std::string TempTree::read(std::string_view relative) const { return readFile(*this / relative); }

bool TempTree::exists(std::string_view relative) const
{
    std::error_code error;
    // Looks at the link itself, so a dangling link counts as existing; a failed lookup counts as
    // absent.
    return fs::exists(fs::symlink_status(fs::path(path_) / relative, error));
}

std::vector<std::string> TempTree::list(std::string_view relative) const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path_) / relative))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void removeTree(const std::string& path)
{
    std::error_code error;
    // Folders made unreadable by a test must be opened again before they can be emptied.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The iterator enters a folder only when incremented, so the rights added here come in
        // time. Links are skipped because both is_directory and permissions follow them, which
        // would change a folder outside the tree.
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path, error);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, std::string_view content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open also leaves the stream in a failed state, so this check covers it too.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

} // namespace testing_support
