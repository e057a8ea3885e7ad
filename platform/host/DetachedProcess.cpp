/*
 * Starts a program through two forks: the first child forks the grandchild and exits at once, so
 * the caller reaps a short-lived child and the program itself is left to the system. The path and
 * argument list are built before the first fork, since allocating memory is not allowed after it.
 * A close-on-exec pipe carries the outcome back: the grandchild, or the child when its fork fails,
 * writes errno into it, and a successful exec closes it empty. The caller must close its own write
 * end before reading, or the end of the pipe would never come.
 */
#include "DetachedProcess.h"

#include "UniqueFd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

std::string findProgram(const std::string& program)
{
    // A name with a "/" is used as it stands, without a search; an empty result means nothing
    // executable was found.
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        // An empty PATH entry means the current folder: with "/bin::/opt", the second candidate
        // for "x" is "./x".
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        folders.remove_prefix(colon + 1);
    }
}

// Between fork and exec only async-signal-safe calls: the parent may have other threads.
[[noreturn]] void runGrandchild(const char* path, char* const* argv, int report)
{
    // A signal mask survives execve, so the program would otherwise start with the signals its
    // starter had blocked.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, environ);
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

} // namespace

bool DetachedProcess::start(const std::string& program, const std::vector<std::string>& arguments)
{
    const std::string path = findProgram(program);
    if (path.empty())
        return false;
    // The program sees the name as it was given as its argv[0], not the path that was found.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of `words`, which must stay unchanged until the exec.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // The exec closes the write end: an empty read means the program runs; else it holds errno.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls until the exit, which runs no destructor.
        ::close(reading.get());
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            runGrandchild(path.c_str(), argv.data(), writing.get());
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(writing.get(), &error, sizeof error);
        }
        ::_exit(0);
    }
    writing.reset();
    if (child < 0)
        return false;
    // This wait is short, because the child exits right after its own fork; a signal merely
    // restarts it.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(reading.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == 0;
}

} // namespace platform
