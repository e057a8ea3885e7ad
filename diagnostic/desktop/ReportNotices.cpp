// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportNotices.h"

#include "DesktopNotifications.h"
#include "ReadableName.h"

#include <QStringList>


namespace diagnostic {
namespace {

using Notice = platform::DesktopNotifications::Notice;
using Urgency = platform::DesktopNotifications::Urgency;

// Both keys lead to the same answer in the constructor's actionInvoked handler. In the desktop
// notification protocol, "default" is the key sent when the notification itself is clicked, and
// the other belongs to the labelled button.
const QString defaultAction = QStringLiteral("default");
const QString showFolderAction = QStringLiteral("show-folder");

// The report's message, each line readable, without the program's name that begins each line of it
// on standard error.
QString messageLines(const std::string& message)
{
    // Cuts the message at each newline and drops lines that end up empty, so "tracebox:
    // a\n\ntracebox: b\n" becomes "a\nb", with no newline at the end. An empty message gives an
    // empty string, which reportEnded tests for.
    QStringList kept;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find('\n', start);
        if (end == std::string::npos)
            end = message.size();
        QString line = QString::fromStdString(platform::readableName(message.substr(start, end - start)));
        // The prefix is 10 characters long, counting the colon and the space; the two numbers must
        // change together.
        if (line.startsWith(QLatin1String("tracebox: ")))
            line.remove(0, 10);
        if (!line.isEmpty())
            kept.push_back(line);
        // Steps over the newline. After a last line without one, start passes the size and the
        // loop ends.
        start = end + 1;
    }
    return kept.join(QLatin1Char('\n'));
}

} // namespace

ReportNotices::ReportNotices(std::string folderPath, QDBusConnection bus, std::chrono::milliseconds offerTime)
    : folder_(QString::fromStdString(folderPath)),
      // The installed desktop entry and icon are both named after the program's id.
      desktop_(std::make_unique<platform::DesktopNotifications>(QStringLiteral("Tracebox"),
                                                                QStringLiteral(TRACEBOX_APPLICATION_ID),
                                                                QStringLiteral(TRACEBOX_APPLICATION_ID), std::move(bus)))
{
    // One timeout for each offer: reportEnded starts the timer and endOffer stops it.
    offerTime_.setSingleShot(true);
    offerTime_.setInterval(offerTime);
    connect(&offerTime_, &QTimer::timeout, this, [this] {
        // The notification is closed before endOffer sets offer_ to 0, as its id is needed here. A
        // closed signal that arrives after that no longer matches and is ignored.
        desktop_->close(offer_);
        endOffer(false);
    });
    connect(desktop_.get(), &platform::DesktopNotifications::actionInvoked, this, [this](quint32 id, const QString& key) {
        // Ids of other notifications, such as the waiting one, are passed over; 0 means that no
        // offer stands, so it must not match either.
        if (id == offer_ && offer_ != 0 && (key == defaultAction || key == showFolderAction))
            endOffer(true);
    });
    connect(desktop_.get(), &platform::DesktopNotifications::closed, this, [this](quint32 id) {
        if (id == offer_ && offer_ != 0)
            endOffer(false);
    });
}

// Defined here, where DesktopNotifications is a complete type: the header only declares it, and
// the unique_ptr needs the whole type to delete it.
ReportNotices::~ReportNotices() = default;

QString ReportNotices::folderCommands(FolderEntry entry, const QString& folder)
{
    // As the README gives them.
    if (entry == FolderEntry::Folder)
        return QStringLiteral("sudo chown \"$USER\" %1 && sudo chmod go-w %1").arg(folder);
    // Reached for a missing folder and for a file or link alike. The && matters for the latter:
    // while it still stands there, mkdir fails and chown does not touch it. For "/Tracebox" this
    // gives: sudo mkdir /Tracebox && sudo chown "$USER" /Tracebox.
    return QStringLiteral("sudo mkdir %1 && sudo chown \"$USER\" %1").arg(folder);
}

void ReportNotices::waiting(std::optional<FolderEntry> unwritable, const std::string& lockFailure)
{
    Notice notice;
    if (!unwritable) {
        notice.summary = tr("Tracebox is waiting for an iPod");
        notice.body = tr("Connect the iPod. Tracebox then writes its report into the folder %1 and shows the folder.").arg(folder_);
    } else {
        // Said before the iPod comes, so that the folder is ready for it.
        notice.urgency = Urgency::Critical;
        notice.summary = tr("Tracebox is waiting, but cannot write into the folder %1 yet").arg(folder_);
        const QString what =
            *unwritable == FolderEntry::Folder
                ? tr("The folder is not yours to write into. Make it yours, in a terminal, then connect the iPod:")
            : *unwritable == FolderEntry::Missing
                ? tr("An ordinary user may not make a folder at the root of the file system. Make it yours once, in a "
                     "terminal, then connect the iPod:")
                : tr("A file or a link, not a folder, stands at %1. Move it out of the way, then make the folder yours "
                     "once, in a terminal, and connect the iPod:")
                      .arg(folder_);
        notice.body = what + QLatin1Char('\n') + folderCommands(*unwritable, folder_);
    }
    // Added to either body, since a missing lock and an unwritable folder can occur together.
    if (!lockFailure.empty())
        notice.body += QLatin1Char('\n') + tr("Nothing keeps a second Tracebox from waiting beside this one:")
                       + QLatin1Char('\n') + messageLines(lockFailure);
    // The id is kept so that reportEnded can put its notice in place of this one.
    waiting_ = desktop_->post(notice);
}

void ReportNotices::alreadyWaiting()
{
    desktop_->post({
        .summary = tr("Tracebox is already waiting for an iPod"),
        .body = tr("Only one Tracebox waits at a time: the one started first writes the report when an iPod is connected."),
    });
}

bool ReportNotices::reportEnded(const PlayerReport::Outcome& outcome, const std::string& playerName, FolderEntry entry,
                                const std::string& earlierFolder)
{
    const QString player = QString::fromStdString(platform::readableName(playerName));
    const QString earlier =
        earlierFolder.empty()
            ? QString()
            : QLatin1Char('\n')
                  + tr("The earlier report is now in the folder “%1” inside it.")
                        .arg(QString::fromStdString(platform::readableName(earlierFolder)));
    if (outcome.status == 0) {
        const bool offer = desktop_->offersActions();
        const QString show = tr("Show the folder");
        // A whole report's message tells what of an earlier report stayed beside it.
        const QString message = messageLines(outcome.message);
        // Actions alternate key and label, so one label serves both keys. waiting_ is still 0 when
        // waiting() was never called, as with an image, and the notice then replaces nothing.
        const quint32 id = desktop_->post({
            .summary = tr("Tracebox has written the report"),
            .body = tr("The report on “%1” is in the folder %2.").arg(player, folder_) + earlier
                    + (message.isEmpty() ? QString() : QLatin1Char('\n') + message),
            .actions = offer ? QStringList{defaultAction, show, showFolderAction, show} : QStringList{},
            .replaces = waiting_,
        });
        // Without actions, or with no notification posted, there is no answer to wait for, so the
        // caller ends the program at once.
        if (!offer || id == 0)
            return false;
        // From here one of three events ends the offer: an action, the closing or the timeout. The
        // caller connects to showFolder and finished only after this returns, so neither may be
        // emitted here.
        offer_ = id;
        offerTime_.start();
        return true;
    }

    const QString message = messageLines(outcome.message);
    Notice notice{.urgency = Urgency::Critical, .replaces = waiting_};
    // Status 0 has returned above and 1 means that no report was written; any other status is told
    // as an incomplete report.
    if (outcome.status != 1) {
        notice.summary = tr("The report on “%1” is incomplete").arg(player);
        notice.body = message + QLatin1Char('\n')
                      + tr("The iPod's music database could not be read to its end. The folder %1 holds the part of the "
                           "report that could be read: keep it, it shows where the reading stopped.")
                            .arg(folder_)
                      + earlier;
    } else if (entry == FolderEntry::Folder) {
        notice.summary = tr("Tracebox could not write into the folder %1").arg(folder_);
        notice.body = message + QLatin1Char('\n')
                      + tr("Make sure that the folder is yours and that its disk has room, then start Tracebox again. "
                           "To make the folder yours, in a terminal:")
                      + QLatin1Char('\n') + folderCommands(entry, folder_) + earlier;
    } else {
        notice.summary = tr("Tracebox could not make the folder %1").arg(folder_);
        const QString why =
            entry == FolderEntry::Missing
                ? tr("An ordinary user may not make a folder at the root of the file system. Make it yours once, in a "
                     "terminal, then start Tracebox again:")
                : tr("A file or a link, not a folder, stands at %1. Move it out of the way, then make the folder yours "
                     "once, in a terminal, and start Tracebox again:")
                      .arg(folder_);
        // The sentence on the earlier report is left out: it names a folder inside the report
        // folder, and here none stands at that path.
        notice.body = message + QLatin1Char('\n') + why + QLatin1Char('\n') + folderCommands(entry, folder_);
    }
    desktop_->post(notice);
    return false;
}

void ReportNotices::endOffer(bool show)
{
    // Cleared before a signal goes out, so that a later action or closing of the same notification
    // cannot end the offer twice. Stopping the timer does the same for the timeout, which keeps
    // the promise of exactly one signal.
    offer_ = 0;
    offerTime_.stop();
    if (show)
        emit showFolder();
    else
        emit finished();
}

} // namespace diagnostic
