// SPDX-License-Identifier: GPL-3.0-or-later
#include "TraceboxRunner.h"

#ifndef TRACEBOX_BINARY
#error "TRACEBOX_BINARY must name the program"
#endif

namespace testing_support {

// Builds the child's environment in layers: this process's variables, then the test defaults, then
// the caller's. startInSandbox only adds the sandbox's root to that last layer and goes through
// start.
bool TraceboxRunner::start(QProcess& process, const QProcessEnvironment& environment)
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert("QT_QPA_PLATFORM", "offscreen");
    all.remove("SANDBOX_ROOT");
    // No desktop's notifications: the desktop's own are tested with a service of their test's.
    all.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tracebox-tests-bus");
    // Applied last so that the caller wins over the defaults; a SANDBOX_ROOT given here survives
    // the removal above, while an inherited one does not.
    for (const QString& key : environment.keys())
        all.insert(key, environment.value(key));
    process.setProcessEnvironment(all);
    process.start(TRACEBOX_BINARY, {});
    return process.waitForStarted();
}

bool TraceboxRunner::startInSandbox(QProcess& process, const std::string& root)
{
    QProcessEnvironment environment;
    environment.insert("SANDBOX_ROOT", QString::fromStdString(root));
    return start(process, environment);
}

} // namespace testing_support
