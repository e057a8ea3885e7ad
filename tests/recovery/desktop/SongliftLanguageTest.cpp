// SPDX-License-Identifier: GPL-3.0-or-later
// Songlift in the user's language: the windows, the question, the failure reasons and the counts
// in German with a German locale, and today's English texts with an English or unknown one.
#include "ImageOpening.h"
#include "MainWindowFile.h"
#include "ProgressWindow.h"
#include "RecoverySummary.h"
#include "Sandbox.h"
#include "SelectionWindow.h"
#include "Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>

namespace recovery {
namespace {

const QStringList catalogueFolders{QStringLiteral(TRANSLATIONS_FOLDER)};

ProgressCounts counts(std::uint64_t files, std::uint64_t inFolder, std::uint64_t bytes = 0, std::uint64_t bytesInFolder = 0)
{
    return {files, inFolder, bytes, bytesInFolder, bytesInFolder};
}

// The texts a window shows: its title, its labels' and buttons' texts (the mnemonics' "&" left
// out) and the names its controls have for a screen reader, named by the objects that show them.
std::map<QString, QString> textsOf(const QWidget& window)
{
    std::map<QString, QString> texts{{QStringLiteral("title"), window.windowTitle()}};
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts[label->objectName()] = label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        texts[button->objectName()] = button->text().remove(QLatin1Char('&'));
    for (const QWidget* widget : window.findChildren<QWidget*>())
        if (!widget->accessibleName().isEmpty())
            texts["accessible." + widget->objectName()] = widget->accessibleName();
    return texts;
}

// The question that confirmStop() asks, its text and its buttons' texts, answered "Continue".
QStringList stopQuestion(ProgressWindow& window)
{
    QStringList asked;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QTimer::singleShot(10, answer);
            return;
        }
        asked << box->text();
        for (QAbstractButton* button : box->buttons())
            asked << button->text().remove(QLatin1Char('&'));
        box->escapeButton()->click();
    };
    QTimer::singleShot(10, answer);
    EXPECT_FALSE(window.confirmStop());
    return asked;
}

// Both windows of the program on a machine without a player, and the progress window at the
// end of a recovery with failures: every text they show.
std::map<QString, QString> programTexts()
{
    const testing_support::Sandbox sandbox;
    MainWindowFile nib;
    nib.awakeFromNib();
    std::map<QString, QString> texts;
    for (const auto& [name, text] : textsOf(nib.selectionWindow()))
        texts["selection." + name] = text;
    nib.selectionWindow().hide();
    ProgressWindow& progress = nib.progressWindow();
    for (const auto& [name, text] : textsOf(progress))
        texts["progress." + name] = text;
    progress.showProgress(counts(10015, 708, 38'400'000'000, 2'100'000'000));
    texts["progress.copying"] = progress.status()->text();
    texts["progress.counting"] = progress.count()->text();
    const QStringList question = stopQuestion(progress);
    for (int index = 0; index < question.size(); ++index)
        texts["question." + QString::number(index)] = question[index];
    RecoverySummary summary{.files = 10015,
                            .copied = 9000,
                            .alreadyThere = 1013,
                            .failed = {{"F00/A.mp3", CopyFailure::NoSpace}, {"F01/B.mp3", CopyFailure::LinkToNothing}}};
    progress.showSummary(summary);
    for (const auto& [name, text] : textsOf(progress))
        texts["done." + name] = text;
    texts["done.failures"] = progress.failures()->toPlainText();
    summary.playlists = PlaylistSummary{.written = 3, .songsLeftOut = 2};
    texts["done.playlists"] = ProgressWindow::playlistLine(summary);
    summary.playlists = PlaylistSummary{.catalogueRead = false};
    texts["done.noCatalogue"] = ProgressWindow::playlistLine(summary);
    ProgressWindow damaged;
    damaged.showSummary({.files = 3,
                         .copied = 3,
                         // Sizes of megabytes: locales name a kilobyte differently ("kB", "KB").
                         .damaged = {{"F00/KEMU.mp3", "KEMU (damaged).mp3", 1'250'000, 4'500'000},
                                     {"F01/ABCD.mp3", "ABCD (damaged).mp3", 2'000'000, 4'500'000}}});
    texts["damaged.status"] = damaged.status()->text();
    texts["damaged.summary"] = damaged.summary()->text();
    texts["damaged.failures"] = damaged.failures()->toPlainText();
    ProgressWindow full;
    full.showSummary({.files = 10, .copied = 6, .failed = {{"F00/G.mp3", CopyFailure::NoSpace}}, .diskFullAfter = 6});
    texts["diskFull.status"] = full.status()->text();
    ProgressWindow unlisted;
    unlisted.showSummary({.files = 24, .copied = 24, .unlistedFolders = {{"F03", EIO}, {"F07", EIO}}});
    texts["unlisted.status"] = unlisted.status()->text();
    texts["unlisted.failures"] = unlisted.failures()->toPlainText();
    ProgressWindow unreadMusic;
    RecoverySummary unread;
    unread.musicFolderFailure = platform::Status::failure("list folder", "/Volumes/Pod/iPod_Control/Music", EIO);
    unreadMusic.showSummary(unread);
    texts["unreadMusic.status"] = unreadMusic.status()->text();
    texts["rescue.line"] = ProgressWindow::rescueLine(image::ImagePlayer::Rescue{10'000, 14});
    // A map that does not hold together: the image is not even opened.
    texts["rescue.badMap"] = ImageOpening::open("/nonexistent/pod.img", "/dev/null").failure;
    return texts;
}

TEST(SongliftLanguage, AGermanLocaleGivesGermanTextsAndNumbers)
{
    const std::map<QString, QString> english = programTexts();
    std::map<QString, QString> german;
    {
        const platform::Translations translations(QLocale(QLocale::German, QLocale::Germany), catalogueFolders);
        EXPECT_EQ(translations.language().toStdString(), "de");
        german = programTexts();
    }
    EXPECT_EQ(programTexts(), english) << "the German catalogue outlived its translations";

    EXPECT_EQ(german["selection.message"].toStdString(), "Kein iPod gefunden\nSchließen Sie Ihren iPod an; er erscheint dann hier.");
    EXPECT_EQ(german["selection.recover"].toStdString(), "Retten");
    EXPECT_EQ(german["selection.quit"].toStdString(), "Beenden");
    EXPECT_EQ(german["selection.nameAfterTags"].toStdString(), "Songs nach Interpret und Titel benennen");
    EXPECT_EQ(german["progress.counting"].toStdString(), "708 von 10.015 Dateien, 2,1 von 38,4 GB");
    EXPECT_EQ(german["question.0"].toStdString(),
              "Die Rettung anhalten? 708 von 10.015 Dateien sind kopiert; der Rest bleibt auf dem Player.");
    EXPECT_EQ((QStringList{german["question.1"], german["question.2"]}), (QStringList{"Weiter", "Anhalten"}));
    EXPECT_EQ(german["done.status"].toStdString(), "2 von 10.015 Dateien konnten nicht kopiert werden; sie sind unten aufgeführt.");
    EXPECT_EQ(german["done.summary"].toStdString(),
              "9.000 Dateien kopiert, 1.013 Dateien schon vorhanden und 2 Dateien konnten nicht kopiert werden.");
    EXPECT_EQ(german["done.failures"].toStdString(),
              "F00/A.mp3: Kein Platz mehr auf dem Datenträger\nF01/B.mp3: Eine Verknüpfung, die ins Leere zeigt");
    EXPECT_EQ(german["done.title"].toStdString(), "Songlift: Rettung abgeschlossen");
    EXPECT_EQ(german["damaged.summary"].toStdString(),
              "3 Dateien kopiert.\n2 Titel sind beschädigt: 3,3 MB von 9,0 MB konnten nicht gelesen werden. Sie liegen im "
              "Ordner als \u201e\u2026 (damaged)\u201c.");
    EXPECT_EQ(german["damaged.failures"].toStdString(),
              "F00/KEMU.mp3: beschädigt, 1,3 MB konnten nicht gelesen werden (im Ordner als KEMU (damaged).mp3)\n"
              "F01/ABCD.mp3: beschädigt, 2,0 MB konnten nicht gelesen werden (im Ordner als ABCD (damaged).mp3)");
    EXPECT_EQ(german["rescue.line"].toStdString(), "99,8 % der Musik lagen in geretteten Bereichen des Abbilds.");
    EXPECT_EQ(german["rescue.badMap"].toStdString(),
              "Die Rettungskarte /dev/null kann nicht verwendet werden: sie enthält keine Statuszeile, nur Kommentare.");
    EXPECT_EQ(german["done.playlists"].toStdString(),
              "3 Wiedergabelisten geschrieben; 2 Titel darin konnten nicht kopiert werden.");
    EXPECT_EQ(german["unlisted.status"].toStdString(),
              "2 Ordner der Musik des iPod konnten nicht gelesen werden, die Titel darin sind nicht kopiert; sie sind "
              "unten aufgeführt.");
    // The system's reason is in the language of the system's own messages.
    EXPECT_TRUE(german["unlisted.failures"].startsWith("F03: Der Ordner konnte nicht gelesen werden: "))
        << german["unlisted.failures"].toStdString();
    EXPECT_TRUE(german["unreadMusic.status"].startsWith("Der Musikordner dieses iPod konnte nicht gelesen werden: "))
        << german["unreadMusic.status"].toStdString();

    // Every text that the English windows show is another one in German, but the program's name.
    ASSERT_EQ(german.size(), english.size());
    for (const auto& [name, text] : english) {
        SCOPED_TRACE(name.toStdString());
        if (text.isEmpty() || text == QLatin1String("Songlift"))
            continue;
        EXPECT_NE(german[name].toStdString(), text.toStdString());
    }
}

// Each count of the playlists' line takes the singular at one and the plural otherwise, each on
// its own (one list written with four songs left out, two with one), in English and in German;
// what is zero is left out.
TEST(SongliftLanguage, ThePlaylistsLineCountsInBothLanguages)
{
    const struct {
        PlaylistSummary lists;
        const char* english;
        const char* german;
    } cases[] = {
        {{.written = 1}, "1 playlist written.", "1 Wiedergabeliste geschrieben."},
        {{}, "0 playlists written.", "0 Wiedergabelisten geschrieben."},
        {{.written = 1234}, "1,234 playlists written.", "1.234 Wiedergabelisten geschrieben."},
        {{.written = 1, .alreadyThere = 1, .failed = 1, .songsLeftOut = 1},
         "1 playlist written, 1 playlist already there and 1 playlist could not be written; 1 song in them could not be "
         "copied.",
         "1 Wiedergabeliste geschrieben, 1 Wiedergabeliste schon vorhanden und 1 Wiedergabeliste konnte nicht "
         "geschrieben werden; 1 Titel darin konnte nicht kopiert werden."},
        {{.written = 3, .alreadyThere = 2, .failed = 4, .songsLeftOut = 2},
         "3 playlists written, 2 playlists already there and 4 playlists could not be written; 2 songs in them could "
         "not be copied.",
         "3 Wiedergabelisten geschrieben, 2 Wiedergabelisten schon vorhanden und 4 Wiedergabelisten konnten nicht "
         "geschrieben werden; 2 Titel darin konnten nicht kopiert werden."},
        {{.written = 1, .songsLeftOut = 4}, "1 playlist written; 4 songs in it could not be copied.",
         "1 Wiedergabeliste geschrieben; 4 Titel darin konnten nicht kopiert werden."},
        {{.written = 2, .songsLeftOut = 1}, "2 playlists written; 1 song in them could not be copied.",
         "2 Wiedergabelisten geschrieben; 1 Titel darin konnte nicht kopiert werden."},
        {{.alreadyThere = 7, .songsLeftOut = 1, .songsNotOnPlayer = 1},
         "7 playlists already there; 1 song in them is not on the iPod.",
         "7 Wiedergabelisten schon vorhanden; 1 Titel darin ist nicht auf dem iPod."},
        {{.written = 1, .songsLeftOut = 3, .songsNotOnPlayer = 3}, "1 playlist written; 3 songs in it are not on the iPod.",
         "1 Wiedergabeliste geschrieben; 3 Titel darin sind nicht auf dem iPod."},
        {{.written = 2, .songsLeftOut = 3, .songsNotOnPlayer = 1, .songsWithUnlistableNames = 1},
         "2 playlists written; 1 song in them could not be copied; 1 song in them is not on the iPod; 1 song in them "
         "has a name that a playlist cannot hold.",
         "2 Wiedergabelisten geschrieben; 1 Titel darin konnte nicht kopiert werden; 1 Titel darin ist nicht auf dem "
         "iPod; 1 Titel darin hat einen Namen, den eine Wiedergabeliste nicht fassen kann."},
        {{.written = 1, .songsLeftOut = 2, .songsWithUnlistableNames = 2},
         "1 playlist written; 2 songs in it have names that a playlist cannot hold.",
         "1 Wiedergabeliste geschrieben; 2 Titel darin haben Namen, die eine Wiedergabeliste nicht fassen kann."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        RecoverySummary summary;
        summary.playlists = c.lists;
        EXPECT_EQ(ProgressWindow::playlistLine(summary).toStdString(), c.english);
        const platform::Translations translations(QLocale(QLocale::German, QLocale::Germany), catalogueFolders);
        EXPECT_EQ(ProgressWindow::playlistLine(summary).toStdString(), c.german);
    }
}

// The ratings' lines: the songs that could not take them and the plays kept since the last sync,
// each counted in the singular at one and the plural otherwise, in English and in German, the
// plays left out for a Play Counts of another database, and the files that could not be written
// with the system's reason.
TEST(SongliftLanguage, TheRatingsLinesCountInBothLanguages)
{
    const struct {
        RatingSummary ratings;
        const char* english;
        const char* german;
    } cases[] = {
        {{}, "", ""},
        {{.refused = 1}, "1 song could not take its ratings.", "1 Titel konnte seine Bewertung nicht aufnehmen."},
        {{.refused = 12}, "12 songs could not take their ratings.", "12 Titel konnten ihre Bewertungen nicht aufnehmen."},
        {{.unsyncedPlays = 1}, "1 play made on the iPod since its last sync is kept in .scrobbler.log.",
         "1 Wiedergabe auf dem iPod seit seiner letzten Synchronisierung ist in .scrobbler.log festgehalten."},
        {{.refused = 2, .unsyncedPlays = 1312},
         "2 songs could not take their ratings.\n1,312 plays made on the iPod since its last sync are kept in "
         ".scrobbler.log.",
         "2 Titel konnten ihre Bewertungen nicht aufnehmen.\n1.312 Wiedergaben auf dem iPod seit seiner letzten "
         "Synchronisierung sind in .scrobbler.log festgehalten."},
        {{.unsyncedUnmatched = true},
         "The plays made on the iPod since its last sync could not be matched to its songs (its Play Counts file does "
         "not belong to its database) and are not kept.",
         "Die Wiedergaben auf dem iPod seit seiner letzten Synchronisierung konnten seinen Titeln nicht zugeordnet "
         "werden (seine Datei „Play Counts“ gehört nicht zu seiner Datenbank) und werden nicht übernommen."},
        {{.libraryFailure = platform::Status::failure("write", "Library.csv", ENOSPC)},
         "The table of the songs, Library.csv, could not be written: No space left on device.",
         "Die Tabelle der Songs, Library.csv, konnte nicht geschrieben werden: No space left on device."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.english);
        RecoverySummary summary;
        summary.ratings = c.ratings;
        EXPECT_EQ(ProgressWindow::ratingLines(summary).toStdString(), c.english);
        const platform::Translations translations(QLocale(QLocale::German, QLocale::Germany), catalogueFolders);
        EXPECT_EQ(ProgressWindow::ratingLines(summary).toStdString(), c.german);
    }
    EXPECT_EQ(ProgressWindow::ratingLines(RecoverySummary{}).toStdString(), "") << "the box was not checked";
}

// The folder's place, where the desktop could not show it, in German too.
TEST(SongliftLanguage, TheFoldersPlaceIsToldInGerman)
{
    const platform::Translations translations(QLocale(QLocale::German, QLocale::Germany), catalogueFolders);
    ProgressWindow window;
    window.showFolderNotShown(QStringLiteral("/home/anna/Schreibtisch/Songlift"));
    EXPECT_EQ(window.folder()->text().toStdString(), "Der Ordner ist /home/anna/Schreibtisch/Songlift.");
    EXPECT_EQ(window.folder()->accessibleName().toStdString(), "Wo der Ordner liegt");
}

// Qt's own texts come in the same language: the buttons of its standard dialogs.
TEST(SongliftLanguage, QtsOwnTextsFollowTheLanguage)
{
    const platform::Translations translations(QLocale(QLocale::German, QLocale::Germany), catalogueFolders);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Songlift"), QString(), QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')).toStdString(), "Abbrechen");
}

// An English locale, the "C" locale and a language without a catalogue give today's texts, with
// the counts in the singular where they are one and English numbers where the locale has none.
TEST(SongliftLanguage, AnEnglishOrUnknownLocaleGivesTodaysTexts)
{
    const std::map<QString, QString> expected = programTexts();  // the tests' own English (US)
    EXPECT_EQ(expected.at("progress.counting").toStdString(), "708 of 10,015 files, 2.1 of 38.4 GB");
    const struct {
        QLocale locale;
        const char* language;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en"},
        {QLocale::c(), "en"},
        {QLocale(QStringLiteral("xx_YY")), "en"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "en"},  // no catalogue; grouped as in English
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const platform::Translations translations(c.locale, catalogueFolders);
        EXPECT_EQ(translations.language().toStdString(), c.language);
        EXPECT_EQ(programTexts(), expected);
    }
    ProgressWindow window;
    window.showProgress(counts(1, 0));
    EXPECT_EQ(window.count()->text().toStdString(), "0 of 1 file");
}

// The finished window says what happened in one sentence of the parts that are not zero; a
// player without files has no count and no sentence, its status line says it all.
TEST(SongliftLanguage, TheSummaryLeavesOutWhatIsZero)
{
    const struct {
        RecoverySummary summary;
        const char* count;
        const char* sentence;
    } cases[] = {
        {{}, "", ""},
        {{.files = 31, .copied = 31}, "31 of 31 files", "31 files copied."},
        {{.files = 1, .copied = 1}, "1 of 1 file", "1 file copied."},
        {{.files = 3, .alreadyThere = 3}, "3 of 3 files", "3 files already there."},
        {{.files = 3, .copied = 2, .alreadyThere = 1}, "3 of 3 files", "2 files copied and 1 file already there."},
        {{.files = 1, .failed = {{"F00/A.mp3", CopyFailure::NoSpace}}}, "0 of 1 file", "1 file could not be copied."},
        {{.files = 1002, .copied = 1000, .alreadyThere = 1, .failed = {{"F00/A.mp3", CopyFailure::NoSpace}}},
         "1,001 of 1,002 files",
         "1,000 files copied, 1 file already there and 1 file could not be copied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        ProgressWindow window;
        window.showSummary(c.summary);
        EXPECT_EQ(window.count()->text().toStdString(), c.count);
        EXPECT_EQ(window.summary()->text().toStdString(), c.sentence);
    }
}

} // namespace
} // namespace recovery
