// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end
// of the test, and small helpers to lay out files in it.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

    // Creates the file with its missing parent folders.
    void write(std::string_view relative, std::string_view content) const;
    void makeFolder(std::string_view relative) const;
    void link(std::string_view relative, std::string_view target) const;
    std::string read(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    // Names in the folder, in byte order.
    std::vector<std::string> list(std::string_view relative = "") const;

private:
    std::string path_;
};

// Removes a tree, following no links.
void removeTree(const std::string& path);
// Reads a whole file of this machine; empty when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view content);

} // namespace testing_support
