// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ApplicationDelegate.h"
#include "InstanceLock.h"

#include <QCoreApplication>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace diagnostic {

class ImageSubject;
class ReportNotices;

// Tracebox's controller: waits, without a window, until a player (see MountedPlayers) is
// mounted, then moves an earlier report aside (see EarlierReport), writes the report on the
// player into the folder "/Tracebox", tells its failures on standard error, asks the desktop to
// show the folder, when there is one, and ends the program with the report's status. It tells on
// the desktop, too, that it waits and how the report ended (see ReportNotices); a report folder
// that cannot be written, and a missing lock, are told at once, before the player comes. One
// Tracebox waits at a time for each report folder: a second one says so and ends. Given a player
// read from a disk image, it waits for nothing and reports on that one, beside one that waits.
// No two write into the report folder at once: one whose player comes while another writes
// there says so and writes its own report once that one is done. Main thread.
class First : public platform::ApplicationDelegate {
    Q_DECLARE_TR_FUNCTIONS(diagnostic::First)
public:
    // `image`: the player to report on at once, read from a disk image; none to wait for a mount.
    explicit First(std::shared_ptr<const ImageSubject> image = nullptr);
    ~First() override;

    // Takes the lock of the report folder, then watches every workspace notification and checks
    // the volumes at once; when another Tracebox holds the lock, says so and ends with status 0.
    // With an image, takes no such lock and reports on it at once.
    // When it waits, says first what to do about a report folder it cannot write.
    void awakeFromNib() override;
    // The volume check: when the number of entries of "/Volumes" has changed, reports on the
    // first player mounted. Nothing once a report has begun.
    void trigger();
    // The volume name of the player found, or an empty string.
    std::string podName() const;
    // Once no other Tracebox writes into the report folder (at once, when none does), moves an
    // earlier report aside, writes the report on podName(), shows the folder (not a path
    // where the report could make none) and terminates the program: at once, or,
    // while the desktop's notification of the report offers to show the folder again, once the
    // user has chosen that or the notification has gone.
    void startProcess();

    std::int32_t numOfItems() const { return numOfItems_; }

private:
    // Takes the lock of the writing of a report and writes it; while another Tracebox holds it,
    // looks again a little later.
    void writeWhenFolderFree();
    void writeReport();

    std::int32_t numOfItems_ = 0;
    std::optional<std::string> iPodName_;
    int observer_ = 0;
    bool started_ = false;
    std::optional<platform::InstanceLock> lock_;
    std::optional<platform::InstanceLock> writing_;
    bool toldWriting_ = false;
    std::unique_ptr<ReportNotices> notices_;
    std::shared_ptr<const ImageSubject> image_;
};

} // namespace diagnostic
