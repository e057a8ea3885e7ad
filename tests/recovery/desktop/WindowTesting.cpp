// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowTesting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace recovery::testing {
namespace {

class EnglishLocale : public ::testing::Environment {
public:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};
// This registers during static initialisation, so the locale is set before any test runs;
// googletest takes ownership and deletes the object.
[[maybe_unused]] ::testing::Environment* const englishLocale = ::testing::AddGlobalTestEnvironment(new EnglishLocale);

} // namespace

bool waitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before the clock, so one that already holds costs no waiting.
    while (!condition() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more round handles events queued as the condition came true, and the condition is then
    // evaluated afresh.
    QApplication::processEvents();
    return condition();
}

void answerNextQuestion(const QString& answer, QString& asked)
{
    // The call returns at once and the answer comes from the event loop, so `asked` must outlive
    // the timer. Without an active message box it arms itself again, with no limit on the tries.
    QTimer::singleShot(10, [answer, &asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            answerNextQuestion(answer, asked);
            return;
        }
        // The text is read before the click, which may close the box.
        asked = box->text();
        EXPECT_EQ(box->defaultButton()->text(), "&Continue");
        for (QAbstractButton* button : box->buttons())
            if (QString(button->text()).remove(u'&') == answer)
                button->click();
    });
}

void pressReturn(QWidget& window)
{
    // sendEvent delivers synchronously, so events on the stack suffice.
    QWidget* target = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

ProgressCounts counts(std::uint64_t files, std::uint64_t inFolder, std::uint64_t bytes, std::uint64_t bytesInFolder,
                      std::uint64_t bytesDone)
{
    return {files, inFolder, bytes, bytesInFolder, bytesDone};
}

} // namespace recovery::testing
