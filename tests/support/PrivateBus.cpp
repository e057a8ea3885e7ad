// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateBus.h"

#include "TempTree.h"

#include <QStandardPaths>

namespace testing_support {
namespace {

// A session bus that anyone of this user's may talk to and own names on, and that activates no
// service: a name is owned only when the test's own service takes it.
QString configuration(const std::string& socket)
{
    return QStringLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path=%1</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n")
        .arg(QString::fromStdString(socket));
}

} // namespace

PrivateBus::PrivateBus(const std::string& folder)
{
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    if (runSession.isEmpty()) {
        failure_ = "dbus-run-session is not installed (Debian's package dbus-daemon)";
        return;
    }
    const std::string config = folder + "/bus.conf";
    writeFile(config, configuration(folder + "/bus").toStdString());
    session_ = std::make_unique<QProcess>();
    // The daemon's complaints about this machine's limits are no concern of the test's.
    session_->setStandardErrorFile(QProcess::nullDevice());
    // The command prints the bus's address and lasts until the test closes its input.
    session_->start(runSession, {QStringLiteral("--config-file=") + QString::fromStdString(config), QStringLiteral("--"),
                                 QStringLiteral("sh"), QStringLiteral("-c"),
                                 QStringLiteral("printf '%s\\n' \"$DBUS_SESSION_BUS_ADDRESS\"; exec cat")});
    if (!session_->waitForStarted(10000)) {
        failure_ = "dbus-run-session did not start: " + session_->errorString().toStdString();
        return;
    }
    while (!session_->canReadLine() && session_->waitForReadyRead(10000)) {
    }
    address_ = QString::fromUtf8(session_->readLine()).trimmed();
    if (address_.isEmpty()) {
        failure_ = "dbus-run-session gave no bus address";
        return;
    }
    connectionName_ = QStringLiteral("private bus ") + address_;
    if (!QDBusConnection::connectToBus(address_, connectionName_).isConnected())
        failure_ = "no connection to the private bus at " + address_.toStdString();
}

PrivateBus::~PrivateBus()
{
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
    if (session_ && session_->state() != QProcess::NotRunning) {
        // Its command ends with its input, and the bus daemon with the command.
        session_->closeWriteChannel();
        if (!session_->waitForFinished(10000)) {
            session_->kill();
            session_->waitForFinished(2000);
        }
    }
}

QDBusConnection PrivateBus::connection() const { return QDBusConnection(connectionName_); }

} // namespace testing_support
