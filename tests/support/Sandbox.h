// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SandboxHost.h"
#include "TempTree.h"

#include <string>
#include <string_view>

namespace testing_support {

// A sandbox host for one test: a temporary folder standing in for the root of the file system,
// its "home" folder the home of "~". host() is passed to what the test calls; for code that
// still takes the process's host, the sandbox is also installed as that host, with HOME pointing
// at its home folder, and both are restored at the end, unless the test keeps the process's own.
class Sandbox {
public:
    // Whether the process's host and HOME are replaced by the sandbox's while it lasts.
    enum class ProcessHost { Replaced, Kept };

    explicit Sandbox(ProcessHost processHost = ProcessHost::Replaced);
    ~Sandbox();

    const TempTree& tree() const { return tree_; }
    const platform::Host& host() const { return host_; }
    std::string home() const { return tree_ / "home"; }
    // Makes a player volume: a folder in Volumes with its music folder.
    void addPlayer(const std::string& name) const;
    // The path, relative to the tree, of `file` below the top of the player volume `name`
    // ("Volumes/NAME/" and `file`); `music` is the same for a file below its music folder.
    static std::string onPlayer(const std::string& name, std::string_view file);
    static std::string music(const std::string& name, std::string_view file);
    // The lines the sandbox's desktop was asked to open, "application\tpath" each.
    std::string openedLog() const;

private:
    TempTree tree_;
    platform::SandboxHost host_;
    ProcessHost processHost_;
    std::string savedHome_;
};

} // namespace testing_support
