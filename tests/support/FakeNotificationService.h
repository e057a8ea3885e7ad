// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace testing_support {

// A notification service of a test's own, on a bus of the test's (see PrivateBus): it records
// each notification posted and each one its poster takes off, and stands in for the user, who
// chooses an action or dismisses a notification. It answers on a thread of its own, so that a
// caller on the test's main thread, blocked in its call, gets the answer all the same. Main thread.
class FakeNotificationService {
public:
    struct Posted {
        quint32 id;
        QString application;
        quint32 replaces;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 timeout;
    };

    // Takes the service's name on `bus` and answers GetCapabilities with `capabilities`.
    FakeNotificationService(QDBusConnection bus, QStringList capabilities);
    ~FakeNotificationService();
    FakeNotificationService(const FakeNotificationService&) = delete;
    FakeNotificationService& operator=(const FakeNotificationService&) = delete;

    // Whether the service's name and object are taken; false when another holds them.
    bool registered() const { return registered_; }
    std::vector<Posted> posted() const;
    // The ids that the posters took off with CloseNotification, in order.
    std::vector<quint32> closedByPoster() const;
    // Runs the event loop until `count` notifications have been posted, for at most `ms`.
    bool waitForPosted(std::size_t count, int ms = 10000) const;
    // Runs the event loop, which answers the calls to the service, until `condition` holds, for
    // at most `ms`; whether it holds.
    static bool runUntil(const std::function<bool()>& condition, int ms = 10000);

    // The user chooses the action `key` of the notification `id`.
    void invokeAction(quint32 id, const QString& key) const;
    // The notification `id` goes (reason 1: expired, 2: dismissed by the user).
    void dismiss(quint32 id, quint32 reason = 2) const;

private:
    class Object;
    friend class Object;

    QDBusConnection bus_;
    QStringList capabilities_;
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<Object> object_;
    bool registered_ = false;
    mutable std::mutex mutex_;  // the calls are answered on thread_
    std::vector<Posted> posted_;
    std::vector<quint32> closed_;
};

} // namespace testing_support
