// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ApplicationDelegate.h"

#include "ImageOpening.h"
#include "ImagePlayer.h"
#include "PlayerFiles.h"

#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace recovery {

class ProgressWindow;
struct ImageReadings;
class RecoveryRun;
struct RecoverySummary;

// Songlift's controller: lists the mounted iPods in the selection window, keeps the list in step
// with the players mounted and unmounted while that window is open, and starts a recovery of the
// chosen one, with the progress window in its place. It does not own its outlets; they belong to
// the main window file, which also carries the recovery's progress to the windows.
class Controller : public platform::ApplicationDelegate {
public:
    struct Outlets {
        QPushButton* button = nullptr;
        ProgressWindow* progressWindow = nullptr;
        QComboBox* select = nullptr;
        QCheckBox* nameAfterTags = nullptr;  // checked: the songs are named after their tags
        QCheckBox* writePlaylists = nullptr;  // checked: the player's playlists are written too
        QCheckBox* keepRatings = nullptr;  // checked: the player's ratings and play counts are kept
        QCheckBox* sortIntoFolders = nullptr;  // checked: the songs go into artist and album folders
        QWidget* selectWindow = nullptr;
        QLabel* message = nullptr;  // the selection window's message line ("No iPod found")
        RecoveryRun* recovery = nullptr;
    };

    explicit Controller(const Outlets& outlets);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Lists the players mounted now, in the order of the removable media, and from then on, until
    // the selection window goes, adds each player that is mounted (after those listed) and
    // removes each that goes.
    void awakeFromNib() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }

    // The volume names (bytes) of the mounted players (see MountedPlayers), in the order of the
    // removable media.
    static std::vector<std::string> iPods();

    // Actions; the sender is never looked at.
    void cancelSelect();
    // A player was chosen in the pop-up button.
    void select();
    // Asks for a disk image (or a device path such as /dev/sdb) and opens it as openImage does.
    void chooseImage();
    // Opens the image or device at `path`, read-only, and lists its player after the others,
    // chosen, as "NAME (image)"; an image already listed is chosen again. An image without a
    // player, or one this user may not read, is told in the message line and on standard error.
    // The image is read with the rescue map at `mapPath`, or else the one beside it, if any, on a
    // thread of its own, the message line saying so meanwhile, so that the window answers however
    // slow the disk; images asked for while one is read are read in turn after it.
    void openImage(const std::string& path, const std::optional<std::string>& mapPath = std::nullopt);
    // Whether an image asked for is still being read.
    bool readingImage() const { return readingImage_ || !imagesToOpen_.empty(); }
    // Opens each of `paths` as openImage does once the window is shown, with the rescue map at
    // `mapPath` where one is given; a folder among them (a mounted player that a desktop hands
    // over) is left, for the mounted players are listed.
    void openAtStart(std::vector<std::string> paths, std::optional<std::string> mapPath = std::nullopt)
    {
        startImages_ = std::move(paths);
        startMap_ = std::move(mapPath);
    }
    // Recovers the chosen player; nothing without one. While an image asked for is read, the
    // image's player once it is listed, and nothing when it cannot be.
    void recover();
    // While the copy runs, asks first and quits only when the user chooses to stop.
    void cancelProgress();

    // The recovery has ended: closes a stop question that is still open, as Continue would, and
    // shows what it did; from now on Quit quits at once.
    void recoveryFinished(const RecoverySummary& summary);

private:
    // Brings the list in step with the players mounted now. A player that goes while chosen
    // leaves none chosen, and is chosen again when it comes back before another is chosen; a
    // player that comes to an empty list is chosen.
    void playersChanged();
    // Enables the controls for the list as it is: Recover only with a player chosen, and the
    // message says how to get one when there is none.
    void showPlayers();
    void stopWatchingPlayers();
    // Reads the next image asked for, unless one is being read.
    void openNextImage();
    // The image at `path` was read, giving `opening`.
    void imageOpened(const std::string& path, ImageOpening opening);

    QPushButton* button_;
    ProgressWindow* progressWindow_;
    QComboBox* select_;
    QCheckBox* nameAfterTags_;
    QCheckBox* writePlaylists_;
    QCheckBox* keepRatings_;
    QCheckBox* sortIntoFolders_;
    QWidget* selectWindow_;
    QLabel* message_;
    RecoveryRun* recovery_;
    QString usualMessage_;    // the message line while there are players
    QString notice_;          // why the image last asked for is not listed, until another is
    // The players opened from images, in the order listed; an item's imageRole is its index.
    std::vector<std::shared_ptr<const player::PlayerFiles>> images_;
    // What each image's rescue map says of its music, where it has a map.
    std::vector<std::optional<image::ImagePlayer::Rescue>> imageRescues_;
    std::vector<std::string> imagePaths_;
    std::vector<std::string> startImages_;
    std::optional<std::string> startMap_;
    struct ImageToOpen {
        std::string path;
        std::optional<std::string> mapPath;  // none: the map beside the image, if any
    };
    std::deque<ImageToOpen> imagesToOpen_;
    bool readingImage_ = false;
    bool recoverWhenRead_ = false;  // Recover was pressed while an image was read
    // Whom a thread that read an image tells, on the window thread; none once the controller goes.
    std::shared_ptr<ImageReadings> readings_;
    std::string chosen_;      // the volume name last chosen, kept while it is away
    int playersWatch_ = 0;    // the workspace observer while the selection window is open
    bool copying_ = false;
};

} // namespace recovery
