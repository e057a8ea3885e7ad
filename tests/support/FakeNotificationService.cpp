// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeNotificationService.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>

namespace testing_support {
namespace {

// Answers the calls of org.freedesktop.Notifications through a virtual object that lives on its
// own thread. A Notify call is decoded into a Posted record appended to posted_, and the id of a
// CloseNotification call goes into closed_; the test reads both lists as copies. mutex_ guards the
// lists, as they are written on the service's thread and read from the test's. In the other
// direction, invokeAction() and dismiss() only send signals and change neither list.
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// The hints arrive as a D-Bus dictionary, each value in its variant.
QVariantMap hintsOf(const QVariant& argument)
{
    QVariantMap hints;
    // A dictionary inside a message arrives still marshalled as a QDBusArgument and has to be
    // streamed out; a plain map is taken as it is.
    if (argument.canConvert<QDBusArgument>())
        argument.value<QDBusArgument>() >> hints;
    else
        hints = argument.toMap();
    return hints;
}

} // namespace

// The object at the service's path: answers the interface's calls as a service does.
class FakeNotificationService::Object : public QDBusVirtualObject {
public:
    explicit Object(FakeNotificationService& service) : service_(service) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != interfaceName)
            return false;
        const QList<QVariant> arguments = message.arguments();
        const QString member = message.member();
        if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(service_.capabilities_)));
        } else if (member == QLatin1String("GetServerInformation")) {
            connection.send(message.createReply(
                {QStringLiteral("fake"), QStringLiteral("tests"), QStringLiteral("1"), QStringLiteral("1.2")}));
        } else if (member == QLatin1String("Notify") && arguments.size() == 8) {
            // Held from the search for the replaced id to the push_back, since the new id depends
            // on the size of the list.
            std::lock_guard lock(service_.mutex_);
            Posted posted{0,
                          arguments[0].toString(),
                          arguments[1].toUInt(),
                          arguments[2].toString(),
                          arguments[3].toString(),
                          arguments[4].toString(),
                          arguments[5].toStringList(),
                          hintsOf(arguments[6]),
                          arguments[7].toInt()};
            // A notification that takes the place of one still shown keeps its id.
            bool shown = false;
            for (const Posted& earlier : service_.posted_)
                shown = shown || earlier.id == posted.replaces;
            // The list grows with each call, replacements included: posts with ids 1, then 1 again
            // as a replacement, are followed by id 3.
            posted.id = shown ? posted.replaces : static_cast<quint32>(service_.posted_.size() + 1);
            service_.posted_.push_back(posted);
            connection.send(message.createReply(QVariant::fromValue(posted.id)));
        } else if (member == QLatin1String("CloseNotification") && arguments.size() == 1) {
            {
                // Locked for the push alone; the reply and the signal go out without the mutex.
                std::lock_guard lock(service_.mutex_);
                service_.closed_.push_back(arguments[0].toUInt());
            }
            connection.send(message.createReply());
            // Reason 3 is the specification's code for a notification closed by CloseNotification.
            service_.dismiss(arguments[0].toUInt(), 3);
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

private:
    FakeNotificationService& service_;
};

FakeNotificationService::FakeNotificationService(QDBusConnection bus, QStringList capabilities)
    : bus_(std::move(bus)), capabilities_(std::move(capabilities)), thread_(std::make_unique<QThread>()),
      object_(std::make_unique<Object>(*this))
{
    // Moved before it is registered, so that calls are handled on the service's thread from the
    // first one.
    object_->moveToThread(thread_.get());
    thread_->start();
    // The object comes before the name, so a client that sees the name finds the object there; if
    // the object cannot be registered, the name is not requested.
    registered_ = bus_.registerVirtualObject(objectPath, object_.get()) && bus_.registerService(serviceName);
}

FakeNotificationService::~FakeNotificationService()
{
    bus_.unregisterService(serviceName);
    bus_.unregisterObject(objectPath);
    // The thread must have finished before the members go: Qt aborts when a running QThread is
    // destroyed, and a handler still at work would use the lists.
    thread_->quit();
    thread_->wait();
}

std::vector<FakeNotificationService::Posted> FakeNotificationService::posted() const
{
    std::lock_guard lock(mutex_);
    return posted_;
}

std::vector<quint32> FakeNotificationService::closedByPoster() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

bool FakeNotificationService::waitForPosted(std::size_t count, int ms) const
{
    // Each check takes its copy under the lock and releases it before events are processed.
    return runUntil([&] { return posted().size() >= count; }, ms);
}

bool FakeNotificationService::runUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Tested before the time limit, so a condition that already holds succeeds even with ms at 0.
    while (!condition()) {
        if (timer.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(5);
    }
    return true;
}

void FakeNotificationService::invokeAction(quint32 id, const QString& key) const
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("ActionInvoked"));
    signal << id << key;
    bus_.send(signal);
}

void FakeNotificationService::dismiss(quint32 id, quint32 reason) const
{
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    bus_.send(signal);
}

} // namespace testing_support
