// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualDesktop.h"

#include "TempTree.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace testing_support {
namespace {

using namespace std::chrono_literals;

// How long the server may take to say its display, and the window manager to start.
constexpr std::chrono::milliseconds serverLimit = 10s;
constexpr auto managerLimit = 10s;

} // namespace

// Goes in stages, each returning its reason on failure: find the programs, try displays until one
// answers, then start the window manager and wait for its marker file. If openbox fails, the
// display's name is already set, so only the returned text tells success.
std::string VirtualDesktop::start(const TempTree& scratch)
{
    for (const char* program : {"Xvfb", "openbox", "xdotool"})
        if (ChildProcess::programPath(program).empty())
            return std::string(program) + " is not installed";
    const char* from = std::getenv("XVFB_DISPLAY_FROM");
    const int first = from != nullptr && *from != '\0' ? std::atoi(from) : 70;
    // The end is exclusive: a variable of "80" gives 80 to 89, and without it the range is 70 to
    // 99.
    const int end = from != nullptr && *from != '\0' ? first + 10 : 100;
    const std::string xvfb = ChildProcess::programPath("Xvfb");
    std::string number;
    for (int candidate = first; candidate < end && number.empty(); ++candidate) {
        int ends[2];
        // Close-on-exec keeps these ends from leaking into other children. This process closes its
        // write end after the launch; otherwise a server that quit would give no end of file and
        // the read loop would wait out its limit.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return "no pipe";
        // Xvfb writes its display's number to descriptor 3 once it is ready; on a display that is
        // taken it ends, and the pipe with it.
        server_ = ChildProcess({xvfb, ":" + std::to_string(candidate), "-displayfd", "3", "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp"},
                               "/dev/null", ends[1]);
        ::close(ends[1]);
        pollfd ready{ends[0], POLLIN, 0};
        const int limit = static_cast<int>(serverLimit.count());
        char c = 0;
        // Reads a byte at a time up to the newline, so "71\n" gives "71". The limit applies to
        // each wait, not to the whole number. An empty result moves the loop on to the next
        // candidate.
        while (server_.started() && ::poll(&ready, 1, limit) > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ends[0]);
    }
    if (number.empty())
        return "Xvfb could not be started";
    display_ = ":" + number;
    // openbox runs its startup command once it is up, so the touched file signals readiness.
    const std::string started = scratch / "openbox-started";
    manager_ = ChildProcess({ChildProcess::programPath("openbox"), "--startup", "touch " + started}, "/dev/null", -1,
                            {"DISPLAY=" + display_});
    const auto deadline = std::chrono::steady_clock::now() + managerLimit;
    while (!scratch.exists("openbox-started")) {
        // A manager that has ended is noticed at once instead of at the deadline.
        if (!manager_.running() || std::chrono::steady_clock::now() > deadline)
            return "openbox could not be started";
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

std::optional<QString> VirtualDesktop::runClient(const QString& program, const QStringList& arguments,
                                                 const QString& display)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not start, so that case ends as no
    // result too.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace testing_support
