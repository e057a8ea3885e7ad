#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

// The processes that the test fixtures start beside the programs under test: the file systems
// they mount and the tools that make them.

// Starts `argv` (its first element a path) with standard input from /dev/null and standard
// output and error appended to the file `log`, and `keep` (when not -1) as descriptor 3; the
// test's signal mask and handlers are not the child's. The process's id, or -1 with errno set.
pid_t startProcess(const std::vector<std::string>& argv, const std::string& log, int keep = -1);
// Waits up to `limit` for `pid` to end; whether it did (and was reaped).
bool waitForProcess(pid_t pid, std::chrono::milliseconds limit);
// Runs `argv` to its end with its output appended to `log`; its exit status, -1 when it could not
// run or ended by a signal.
int runProcess(const std::vector<std::string>& argv, const std::string& log = "/dev/null");
// The path of the program `name` on PATH, or in /usr/sbin or /sbin, where the tools that make file
// systems lie; empty when there is none.
std::string programPath(const std::string& name);

} // namespace testing_support
