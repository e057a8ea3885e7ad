// SPDX-License-Identifier: GPL-3.0-or-later
// Showing a folder through the desktop's opener, xdg-open, here one of the test's own on PATH:
// where it cannot show the folder (no file manager set: xdg-open's sixteen lines of why; no
// xdg-open at all), the caller is told and standard error gets one line, after the program's name.
#include "FolderShower.h"
#include "TempTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace platform {
namespace {

using testing_support::TempTree;

// Standard error goes to a file of the test's while this lives.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const std::string& file)
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CapturedStandardError()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

private:
    int saved_ = -1;
};

// Runs the event loop until `condition` holds, a minute at most; whether it holds.
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return condition();
}

// The program's name is `name` while this lives.
class ProgramName {
public:
    explicit ProgramName(const QString& name) : saved_(QCoreApplication::applicationName())
    {
        QCoreApplication::setApplicationName(name);
    }
    ~ProgramName() { QCoreApplication::setApplicationName(saved_); }
    ProgramName(const ProgramName&) = delete;
    ProgramName& operator=(const ProgramName&) = delete;

private:
    QString saved_;
};

// PATH is `folder` alone while this lives.
class OnlyOnPath {
public:
    explicit OnlyOnPath(const std::string& folder) : saved_(qgetenv("PATH")) { qputenv("PATH", QByteArray::fromStdString(folder)); }
    ~OnlyOnPath() { qputenv("PATH", saved_); }
    OnlyOnPath(const OnlyOnPath&) = delete;
    OnlyOnPath& operator=(const OnlyOnPath&) = delete;

private:
    QByteArray saved_;
};

// Sixteen lines of why on standard error and status 3, as xdg-open gives where no file manager is set.
constexpr const char* noFileManager = "#!/bin/sh\n"
                                      "for b in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do\n"
                                      "  echo \"/usr/bin/xdg-open: 882: browser$b: not found\" >&2\n"
                                      "done\n"
                                      "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                                      "exit 3\n";
// A file manager that shows the folder and says something on standard error as it starts.
constexpr const char* fileManager = "#!/bin/sh\necho \"$1\" > \"${0%/*}/shown\"\necho 'Gtk-Message: a theme' >&2\n";

TEST(FolderShower, AFolderThatCannotBeShownIsToldInOneLine)
{
    const struct {
        const char* what;
        const char* program;
        const char* opener;  // none: no xdg-open on PATH
        bool shown;
        const char* line;  // on standard error
    } cases[] = {
        {"no file manager set", "songlift", noFileManager, false,
         "songlift: the folder /home/ann/Desktop/Songlift could not be shown: xdg-open: no method available for "
         "opening '/home/ann/Desktop/Songlift'\n"},
        {"no xdg-open", "songlift", nullptr, false,
         "songlift: the folder /home/ann/Desktop/Songlift could not be shown: xdg-open (Debian: xdg-utils) was not found\n"},
        {"no xdg-open for the other program", "tracebox", nullptr, false,
         "tracebox: the folder /home/ann/Desktop/Songlift could not be shown: xdg-open (Debian: xdg-utils) was not found\n"},
        {"an opener that fails silently", "tracebox", "#!/bin/sh\nexit 4\n", false,
         "tracebox: the folder /home/ann/Desktop/Songlift could not be shown: xdg-open ended with status 4\n"},
        {"a file manager", "songlift", fileManager, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempTree tree;
        tree.makeFolder("bin");
        if (c.opener) {
            tree.write("bin/xdg-open", c.opener);
            ::chmod((tree / "bin/xdg-open").c_str(), 0755);
        }
        const ProgramName name(QString::fromLatin1(c.program));
        FolderShower shower;
        QStringList notShown;
        int told = 0;
        int idle = 0;
        QObject::connect(&shower, &FolderShower::notShown, [&](const QString& folder) { notShown << folder; });
        QObject::connect(&shower, &FolderShower::idle, [&] { ++idle; });
        {
            const OnlyOnPath path(tree / "bin");
            const CapturedStandardError captured(tree / "stderr");
            shower.show(QStringLiteral("/home/ann/Desktop/Songlift"), [&] { ++told; });
            // The opener has ended, and what follows its end is done.
            EXPECT_TRUE(waitFor([&] { return !shower.busy(); }));
        }
        EXPECT_EQ(notShown, c.shown ? QStringList{} : QStringList{"/home/ann/Desktop/Songlift"});
        EXPECT_EQ(told, c.shown ? 0 : 1);
        EXPECT_EQ(idle, 1);
        EXPECT_EQ(tree.read("stderr"), c.line);
        if (c.shown) {
            EXPECT_EQ(tree.read("bin/shown"), "/home/ann/Desktop/Songlift\n");
        }
    }
}

} // namespace
} // namespace platform
