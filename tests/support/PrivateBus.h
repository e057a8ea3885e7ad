// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>
#include <string>

namespace testing_support {

// A D-Bus session bus of one test's own: a bus daemon under dbus-run-session, listening in a
// folder of the test's, with a configuration that starts no service of this machine's. Programs
// the test starts reach it through DBUS_SESSION_BUS_ADDRESS; the test itself through
// connection(). The bus ends with the object.
class PrivateBus {
public:
    // Listens on a socket in `folder`, which must exist.
    explicit PrivateBus(const std::string& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Why there is no bus (dbus-run-session is not installed, the daemon did not start); empty
    // when there is one.
    const std::string& failure() const { return failure_; }
    // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
    const QString& address() const { return address_; }
    // The test's own connection to the bus.
    QDBusConnection connection() const;

private:
    std::unique_ptr<QProcess> session_;
    QString address_;
    QString connectionName_;
    std::string failure_;
};

} // namespace testing_support
