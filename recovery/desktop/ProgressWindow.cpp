// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressWindow.h"

#include "ReadableName.h"
#include "ui_ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace recovery {
namespace {

// Input that arrives this soon after the window was shown was aimed at the window before it.
constexpr int extraGuardMilliseconds = 250;

// A count in the user's locale: "10,015", "10.015" in German.
QString number(std::uint64_t value) { return QLocale().toString(static_cast<qulonglong>(value)); }

// The count that chooses the plural form, which Qt takes as an int: a count beyond it is plural.
// The texts show the count itself as %1 or %2.
int pluralOf(std::uint64_t value) { return value > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(value); }

// "708 of 10,015 files", "1 of 1 file": the noun agrees with the total.
QString countText(std::uint64_t value, std::uint64_t total)
{
    return ProgressWindow::tr("%1 of %2 file(s)", nullptr, pluralOf(total)).arg(number(value), number(total));
}

// The decimal unit that suits `total` bytes, as file browsers show sizes, and its name in the
// user's locale.
struct SizeUnit {
    double bytes = 1;
    int power = 0;
    QString name;

    explicit SizeUnit(std::uint64_t total)
    {
        while (power < 6 && static_cast<double>(total) >= bytes * 1000) {
            bytes *= 1000;
            ++power;
        }
        // The locale's own name of the unit, as it writes a size of one such unit ("1.0 GB").
        const QString one = QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
        name = one.mid(one.lastIndexOf(u' ') + 1);
    }
    // `value` in this unit, with one decimal but for bytes, in the user's locale.
    QString figure(std::uint64_t value) const
    {
        const QLocale locale;
        return power == 0 ? locale.toString(static_cast<qulonglong>(value))
                          : locale.toString(static_cast<double>(value) / bytes, 'f', 1);
    }
};

// "2.1 of 38.4 GB": both in the unit that suits `total`, in decimal units as file browsers show
// sizes, with one decimal, in the user's locale ("2,1 of 38,4 GB" in German).
QString bytesText(std::uint64_t done, std::uint64_t total)
{
    const SizeUnit unit(total);
    return ProgressWindow::tr("%1 of %2 %3").arg(unit.figure(done), unit.figure(total), unit.name);
}

// "12.3 kB": `bytes` in the unit that suits it.
QString sizeText(std::uint64_t bytes)
{
    const SizeUnit unit(bytes);
    //: A size: %1 the figure, %2 its unit ("12.3 kB").
    return ProgressWindow::tr("%1 %2").arg(unit.figure(bytes), unit.name);
}

// The sentence on the damaged songs of `summary`; empty where there are none.
QString damagedLine(const RecoverySummary& summary)
{
    const std::size_t songs = summary.damaged.size();
    if (songs == 0)
        return {};
    std::uint64_t unreadable = 0;
    std::uint64_t guessed = 0;
    std::uint64_t size = 0;
    for (const DamagedCopy& damaged : summary.damaged) {
        unreadable += damaged.unreadable;
        guessed += damaged.guessed;
        size += damaged.size;
    }
    if (guessed > 0)
        //: %1 the number of songs, %2 the bytes that could not be read or whose place on the disk was guessed
        //: (a damaged file system's), %3 the songs' bytes in all.
        return ProgressWindow::tr("%1 song(s) are damaged: %2 of %3 could not be read or were guessed. They are in the "
                                  "folder as “… (damaged)”.",
                                  nullptr, pluralOf(songs))
            .arg(number(songs), sizeText(unreadable + guessed), sizeText(size));
    //: %1 the number of songs, %2 the bytes that could not be read, %3 the songs' bytes in all.
    return ProgressWindow::tr("%1 song(s) are damaged: %2 of %3 could not be read. They are in the folder as “… (damaged)”.",
                              nullptr, pluralOf(songs))
        .arg(number(songs), sizeText(unreadable), sizeText(size));
}

// The count line: the files in the folder and, where the files hold any, their bytes.
QString countLine(std::uint64_t filesInFolder, std::uint64_t files, std::uint64_t bytesInFolder, std::uint64_t bytes)
{
    QString text = countText(filesInFolder, files);
    if (bytes > 0)
        text = ProgressWindow::tr("%1, %2").arg(text, bytesText(bytesInFolder, bytes));
    return text;
}

// The system's reason for the errno value `code`, in the user's language where the system has it.
QString reasonOf(int code) { return QString::fromLocal8Bit(::strerror(code)); }

QString reasonText(CopyFailure reason)
{
    switch (reason) {
    case CopyFailure::NoSpace: return ProgressWindow::tr("No space left on the disk");
    case CopyFailure::UnreadableOnPlayer: return ProgressWindow::tr("The file could not be read from the player");
    case CopyFailure::LinkOutsidePlayer: return ProgressWindow::tr("A link that points outside the player");
    case CopyFailure::LinkToFolder: return ProgressWindow::tr("A link to a folder");
    case CopyFailure::LinkToNothing: return ProgressWindow::tr("A link that points to nothing");
    case CopyFailure::NotARegularFile: return ProgressWindow::tr("Not a file (a device or a pipe)");
    case CopyFailure::TooLargeForTheDisk: return ProgressWindow::tr("The file is too large for the disk");
    case CopyFailure::CouldNotWrite: return ProgressWindow::tr("The file could not be written on your desktop");
    }
    return {};
}

// `parts` in one phrase: "A", "A and B", "A, B and C"; nothing for no parts.
QString joined(const QStringList& parts)
{
    switch (parts.size()) {
    case 1: return parts[0];
    case 2: return ProgressWindow::tr("%1 and %2").arg(parts[0], parts[1]);
    case 3: return ProgressWindow::tr("%1, %2 and %3").arg(parts[0], parts[1], parts[2]);
    default: return {};
    }
}

// What became of the files, in one sentence of the parts that are not zero ("31 files copied.",
// "20 files copied and 36 files could not be copied."); nothing for no files at all.
QString summaryText(std::uint64_t copied, std::uint64_t alreadyThere, std::uint64_t notCopied)
{
    QStringList parts;
    if (copied > 0)
        parts << ProgressWindow::tr("%1 file(s) copied", nullptr, pluralOf(copied)).arg(number(copied));
    if (alreadyThere > 0)
        parts << ProgressWindow::tr("%1 file(s) already there", nullptr, pluralOf(alreadyThere)).arg(number(alreadyThere));
    if (notCopied > 0)
        parts << ProgressWindow::tr("%1 file(s) could not be copied", nullptr, pluralOf(notCopied)).arg(number(notCopied));
    return parts.isEmpty() ? QString() : ProgressWindow::tr("%1.").arg(joined(parts));
}

// The stop question, with the files in the folder.
QString stopQuestionText(const ProgressCounts& counts)
{
    if (counts.files == 0)
        return ProgressWindow::tr("Stop the recovery? The music stays on the player.");
    return ProgressWindow::tr("Stop the recovery? %1 of %2 file(s) are copied; the rest stay on the player.", nullptr,
                              pluralOf(counts.files))
        .arg(number(counts.filesInFolder), number(counts.files));
}

QString timeLeft(qint64 milliseconds)
{
    const qint64 seconds = (milliseconds + 999) / 1000;
    if (seconds < 60)
        return ProgressWindow::tr("about %n second(s) left", nullptr, static_cast<int>(std::max<qint64>(5, (seconds + 4) / 5 * 5)));
    const qint64 minutes = (seconds + 30) / 60;
    const auto shown = static_cast<std::uint64_t>(minutes);
    return ProgressWindow::tr("about %1 minute(s) left", nullptr, pluralOf(shown)).arg(number(shown));
}

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return true;
    default:
        return false;
    }
}

} // namespace

ProgressWindow::ProgressWindow(Clock clock) : ui_(std::make_unique<Ui::ProgressWindow>()), clock_(std::move(clock))
{
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    ui_->setupUi(this);
    connect(ui_->quit, &QPushButton::clicked, this, &ProgressWindow::quitRequested);
    qApp->installEventFilter(this);
}

ProgressWindow::~ProgressWindow() = default;

QProgressBar* ProgressWindow::bar() const { return ui_->bar; }
QPushButton* ProgressWindow::quitButton() const { return ui_->quit; }
QLabel* ProgressWindow::status() const { return ui_->status; }
QLabel* ProgressWindow::count() const { return ui_->count; }
QLabel* ProgressWindow::summary() const { return ui_->summary; }
QLabel* ProgressWindow::folder() const { return ui_->folder; }
QPlainTextEdit* ProgressWindow::failures() const { return ui_->failures; }

void ProgressWindow::showProgress(const ProgressCounts& counts)
{
    counts_ = counts;
    if (!countingSince_ && counts.files > 0)
        countingSince_ = clock_();
    // The status line says what the copy waits on while it waits, the song by its name on the player.
    // The title says it too, for a window that lies behind others or in the task bar.
    if (countingSince_) {
        if (counts.waitingForPlayer) {
            ui_->status->setText(tr("The iPod is not answering; waiting for it…"));
            setWindowTitle(tr("Songlift: waiting for the iPod"));
        } else if (!counts.damagedSong.empty()) {
            //: %1 the song's name on the player ("KEMU.mp3").
            ui_->status->setText(tr("Reading a damaged part of %1…")
                                     .arg(QString::fromStdString(platform::readableName(counts.damagedSong))));
            setWindowTitle(tr("Songlift: reading a damaged part"));
        } else {
            ui_->status->setText(tr("Copying the music into the folder Songlift on your desktop…"));
            setWindowTitle(tr("Songlift: recovering music"));
        }
    }
    QString text = countLine(counts.filesInFolder, counts.files, counts.bytesInFolder, counts.bytes);
    const qint64 elapsed = countingSince_ ? clock_() - *countingSince_ : 0;
    if (counts.waitingForPlayer)
        text = tr("%1, waiting for the iPod").arg(text);
    else if (!counts.damagedSong.empty())
        text = tr("%1, reading a damaged part").arg(text);
    else if (const auto left = counts.millisecondsLeft(static_cast<std::uint64_t>(std::max<qint64>(elapsed, 0))))
        text = tr("%1, %2").arg(text, timeLeft(static_cast<qint64>(*left)));
    ui_->count->setText(text);
    ui_->count->setAccessibleDescription(text);
    fitToTexts();
    // A question left open goes on counting with the count line.
    if (stopQuestion_)
        stopQuestion_->setText(stopQuestionText(counts));
}

QString ProgressWindow::playlistLine(const RecoverySummary& summary)
{
    if (!summary.playlists)
        return {};
    const PlaylistSummary& lists = *summary.playlists;
    if (!lists.catalogueRead)
        return tr("The player's catalogue could not be read; the songs are copied, the playlists are not.");
    // What became of the lists, the parts that are not zero, as the files' sentence has them.
    QStringList parts;
    if (lists.written > 0)
        parts << tr("%1 playlist(s) written", nullptr, pluralOf(lists.written)).arg(number(lists.written));
    if (lists.alreadyThere > 0)
        parts << tr("%1 playlist(s) already there", nullptr, pluralOf(lists.alreadyThere)).arg(number(lists.alreadyThere));
    if (lists.failed > 0)
        parts << tr("%1 playlist(s) could not be written", nullptr, pluralOf(lists.failed)).arg(number(lists.failed));
    if (parts.isEmpty())
        parts << tr("%1 playlist(s) written", nullptr, 0).arg(number(0));
    QString line = joined(parts);
    // The songs left out, by why: they are those of the one list, or of all of them.
    const bool oneList = lists.written + lists.alreadyThere + lists.failed == 1;
    const auto addSongs = [&line](std::size_t songs, const QString& clause) {
        //: %2 says what became of some songs of the playlists ("2 songs in them could not be copied").
        line = tr("%1; %2").arg(line, clause.arg(number(songs)));
    };
    if (const std::size_t songs = lists.songsNotCopied(); songs > 0)
        addSongs(songs, oneList ? tr("%1 song(s) in it could not be copied", nullptr, pluralOf(songs))
                                : tr("%1 song(s) in them could not be copied", nullptr, pluralOf(songs)));
    // The catalogue names them, but the player has lost their files.
    if (const std::size_t songs = lists.songsNotOnPlayer; songs > 0)
        addSongs(songs, oneList ? tr("%1 song(s) in it is not on the iPod", nullptr, pluralOf(songs))
                                : tr("%1 song(s) in them is not on the iPod", nullptr, pluralOf(songs)));
    // Their names in the folder hold a line break, which a line of a list cannot carry.
    if (const std::size_t songs = lists.songsWithUnlistableNames; songs > 0)
        addSongs(songs, oneList ? tr("%1 song(s) in it has a name that a playlist cannot hold", nullptr, pluralOf(songs))
                                : tr("%1 song(s) in them has a name that a playlist cannot hold", nullptr, pluralOf(songs)));
    return tr("%1.").arg(line);
}

QString ProgressWindow::ratingLines(const RecoverySummary& summary)
{
    if (!summary.ratings)
        return {};
    const RatingSummary& ratings = *summary.ratings;
    QStringList lines;
    if (ratings.refused > 0)
        lines << tr("%1 song(s) could not take their ratings.", nullptr, pluralOf(ratings.refused))
                     .arg(number(ratings.refused));
    if (ratings.unsyncedPlays > 0)
        lines << tr("%1 play(s) made on the iPod since its last sync are kept in .scrobbler.log.", nullptr,
                    pluralOf(ratings.unsyncedPlays))
                     .arg(number(ratings.unsyncedPlays));
    if (ratings.unsyncedUnmatched)
        lines << tr("The plays made on the iPod since its last sync could not be matched to its songs (its Play "
                    "Counts file does not belong to its database) and are not kept.");
    if (!ratings.libraryFailure.ok())
        //: %1 is the system's reason ("No space left on device").
        lines << tr("The table of the songs, Library.csv, could not be written: %1.")
                     .arg(QString::fromLocal8Bit(::strerror(ratings.libraryFailure.code())));
    if (!ratings.logFailure.ok())
        //: %1 is the system's reason ("No space left on device").
        lines << tr("The plays made since the last sync could not be written to .scrobbler.log: %1.")
                     .arg(QString::fromLocal8Bit(::strerror(ratings.logFailure.code())));
    return lines.join(u'\n');
}

QString ProgressWindow::rescueLine(const std::optional<image::ImagePlayer::Rescue>& rescue)
{
    if (!rescue || rescue->bytes == 0)
        return {};
    const std::uint64_t rescued = rescue->bytes - std::min(rescue->unrescued, rescue->bytes);
    // Tenths of a percent, cut: 99.96 % is 99.9 %.
    const auto tenths = static_cast<std::uint64_t>(static_cast<long double>(rescued) * 1000 / rescue->bytes);
    const QString share = tenths == 1000 ? QLocale().toString(100)
                                         : QLocale().toString(static_cast<double>(tenths) / 10, 'f', 1);
    //: %1 the share of the music's bytes, with its decimal separator: "99.8".
    return tr("%1 % of the music lay in rescued areas of the image.").arg(share);
}

void ProgressWindow::showSummary(const RecoverySummary& summary)
{
    const std::size_t files = summary.files;
    if (summary.playerGone)
        ui_->status->setText(tr("The iPod \"%1\" is no longer connected.")
                                 .arg(QString::fromStdString(platform::readableName(summary.player))));
    else if (const platform::Status& failure = summary.outputFolderFailure; !failure.ok())
        //: %1 is the folder's path, %2 the system's reason ("Permission denied").
        ui_->status->setText(tr("The folder %1 could not be made: %2.")
                                 .arg(QFile::decodeName(QByteArray::fromStdString(summary.outputFolder)),
                                      reasonOf(failure.code())));
    else if (const platform::Status& unread = summary.musicFolderFailure; !unread.ok())
        //: %1 is the system's reason ("Input/output error").
        ui_->status->setText(tr("The music folder of this iPod could not be read: %1.").arg(reasonOf(unread.code())));
    else if (files == 0 && summary.unlistedFolders.empty())
        ui_->status->setText(tr("This iPod holds no music files."));
    else if (summary.stoppedAnsweringAfter)
        ui_->status->setText(tr("The iPod stopped answering after %1. Connect it again and recover again to copy the rest.")
                                 .arg(countText(*summary.stoppedAnsweringAfter, files)));
    else if (summary.diskFullAfter)
        ui_->status->setText(tr("The disk of the folder Songlift is full after %1. Make room and recover again to copy the rest.")
                                 .arg(countText(*summary.diskFullAfter, files)));
    else if (const std::size_t folders = summary.unlistedFolders.size(); folders > 0)
        ui_->status->setText(tr("%1 folder(s) of the iPod's music could not be read, and the songs in them are not copied; "
                                "they are listed below.",
                                nullptr, pluralOf(folders))
                                 .arg(number(folders)));
    else if (summary.failed.empty() && !summary.damaged.empty())
        ui_->status->setText(tr("The music is in the folder Songlift on your desktop; %1 song(s) of it are damaged, listed below.",
                                nullptr, pluralOf(summary.damaged.size()))
                                 .arg(number(summary.damaged.size())));
    else if (summary.failed.empty())
        ui_->status->setText(tr("Done: the music is in the folder Songlift on your desktop."));
    else
        ui_->status->setText(tr("%1 could not be copied; they are listed below.", nullptr, pluralOf(summary.failed.size()))
                                 .arg(countText(summary.failed.size(), files)));
    // The bytes are those the last counts of this recovery gave, if any came.
    const bool counted = counts_.files == files;
    // A player without files has nothing to count: the status line says it all.
    ui_->count->setText(files == 0 ? QString()
                                   : countLine(summary.copied + summary.alreadyThere, files,
                                               counted ? counts_.bytesInFolder : 0, counted ? counts_.bytes : 0));
    // The files' sentence and the playlists' line, each on a line of its own where there is one.
    QStringList sentences{summaryText(summary.copied, summary.alreadyThere, summary.failed.size() + summary.notTried()),
                          damagedLine(summary), rescueLine(rescue_), playlistLine(summary), ratingLines(summary)};
    sentences.removeAll(QString());
    ui_->summary->setText(sentences.join(u'\n'));
    QStringList lines;
    for (const player::PlayerFiles::UnlistedFolder& folder : summary.unlistedFolders)
        //: %1 the folder's path below the music folder ("F03"), %2 the system's reason.
        lines << tr("%1: the folder could not be read: %2")
                     .arg(QString::fromStdString(platform::readableName(folder.path)), reasonOf(folder.code));
    for (const FailedCopy& failure : summary.failed)
        lines << QString::fromStdString(platform::readableName(failure.path)) + QStringLiteral(": ") + reasonText(failure.reason);
    for (const DamagedCopy& damaged : summary.damaged)
        lines << (damaged.guessed > 0
                      //: %1 the song's path on the player, %2 the bytes that could not be read or whose place
                      //: was guessed, %3 its name in the folder.
                      ? tr("%1: damaged, %2 could not be read or were guessed (in the folder as %3)")
                            .arg(QString::fromStdString(platform::readableName(damaged.path)),
                                 sizeText(damaged.unreadable + damaged.guessed),
                                 QString::fromStdString(platform::readableName(damaged.name)))
                      //: %1 the song's path on the player, %2 the bytes that could not be read, %3 its name in the folder.
                      : tr("%1: damaged, %2 could not be read (in the folder as %3)")
                            .arg(QString::fromStdString(platform::readableName(damaged.path)), sizeText(damaged.unreadable),
                                 QString::fromStdString(platform::readableName(damaged.name))));
    ui_->failures->setPlainText(lines.join('\n'));
    ui_->failures->setVisible(!lines.isEmpty());
    setWindowTitle(tr("Songlift: recovery done"));
    // The copy is over: Return quits from now on.
    ui_->quit->setDefault(true);
    ui_->quit->setFocus();
    ui_->count->setAccessibleDescription(ui_->count->text());
    finished_ = true;
    fitToTexts();
}

void ProgressWindow::showFolderNotShown(const QString& folder)
{
    ui_->folder->setText(tr("The folder is %1.").arg(folder));
    ui_->folder->setVisible(true);
    fitToTexts();
}

void ProgressWindow::fitToTexts()
{
    layout()->activate();
    // Word-wrapped labels need the more height the narrower they are: the height that the
    // layout needs at the window's width is the least the window may have.
    const int width = std::max(this->width(), layout()->totalMinimumSize().width());
    const int height = std::max(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height());
    if (minimumSize() != QSize(width, height))
        setMinimumSize(width, height);
    if (this->width() < width || this->height() < height)
        resize(std::max(this->width(), width), std::max(this->height(), height));
}

bool ProgressWindow::confirmStop()
{
    QMessageBox question(QMessageBox::Question, tr("Songlift"), stopQuestionText(counts_), QMessageBox::NoButton, this);
    QPushButton* stop = question.addButton(tr("&Stop"), QMessageBox::DestructiveRole);
    QPushButton* keepOn = question.addButton(tr("&Continue"), QMessageBox::RejectRole);
    question.setDefaultButton(keepOn);
    question.setEscapeButton(keepOn);
    stopQuestion_ = &question;
    question.exec();
    return question.clickedButton() == stop;
}

void ProgressWindow::dismissStopQuestion()
{
    if (stopQuestion_ && stopQuestion_->escapeButton())
        stopQuestion_->escapeButton()->click();
}

void ProgressWindow::showEvent(QShowEvent* event)
{
    shownAt_ = clock_();
    fitToTexts();
    skipKeyRepeat_ = true;
    QDialog::showEvent(event);
}

void ProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // Return quits once the copy has ended, wherever the focus is.
    if (finished_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        ui_->quit->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ProgressWindow::reject() { emit quitRequested(); }

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    // Whether closing quits is the controller's question, as for Quit.
    event->ignore();
    emit quitRequested();
}

bool ProgressWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!isInput(event->type()) || !isVisible() || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget != this && !isAncestorOf(widget))
        return false;
    if (shownAt_ && clock_() - *shownAt_ < QApplication::doubleClickInterval() + extraGuardMilliseconds)
        return true;
    // A key held down since before the window appeared repeats into it until it is let go.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat())
            skipKeyRepeat_ = false;
        else if (skipKeyRepeat_)
            return true;
    }
    return false;
}

} // namespace recovery
