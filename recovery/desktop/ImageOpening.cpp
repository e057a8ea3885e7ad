// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageOpening.h"

#include "DiskImage.h"
#include "ImagePlayer.h"
#include "ReadableName.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <cerrno>

namespace recovery {
namespace {

// The failure `text` (a source text of the context "recovery::ImageOpening", "%1" the path, "%2"
// the system's reason) in the user's language and in English.
ImageOpening failed(const char* text, const std::string& path, int code = 0)
{
    const QString shownPath = QString::fromStdString(platform::readableName(path));
    const QString reason = QString::fromStdString(platform::Status::reasonOf(code));
    ImageOpening opening;
    QString english = QString::fromUtf8(text).arg(shownPath);
    opening.failure = QCoreApplication::translate("recovery::ImageOpening", text).arg(shownPath);
    if (code != 0) {
        english = english.arg(reason);
        opening.failure = opening.failure.arg(reason);
    }
    opening.englishFailure = english.toStdString();
    return opening;
}

bool isBlockDevice(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
}

} // namespace

ImageOpening ImageOpening::open(const std::string& path)
{
    platform::Status status;
    std::shared_ptr<const image::DiskImage> disk = image::DiskImage::open(path, status);
    if (!disk) {
        if (status.code() == EACCES || status.code() == EPERM)
            return isBlockDevice(path)
                       ? failed(QT_TRANSLATE_NOOP("recovery::ImageOpening",
                                                  "You may not read %1: add yourself to the group disk (sudo adduser "
                                                  "$USER disk) and log in again, or run Songlift as root."),
                                path)
                       : failed(QT_TRANSLATE_NOOP("recovery::ImageOpening", "You may not read the image %1."), path);
        if (status.code() == EINVAL)
            return failed(QT_TRANSLATE_NOOP("recovery::ImageOpening", "%1 is neither a disk image nor a disk."), path);
        return failed(QT_TRANSLATE_NOOP("recovery::ImageOpening", "The image %1 could not be opened: %2."), path,
                      status.code());
    }
    std::unique_ptr<image::ImagePlayer> player = image::ImagePlayer::open(disk, status);
    if (!player) {
        if (status.code() == ENOENT)
            return failed(QT_TRANSLATE_NOOP("recovery::ImageOpening", "No iPod was found in the image %1."), path);
        if (status.code() == EIO)
            return failed(QT_TRANSLATE_NOOP("recovery::ImageOpening",
                                            "The iPod in the image %1 is too damaged to be read."),
                          path);
        return failed(QT_TRANSLATE_NOOP("recovery::ImageOpening", "The image %1 could not be read: %2."), path,
                      status.code());
    }
    ImageOpening opening;
    opening.player = std::move(player);
    return opening;
}

} // namespace recovery
