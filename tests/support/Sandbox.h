// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SandboxHost.h"
#include "TempTree.h"

#include <string>

namespace testing_support {

// A sandbox host for one test: a temporary folder standing in for the root of the file system,
// its "home" folder the home of "~". host() is passed to what the test calls; for code that
// still takes the process's host, the sandbox is also installed as that host, with HOME pointing
// at its home folder, and both are restored at the end.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();

    const TempTree& tree() const { return tree_; }
    const platform::Host& host() const { return host_; }
    std::string home() const { return tree_ / "home"; }
    // Makes a player volume: a folder in Volumes with an "iPod_Control/Music" folder.
    void addPlayer(const std::string& name) const;
    // The lines the sandbox's desktop was asked to open, "application\tpath" each.
    std::string openedLog() const;

private:
    TempTree tree_;
    platform::SandboxHost host_;
    std::string savedHome_;
};

} // namespace testing_support
