#include "initexport.h"

#include "model/project.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

bool copyLink(const QString &link, const QString &target)
{
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), text, sizeof text - 1);
    if (length < 0)
        return false;
    text[length] = '\0';
    return ::symlink(text, QFile::encodeName(target).constData()) == 0;
}

} // namespace

bool BWFlashInitExport::copyFolder(const QString &fromPath, const QString &to, QString *error)
{
    // Entry paths are cut at the source's length: no trailing "/" may change it.
    const QString from = QDir::cleanPath(fromPath);
    const QFileInfo source(from);
    if (!source.isDir()) {
        *error = QStringLiteral("no folder %1").arg(from);
        return false;
    }
    const QString parent = QFileInfo(to).absolutePath();
    const QString staging = parent + QStringLiteral("/.") + QFileInfo(to).fileName() + QLatin1Char('-') +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    if (!QDir().mkpath(staging)) {
        *error = QStringLiteral("cannot create %1").arg(staging);
        return false;
    }
    // Folders and links are made while walking the tree; the files are copied afterwards,
    // several at a time (each an in-kernel copy straight into the new folder, which only
    // appears under its name once complete).
    std::vector<std::pair<QString, QString>> files;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = staging + path.mid(from.size());
        if (!info.isSymLink() && !info.isDir()) {
            files.emplace_back(path, target);
            continue;
        }
        // A link is copied as the link it is (its own text, never what it points at).
        if (!(info.isSymLink() ? copyLink(path, target) : QDir().mkpath(target))) {
            *error = QStringLiteral("cannot copy %1").arg(path);
            QDir(staging).removeRecursively();
            return false;
        }
    }
    QMutex failedLock;
    QString failed;
    std::atomic<bool> stop{false};
    QtConcurrent::blockingMap(files, [&](const std::pair<QString, QString> &file) {
        if (stop || bw::files::copyNew(file.first, file.second))
            return;
        stop = true;
        QMutexLocker locker(&failedLock);
        if (failed.isEmpty() || file.first < failed)
            failed = file.first;
    });
    if (stop) {
        *error = QStringLiteral("cannot copy %1").arg(failed);
        QDir(staging).removeRecursively();
        return false;
    }
    if (!QDir().rename(staging, to)) {
        *error = QStringLiteral("cannot move %1 to %2").arg(staging, to);
        QDir(staging).removeRecursively();
        return false;
    }
    return true;
}

bool BWFlashInitExport::doExport()
{
    const QString folder = project()->path();
    setInfo(QStringLiteral("Checking project directory..."));
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return fail(QStringLiteral("Create directory error %1").arg(QStringLiteral("cannot create ") + folder));
    setInfo(QStringLiteral("Checking template ..."));
    const QString target = folder + QStringLiteral("/template");
    if (QFileInfo(target).isDir()) {
        setCurrentStep(1);
        return true;
    }
    const QString source = bw::Bundle::resourcePath(QStringLiteral("template"));
    bw::log::write(QStringLiteral("%1 %2").arg(source, target));
    QString why;
    if (!copyFolder(source, target, &why))
        return fail(QStringLiteral("Copy template error %1, From %2, To %3").arg(why, source, target));
    setCurrentStep(1);
    return true;
}
