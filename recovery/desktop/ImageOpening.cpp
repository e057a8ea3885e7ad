// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageOpening.h"

#include "DiskImage.h"
#include "ImagePlayer.h"
#include "ReadableName.h"
#include "RescueMap.h"

#include <QCoreApplication>
#include <QLocale>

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
    // Qt looks a translation up by context and English source text, so callers mark their texts
    // with QT_TRANSLATE_NOOP under this very context. A text without a translation comes back in
    // English.
    opening.failure = QCoreApplication::translate("recovery::ImageOpening", text).arg(shownPath);
    // A text without "%2" is passed with code 0: with no marker left to fill, a second arg would
    // only draw a warning from Qt.
    if (code != 0) {
        english = english.arg(reason);
        opening.failure = opening.failure.arg(reason);
    }
    opening.englishFailure = english.toStdString();
    return opening;
}

// Why the map cannot be used, in the user's language and in English.
ImageOpening badMap(const std::string& mapPath, const image::RescueMap::Failure& failure)
{
    using Fault = image::RescueMap::Fault;
    // Each fault picks the clause that completes the sentence below. The switch has no default, so
    // a new Fault value needs a case of its own here, or text stays null.
    const char* text = nullptr;
    switch (failure.fault) {
    // "%1" is the system's reason here; in the clauses on the map's content it is the line number.
    case Fault::Unreadable: text = QT_TRANSLATE_NOOP("recovery::ImageOpening", "it cannot be read (%1)"); break;
    case Fault::TooLarge: text = QT_TRANSLATE_NOOP("recovery::ImageOpening", "it is too large to be a rescue map"); break;
    case Fault::NoStatusLine: text = QT_TRANSLATE_NOOP("recovery::ImageOpening", "it holds no status line, only comments"); break;
    case Fault::BadNumber:
        text = QT_TRANSLATE_NOOP("recovery::ImageOpening", "line %1 holds a number that is not a non-negative integer below 2^63");
        break;
    case Fault::BadStatus: text = QT_TRANSLATE_NOOP("recovery::ImageOpening", "line %1 holds a status the map does not know"); break;
    case Fault::WrongFieldCount: text = QT_TRANSLATE_NOOP("recovery::ImageOpening", "line %1 holds the wrong number of fields"); break;
    case Fault::NotContiguous:
        text = QT_TRANSLATE_NOOP("recovery::ImageOpening", "the block of line %1 does not begin where the one before it ends");
        break;
    case Fault::PastTheEnd: text = QT_TRANSLATE_NOOP("recovery::ImageOpening", "the block of line %1 ends past 2^63 - 1"); break;
    }
    const QString detail = failure.fault == Fault::Unreadable ? QString::fromStdString(platform::Status::reasonOf(failure.code))
                                                              : QLocale().toString(static_cast<qulonglong>(failure.line));
    const QString englishDetail = failure.fault == Fault::Unreadable ? detail : QString::number(failure.line);
    const QString shownPath = QString::fromStdString(platform::readableName(mapPath));
    const char* sentence = QT_TRANSLATE_NOOP("recovery::ImageOpening", "The rescue map %1 cannot be used: %2.");
    ImageOpening opening;
    opening.failure = QCoreApplication::translate("recovery::ImageOpening", sentence)
                          .arg(shownPath, QCoreApplication::translate("recovery::ImageOpening", text).arg(detail));
    opening.englishFailure = QString::fromUtf8(sentence).arg(shownPath, QString::fromUtf8(text).arg(englishDetail)).toStdString();
    return opening;
}

// stat needs no right to read the file itself, so this can answer for a device whose opening was
// refused. It follows links, so a link to a device counts as one; where stat fails, the answer is
// false and the caller words its message for an image file.
bool isBlockDevice(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISBLK(status.st_mode);
}

} // namespace

// Works in three steps, the map, the disk and the player on it, and returns at the first that
// fails with only the two failure texts set.
ImageOpening ImageOpening::open(const std::string& path, const std::optional<std::string>& mapPath)
{
    std::shared_ptr<const image::RescueMap> map;
    // A map that was merely found beside the image ends the opening when it cannot be used, just
    // as one named by the caller does; it is not passed over. With neither, map stays null.
    if (const std::optional<std::string> mapFile = mapPath ? mapPath : image::RescueMap::besideImage(path)) {
        image::RescueMap::Failure why;
        std::optional<image::RescueMap> read = image::RescueMap::load(*mapFile, why);
        if (!read)
            return badMap(*mapFile, why);
        map = std::make_shared<const image::RescueMap>(std::move(*read));
    }
    platform::Status status;
    std::shared_ptr<const image::DiskImage> disk = image::DiskImage::open(path, status);
    if (!disk) {
        // Only a device gets the advice on the group disk, as that group governs devices and not
        // the permissions of an ordinary image file.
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
    // The map is handed over as a copy of the shared pointer, so it can still be tested below.
    std::unique_ptr<image::ImagePlayer> player = image::ImagePlayer::open(disk, status, map);
    if (!player) {
        // ENOENT means here that the image did open but no player was found in it. A path that
        // does not exist has already ended at the disk step, with the general sentence and the
        // system's reason.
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
    // Without a map rescue stays empty, which differs from a map that reports no unrescued bytes.
    // It must be asked for before the move below, which leaves player null.
    if (map)
        opening.rescue = player->rescueOfMusic();
    opening.player = std::move(player);
    return opening;
}

} // namespace recovery
