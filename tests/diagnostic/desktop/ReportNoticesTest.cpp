// SPDX-License-Identifier: GPL-3.0-or-later
// How long the notification of a report offers the folder, against a notification service of the
// test's own; the texts are tested with the program itself.
#include "FakeNotificationService.h"
#include "PrivateBus.h"
#include "ReportNotices.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace diagnostic {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeNotificationService;
using testing_support::PrivateBus;
using testing_support::TempTree;

class ReportNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus.failure().empty())
            GTEST_SKIP() << bus.failure();
    }
    void TearDown() override
    {
        notices.reset();
        QDBusConnection::disconnectFromBus(clientName);
    }
    // Reports a whole report on a desktop whose service has `capabilities`; whether the folder is offered.
    bool reportWritten(const QStringList& capabilities)
    {
        desktop = std::make_unique<FakeNotificationService>(bus.connection(), capabilities);
        EXPECT_TRUE(desktop->registered());
        notices = std::make_unique<ReportNotices>("/Tracebox", QDBusConnection::connectToBus(bus.address(), clientName),
                                                  offerTime);
        QObject::connect(notices.get(), &ReportNotices::showFolder, [this] { ++shown; });
        QObject::connect(notices.get(), &ReportNotices::finished, [this] { ++finished; });
        return notices->reportEnded({}, "Pod", ReportNotices::FolderEntry::Folder);
    }
    // Runs the event loop for `time`.
    static void pass(std::chrono::milliseconds time)
    {
        FakeNotificationService::runUntil([] { return false; }, static_cast<int>(time.count()));
    }

    static constexpr std::chrono::milliseconds offerTime = 1000ms;
    TempTree tree;
    PrivateBus bus{tree.path()};
    const QString clientName = QStringLiteral("report notices ") + QString::fromStdString(tree.path());
    std::unique_ptr<FakeNotificationService> desktop;
    std::unique_ptr<ReportNotices> notices;
    int shown = 0;
    int finished = 0;
};

TEST_F(ReportNoticesTest, TheOfferStandsForItsTimeThenIsTakenOff)
{
    ASSERT_TRUE(reportWritten({QStringLiteral("actions")}));
    ASSERT_EQ(desktop->posted().size(), 1U);
    const quint32 id = desktop->posted()[0].id;
    pass(offerTime / 4);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(FakeNotificationService::runUntil([&] { return finished == 1; }));
    EXPECT_EQ(desktop->closedByPoster(), std::vector<quint32>{id}) << "no action is left that nobody answers";
    // Whatever the service tells later ends nothing more.
    desktop->invokeAction(id, QStringLiteral("default"));
    desktop->dismiss(id);
    pass(offerTime / 2);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(shown, 0);
}

TEST_F(ReportNoticesTest, AnAnswerEndsTheOfferOnce)
{
    ASSERT_TRUE(reportWritten({QStringLiteral("actions")}));
    const quint32 id = desktop->posted()[0].id;
    desktop->invokeAction(id, QStringLiteral("show-folder"));
    EXPECT_TRUE(FakeNotificationService::runUntil([&] { return shown == 1; }));
    // The service closes a notification whose action was chosen; the offer's time passes too.
    desktop->dismiss(id);
    desktop->invokeAction(id, QStringLiteral("default"));
    pass(offerTime * 3 / 2);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(desktop->closedByPoster().empty());
}

TEST_F(ReportNoticesTest, AServiceWithoutActionsIsOfferedNothing)
{
    EXPECT_FALSE(reportWritten({QStringLiteral("body")}));
    ASSERT_EQ(desktop->posted().size(), 1U);
    EXPECT_TRUE(desktop->posted()[0].actions.isEmpty());
    pass(offerTime * 3 / 2);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(desktop->closedByPoster().empty());
}

} // namespace
} // namespace diagnostic
