// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TempTree.h"

#include <string>

namespace testing_support {

// A sandbox host for one test: a temporary folder standing in for the root of the file system,
// installed as the process's host, with HOME pointing at its "home" folder. Restores both.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();

    const TempTree& tree() const { return tree_; }
    std::string home() const { return tree_ / "home"; }
    // Makes a player volume: a folder in Volumes with an "iPod_Control/Music" folder.
    void addPlayer(const std::string& name) const;
    // The lines the sandbox's desktop was asked to open, "application\tpath" each.
    std::string openedLog() const;

private:
    TempTree tree_;
    std::string savedHome_;
};

} // namespace testing_support
