// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of Songlift's windows share: waiting on a condition while the window thread runs,
// answering the stop question, and the counts of a copy. The tests' sizes and numbers are written
// as in English (US), whatever the machine's locale.
#pragma once

#include "ProgressCounts.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <functional>

class QWidget;

namespace recovery::testing {

// Handles the window thread's events until `condition` holds, for `milliseconds` at most;
// whether it holds.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);

// Answers the next question the program asks with the button `answer` ("Continue", "Stop");
// `asked` receives its text. Expects Continue to be the default button.
void answerNextQuestion(const QString& answer, QString& asked);

// Presses and lets go of Return on the widget of `window` that has the focus, or on the window.
void pressReturn(QWidget& window);

// How far a test's clock moves a window past the time after its appearance in which it drops
// input as meant for the window before it.
constexpr qint64 pastTheInputGuard = 60'000;

ProgressCounts counts(std::uint64_t files, std::uint64_t inFolder, std::uint64_t bytes = 0,
                      std::uint64_t bytesInFolder = 0, std::uint64_t bytesDone = 0);

} // namespace recovery::testing
