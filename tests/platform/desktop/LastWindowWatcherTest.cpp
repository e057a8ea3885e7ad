// SPDX-License-Identifier: GPL-3.0-or-later
#include "ApplicationDelegate.h"
#include "WindowedApplication.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Counts how often the watcher returned by watchLastWindow asks its delegate whether to terminate
// while two widgets are shown and hidden. The count lives in the test, not in the delegate, so it
// can still be read after the inner block has destroyed first the watcher and then the delegate.
struct CountingDelegate : ApplicationDelegate {
    explicit CountingDelegate(int& counter) : asked(counter) {}
    void awakeFromNib() override {}
    bool applicationShouldTerminateAfterLastWindowClosed() override
    {
        ++asked;
        return false;
    }
    int& asked;
};

// Keeps the event loop turning for at least 100 ms, because the question is scheduled and does not
// come from within hide() itself.
void settleEvents()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(LastWindowWatcher, AsksOnceNoWindowIsLeftAndNeverOnceTheWatcherHasGone)
{
    int asked = 0;
    QWidget first;
    QWidget second;
    first.show();
    second.show();
    settleEvents();
    {
        CountingDelegate delegate(asked);
        const auto watcher = WindowedApplication::watchLastWindow(delegate);
        first.hide();
        settleEvents();
        EXPECT_EQ(asked, 0) << "asked while a window was still visible";
        second.hide();
        settleEvents();
        EXPECT_EQ(asked, 1);
        // A question scheduled by this hide must not outlive the watcher and its delegate.
        first.show();
        first.hide();
    }
    settleEvents();
    second.show();
    second.hide();
    settleEvents();
    EXPECT_EQ(asked, 1);
}

} // namespace
} // namespace platform
