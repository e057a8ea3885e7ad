// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifications.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace platform {
namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// A service that is there answers at once; one that takes longer is treated as none.
constexpr int answerTimeoutMs = 3000;

} // namespace

DesktopNotifications::DesktopNotifications(QString applicationName, QString icon, QString desktopEntry,
                                           QDBusConnection bus, QObject* parent)
    : QObject(parent), applicationName_(std::move(applicationName)), icon_(std::move(icon)),
      desktopEntry_(std::move(desktopEntry)), bus_(std::move(bus))
{
    // Listening starts before anything is posted: the bus keeps the order of the requests, so no
    // answer of the user's can come before the listening.
    if (bus_.isConnected()) {
        // The slots are named as strings and matched at run time, so their parameter types must
        // follow the D-Bus types of the signals: an unsigned 32-bit id with a string, or with a
        // second unsigned number.
        bus_.connect(service, objectPath, interface, QStringLiteral("ActionInvoked"), this,
                     SLOT(serviceInvokedAction(quint32, QString)));
        bus_.connect(service, objectPath, interface, QStringLiteral("NotificationClosed"), this,
                     SLOT(serviceClosed(quint32, quint32)));
    }
}

// Keeps the first answer of the service. A missing connection, an error or a timeout leaves the
// optional empty, so the next call asks again; an empty list is an answer and is kept.
const std::optional<QStringList>& DesktopNotifications::capabilities()
{
    if (!capabilities_ && bus_.isConnected()) {
        const QDBusMessage reply = bus_.call(
            QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("GetCapabilities")),
            QDBus::Block, answerTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            capabilities_ = reply.arguments().first().toStringList();
    }
    return capabilities_;
}

bool DesktopNotifications::offersActions()
{
    const auto& offered = capabilities();
    return offered && offered->contains(QStringLiteral("actions"));
}

// Returns the id given by the service, or 0 when there is no service or the call fails. It blocks
// until the answer or the timeout.
quint32 DesktopNotifications::post(const Notice& notice)
{
    const auto& offered = capabilities();
    if (!offered)
        return 0;
    // A service that reads markup would take "<" in the text as the start of a tag, so the body is
    // escaped for it; others would show the escapes literally.
    const QString body = offered->contains(QStringLiteral("body-markup")) ? notice.body.toHtmlEscaped() : notice.body;
    QVariantMap hints;
    // The notification protocol defines the urgency as a byte; an int in the variant would travel
    // as a different D-Bus type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notice.urgency)));
    if (!desktopEntry_.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry_);
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("Notify"));
    // The protocol fixes the order and types of these arguments. The last is the lifetime, and -1
    // leaves it to the service.
    call << applicationName_ << notice.replaces << icon_ << notice.summary << body << notice.actions << hints
         << qint32(-1);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, answerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const quint32 id = reply.arguments().first().toUInt();
    if (id != 0)
        posted_.insert(id);
    return id;
}

void DesktopNotifications::close(quint32 id)
{
    // Closing leaves the id in `posted_`; it is removed when the service's signal reports the
    // closing.
    if (!posted_.contains(id))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("CloseNotification"));
    call << id;
    bus_.call(call, QDBus::Block, answerTimeoutMs);
}

void DesktopNotifications::serviceInvokedAction(quint32 id, const QString& key)
{
    // The service tells every program of the session; only this object's notifications count.
    if (posted_.contains(id))
        emit actionInvoked(id, key);
}

void DesktopNotifications::serviceClosed(quint32 id, quint32)
{
    // Removal succeeds only for a known id, so a repeated signal or another program's notification
    // emits nothing.
    if (posted_.remove(id))
        emit closed(id);
}

} // namespace platform
