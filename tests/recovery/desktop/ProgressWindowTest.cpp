// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window on its own: the counts and the estimate while the copy runs, the stop
// question, the summary of a finished recovery, and the keys and clicks it takes or drops.
#include "ProgressWindow.h"
#include "RecoverySummary.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace recovery {
namespace {

using testing::answerNextQuestion;
using testing::counts;

// The question is taken through its three states: no counts yet, counts known and answered with
// Continue, and the same counts answered with Stop. The sentence about the files needs a total, so
// before the first showProgress() it speaks of the music alone.
TEST(ProgressWindow, TheQuestionNamesTheFilesInTheFolder)
{
    ProgressWindow window;
    QString asked;
    // The answer has to be arranged before confirmStop(), which returns only once the question is
    // closed. By then asked holds the text that the question showed.
    answerNextQuestion("Continue", asked);
    EXPECT_FALSE(window.confirmStop());
    EXPECT_EQ(asked.toStdString(), "Stop the recovery? The music stays on the player.") << "before the list is known";
    // The last two amounts differ on purpose: 2.1 GB have arrived in the folder, while 2.5 GB of
    // the work are done. The question speaks of neither, just of the 708 files out of 10,015.
    window.showProgress(counts(10015, 708, 38'400'000'000, 2'100'000'000, 2'500'000'000));
    answerNextQuestion("Continue", asked);
    EXPECT_FALSE(window.confirmStop());
    EXPECT_EQ(asked.toStdString(), "Stop the recovery? 708 of 10,015 files are copied; the rest stay on the player.");
    answerNextQuestion("Stop", asked);
    EXPECT_TRUE(window.confirmStop());
}

// The copy goes on while the question is open: the question counts with it.
TEST(ProgressWindow, AnOpenQuestionGoesOnCounting)
{
    ProgressWindow window;
    window.showProgress(counts(56, 0));
    QString asked;
    // The timer fires in the event loop that the open question runs, so this code works while
    // confirmStop() below has not yet returned. Started after that call, it would come too late to
    // see the question.
    QTimer::singleShot(10, [&] {
        window.showProgress(counts(56, 20));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The text is read before the question is dismissed, and after showProgress() has changed
        // 0 files to 20. It is the text of the box already open, not of a second one.
        asked = box->text();
        window.dismissStopQuestion();
    });
    // A question dismissed by the program counts as not confirmed, the same result as Continue, so
    // the copy is not stopped by it.
    EXPECT_FALSE(window.confirmStop());
    EXPECT_EQ(asked.toStdString(), "Stop the recovery? 20 of 56 files are copied; the rest stay on the player.");
}

// The total chooses the unit and the amount in the folder is written in the same one, with decimal
// steps of 1000. So 160 GB of 1.5 TB becomes 0.16 TB, written 0.2, and 30,042 bytes of 31,000
// become 30.0 of 31.0 kB. Amounts in plain bytes have no decimal place, and 999,000,000 bytes are
// still megabytes.
TEST(ProgressWindow, TheCountLineGivesTheFilesAndBytesInTheFolder)
{
    const struct {
        ProgressCounts counts;
        const char* line;
    } cases[] = {
        {counts(10015, 0, 38'400'000'000), "0 of 10,015 files, 0.0 of 38.4 GB"},
        {counts(10015, 708, 38'400'000'000, 2'100'000'000, 2'500'000'000), "708 of 10,015 files, 2.1 of 38.4 GB"},
        {counts(1, 0, 0), "0 of 1 file"},  // files without bytes: nothing to say of bytes
        {counts(1, 1, 512, 512, 512), "1 of 1 file, 512 of 512 bytes"},
        {counts(31, 30, 31'000, 30'042, 31'000), "30 of 31 files, 30.0 of 31.0 kB"},
        {counts(3, 1, 999'000'000, 45'000'000, 45'000'000), "1 of 3 files, 45.0 of 999.0 MB"},
        {counts(20000, 2, 1'500'000'000'000, 160'000'000'000, 160'000'000'000), "2 of 20,000 files, 0.2 of 1.5 TB"},
    };
    for (const auto& c : cases) {
        // Each case gets a new window, so its counts are the first that window sees. No time has
        // been measured yet, and the line ends after the bytes even where some are already copied.
        ProgressWindow window;
        window.showProgress(c.counts);
        EXPECT_EQ(window.count()->text().toStdString(), c.line);
    }
}

// Only the numbers follow the locale: the grouping sign in 10.015 and the decimal sign in 2,1. The
// words around them stay English.
TEST(ProgressWindow, SizesAreWrittenInTheUsersLocale)
{
    // A default-constructed QLocale is a copy of the current default, which belongs to the whole
    // process. It is put back before the comparison, so the tests that run later, which expect
    // 10,015 and 2.1, do not inherit the German signs.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ProgressWindow window;
    window.showProgress(counts(10015, 708, 38'400'000'000, 2'100'000'000, 2'100'000'000));
    const std::string line = window.count()->text().toStdString();
    QLocale::setDefault(saved);
    EXPECT_EQ(line, "708 of 10.015 files, 2,1 of 38,4 GB");
}

// "With songs of mixed sizes it said 10 s where 25 s were left": the time left goes by the bytes.
TEST(ProgressWindow, TheTimeLeftGoesByTheBytesAndComesAfterTheFirstSeconds)
{
    // The window reads its time through the lambda, which holds now by reference. Adding
    // milliseconds to now is therefore all it takes to let time pass, and the test waits for
    // nothing.
    qint64 now = 1'000'000;
    ProgressWindow window([&] { return now; });
    // The clock stands still between making the window and these first counts, so the times below
    // can be reckoned from here: 2,999 ms at the next counts, which is too early, then 10,000 ms,
    // which is enough for an estimate.
    window.showProgress(counts(4, 0, 400'000'000));
    EXPECT_EQ(window.status()->text().toStdString(), "Copying the music into the folder Songlift on your desktop…");
    now += 2999;
    window.showProgress(counts(4, 2, 400'000'000, 30'000'000, 30'000'000));
    EXPECT_EQ(window.count()->text().toStdString(), "2 of 4 files, 30.0 of 400.0 MB") << "too early for an estimate";
    // Half the files but a quarter of the bytes in 10 s: 30 s left, not 10.
    now += 7001;
    // The rate is 100 MB in 10 s, so the 300 MB left need 30 s. Reckoned by files, 2 done and 2
    // left would give 10 s.
    window.showProgress(counts(4, 2, 400'000'000, 100'000'000, 100'000'000));
    EXPECT_EQ(window.count()->text().toStdString(), "2 of 4 files, 100.0 of 400.0 MB, about 30 seconds left");
    // The work done counts the files that failed too; the folder holds only those that arrived.
    window.showProgress(counts(4, 2, 400'000'000, 100'000'000, 200'000'000));
    // In the same 10 s the work has now reached 200 MB, which makes 20 MB a second and 10 s for
    // the other 200 MB. The line still shows 100.0 MB, because that part gives what lies in the
    // folder. Using one amount for both would make either the estimate or the count wrong.
    EXPECT_EQ(window.count()->text().toStdString(), "2 of 4 files, 100.0 of 400.0 MB, about 10 seconds left");
    // Together with the 10 s before, 180 s have passed for 300 MB. The 100 MB left take a third of
    // that, 60 s, which is written as 1 minute and not as 60 seconds.
    now += 170'000;  // a long song: its bytes move, the files do not
    window.showProgress(counts(4, 2, 400'000'000, 300'000'000, 300'000'000));
    EXPECT_EQ(window.count()->text().toStdString(), "2 of 4 files, 300.0 of 400.0 MB, about 1 minute left");
    // With no bytes left there is nothing to estimate, so that part of the line goes away instead
    // of saying 0 seconds.
    window.showProgress(counts(4, 4, 400'000'000, 400'000'000, 400'000'000));
    EXPECT_EQ(window.count()->text().toStdString(), "4 of 4 files, 400.0 of 400.0 MB");
}

// A summary without files means a player without music. Otherwise any failed file takes the place
// of the word Done, while files already there count as success: 2 copied and 1 already there make
// up all 3.
TEST(ProgressWindow, StatusLineSaysDoneOnlyWhenEveryFileIsThere)
{
    // Members not named in a summary keep their defaults, so {} is a recovery of no files. In the
    // third case the name holds a line break and a byte that is not UTF-8: they are shown as
    // U+240A and U+FFFD, which keeps one failure on one line of the list. Whether files are "they"
    // or "it" goes by the number that failed, not by the total.
    const struct {
        RecoverySummary summary;
        const char* status;
        const char* failures;
    } cases[] = {
        {{}, "This iPod holds no music files.", ""},
        {{.files = 3, .copied = 2, .alreadyThere = 1}, "Done: the music is in the folder Songlift on your desktop.", ""},
        {{.files = 1002, .copied = 1000, .failed = {{"F00/A.mp3", CopyFailure::NoSpace}, {"F01/two\nlines \xff.mp3", CopyFailure::UnreadableOnPlayer}}},
         "2 of 1,002 files could not be copied; they are listed below.",
         "F00/A.mp3: No space left on the disk\n"
         "F01/two\u240Alines \uFFFD.mp3: The file could not be read from the player"},
        {{.files = 1, .failed = {{"F00/L.mp3", CopyFailure::LinkOutsidePlayer}}},
         "1 of 1 file could not be copied; it is listed below.",
         "F00/L.mp3: A link that points outside the player"},
        {{.files = 1002, .copied = 1001, .failed = {{"F00/A.mp3", CopyFailure::NoSpace}}},
         "1 of 1,002 files could not be copied; it is listed below.",
         "F00/A.mp3: No space left on the disk"},
    };
    for (const auto& c : cases) {
        ProgressWindow window;
        window.showSummary(c.summary);
        EXPECT_EQ(window.status()->text().toStdString(), c.status);
        EXPECT_EQ(window.failures()->toPlainText().toStdString(), c.failures);
    }
}

// A dying player's folders that cannot be listed: each is named with the system's reason, and the
// recovery, which lacks their songs, is never done, nor a player without music.
TEST(ProgressWindow, FoldersThatCouldNotBeReadAreNamedAndTheRecoveryIsNotDone)
{
    // Here the failure is of the music folder itself, so no file was counted and no output folder
    // was made. With zero files the summary would otherwise read like a player without music,
    // which is why the failure has to be looked at first. The status gives the reason for the code
    // but not the path.
    const auto unreadMusic = [](int code) {
        RecoverySummary summary;
        summary.musicFolderFailure = platform::Status::failure("list folder", "/Volumes/Pod/iPod_Control/Music", code);
        summary.outputFolderMade = false;
        return summary;
    };
    // The cases also fix which fact wins the status line. A player that stopped answering comes
    // before unread folders, and unread folders come before failed files and damaged songs. What
    // loses is still told in the list, where folders stand first and the failed or damaged files
    // after them.
    const struct {
        const char* name;
        RecoverySummary summary;
        const char* status;
        const char* count;
        const char* failures;
    } cases[] = {
        {"one folder", {.files = 24, .copied = 24, .unlistedFolders = {{"F03", EIO}}},
         "1 folder of the iPod's music could not be read, and the songs in it are not copied; it is listed below.",
         "24 of 24 files", "F03: the folder could not be read: Input/output error"},
        {"two folders and a file",
         {.files = 3, .copied = 2, .failed = {{"F00/A.mp3", CopyFailure::UnreadableOnPlayer}},
          .unlistedFolders = {{"F03", EIO}, {"F07/deep \xff", EACCES}}},
         "2 folders of the iPod's music could not be read, and the songs in them are not copied; they are listed below.",
         "2 of 3 files",
         "F03: the folder could not be read: Input/output error\n"
         "F07/deep \uFFFD: the folder could not be read: Permission denied\n"
         "F00/A.mp3: The file could not be read from the player"},
        {"every folder", {.unlistedFolders = {{"F00", EIO}}},
         "1 folder of the iPod's music could not be read, and the songs in it are not copied; it is listed below.", "",
         "F00: the folder could not be read: Input/output error"},
        {"a damaged song beside", {.files = 1, .copied = 1, .damaged = {{"F00/K.mp3", "K (damaged).mp3", 512, 1000}},
                                   .unlistedFolders = {{"F03", EIO}}},
         "1 folder of the iPod's music could not be read, and the songs in it are not copied; it is listed below.",
         "1 of 1 file",
         "F03: the folder could not be read: Input/output error\n"
         "F00/K.mp3: damaged, 512 bytes could not be read (in the folder as K (damaged).mp3)"},
        {"the player stopped answering too",
         {.files = 5, .copied = 2, .unlistedFolders = {{"F03", EIO}}, .stoppedAnsweringAfter = 2},
         "The iPod stopped answering after 2 of 5 files. Connect it again and recover again to copy the rest.",
         "2 of 5 files", "F03: the folder could not be read: Input/output error"},
        {"the music folder", unreadMusic(EIO), "The music folder of this iPod could not be read: Input/output error.", "", ""},
        {"the music folder, not this user's", unreadMusic(EACCES),
         "The music folder of this iPod could not be read: Permission denied.", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressWindow window;
        window.showSummary(c.summary);
        EXPECT_EQ(window.status()->text().toStdString(), c.status);
        // Where no file was counted, as with the music folder unread or its one folder unlisted,
        // the count line stays empty instead of saying 0 of 0 files.
        EXPECT_EQ(window.count()->text().toStdString(), c.count);
        EXPECT_EQ(window.failures()->toPlainText().toStdString(), c.failures);
        // The window is not shown here, so isVisible() would be false whatever the list holds.
        // isVisibleTo() asks whether the list would be seen if the window were. The string_view
        // makes the comparison one of text, not of pointers.
        EXPECT_EQ(window.failures()->isVisibleTo(&window), std::string_view(c.failures) != "");
    }
}

// Damaged songs are told apart from whole ones: how many, how much of them could not be read,
// and each with its unreadable amount; a full disk is told once, with how far the copy came.
TEST(ProgressWindow, DamagedSongsAndAFullDiskAreTold)
{
    // A damaged song gives its path on the player, its name in the folder, the bytes that could
    // not be read, its size and, where there are any, the bytes guessed. The summary adds them up:
    // 4,096 + 7,680 + 512 = 12,288 bytes, written 12.3 kB, of three times 3 MB. With guessed bytes
    // it is 4,000 + 512 = 4,512 of 10,000, and the sentence then says "or were guessed", while in
    // the list only the song that has guessed bytes says so.
    const struct {
        const char* name;
        RecoverySummary summary;
        const char* status;
        const char* summaryLine;
        const char* failures;
    } cases[] = {
        {"three damaged",
         {.files = 4, .copied = 4,
          .damaged = {{"F00/KEMU.mp3", "KEMU (damaged).mp3", 4096, 3'000'000},
                      {"F01/ABCD.mp3", "Artist - Title (damaged).mp3", 7680, 3'000'000},
                      {"F02/EFGH.mp3", "EFGH (damaged).mp3", 512, 3'000'000}}},
         "The music is in the folder Songlift on your desktop; 3 songs of it are damaged, listed below.",
         "4 files copied.\n3 songs are damaged: 12.3 kB of 9.0 MB could not be read. They are in the folder as "
         "\u201c\u2026 (damaged)\u201d.",
         "F00/KEMU.mp3: damaged, 4.1 kB could not be read (in the folder as KEMU (damaged).mp3)\n"
         "F01/ABCD.mp3: damaged, 7.7 kB could not be read (in the folder as Artist - Title (damaged).mp3)\n"
         "F02/EFGH.mp3: damaged, 512 bytes could not be read (in the folder as EFGH (damaged).mp3)"},
        {"one read from a guessed place, one unreadable",
         {.files = 2,
          .copied = 2,
          .damaged = {{"F00/A.mp3", "A (damaged).mp3", 0, 5000, 4000}, {"F00/B.mp3", "B (damaged).mp3", 512, 5000}}},
         "The music is in the folder Songlift on your desktop; 2 songs of it are damaged, listed below.",
         "2 files copied.\n2 songs are damaged: 4.5 kB of 10.0 kB could not be read or were guessed. They are in the "
         "folder as \u201c\u2026 (damaged)\u201d.",
         "F00/A.mp3: damaged, 4.0 kB could not be read or were guessed (in the folder as A (damaged).mp3)\n"
         "F00/B.mp3: damaged, 512 bytes could not be read (in the folder as B (damaged).mp3)"},
        {"one damaged beside a failure",
         {.files = 2, .copied = 1, .failed = {{"F00/A.mp3", CopyFailure::UnreadableOnPlayer}},
          .damaged = {{"F00/KEMU.mp3", "KEMU (damaged).mp3", 512, 1000}}},
         "1 of 2 files could not be copied; it is listed below.",
         "1 file copied and 1 file could not be copied.\n1 song is damaged: 512 bytes of 1.0 kB could not be read. It "
         "is in the folder as \u201c\u2026 (damaged)\u201d.",
         "F00/A.mp3: The file could not be read from the player\n"
         "F00/KEMU.mp3: damaged, 512 bytes could not be read (in the folder as KEMU (damaged).mp3)"},
        {"a full disk",
         {.files = 10, .copied = 6, .failed = {{"F00/G.mp3", CopyFailure::NoSpace}}, .diskFullAfter = 6},
         "The disk of the folder Songlift is full after 6 of 10 files. Make room and recover again to copy the rest.",
         "6 files copied and 4 files could not be copied.", "F00/G.mp3: No space left on the disk"},
    };
    // With the full disk one failure is listed, yet the summary says that 4 files could not be
    // copied. That number is what is missing from the folder, 10 - 6, and not the length of the
    // list, since the files after the full disk have no entry of their own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressWindow window;
        window.showSummary(c.summary);
        EXPECT_EQ(window.status()->text().toStdString(), c.status);
        EXPECT_EQ(window.summary()->text().toStdString(), c.summaryLine);
        EXPECT_EQ(window.failures()->toPlainText().toStdString(), c.failures);
    }
}

// After a recovery from an image with a rescue map, the summary says how much of the music lay in
// rescued areas, cut to a tenth so that "100 %" is said only of all of it; nothing without a map.
TEST(ProgressWindow, TheShareOfTheMusicInRescuedAreasIsToldAfterTheDamagedSongs)
{
    using Rescue = image::ImagePlayer::Rescue;
    // Rescue holds the bytes of music and then how many of them lay outside the rescued areas.
    // With 14 of 10,000 outside the share is 99.86 %, cut to 99.8 where rounding would give 99.9.
    // A single byte outside is enough to lose the 100 %. Zero bytes of music give no line, as
    // there is nothing to divide by, and the largest sizes would overflow 64 bits if they were
    // simply multiplied before the division.
    const struct {
        const char* name;
        std::optional<Rescue> rescue;
        const char* line;
    } cases[] = {
        {"no map", std::nullopt, ""},
        {"all rescued", Rescue{9'000'000, 0}, "100 % of the music lay in rescued areas of the image."},
        {"one byte short of all", Rescue{9'000'000, 1}, "99.9 % of the music lay in rescued areas of the image."},
        {"a share cut, not rounded", Rescue{10'000, 14}, "99.8 % of the music lay in rescued areas of the image."},
        {"none rescued", Rescue{10'000, 10'000}, "0.0 % of the music lay in rescued areas of the image."},
        {"a player without music", Rescue{0, 0}, ""},
        {"the largest sizes", Rescue{~std::uint64_t{0}, ~std::uint64_t{0} / 2},
         "50.0 % of the music lay in rescued areas of the image."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgressWindow::rescueLine(c.rescue).toStdString(), c.line);
    }
    // The cases above call rescueLine() without a window. Here the window is given the figures
    // before the summary, and showSummary() puts the line last, after the files and the damaged
    // songs.
    ProgressWindow window;
    window.setRescue(Rescue{10'000, 14});
    window.showSummary({.files = 2, .copied = 2, .damaged = {{"F00/B.mp3", "B (damaged).mp3", 14, 5000}}});
    EXPECT_EQ(window.summary()->text().toStdString(),
              "2 files copied.\n1 song is damaged: 14 bytes of 5.0 kB could not be read. It is in the folder as "
              "\u201c\u2026 (damaged)\u201d.\n99.8 % of the music lay in rescued areas of the image.");
}

// A player gone before the copy is named; one that stopped answering during it is told once,
// with how far the copy came, and the files it kept out count among those not copied, not
// listed; a file that failed before it is listed as ever.
TEST(ProgressWindow, APlayerGoneOrSilentIsToldOnce)
{
    // The player's name arrives as raw bytes. Valid UTF-8 such as \xC3\xA9 is shown as its letter,
    // while a line break and a stray byte are replaced as in file names, so the status stays one
    // line.
    const auto gone = [](const std::string& player) {
        RecoverySummary summary;
        summary.player = player;
        summary.playerGone = true;
        summary.outputFolderMade = false;
        return summary;
    };
    // after counts the files the copy was done with, failed ones included, so the copied files are
    // what remains when those are taken off.
    const auto stopped = [](std::size_t files, std::size_t after, std::vector<FailedCopy> failed) {
        RecoverySummary summary;
        summary.files = files;
        // The size has to be taken before the next line moves the vector into the summary, which
        // leaves failed without its entries.
        summary.copied = after - failed.size();
        summary.failed = std::move(failed);
        summary.stoppedAnsweringAfter = after;
        return summary;
    };
    // In the second stopped case 1,708 files were reached and one of them failed, so 1,707 are
    // copied and 10,015 - 1,707 = 8,308 are not. Only the one that failed by itself is in the
    // list. The rest are told by the status line alone, which keeps thousands of files from being
    // listed for one cause.
    const struct {
        RecoverySummary summary;
        const char* status;
        const char* summaryLine;
        const char* failures;
    } cases[] = {
        {gone("Anna's iPod \xC3\xA9t\xC3\xA9"), "The iPod \"Anna's iPod \u00e9t\u00e9\" is no longer connected.",
         "", ""},
        {gone("Pod\n\xff"), "The iPod \"Pod\u240A\uFFFD\" is no longer connected.",
         "", ""},
        {stopped(56, 20, {}),
         "The iPod stopped answering after 20 of 56 files. Connect it again and recover again to copy the rest.",
         "20 files copied and 36 files could not be copied.", ""},
        {stopped(10015, 1708, {{"F00/L.mp3", CopyFailure::LinkOutsidePlayer}}),
         "The iPod stopped answering after 1,708 of 10,015 files. Connect it again and recover again to copy the rest.",
         "1,707 files copied and 8,308 files could not be copied.", "F00/L.mp3: A link that points outside the player"},
        {stopped(1, 0, {}),
         "The iPod stopped answering after 0 of 1 file. Connect it again and recover again to copy the rest.",
         "1 file could not be copied.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ProgressWindow window;
        window.showSummary(c.summary);
        EXPECT_EQ(window.status()->text().toStdString(), c.status);
        EXPECT_EQ(window.summary()->text().toStdString(), c.summaryLine);
        EXPECT_EQ(window.failures()->toPlainText().toStdString(), c.failures);
        EXPECT_EQ(window.failures()->isVisibleTo(&window), *c.failures != '\0');
    }
}

// An output folder that could not be made is told once, with its path and the system's reason;
// no file is listed for it, and the count says that none was copied.
TEST(ProgressWindow, AnOutputFolderThatCouldNotBeMadeIsToldOnceWithItsReason)
{
    // No entry is put in failed for the files, although none of them was copied. The window has to
    // work out the 42 missing ones from files alone.
    const auto unmade = [](std::size_t files, int code) {
        RecoverySummary summary;
        summary.files = files;
        summary.outputFolderMade = false;
        summary.outputFolderFailure = platform::Status::failure("create", "/home/u/Desktop/Songlift", code);
        summary.outputFolder = "/home/u/Desktop/Songlift";
        return summary;
    };
    // Without any files the count and the summary are empty, but the status still names the folder
    // and the reason. The folder that could not be made therefore comes before the sentence about
    // a player without music.
    const struct {
        RecoverySummary summary;
        const char* status;
        const char* count;
        const char* summaryLine;
    } cases[] = {
        {unmade(42, EACCES), "The folder /home/u/Desktop/Songlift could not be made: Permission denied.", "0 of 42 files",
         "42 files could not be copied."},
        {unmade(1, ENOTDIR), "The folder /home/u/Desktop/Songlift could not be made: Not a directory.", "0 of 1 file",
         "1 file could not be copied."},
        {unmade(0, EROFS), "The folder /home/u/Desktop/Songlift could not be made: Read-only file system.", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ProgressWindow window;
        window.showSummary(c.summary);
        EXPECT_EQ(window.status()->text().toStdString(), c.status);
        EXPECT_EQ(window.count()->text().toStdString(), c.count);
        EXPECT_EQ(window.summary()->text().toStdString(), c.summaryLine);
        EXPECT_EQ(window.failures()->toPlainText().toStdString(), "");
        EXPECT_FALSE(window.failures()->isVisibleTo(&window));
    }
}

// The noun and the verb go by the total and not by the number done: "0 of 1 file is copied",
// although it is zero. The same window is used throughout, so each call also has to replace what
// the one before it wrote.
TEST(ProgressWindow, OneFileIsCountedInTheSingular)
{
    ProgressWindow window;
    window.showProgress(counts(1, 0));
    EXPECT_EQ(window.count()->text().toStdString(), "0 of 1 file");
    window.showProgress(counts(1, 1));
    EXPECT_EQ(window.count()->text().toStdString(), "1 of 1 file");
    // The count goes back from 1 to 0, and the question below must use these latest counts.
    window.showProgress(counts(1, 0));
    QString asked;
    answerNextQuestion("Continue", asked);
    // The answer is of no interest here. The call is made for the text it leaves in asked.
    window.confirmStop();
    EXPECT_EQ(asked.toStdString(), "Stop the recovery? 0 of 1 file is copied; the rest stay on the player.");
    window.showSummary({.files = 1, .copied = 1});
    EXPECT_EQ(window.count()->text().toStdString(), "1 of 1 file");
    window.showSummary({.files = 2, .copied = 2});
    EXPECT_EQ(window.count()->text().toStdString(), "2 of 2 files");
}

// The count line after the end gives the files in the folder, and the bytes the last counts gave.
TEST(ProgressWindow, TheSummaryCountsTheFilesInTheFolder)
{
    ProgressWindow window;
    // The 560 MB of work done include what failed, and the folder holds 200 MB. The line after the
    // end must keep the 200, next to 12 copied and 8 already there, which make the 20 files.
    window.showProgress(counts(56, 20, 560'000'000, 200'000'000, 560'000'000));
    window.showSummary({.files = 56, .copied = 12, .alreadyThere = 8, .failed = {{"F00/A.mp3", CopyFailure::UnreadableOnPlayer}}});
    EXPECT_EQ(window.count()->text().toStdString(), "20 of 56 files, 200.0 of 560.0 MB");
}

// The longest count lines fit the window as it opens: neither it nor its bar moves.
TEST(ProgressWindow, TheBarKeepsItsPlaceWhenTheEstimateIsAdded)
{
    ProgressWindow window;
    // The window is really shown, because its layout gets the geometry compared below from that.
    window.show();
    // The places are measured with a count line already in the window. The events are handled
    // first, so that the layout has settled and later differences come from the longer texts
    // alone.
    window.showProgress(counts(10015, 708, 38'400'000'000, 2'100'000'000, 2'100'000'000));
    QApplication::processEvents();
    const QRect bar = window.bar()->geometry();
    const QSize size = window.size();
    const int lineHeight = window.count()->height();
    // The texts are put straight into the label, so these long lines need neither counts nor a
    // clock that would produce them.
    for (const char* text : {"10,015 of 10,015 files, about 55 seconds left", "10,015 of 10,015 files, about 45 minutes left",
                             "10,015 of 10,015 files, 999.9 of 999.9 GB, about 55 seconds left",
                             "10,015 of 10,015 files, 1,000.0 of 1,000.0 MB, about 45 minutes left"}) {
        window.count()->setText(text);
        // A changed text merely asks for a new layout later. activate() does it at once, and
        // without it the old geometry could be compared with itself.
        window.layout()->activate();
        QApplication::processEvents();
        EXPECT_EQ(window.bar()->geometry(), bar) << text;
        EXPECT_EQ(window.size(), size) << text;
        EXPECT_EQ(window.count()->height(), lineHeight) << text << " takes a second line";
    }
    window.hide();
}

// Return is tried twice, first with the focus where the window put it and then on the button
// itself. A default button would take the key from elsewhere in the window, so the button must not
// be the default during the copy, and it must also drop a Return of its own.
TEST(ProgressWindow, ReturnDuringTheCopyDoesNothing)
{
    qint64 now = 0;
    ProgressWindow window([&] { return now; });
    int quits = 0;
    QObject::connect(&window, &ProgressWindow::quitRequested, [&] { ++quits; });
    window.show();
    window.showProgress(counts(10, 3));
    EXPECT_FALSE(window.quitButton()->isDefault());
    // The clock is moved past the time in which the window drops input anyway. Otherwise the keys
    // could be dropped for that reason, and the test would say nothing about the copy.
    now += testing::pastTheInputGuard;
    testing::pressReturn(window);
    window.quitButton()->setFocus();
    testing::pressReturn(window);
    EXPECT_EQ(quits, 0);
    window.hide();
}

// The summary's line about the playlists: nothing when none were asked for, the lists written
// and the songs left out of them, and why there are none when the catalogue could not be read.
TEST(ProgressWindowPlaylists, TheLineSaysWhatBecameOfThePlaylists)
{
    // songsLeftOut is the whole number, and the other two song counts are parts of it. In the last
    // case 6 - 2 - 1 = 3 songs could not be copied. Where the parts make up the whole, that clause
    // is left out. "It" or "them" goes by the number of playlists, "is" or "are" by the songs. No
    // summary at all gives an empty line, while an empty one still says "0 playlists written."
    const struct {
        std::optional<PlaylistSummary> playlists;
        const char* line;
    } cases[] = {
        {std::nullopt, ""},
        {PlaylistSummary{.catalogueRead = false},
         "The player's catalogue could not be read; the songs are copied, the playlists are not."},
        {PlaylistSummary{.written = 3, .songsLeftOut = 2}, "3 playlists written; 2 songs in them could not be copied."},
        {PlaylistSummary{.written = 1, .songsLeftOut = 1}, "1 playlist written; 1 song in it could not be copied."},
        {PlaylistSummary{.written = 1, .songsLeftOut = 4}, "1 playlist written; 4 songs in it could not be copied."},
        {PlaylistSummary{.written = 2, .songsLeftOut = 1}, "2 playlists written; 1 song in them could not be copied."},
        {PlaylistSummary{.written = 1}, "1 playlist written."},
        {PlaylistSummary{}, "0 playlists written."},
        // A re-run: what is zero is left out, as in the files' sentence.
        {PlaylistSummary{.alreadyThere = 3}, "3 playlists already there."},
        {PlaylistSummary{.alreadyThere = 7, .songsLeftOut = 1, .songsNotOnPlayer = 1},
         "7 playlists already there; 1 song in them is not on the iPod."},
        {PlaylistSummary{.written = 2, .alreadyThere = 1, .failed = 1},
         "2 playlists written, 1 playlist already there and 1 playlist could not be written."},
        {PlaylistSummary{.failed = 1, .songsLeftOut = 2, .songsNotOnPlayer = 2},
         "1 playlist could not be written; 2 songs in it are not on the iPod."},
        // The catalogue names a song whose file the player has lost: no copy failed.
        {PlaylistSummary{.written = 7, .songsLeftOut = 1, .songsNotOnPlayer = 1},
         "7 playlists written; 1 song in them is not on the iPod."},
        {PlaylistSummary{.written = 1, .songsLeftOut = 1, .songsWithUnlistableNames = 1},
         "1 playlist written; 1 song in it has a name that a playlist cannot hold."},
        {PlaylistSummary{.written = 2, .songsLeftOut = 2, .songsWithUnlistableNames = 2},
         "2 playlists written; 2 songs in them have names that a playlist cannot hold."},
        {PlaylistSummary{.written = 3, .alreadyThere = 2, .songsLeftOut = 6, .songsNotOnPlayer = 2, .songsWithUnlistableNames = 1},
         "3 playlists written and 2 playlists already there; 3 songs in them could not be copied; 2 songs in them are "
         "not on the iPod; 1 song in them has a name that a playlist cannot hold."},
    };
    for (const auto& c : cases) {
        RecoverySummary summary;
        summary.playlists = c.playlists;
        EXPECT_EQ(ProgressWindow::playlistLine(summary).toStdString(), c.line);
    }
}

// Where the desktop could not show the folder, the window says where it is, and the path can be
// selected to be copied.
TEST(ProgressWindow, AFolderThatCouldNotBeShownIsNamed)
{
    ProgressWindow window;
    // isVisible() is true only in a window that is shown, so without this the checks that the
    // label is hidden would pass for the wrong reason.
    window.show();
    EXPECT_FALSE(window.folder()->isVisible());
    window.showSummary({.files = 1, .copied = 1});
    EXPECT_FALSE(window.folder()->isVisible()) << "a folder shown needs no word";
    // This comes after the summary and must leave it as it was: the folder has a label of its own,
    // and the summary still says "1 file copied."
    window.showFolderNotShown("/home/ann/Desktop/Songlift");
    EXPECT_TRUE(window.folder()->isVisible());
    EXPECT_EQ(window.folder()->text().toStdString(), "The folder is /home/ann/Desktop/Songlift.");
    EXPECT_TRUE(window.folder()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(window.summary()->text().toStdString(), "1 file copied.");
    window.hide();
}

} // namespace
} // namespace recovery
