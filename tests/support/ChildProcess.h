// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

// A process that a test fixture starts beside the programs under test (a file system it mounts,
// a tool that makes one, an X server, the program it drives), ended and reaped with the object
// however the test ends. Its id is never signalled once it has been reaped.
class ChildProcess {
public:
    // How long a process is given to end once it is asked to, before it is killed.
    static constexpr std::chrono::seconds stopLimit{5};

    // No process.
    ChildProcess() = default;
    // Starts `argv` (its first element a path) with standard input from /dev/null, standard
    // output and error appended to the file `log`, `keep` (when not -1) as descriptor 3, and this
    // process's environment with the variables of `environment` ("NAME=value") in place of its
    // own; the test's signal mask and handlers are not the child's. When it cannot be started,
    // started() is false and errno says why.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& log = "/dev/null", int keep = -1,
                          const std::vector<std::string>& environment = {});
    // Stops the process it holds, as stop() does.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whether a process was started; it may have ended since.
    bool started() const { return pid_ > 0; }
    // Its id as it was started; -1 when none was.
    pid_t pid() const { return pid_; }
    // Whether it is still running; once it has ended it is reaped.
    bool running();
    // Waits up to `limit` for it to end by itself; whether it has (and was reaped).
    bool waitForEnd(std::chrono::milliseconds limit);
    // Asks it to end (SIGTERM), kills it when it has not within `limit`, and reaps it.
    void stop(std::chrono::milliseconds limit = stopLimit);
    // Kills it (SIGKILL) and reaps it.
    void kill();

    // Runs `argv` to its end with its output appended to `log`; its exit status, -1 when it could
    // not run or ended by a signal.
    static int run(const std::vector<std::string>& argv, const std::string& log = "/dev/null");
    // The path of the program `name` on PATH, or in /usr/sbin or /sbin, where the tools that make
    // file systems lie; empty when there is none.
    static std::string programPath(const std::string& name);

private:
    // Reaps it when it has ended, or waits for its end when `block`; whether it has ended.
    bool reap(bool block);

    pid_t pid_ = -1;
    bool ended_ = false;  // reaped: its id may be another process's now
};

} // namespace testing_support
