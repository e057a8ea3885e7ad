// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

namespace testing_support {

// Starts the tracebox program as a user starts it, on the offscreen platform, for the tests that
// drive the program itself: in a sandbox, or on this machine's own mounts (MachineReportFolder).
class TraceboxRunner {
public:
    // Starts `process` as tracebox with this process's environment, less SANDBOX_ROOT, and the
    // variables of `environment` added: in the sandbox that SANDBOX_ROOT names there, on this
    // machine's own mounts without it, with the command line's `arguments`. Whether it started.
    static bool start(QProcess& process, const QProcessEnvironment& environment = QProcessEnvironment(),
                      const QStringList& arguments = {});
    // Starts it in the sandbox of the folder `root`, with the command line's `arguments`.
    static bool startInSandbox(QProcess& process, const std::string& root, const QStringList& arguments = {});
    // Starts it in the sandbox of `root` as the user `uid` (its group `uid` too, no others), through
    // setpriv, with `arguments`; the caller is root. Whether it started: not where setpriv is missing.
    static bool startInSandboxAs(QProcess& process, const std::string& root, unsigned uid,
                                 const QStringList& arguments = {});
};

} // namespace testing_support
