// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controller.h"

#include "Application.h"
#include "Host.h"
#include "MountedPlayers.h"
#include "ProgressWindow.h"
#include "ReadableName.h"
#include "RecoveryRun.h"
#include "WindowAdditions.h"
#include "Workspace.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace recovery {
namespace {

QByteArray bytesOf(const std::string& name) { return QByteArray::fromStdString(name); }

// A name wider than this many average characters is shortened in its middle, so that the pop-up
// button and the window keep within the screen.
constexpr int widestName = 40;

// The title is for reading, shortened in its middle with "…" when it is long and then whole in
// its tooltip; the item keeps the name's exact bytes for the recovery.
void addPlayer(QComboBox& select, const std::string& name)
{
    const QString title = QString::fromStdString(platform::readableName(name));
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

Controller::Controller(const Outlets& outlets)
    : button_(outlets.button),
      progressWindow_(outlets.progressWindow),
      select_(outlets.select),
      nameAfterTags_(outlets.nameAfterTags),
      writePlaylists_(outlets.writePlaylists),
      selectWindow_(outlets.selectWindow),
      message_(outlets.message),
      recovery_(outlets.recovery)
{
}

Controller::~Controller() { stopWatchingPlayers(); }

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
}

void Controller::playersChanged()
{
    const std::vector<std::string> names = iPods();
    const bool wasChosen = select_->currentIndex() >= 0;
    for (int index = select_->count() - 1; index >= 0; --index)
        if (std::find(names.begin(), names.end(), select_->itemData(index).toByteArray().toStdString()) == names.end())
            select_->removeItem(index);
    // The pop-up button would choose a neighbour in place of a chosen player that went.
    if (wasChosen && select_->findData(bytesOf(chosen_)) < 0)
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
    const bool recoverable = select_->currentIndex() >= 0;
    const QWidget* focused = selectWindow_->focusWidget();
    const bool boxFocused = focused == nameAfterTags_ || (writePlaylists_ && focused == writePlaylists_);
    if ((!any && (focused == select_ || boxFocused)) || (!recoverable && focused == button_))
        selectWindow_->setFocus();
    const bool wasRecoverable = button_->isEnabled();
    select_->setEnabled(any);
    nameAfterTags_->setEnabled(any);
    if (writePlaylists_)
        writePlaylists_->setEnabled(any);
    button_->setEnabled(recoverable);
    // A window opened without a player had the focus go to Quit, where Return quits: a player
    // that comes takes it to Recover, as at start-up, unless the user went to a control of the list.
    if (recoverable && !wasRecoverable
        && (focused == nullptr || focused == selectWindow_ || qobject_cast<const QPushButton*>(focused) != nullptr))
        button_->setFocus();
    message_->setText(any ? usualMessage_ : noPlayerMessage());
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
    if (select_->currentIndex() >= 0)
        chosen_ = select_->currentData().toByteArray().toStdString();
    showPlayers();
}

void Controller::recover()
{
    if (select_->currentIndex() < 0)
        return;
    stopWatchingPlayers();
    const std::string volume = select_->currentData().toByteArray().toStdString();
    const auto naming = nameAfterTags_->isChecked() ? RecoveryWorker::Naming::AfterTags : RecoveryWorker::Naming::OwnNames;
    copying_ = true;
    const auto playlists = writePlaylists_ && writePlaylists_->isChecked() ? RecoveryWorker::Playlists::Write
                                                                           : RecoveryWorker::Playlists::Leave;
    recovery_->start(volume, naming, playlists);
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
    copying_ = false;
    progressWindow_->dismissStopQuestion();
    progressWindow_->showSummary(summary);
}

} // namespace recovery
