// SPDX-License-Identifier: GPL-3.0-or-later
// The finished progress window shows each of its texts whole, whatever its summary says, in
// English and in German, at the screen's scale and at twice it ("48 files already there." was
// half hidden on a re-run with playlists).
#include "ChildProcess.h"
#include "ProgressWindow.h"
#include "RecoverySummary.h"
#include "TempTree.h"
#include "Translations.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace recovery {
namespace {

// How `label` cuts off its text; empty when it shows all of it.
std::string cutOff(const QLabel& label)
{
    if (!label.isVisible() || label.text().isEmpty())
        return {};
    const QRect room = label.contentsRect();
    const int flags = int(label.alignment()) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect needed = label.fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, label.text());
    std::string why;
    if (needed.width() > room.width() || needed.height() > room.height())
        why = "needs " + std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + ", has "
              + std::to_string(room.width()) + "x" + std::to_string(room.height());
    else if (label.wordWrap() && label.height() < label.heightForWidth(label.width()))
        why = "is " + std::to_string(label.height()) + " high of " + std::to_string(label.heightForWidth(label.width()));
    return why.empty() ? why : label.objectName().toStdString() + " \"" + label.text().toStdString() + "\" " + why;
}

// Every summary the window can show, made of its parts: files copied, already there, failed;
// the player stopped answering; the playlists written, already there, not written, with songs
// left out of them for each reason, or the catalogue unreadable; the ratings' lines; the folder
// not shown.
std::vector<std::pair<RecoverySummary, bool>> everySummary()
{
    std::optional<PlaylistSummary> lists[18];
    lists[1] = PlaylistSummary{.catalogueRead = false};
    for (int parts = 0; parts < 16; ++parts) {
        PlaylistSummary made{.written = parts & 1 ? 7U : 0U, .alreadyThere = parts & 2 ? 7U : 0U, .failed = parts & 4 ? 1U : 0U};
        if (parts & 8) {
            made.songsLeftOut = 4;
            made.songsNotOnPlayer = 1;
            made.songsWithUnlistableNames = 1;
        }
        lists[2 + parts] = made;
    }
    std::vector<std::pair<RecoverySummary, bool>> summaries;
    for (int files = 0; files < 16; ++files)
        for (const std::optional<PlaylistSummary>& playlists : lists)
            for (const bool folderShown : {true, false}) {
                RecoverySummary summary{.copied = files & 1 ? 44U : 0U, .alreadyThere = files & 2 ? 48U : 0U};
                if (files & 4)
                    summary.failed = {{"F00/ABCD.mp3", CopyFailure::NoSpace}, {"F01/EFGH.mp3", CopyFailure::LinkToNothing}};
                summary.files = summary.copied + summary.alreadyThere + summary.failed.size();
                if (files & 8) {
                    summary.stoppedAnsweringAfter = summary.files;
                    summary.files += 36;
                }
                summary.player = "Anna's iPod";
                summary.playlists = playlists;
                summaries.emplace_back(summary, folderShown);
            }
    // Folders of the music that could not be read, beside a failed file and a damaged song, and the
    // music folder itself.
    RecoverySummary unlisted{.files = 45, .copied = 44, .failed = {{"F00/ABCD.mp3", CopyFailure::NoSpace}},
                             .damaged = {{"F01/KEMU.mp3", "KEMU (damaged).mp3", 4096, 3'000'000}},
                             .player = "Anna's iPod",
                             .unlistedFolders = {{"F03", EIO}, {"F07/a folder of a rather long name", EACCES}}};
    summaries.emplace_back(unlisted, true);
    unlisted.unlistedFolders.resize(1);
    unlisted.playlists = lists[5];
    summaries.emplace_back(unlisted, false);
    // The ratings' lines, each of them at its longest: the songs that could not take them, the
    // plays of a Play Counts that belongs to another database, the files that could not be written.
    RecoverySummary rated{.files = 45, .copied = 45, .player = "Anna's iPod"};
    rated.ratings = RatingSummary{.refused = 2,
                                  .libraryFailure = platform::Status::failure("write", "Library.csv", ENOSPC),
                                  .unsyncedUnmatched = true};
    summaries.emplace_back(rated, true);
    rated.ratings = RatingSummary{.logFailure = platform::Status::failure("write", ".scrobbler.log", ENOSPC)};
    summaries.emplace_back(rated, false);
    RecoverySummary unreadMusic{.outputFolderMade = false, .player = "Anna's iPod"};
    unreadMusic.musicFolderFailure = platform::Status::failure("list folder", "/Volumes/Anna's iPod/iPod_Control/Music", EIO);
    summaries.emplace_back(unreadMusic, false);
    return summaries;
}

// Qt's offscreen windows say of each window given a minimum size that they take no size hints:
// that is left out of the test's output while this lives.
class QuietAboutSizeHints {
public:
    QuietAboutSizeHints() { usual_ = qInstallMessageHandler(&QuietAboutSizeHints::handle); }
    ~QuietAboutSizeHints() { qInstallMessageHandler(usual_); }
    QuietAboutSizeHints(const QuietAboutSizeHints&) = delete;
    QuietAboutSizeHints& operator=(const QuietAboutSizeHints&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (!message.contains(QLatin1String("propagateSizeHints")) && usual_)
            usual_(type, context, message);
    }
    static inline QtMessageHandler usual_ = nullptr;
};

// The labels of each finished window that cut off their texts, with the locale's name.
std::vector<std::string> cutOffTexts(const QLocale& locale)
{
    const platform::Translations translations(locale, {QStringLiteral(TRANSLATIONS_FOLDER)});
    const QuietAboutSizeHints quiet;
    std::vector<std::string> found;
    for (const auto& [summary, folderShown] : everySummary()) {
        ProgressWindow window;
        window.show();
        window.showSummary(summary);
        if (!folderShown)
            window.showFolderNotShown(QStringLiteral("/home/anna-maria/Desktop/Songlift"));
        QApplication::processEvents();
        for (const QLabel* label : window.findChildren<QLabel*>())
            if (const std::string why = cutOff(*label); !why.empty())
                found.push_back(locale.name().toStdString() + ": " + why);
        window.hide();
    }
    return found;
}

TEST(FinishedWindowLayout, EveryTextShowsWhole)
{
    // Run at twice the scale, the window must be drawn at it.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1;
    ProgressWindow probe;
    EXPECT_EQ(probe.devicePixelRatio(), scale);
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German, QLocale::Germany)}) {
        const std::vector<std::string> cut = cutOffTexts(locale);
        EXPECT_TRUE(cut.empty()) << cut.size() << " texts cut off, the first: " << cut.front();
    }
}

// The same in a process of its own at twice the scale, where fonts are drawn at other sizes.
TEST(FinishedWindowLayout, EveryTextShowsWholeAtTwiceTheScale)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        GTEST_SKIP() << "already scaled: the test above is this one";
    const testing_support::TempTree scratch;
    const std::string log = scratch / "scaled.log";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    testing_support::ChildProcess scaled({self, "--gtest_filter=FinishedWindowLayout.EveryTextShowsWhole"}, log, -1,
                                         {"QT_SCALE_FACTOR=2", "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(scaled.started());
    ASSERT_TRUE(scaled.waitForEnd(std::chrono::minutes(5)));
    const std::string output = scratch.read("scaled.log");
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace
} // namespace recovery
