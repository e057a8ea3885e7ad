// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderShower.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

namespace recovery {
namespace {

// The last line that `file` holds, without its line break; empty when it holds none.
QString lastLine(QFile& file)
{
    file.seek(0);
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QString::fromLocal8Bit(lines.constLast()).trimmed();
}

} // namespace

void FolderShower::show(const QString& folder)
{
    // The opener's messages land in a file of their own, which the programs it starts may go on
    // writing to after it is removed.
    auto messages = std::make_shared<QTemporaryFile>();
    const bool scratch = messages->open();
    auto* opener = new QProcess(this);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(scratch ? messages->fileName() : QProcess::nullDevice());
    const auto failed = [this, folder, messages, scratch](const QString& why) {
        const QString said = scratch ? lastLine(*messages) : QString();
        const QString line = QStringLiteral("songlift: the folder %1 could not be shown: %2\n")
                                 .arg(folder, said.isEmpty() ? why : said);
        std::fputs(line.toLocal8Bit().constData(), stderr);
        emit notShown(folder);
    };
    connect(opener, &QProcess::errorOccurred, this, [opener, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failed(opener->errorString());
            opener->deleteLater();
        }
    });
    connect(opener, &QProcess::finished, this, [opener, failed](int status, QProcess::ExitStatus how) {
        if (how != QProcess::NormalExit || status != 0)
            failed(QStringLiteral("xdg-open ended with status %1").arg(status));
        opener->deleteLater();
    });
    opener->start(QStringLiteral("xdg-open"), {folder});
}

} // namespace recovery
