// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportNotices.h"

#include "DesktopNotifications.h"
#include "ReadableName.h"

#include <QStringList>


namespace diagnostic {
namespace {

using Notice = platform::DesktopNotifications::Notice;
using Urgency = platform::DesktopNotifications::Urgency;

// Puts what Tracebox does on the desktop and turns the user's answer to the last notification into
// a signal. The number of the waiting notification is kept so that the one on the report's end
// takes its place. After a written report, offer_ holds the number of a notification that offers
// to show the folder. An action on it, its closing or the timer then leads to endOffer, which
// clears offer_ and emits showFolder or finished.
const QString defaultAction = QStringLiteral("default");
const QString showFolderAction = QStringLiteral("show-folder");
// What makes the report folder the user's own, as the README gives it; typed into a terminal.
const QString makeFolderCommands = QStringLiteral("sudo mkdir %1 && sudo chown \"$USER\" %1");
const QString ownFolderCommand = QStringLiteral("sudo chown \"$USER\" %1");

// The report's message, each line readable, without the program's name that begins each line of it
// on standard error.
QString messageLines(const std::string& message)
{
    // The message is cut at its line ends, and lines left empty are dropped: "tracebox:
    // a\n\ntracebox: b\n" gives "a\nb".
    QStringList kept;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos)
            end = message.size();
        QString line = QString::fromStdString(platform::readableName(message.substr(start, end - start)));
        // The prefix is 10 characters long, colon and space included; a line that holds nothing
        // else becomes empty and is dropped below.
        if (line.startsWith(QLatin1String("tracebox: ")))
            line.remove(0, 10);
        if (!line.isEmpty())
            kept.push_back(line);
        // For a last line without a line end, this is one past the message's size, which ends the
        // loop just as well.
        start = end + 1;
    }
    return kept.join(QLatin1Char('\n'));
}

} // namespace

ReportNotices::ReportNotices(std::string folderPath, QDBusConnection bus, std::chrono::milliseconds offerTime)
    : folder_(QString::fromStdString(folderPath)),
      desktop_(std::make_unique<platform::DesktopNotifications>(QStringLiteral("Tracebox"),
                                                                QStringLiteral("utilities-system-monitor"),
                                                                QStringLiteral("tracebox"), std::move(bus)))
{
    // Only set up here; reportEnded starts the timer once an offer stands.
    offerTime_.setSingleShot(true);
    offerTime_.setInterval(offerTime);
    connect(&offerTime_, &QTimer::timeout, this, [this] {
        // The number is needed to take the notification off, so this comes before endOffer, which
        // sets offer_ to 0.
        desktop_->close(offer_);
        endOffer(false);
    });
    connect(desktop_.get(), &platform::DesktopNotifications::actionInvoked, this, [this](quint32 id, const QString& key) {
        // Signals may name other notifications, such as the waiting one, or come after the offer
        // has ended. As 0 stands for no offer, it must never count as a match.
        if (id == offer_ && offer_ != 0 && (key == defaultAction || key == showFolderAction))
            endOffer(true);
    });
    connect(desktop_.get(), &platform::DesktopNotifications::closed, this, [this](quint32 id) {
        if (id == offer_ && offer_ != 0)
            endOffer(false);
    });
}

// Defined here because the header only declares DesktopNotifications, and the unique_ptr needs the
// complete type to delete it.
ReportNotices::~ReportNotices() = default;

void ReportNotices::waiting()
{
    // Kept for reportEnded, which passes it as the notification to replace, so that the desktop
    // does not go on saying that Tracebox waits.
    waiting_ = desktop_->post({
        .summary = tr("Tracebox is waiting for an iPod"),
        .body = tr("Connect the iPod. Tracebox then writes its report into the folder %1 and shows the folder.").arg(folder_),
    });
}

void ReportNotices::alreadyWaiting()
{
    desktop_->post({
        .summary = tr("Tracebox is already waiting for an iPod"),
        .body = tr("Only one Tracebox waits at a time: the one started first writes the report when an iPod is connected."),
    });
}

// Status 0 is a written report and the only case that can return true. Status 1 is a report that
// could not be written, and only there does `entry` choose the advice. Other values mean that the
// report is incomplete.
bool ReportNotices::reportEnded(const PlayerReport::Outcome& outcome, const std::string& playerName, FolderEntry entry)
{
    const QString player = QString::fromStdString(platform::readableName(playerName));
    if (outcome.status == 0) {
        const bool offer = desktop_->offersActions();
        const QString show = tr("Show the folder");
        // Actions are pairs of key and label, so the list of four strings holds two actions with
        // the same label. The body's two values go in with one arg call: a "%2" in the player's
        // name is then not taken for the folder's place.
        const quint32 id = desktop_->post({
            .summary = tr("Tracebox has written the report"),
            .body = tr("The report on “%1” is in the folder %2.").arg(player, folder_),
            .actions = offer ? QStringList{defaultAction, show, showFolderAction, show} : QStringList{},
            .replaces = waiting_,
        });
        // Without actions, or with the number 0, no answer can come that the handlers would
        // accept, so the caller must not wait for a signal.
        if (!offer || id == 0)
            return false;
        offer_ = id;
        offerTime_.start();
        return true;
    }

    const QString message = messageLines(outcome.message);
    Notice notice{.urgency = Urgency::Critical, .replaces = waiting_};
    if (outcome.status != 1) {
        notice.summary = tr("The report on “%1” is incomplete").arg(player);
        // The message is put in front of the finished text and not passed through arg, so a
        // percent sign in it stays as it is.
        notice.body = message + QLatin1Char('\n')
                      + tr("The iPod's music database could not be read to its end. The folder %1 holds the part of the "
                           "report that could be read: keep it, it shows where the reading stopped.")
                            .arg(folder_);
    } else if (entry == FolderEntry::Folder) {
        // The folder exists, so the command only changes its owner; the other branch has to make
        // it first.
        notice.summary = tr("Tracebox could not write into the folder %1").arg(folder_);
        notice.body = message + QLatin1Char('\n')
                      + tr("Make sure that the folder is yours and that its disk has room, then start Tracebox again. "
                           "To make the folder yours, in a terminal:")
                      + QLatin1Char('\n') + ownFolderCommand.arg(folder_);
    } else {
        notice.summary = tr("Tracebox could not make the folder %1").arg(folder_);
        const QString why =
            entry == FolderEntry::Missing
                ? tr("An ordinary user may not make a folder at the root of the file system. Make it yours once, in a "
                     "terminal, then start Tracebox again:")
                : tr("A file or a link, not a folder, stands at %1. Move it out of the way, then make the folder yours "
                     "once, in a terminal, and start Tracebox again:")
                      .arg(folder_);
        // One arg call fills both places of %1: for "/Tracebox" the line reads sudo mkdir
        // /Tracebox && sudo chown "$USER" /Tracebox.
        notice.body = message + QLatin1Char('\n') + why + QLatin1Char('\n') + makeFolderCommands.arg(folder_);
    }
    desktop_->post(notice);
    return false;
}

void ReportNotices::endOffer(bool show)
{
    // The offer is cleared and the timer stopped before the signal goes out, so that a slot finds
    // no offer standing and the timer cannot end it again.
    offer_ = 0;
    offerTime_.stop();
    if (show)
        emit showFolder();
    else
        emit finished();
}

} // namespace diagnostic
