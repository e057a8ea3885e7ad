// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderShower.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

namespace platform {
namespace {

constexpr const char* opener = "xdg-open";

// The last line that `file` holds, without its line break; empty when it holds none.
QString lastLine(QFile& file)
{
    file.seek(0);
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QString::fromLocal8Bit(lines.constLast()).trimmed();
}

// Why the opener could not be started: that there is none on the PATH, and where it comes from,
// or else what the system said.
QString notStarted(const QProcess& process)
{
    if (QStandardPaths::findExecutable(QString::fromLatin1(opener)).isEmpty())
        return QStringLiteral("%1 (Debian: xdg-utils) was not found").arg(QString::fromLatin1(opener));
    return process.errorString();
}

} // namespace

void FolderShower::show(const QString& folder, std::function<void()> whenNotShown)
{
    // The opener's messages land in a file of their own, removed once the opener has it open: the
    // programs it starts may go on writing to it, and a program that ends before the opener leaves
    // nothing behind.
    auto messages = std::make_shared<QTemporaryFile>();
    const bool scratch = messages->open();
    auto* process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(scratch ? messages->fileName() : QProcess::nullDevice());
    const auto failed = [this, folder, messages, scratch, whenNotShown](const QString& why) {
        const QString said = scratch ? lastLine(*messages) : QString();
        const QString line = QStringLiteral("%1: the folder %2 could not be shown: %3\n")
                                 .arg(QCoreApplication::applicationName(), folder, said.isEmpty() ? why : said);
        std::fputs(line.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        if (whenNotShown)
            whenNotShown();
        emit notShown(folder);
    };
    connect(process, &QProcess::started, this, [messages] { QFile::remove(messages->fileName()); });
    connect(process, &QProcess::errorOccurred, this, [this, process, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            failed(notStarted(*process));
            process->deleteLater();
            ended();
        }
    });
    connect(process, &QProcess::finished, this, [this, process, failed](int status, QProcess::ExitStatus how) {
        if (how != QProcess::NormalExit || status != 0)
            failed(QStringLiteral("%1 ended with status %2").arg(QString::fromLatin1(opener)).arg(status));
        process->deleteLater();
        ended();
    });
    ++running_;
    process->start(QString::fromLatin1(opener), {folder});
}

void FolderShower::ended()
{
    if (--running_ == 0)
        emit idle();
}

} // namespace platform
