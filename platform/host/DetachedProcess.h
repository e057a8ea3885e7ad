#pragma once

#include <string>
#include <vector>

namespace platform {

// Starts a program that outlives its starter and is never waited for by it.
class DetachedProcess {
public:
    // Runs `program` (looked up in PATH unless it holds a "/") with `arguments`, detached: it is
    // not this process's child, so it leaves no zombie and this process may end at once. Returns
    // whether the program was started. Any thread.
    static bool start(const std::string& program, const std::vector<std::string>& arguments);
};

} // namespace platform
