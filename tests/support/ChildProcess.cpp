// SPDX-License-Identifier: GPL-3.0-or-later
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

// Starts a program with posix_spawn and follows it by its process id until it has been reaped. All
// polling and stopping goes through reap(), which sets ended_ once waitpid has nothing more to
// wait for; stop() and kill() check it through running() before they signal. A move hands over the
// id and leaves the source without a process, so one object at a time is responsible for the
// child. run() alone calls waitpid itself, because it needs the exit status.
extern char** environ;

namespace testing_support {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& log, int keep,
                           const std::vector<std::string>& environment)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        // The name keeps its "=", so an entry "PATH=/x" replaces PATH but leaves PATHEXT alone.
        const std::string_view name = text.substr(0, text.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(), [&](const std::string& v) { return v.starts_with(name); }))
            variables.emplace_back(text);
    }
    // Filled only once variables is complete: a later emplace_back could move the strings and
    // leave these pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (keep >= 0)
        ::posix_spawn_file_actions_adddup2(&actions, keep, 3);
    // An exec keeps the signal mask and any ignored signals, so both are reset explicitly for the
    // child.
    sigset_t none;
    sigset_t defaults;
    ::sigemptyset(&none);
    ::sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
        ::sigaddset(&defaults, signal);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        // posix_spawn returns its error instead of setting errno, where callers look for it.
        errno = error;
        return;
    }
    pid_ = pid;
}

ChildProcess::~ChildProcess() { stop(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), ended_(std::exchange(other.ended_, false))
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The process held so far is stopped first; overwriting its id would leave it running with
        // nobody to reap it.
        stop();
        pid_ = std::exchange(other.pid_, -1);
        ended_ = std::exchange(other.ended_, false);
    }
    return *this;
}

bool ChildProcess::reap(bool block)
{
    // An object without a process counts as ended, which makes stop(), kill() and the destructor
    // do nothing.
    if (pid_ <= 0 || ended_)
        return true;
    pid_t done = -1;
    do
        done = ::waitpid(pid_, nullptr, block ? 0 : WNOHANG);
    while (done < 0 && errno == EINTR);
    // Failing, it is no child to wait for any more (reaped by a handler of SIGCHLD, say).
    ended_ = done != 0;
    return ended_;
}

bool ChildProcess::running() { return !reap(false); }

bool ChildProcess::waitForEnd(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // Reaps before it looks at the clock, so a limit of 0 still notices a process that has already
    // ended.
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ChildProcess::stop(std::chrono::milliseconds limit)
{
    if (!running())
        return;
    ::kill(pid_, SIGTERM);
    if (!waitForEnd(limit))
        kill();
}

void ChildProcess::kill()
{
    if (!running())
        return;
    ::kill(pid_, SIGKILL);
    reap(true);
}

int ChildProcess::run(const std::vector<std::string>& argv, const std::string& log)
{
    ChildProcess process(argv, log);
    int status = 0;
    if (!process.started() || ::waitpid(process.pid_, &status, 0) != process.pid_)
        return -1;
    // Already reaped above, so the destructor must not signal this id.
    process.ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ChildProcess::programPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // With PATH "/opt/bin" the search order is /opt/bin, /usr/sbin, /sbin.
    std::stringstream folders(std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
    return {};
}

} // namespace testing_support
