#include "Controller.h"

#include "Application.h"
#include "PlayerVolumes.h"
#include "ProgressWindow.h"
#include "ReadableName.h"
#include "RecoveryRun.h"
#include "WindowAdditions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace recovery {

Controller::Controller(const Outlets& outlets)
    : button_(outlets.button),
      progressWindow_(outlets.progressWindow),
      select_(outlets.select),
      nameAfterTags_(outlets.nameAfterTags),
      selectWindow_(outlets.selectWindow),
      message_(outlets.message),
      recovery_(outlets.recovery)
{
}

std::vector<std::string> Controller::iPods()
{
    std::vector<std::string> names;
    for (platform::PlayerVolumes::Volume& player : platform::PlayerVolumes::mounted())
        names.push_back(std::move(player.name));
    return names;
}

void Controller::awakeFromNib()
{
    select_->clear();
    const std::vector<std::string> names = iPods();
    if (names.empty()) {
        select_->setEnabled(false);
        message_->setText(QStringLiteral("No iPod found"));
        button_->setEnabled(false);
        nameAfterTags_->setEnabled(false);
    } else {
        // The title is for reading; the item keeps the name's exact bytes for the recovery.
        for (const std::string& name : names)
            select_->addItem(QString::fromStdString(platform::readableName(name)), QByteArray::fromStdString(name));
    }
    centerWindow(*selectWindow_);
    selectWindow_->show();
    selectWindow_->raise();
    selectWindow_->activateWindow();
}

void Controller::cancelSelect() { platform::Application::terminate(0); }

void Controller::select() {}

void Controller::recover()
{
    const std::string volume = select_->currentData().toByteArray().toStdString();
    const auto naming = nameAfterTags_->isChecked() ? RecoveryWorker::Naming::AfterTags : RecoveryWorker::Naming::OwnNames;
    copying_ = true;
    recovery_->start(volume, naming);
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
