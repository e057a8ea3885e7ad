// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// Notifications on the desktop, through the notification service of the session (the freedesktop
// notification interface, "org.freedesktop.Notifications", on the D-Bus session bus). Without a
// bus or a service, or with a service that does not answer within a few seconds, nothing is
// shown and nothing is said: a program behaves as it would without a desktop. Each call waits
// for the service's answer, so that what was posted has arrived even when the program ends
// right after. Main thread; needs the application.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    enum class Urgency { Low, Normal, Critical };
    struct Notice {
        QString summary;  // plain text
        QString body;     // plain text, lines apart by "\n"; escaped here when the service reads markup
        // Pairs of a key and its label; the key "default" is the notification's own click.
        QStringList actions;
        Urgency urgency = Urgency::Normal;
        quint32 replaces = 0;  // a notification of this object's that this one takes the place of
    };

    // The notifications of the program `applicationName`, shown with the icon `icon` and named
    // after its desktop entry `desktopEntry` (the entry's file name without ".desktop"), on `bus`.
    DesktopNotifications(QString applicationName, QString icon, QString desktopEntry,
                         QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Shows `notice`; its id, or 0 when nothing was shown.
    quint32 post(const Notice& notice);
    // Whether the service shows the actions of a notice; false without a service.
    bool offersActions();
    // Takes a notification of this object's off the desktop.
    void close(quint32 id);

signals:
    // The user chose the action `key` of the notification `id`.
    void actionInvoked(quint32 id, const QString& key);
    // The notification `id` is gone: it expired, the user dismissed it, or close() took it off.
    void closed(quint32 id);

private slots:
    void serviceInvokedAction(quint32 id, const QString& key);
    void serviceClosed(quint32 id, quint32 reason);

private:
    // What the service can do, asked once it answers; none without a service.
    const std::optional<QStringList>& capabilities();

    QString applicationName_;
    QString icon_;
    QString desktopEntry_;
    QDBusConnection bus_;
    std::optional<QStringList> capabilities_;
    QSet<quint32> posted_;  // shown and not yet gone
};

} // namespace platform
