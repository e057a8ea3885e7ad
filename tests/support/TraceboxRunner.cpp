// SPDX-License-Identifier: GPL-3.0-or-later
#include "TraceboxRunner.h"

#ifndef TRACEBOX_BINARY
#error "TRACEBOX_BINARY must name the program"
#endif

namespace testing_support {

namespace {

// The environment of a tracebox started by a test: this process's, less SANDBOX_ROOT, on the
// offscreen platform, with the variables of `environment` added.
QProcessEnvironment programEnvironment(const QProcessEnvironment& environment)
{
    QProcessEnvironment all = QProcessEnvironment::systemEnvironment();
    all.insert("QT_QPA_PLATFORM", "offscreen");
    all.remove("SANDBOX_ROOT");
    // No desktop's notifications: the desktop's own are tested with a service of their test's.
    all.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tracebox-tests-bus");
    for (const QString& key : environment.keys())
        all.insert(key, environment.value(key));
    return all;
}

} // namespace

bool TraceboxRunner::start(QProcess& process, const QProcessEnvironment& environment, const QStringList& arguments)
{
    process.setProcessEnvironment(programEnvironment(environment));
    process.start(TRACEBOX_BINARY, arguments);
    return process.waitForStarted();
}

bool TraceboxRunner::startInSandboxAs(QProcess& process, const std::string& root, unsigned uid,
                                      const QStringList& arguments)
{
    QProcessEnvironment environment;
    environment.insert("SANDBOX_ROOT", QString::fromStdString(root));
    // The runtime folder and home of the test's user are not the other user's.
    QProcessEnvironment all = programEnvironment(environment);
    all.remove("XDG_RUNTIME_DIR");
    all.insert("HOME", QString::fromStdString(root));
    process.setProcessEnvironment(all);
    const QString id = QString::number(uid);
    process.start("setpriv", QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", TRACEBOX_BINARY} + arguments);
    return process.waitForStarted();
}

bool TraceboxRunner::startInSandbox(QProcess& process, const std::string& root, const QStringList& arguments)
{
    QProcessEnvironment environment;
    environment.insert("SANDBOX_ROOT", QString::fromStdString(root));
    process.setProcessEnvironment(programEnvironment(environment));
    process.start(TRACEBOX_BINARY, arguments);
    return process.waitForStarted();
}

} // namespace testing_support
