// SPDX-License-Identifier: GPL-3.0-or-later
// Showing the output folder through the desktop's opener, xdg-open, here one of the test's own on
// PATH: where it cannot show the folder (no file manager set: xdg-open's sixteen lines of why),
// the window is told and standard error gets one line.
#include "FolderShower.h"
#include "TempTree.h"
#include "WindowTesting.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace recovery {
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
        const char* opener;  // none: no xdg-open on PATH
        bool shown;
        const char* line;  // on standard error
    } cases[] = {
        {"no file manager set", noFileManager, false,
         "songlift: the folder /home/ann/Desktop/Songlift could not be shown: xdg-open: no method available for "
         "opening '/home/ann/Desktop/Songlift'\n"},
        {"no xdg-open", nullptr, false, "songlift: the folder /home/ann/Desktop/Songlift could not be shown: "},
        {"a file manager", fileManager, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempTree tree;
        tree.makeFolder("bin");
        if (c.opener) {
            tree.write("bin/xdg-open", c.opener);
            ::chmod((tree / "bin/xdg-open").c_str(), 0755);
        }
        FolderShower shower;
        QStringList notShown;
        QObject::connect(&shower, &FolderShower::notShown, [&](const QString& folder) { notShown << folder; });
        {
            const OnlyOnPath path(tree / "bin");
            const CapturedStandardError captured(tree / "stderr");
            shower.show(QStringLiteral("/home/ann/Desktop/Songlift"));
            // The opener has ended, and what follows its end is done.
            EXPECT_TRUE(testing::waitFor([&] {
                const QList<QProcess*> openers = shower.findChildren<QProcess*>();
                return std::all_of(openers.begin(), openers.end(),
                                   [](const QProcess* opener) { return opener->state() == QProcess::NotRunning; });
            }));
        }
        EXPECT_EQ(notShown, c.shown ? QStringList{} : QStringList{"/home/ann/Desktop/Songlift"});
        const std::string said = tree.read("stderr");
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.shown ? 0 : 1) << said;
        EXPECT_TRUE(said.starts_with(c.line)) << said;
        if (c.shown) {
            EXPECT_EQ(tree.read("bin/shown"), "/home/ann/Desktop/Songlift\n");
        }
    }
}

} // namespace
} // namespace recovery
