// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's notifications, against a notification service of the test's own on a bus of the
// test's own.
#include "DesktopNotifications.h"
#include "FakeNotificationService.h"
#include "PrivateBus.h"
#include "TempTree.h"

#include <QDBusConnection>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace platform {
namespace {

using testing_support::FakeNotificationService;
using testing_support::PrivateBus;
using testing_support::TempTree;
using Notice = DesktopNotifications::Notice;

// What the test's service offers unless a test says otherwise. Markup is not among it, so bodies
// sent to this service stay as they are.
const QStringList everyCapability = {QStringLiteral("actions"), QStringLiteral("body")};

// A bus with the test's service on it, and the program's notifications on a connection of their own.
class DesktopNotificationsTest : public ::testing::Test {
protected:
    // Without a bus of its own the test cannot say anything, so it is skipped with the reason and
    // not failed.
    void SetUp() override
    {
        if (!bus.failure().empty())
            GTEST_SKIP() << bus.failure();
    }
    // The object goes before the connection it uses. Qt keeps connections by name for the whole
    // process, so this one has to be dropped by name as well.
    void TearDown() override
    {
        notifications.reset();
        QDBusConnection::disconnectFromBus(clientName);
    }
    // Starts a service with the given capabilities in place of the one before it. A reference from
    // an earlier call is dead after the next one.
    FakeNotificationService& service(const QStringList& capabilities = everyCapability)
    {
        running.reset();  // the name is free again for the next
        running = std::make_unique<FakeNotificationService>(bus.connection(), capabilities);
        EXPECT_TRUE(running->registered());
        return *running;
    }
    // Makes a fresh object. Qt hands back the open connection when a name is used again, so a
    // second call within a test works over the same connection.
    DesktopNotifications& client()
    {
        notifications = std::make_unique<DesktopNotifications>(
            QStringLiteral("Tracebox"), QStringLiteral("utilities-system-monitor"), QStringLiteral("tracebox"),
            QDBusConnection::connectToBus(bus.address(), clientName));
        return *notifications;
    }

    // The order matters: the bus is built from the tree's path, and members are destroyed from the
    // last to the first, so the service goes before the bus and the bus before the tree.
    TempTree tree;
    PrivateBus bus{tree.path()};
    // The tree's path is part of the name, which ties the connection to this test's own tree.
    const QString clientName = QStringLiteral("notifications client ") + QString::fromStdString(tree.path());
    std::unique_ptr<FakeNotificationService> running;
    std::unique_ptr<DesktopNotifications> notifications;
};

TEST_F(DesktopNotificationsTest, ANoticeArrivesWhole)
{
    FakeNotificationService& fake = service();
    DesktopNotifications& desktop = client();
    EXPECT_TRUE(desktop.offersActions());
    const quint32 first = desktop.post({.summary = QStringLiteral("Waiting"), .body = QStringLiteral("Plug it in.")});
    // Actions are a flat list of pairs, a key and then its label, so two keys may share the label
    // "Show". Naming the first id makes this a replacement: the service is called twice but keeps
    // one id.
    const quint32 second =
        desktop.post({.summary = QStringLiteral("Written"),
                      .body = QStringLiteral("It is there."),
                      .actions = {QStringLiteral("default"), QStringLiteral("Show"), QStringLiteral("show"),
                                  QStringLiteral("Show")},
                      .urgency = DesktopNotifications::Urgency::Critical,
                      .replaces = first});
    EXPECT_EQ(first, 1U);
    EXPECT_EQ(second, first) << "the service keeps the id of the notification replaced";
    const auto posted = fake.posted();
    ASSERT_EQ(posted.size(), 2U);
    EXPECT_EQ(posted[0].application, "Tracebox");
    EXPECT_EQ(posted[0].icon, "utilities-system-monitor");
    EXPECT_EQ(posted[0].summary, "Waiting");
    EXPECT_EQ(posted[0].body, "Plug it in.");
    EXPECT_EQ(posted[0].replaces, 0U);
    EXPECT_TRUE(posted[0].actions.isEmpty());
    EXPECT_EQ(posted[0].timeout, -1) << "the service's own time";
    EXPECT_EQ(posted[0].hints.value("desktop-entry").toString(), "tracebox");
    EXPECT_EQ(posted[0].hints.value("urgency").metaType(), QMetaType::fromType<uchar>()) << "a byte, as the interface has it";
    // The first notice set no urgency and arrives with 1; the critical one arrives with 2.
    EXPECT_EQ(posted[0].hints.value("urgency").toInt(), 1);
    EXPECT_EQ(posted[1].replaces, first);
    EXPECT_EQ(posted[1].actions,
              (QStringList{QStringLiteral("default"), QStringLiteral("Show"), QStringLiteral("show"), QStringLiteral("Show")}));
    EXPECT_EQ(posted[1].hints.value("urgency").toInt(), 2);
}

TEST_F(DesktopNotificationsTest, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup)
{
    // Holds what markup would misread, along with an apostrophe and a line break, which must pass
    // unchanged in both cases.
    const QString body = QStringLiteral("Ann & Bob's <Pod>\n\"two\" lines");
    const struct {
        const char* name;
        QStringList capabilities;
        QString arrives;
    } cases[] = {
        {"plain text", {QStringLiteral("body")}, body},
        {"markup", {QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("Ann &amp; Bob's &lt;Pod&gt;\n&quot;two&quot; lines")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each case starts with no posts, so a count of one below means this
        // case's post. Neither list has "actions", hence the false answer from the client.
        FakeNotificationService& fake = service(c.capabilities);
        DesktopNotifications& desktop = client();
        EXPECT_FALSE(desktop.offersActions());
        EXPECT_NE(desktop.post({.summary = QStringLiteral("A <b>summary</b>"), .body = body}), 0U);
        ASSERT_EQ(fake.posted().size(), 1U);
        EXPECT_EQ(fake.posted()[0].body, c.arrives);
        EXPECT_EQ(fake.posted()[0].summary, "A <b>summary</b>") << "a summary is plain text for every service";
    }
}

TEST_F(DesktopNotificationsTest, OnlyItsOwnNotificationsActionsAndEndsAreTold)
{
    FakeNotificationService& fake = service();
    DesktopNotifications& desktop = client();
    // These record what the object tells, in the order it arrives.
    std::vector<std::pair<quint32, QString>> actions;
    std::vector<quint32> closings;
    QObject::connect(&desktop, &DesktopNotifications::actionInvoked,
                     [&](quint32 id, const QString& key) { actions.emplace_back(id, key); });
    QObject::connect(&desktop, &DesktopNotifications::closed, [&](quint32 id) { closings.push_back(id); });
    const quint32 mine = desktop.post({.summary = QStringLiteral("Mine"), .actions = {QStringLiteral("default"), QStringLiteral("Open")}});
    ASSERT_NE(mine, 0U);

    // Another program's notifications are told on the same bus: none of this object's business.
    fake.invokeAction(mine + 40, QStringLiteral("default"));
    // The foreign signals go out before the one for this object's own notification. Messages from
    // one sender keep their order on the bus, so once the own action is in, the foreign one has
    // already been delivered, and a single entry shows that it was ignored.
    fake.dismiss(mine + 40);
    fake.invokeAction(mine, QStringLiteral("default"));
    ASSERT_TRUE(FakeNotificationService::runUntil([&] { return actions.size() == 1; }));
    EXPECT_EQ(actions[0], std::make_pair(mine, QStringLiteral("default")));

    desktop.close(mine);
    // Closing asks the service, and the end is told only when the service's signal comes back;
    // that is why the next line waits. It also shows that the foreign dismissal before it was not
    // passed on.
    EXPECT_EQ(fake.closedByPoster(), std::vector<quint32>{mine});
    ASSERT_TRUE(FakeNotificationService::runUntil([&] { return closings.size() == 1; }));
    EXPECT_EQ(closings[0], mine);

    // Once gone it is told no more, and closing it again asks nothing of the service.
    fake.invokeAction(mine, QStringLiteral("default"));
    fake.dismiss(mine);
    // A marker for the same ordering: when the end of this notification arrives, the late action
    // and dismissal of the old one have been delivered too. The second closing is then the new id,
    // and there is still one action.
    const quint32 next = desktop.post({.summary = QStringLiteral("Next")});
    fake.dismiss(next);
    ASSERT_TRUE(FakeNotificationService::runUntil([&] { return closings.size() == 2; }));
    EXPECT_EQ(closings[1], next);
    EXPECT_EQ(actions.size(), 1U);
    // The id is already forgotten, so the list of close requests does not grow.
    desktop.close(mine);
    EXPECT_EQ(fake.closedByPoster(), std::vector<quint32>{mine});
}

TEST_F(DesktopNotificationsTest, WithoutAServiceNothingIsShownAtOnceAndALaterServiceIsUsed)
{
    // The bus is running but nobody owns the notification name on it.
    DesktopNotifications& desktop = client();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(desktop.offersActions());
    EXPECT_EQ(desktop.post({.summary = QStringLiteral("Nobody")}), 0U);
    // No notification was posted, so this has nothing to close and must return without waiting.
    desktop.close(1);
    EXPECT_LT(timer.elapsed(), 1000) << "a bus without the service says so at once";

    // A service that starts later is asked again.
    FakeNotificationService& fake = service();
    // The same object works once a service exists, so the earlier failure was not remembered. The
    // id is 1 because this is the new service's first notification.
    EXPECT_EQ(desktop.post({.summary = QStringLiteral("Now")}), 1U);
    ASSERT_EQ(fake.posted().size(), 1U);
    EXPECT_EQ(fake.posted()[0].summary, "Now");
    // The close asked for before the service started is not made up for later, although its id, 1,
    // is now in use.
    EXPECT_TRUE(fake.closedByPoster().empty());
}

TEST(DesktopNotifications, WithoutABusNothingIsShown)
{
    TempTree tree;
    const QString name = QStringLiteral("no bus");
    {
        // The address names a socket that is not in the new tree, so the connection is dead from
        // the start. The object must still answer as it does when no service is there. The inner
        // block ends it before its connection is dropped by name.
        DesktopNotifications desktop(QStringLiteral("Tracebox"), {}, {},
                                     QDBusConnection::connectToBus(
                                         QStringLiteral("unix:path=") + QString::fromStdString(tree / "no-bus"), name));
        EXPECT_FALSE(desktop.offersActions());
        EXPECT_EQ(desktop.post({.summary = QStringLiteral("Nobody")}), 0U);
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
} // namespace platform
