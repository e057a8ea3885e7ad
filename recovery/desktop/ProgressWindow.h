// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ImagePlayer.h"
#include "ProgressCounts.h"
#include "RecoverySummary.h"

#include <QPointer>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace Ui {
class ProgressWindow;
}

namespace recovery {

// The progress window: a determinate bar, one step per file, with the count of the files in the
// folder and of their bytes under it and, after the first seconds, an estimate of the time left by
// the bytes, the copy's waits left out; while the copy waits, on a damaged part of a song or for a
// silent player, the status line, the count line and the title say so; the summary of a finished recovery with the files that could not be copied and why;
// and Quit, which Escape presses too. Clicks and key presses that reach it just after it was shown
// were aimed at the window it replaced (the second click of a double click) and are dropped. The
// window grows to show each of its texts whole, at any length and in any language.
class ProgressWindow : public QDialog {
    Q_OBJECT
public:
    // Milliseconds on a steady clock, for the estimate of the time left and for the input that
    // comes just after the window was shown.
    using Clock = std::function<qint64()>;

    // `clock` stands in for the system's steady clock where given.
    explicit ProgressWindow(Clock clock = {});
    ~ProgressWindow() override;

    QProgressBar* bar() const;
    QPushButton* quitButton() const;
    // Shows where the copy stands: "708 of 10,015 files, 2.1 of 38.4 GB", the files and bytes in
    // the folder of those of the copy list, and the time left once the copy has run a while
    // (ProgressCounts::millisecondsLeft), or what it waits on.
    void showProgress(const ProgressCounts& counts);
    // Replaces the status line by what the recovery did, the count line by the files (and bytes)
    // in the folder; lists the files that failed. Quit becomes the default button.
    void showSummary(const RecoverySummary& summary);
    // Asks whether to stop the running recovery, naming the files in the folder as the count
    // line does, and as it goes on counting while the question is open; true to stop.
    bool confirmStop();
    // Answers an open stop question with Continue, for a recovery that has ended meanwhile.
    void dismissStopQuestion();
    // Says where the output folder is, `folder` on this machine, for the desktop could not show it.
    void showFolderNotShown(const QString& folder);
    // What the summary line adds about the player's playlists, empty when none were asked for:
    // "3 playlists written; 2 songs in them could not be copied.", or why none were.
    static QString playlistLine(const RecoverySummary& summary);
    // What the summary adds about the ratings, empty when they were not asked to be kept: the
    // songs that could not take them ("12 songs could not take their ratings."), the plays kept
    // in the scrobbling log, and the two files that could not be written; a line each.
    static QString ratingLines(const RecoverySummary& summary);
    // What the recovery about to start reads: an image with a rescue map (what the map says of
    // its music), or none. The summary then says how much of the music lay in rescued areas.
    void setRescue(std::optional<image::ImagePlayer::Rescue> rescue) { rescue_ = rescue; }
    // "99.8 % of the music lay in rescued areas of the image.", the share cut, not rounded, to
    // a tenth (all of it is 100 % only when it is all); empty for a recovery without a map.
    static QString rescueLine(const std::optional<image::ImagePlayer::Rescue>& rescue);

    // The status line, the count under the bar, the summary line and the list of the files
    // that failed.
    QLabel* status() const;
    QLabel* count() const;
    QLabel* summary() const;
    // Where the folder is, shown when the desktop could not show the folder itself.
    QLabel* folder() const;
    QPlainTextEdit* failures() const;

signals:
    // Quit or Escape was pressed or the window was asked to close; the window stays until the
    // program ends.
    void quitRequested();

public slots:
    // Escape: what Quit does; the window stays.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the window as large as its texts need at its width: it grows, and it cannot be made
    // smaller than that.
    void fitToTexts();

    std::unique_ptr<Ui::ProgressWindow> ui_;
    Clock clock_;
    std::optional<qint64> shownAt_;  // the clock when the window was last shown
    std::optional<qint64> countingSince_;  // the clock when the first counts came
    ProgressCounts counts_;  // the last shown
    std::optional<image::ImagePlayer::Rescue> rescue_;
    QPointer<QMessageBox> stopQuestion_;  // while confirmStop waits for an answer
    bool skipKeyRepeat_ = false;
    bool finished_ = false;  // the summary is shown; Quit is the default button
};

} // namespace recovery
