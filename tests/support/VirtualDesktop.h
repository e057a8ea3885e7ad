// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ChildProcess.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace testing_support {

class TempTree;

// A desktop for the tests that drive a real program with real pointer and keyboard input: a
// virtual X server (Xvfb) on a free display and a window manager (openbox) on it, both ended with
// the object, the window manager first. The test's clients (xdotool) reach it through display().
//
//     VirtualDesktop desktop;
//     if (const std::string why = desktop.start(tree); !why.empty())
//         GTEST_SKIP() << "no real X server: " << why;
class VirtualDesktop {
public:
    VirtualDesktop() = default;
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // Starts the server on the first free display from :70 to :99, or of the ten from
    // XVFB_DISPLAY_FROM when that is set, so that test runs on a shared machine keep to their own,
    // and the window manager on it, which notes its start in `scratch`. Why the desktop could not
    // be started (a program missing, no display free); empty when it runs.
    std::string start(const TempTree& scratch);

    // The display, as DISPLAY takes it (":71"); empty until the server runs.
    QString display() const { return QString::fromStdString(display_); }
    const std::string& displayName() const { return display_; }

    // Runs the X client `program` on `display` to its end: its standard output, or none when it
    // failed or took more than 20 seconds.
    static std::optional<QString> runClient(const QString& program, const QStringList& arguments,
                                            const QString& display);

private:
    ChildProcess server_;
    ChildProcess manager_;  // after its server: it goes first
    std::string display_;
};

} // namespace testing_support
