// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controller.h"

#include "Application.h"
#include "Host.h"
#include "ImageOpening.h"
#include "MountedPlayers.h"
#include "PlayerLayout.h"
#include "ProgressWindow.h"
#include "ReadableName.h"
#include "RecoveryRun.h"
#include "WindowAdditions.h"
#include "WorkerThreads.h"
#include "Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>

namespace recovery {
namespace {

QByteArray bytesOf(const std::string& name) { return QByteArray::fromStdString(name); }

// An item of a player opened from an image holds its index in the controller's images here; a
// mounted player's item holds nothing there.
constexpr int imageRole = Qt::UserRole + 1;

bool isImage(const QComboBox& select, int index) { return select.itemData(index, imageRole).isValid(); }

// A name wider than this many average characters is shortened in its middle, so that the pop-up
// button and the window keep within the screen.
constexpr int widestName = 40;

// The title is for reading, shortened in its middle with "…" when it is long and then whole in
// its tooltip; the item keeps the name's exact bytes for the recovery.
void addPlayer(QComboBox& select, const std::string& name, bool image = false)
{
    QString title = QString::fromStdString(platform::readableName(name));
    if (image)
        title = QCoreApplication::translate("recovery::Controller", "%1 (image)").arg(title);
    const QFontMetrics metrics = select.fontMetrics();
    const QString shown = metrics.elidedText(title, Qt::ElideMiddle, metrics.averageCharWidth() * widestName);
    select.addItem(shown, bytesOf(name));
    if (shown != title)
        select.setItemData(select.count() - 1, title, Qt::ToolTipRole);
}

// The message while no player is there, in the user's language.
QString noPlayerMessage()
{
    return QCoreApplication::translate("recovery::Controller", "No iPod found\nConnect your iPod; it will appear here.");
}

} // namespace

// The window thread's end of the threads that read images: the object whose thread hears of each
// image read, until the controller goes and takes it away.
struct ImageReadings {
    std::mutex mutex;
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();
};

Controller::Controller(const Outlets& outlets)
    : button_(outlets.button),
      progressWindow_(outlets.progressWindow),
      select_(outlets.select),
      nameAfterTags_(outlets.nameAfterTags),
      writePlaylists_(outlets.writePlaylists),
      keepRatings_(outlets.keepRatings),
      sortIntoFolders_(outlets.sortIntoFolders),
      selectWindow_(outlets.selectWindow),
      message_(outlets.message),
      recovery_(outlets.recovery),
      readings_(std::make_shared<ImageReadings>())
{
}

Controller::~Controller()
{
    stopWatchingPlayers();
    // A thread still reading an image finds no one to tell; what it was to tell is dropped.
    const std::lock_guard lock(readings_->mutex);
    readings_->receiver.reset();
}

std::vector<std::string> Controller::iPods()
{
    std::vector<std::string> names;
    for (player::MountedPlayers::Volume& player : player::MountedPlayers::mounted(platform::Host::current()))
        names.push_back(std::move(player.name));
    return names;
}

void Controller::awakeFromNib()
{
    usualMessage_ = message_->text();
    select_->clear();
    for (const std::string& name : iPods())
        addPlayer(*select_, name);
    if (select_->count() > 0)
        chosen_ = select_->currentData().toByteArray().toStdString();
    showPlayers();
    playersWatch_ = platform::Workspace::sharedWorkspace().addObserver([this] { playersChanged(); });
    centerWindow(*selectWindow_);
    selectWindow_->show();
    selectWindow_->raise();
    selectWindow_->activateWindow();
    for (const std::string& path : std::exchange(startImages_, {}))
        if (!QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).isDir())
            openImage(path, startMap_);
}

void Controller::chooseImage()
{
    const QString path = QFileDialog::getOpenFileName(
        selectWindow_, QCoreApplication::translate("recovery::Controller", "Open a disk image"), QString(),
        QCoreApplication::translate("recovery::Controller", "Disk images (*.img *.dd *.bin *.dmg);;All files (*)"));
    if (!path.isEmpty())
        openImage(QFile::encodeName(path).toStdString());
}

void Controller::openImage(const std::string& path, const std::optional<std::string>& mapPath)
{
    imagesToOpen_.push_back({path, mapPath});
    openNextImage();
}

void Controller::openNextImage()
{
    while (!readingImage_ && !imagesToOpen_.empty()) {
        const ImageToOpen next = imagesToOpen_.front();
        imagesToOpen_.pop_front();
        const std::string& path = next.path;
        if (const auto listed = std::find(imagePaths_.begin(), imagePaths_.end(), path); listed != imagePaths_.end()) {
            select_->setCurrentIndex(select_->findData(static_cast<int>(listed - imagePaths_.begin()), imageRole));
            chosen_.clear();
            notice_.clear();
            showPlayers();
            continue;
        }
        readingImage_ = true;
        notice_ = QCoreApplication::translate("recovery::Controller", "Reading the image %1\u2026")
                      .arg(QString::fromStdString(platform::readableName(path)));
        showPlayers();
        // Recovering is next, as once the image is listed: Return recovers it when it is.
        button_->setFocus();
        std::thread reader = platform::WorkerThreads::start([readings = readings_, path, mapPath = next.mapPath, this] {
            auto opening = std::make_shared<ImageOpening>(ImageOpening::open(path, mapPath));
            const std::lock_guard lock(readings->mutex);
            if (readings->receiver)
                QMetaObject::invokeMethod(
                    readings->receiver.get(), [this, path, opening] { imageOpened(path, std::move(*opening)); },
                    Qt::QueuedConnection);
        });
        if (reader.joinable())
            reader.detach();
        else
            imageOpened(path, ImageOpening::open(path, next.mapPath));  // no thread to be had: read here
    }
}

void Controller::imageOpened(const std::string& path, ImageOpening opening)
{
    readingImage_ = false;
    const bool recoverNow = std::exchange(recoverWhenRead_, false);
    if (!opening.player) {
        // Standard error is for logs: in English whatever the user's language.
        std::fputs(("songlift: " + opening.englishFailure + "\n").c_str(), stderr);
        notice_ = opening.failure;
        showPlayers();
        openNextImage();
        return;
    }
    notice_.clear();
    addPlayer(*select_, opening.player->volumeName(), true);
    select_->setItemData(select_->count() - 1, static_cast<int>(images_.size()), imageRole);
    select_->setItemData(select_->count() - 1, QByteArray(), Qt::UserRole);
    images_.push_back(std::move(opening.player));
    imageRescues_.push_back(opening.rescue);
    imagePaths_.push_back(path);
    select_->setCurrentIndex(select_->count() - 1);
    chosen_.clear();
    showPlayers();
    // The button that opened it had the focus, where Return would ask again: recovering is next.
    button_->setFocus();
    if (recoverNow && imagesToOpen_.empty()) {
        recover();
        return;
    }
    recoverWhenRead_ = recoverNow;
    openNextImage();
}

void Controller::playersChanged()
{
    const std::vector<std::string> names = iPods();
    const bool wasChosen = select_->currentIndex() >= 0;
    const bool imageChosen = wasChosen && isImage(*select_, select_->currentIndex());
    for (int index = select_->count() - 1; index >= 0; --index)
        if (!isImage(*select_, index)
            && std::find(names.begin(), names.end(), select_->itemData(index).toByteArray().toStdString()) == names.end())
            select_->removeItem(index);
    // The pop-up button would choose a neighbour in place of a chosen player that went.
    if (wasChosen && !imageChosen && select_->findData(bytesOf(chosen_)) < 0)
        select_->setCurrentIndex(-1);
    for (const std::string& name : names)
        if (select_->findData(bytesOf(name)) < 0)
            addPlayer(*select_, name);  // the first item of an empty list is chosen at once
    if (select_->currentIndex() < 0 && !chosen_.empty())
        select_->setCurrentIndex(select_->findData(bytesOf(chosen_)));
    if (select_->currentIndex() >= 0)
        chosen_ = select_->currentData().toByteArray().toStdString();
    showPlayers();
}

void Controller::showPlayers()
{
    const bool any = select_->count() > 0;
    // A control about to be disabled would hand the focus on to the next one, which may be Quit,
    // where Return quits: the window takes it, and Return there stays with Recover.
    // While an image is read, Recover recovers it once it is listed.
    const bool recoverable = select_->currentIndex() >= 0 || readingImage_;
    const QWidget* focused = selectWindow_->focusWidget();
    const bool boxFocused = focused == nameAfterTags_ || (writePlaylists_ && focused == writePlaylists_)
        || (keepRatings_ && focused == keepRatings_) || (sortIntoFolders_ && focused == sortIntoFolders_);
    if ((!any && (focused == select_ || (boxFocused && !readingImage_))) || (!recoverable && focused == button_))
        selectWindow_->setFocus();
    const bool wasRecoverable = button_->isEnabled();
    select_->setEnabled(any);
    // How the player being read is to be recovered can be chosen while it is read.
    nameAfterTags_->setEnabled(any || readingImage_);
    if (writePlaylists_)
        writePlaylists_->setEnabled(any || readingImage_);
    if (keepRatings_)
        keepRatings_->setEnabled(any || readingImage_);
    if (sortIntoFolders_)
        sortIntoFolders_->setEnabled(any || readingImage_);
    button_->setEnabled(recoverable);
    // A window opened without a player had the focus go to Quit, where Return quits: a player
    // that comes takes it to Recover, as at start-up, unless the user went to a control of the list.
    if (recoverable && !wasRecoverable
        && (focused == nullptr || focused == selectWindow_ || qobject_cast<const QPushButton*>(focused) != nullptr))
        button_->setFocus();
    message_->setText(!notice_.isEmpty() ? notice_ : any ? usualMessage_ : noPlayerMessage());
}

void Controller::stopWatchingPlayers()
{
    if (playersWatch_ != 0)
        platform::Workspace::sharedWorkspace().removeObserver(playersWatch_);
    playersWatch_ = 0;
}

void Controller::cancelSelect() { platform::Application::terminate(0); }

void Controller::select()
{
    notice_.clear();
    if (select_->currentIndex() >= 0)
        chosen_ = select_->currentData().toByteArray().toStdString();
    showPlayers();
}

void Controller::recover()
{
    if (readingImage_ || !imagesToOpen_.empty()) {
        recoverWhenRead_ = true;
        return;
    }
    if (select_->currentIndex() < 0)
        return;
    stopWatchingPlayers();
    const std::string volume = select_->currentData().toByteArray().toStdString();
    const auto naming = nameAfterTags_->isChecked() ? RecoveryWorker::Naming::AfterTags : RecoveryWorker::Naming::OwnNames;
    copying_ = true;
    const auto playlists = writePlaylists_ && writePlaylists_->isChecked() ? RecoveryWorker::Playlists::Write
                                                                           : RecoveryWorker::Playlists::Leave;
    const auto folders = sortIntoFolders_ && sortIntoFolders_->isChecked() ? RecoveryWorker::Folders::ByArtistAndAlbum
                                                                           : RecoveryWorker::Folders::Flat;
    const auto ratings = keepRatings_ && keepRatings_->isChecked() ? RecoveryWorker::Ratings::Keep
                                                                   : RecoveryWorker::Ratings::Leave;
    if (isImage(*select_, select_->currentIndex())) {
        const unsigned image = select_->currentData(imageRole).toUInt();
        progressWindow_->setRescue(imageRescues_.at(image));
        recovery_->start(images_.at(image), naming, playlists, folders, ratings);
    } else {
        recovery_->start(volume, naming, playlists, folders, ratings);
    }
    selectWindow_->close();
    centerWindow(*progressWindow_);
    progressWindow_->show();
    progressWindow_->raise();
    progressWindow_->activateWindow();
}

void Controller::cancelProgress()
{
    if (copying_ && !progressWindow_->confirmStop())
        return;
    platform::Application::terminate(0);
}

void Controller::recoveryFinished(const RecoverySummary& summary)
{
    // Standard error is for logs: in English whatever the user's language, a line for each folder
    // of the music that could not be read.
    const auto tellUnread = [](std::string_view folder, int code) {
        std::fputs(("songlift: the folder " + platform::readableName(std::string(folder)) + " could not be read: "
                    + platform::Status::reasonOf(code) + "\n")
                       .c_str(),
                   stderr);
    };
    if (const platform::Status& unread = summary.musicFolderFailure; !unread.ok())
        tellUnread(player::PlayerLayout::musicFolder, unread.code());
    for (const player::PlayerFiles::UnlistedFolder& folder : summary.unlistedFolders)
        tellUnread(player::PlayerLayout::pathOfMusic(folder.path), folder.code);
    copying_ = false;
    progressWindow_->dismissStopQuestion();
    progressWindow_->showSummary(summary);
}

} // namespace recovery
