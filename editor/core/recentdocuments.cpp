/*
 * Keeps no list in memory: each read parses the file, and each change rewrites it whole, so the
 * file is the only state.
 */
#include "recentdocuments.h"

#include "model/share.h"
#include "platform/files.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>

namespace {

QString listFile()
{
    return BWShare::applicationSupportFolder() + QStringLiteral("/recent.txt");
}

void write(const QStringList &paths)
{
    QByteArray bytes;
    for (const QString &path : paths)
        bytes += path.toUtf8() + '\n';
    QString why;
    if (!bw::files::writeReplacing(listFile(), bytes, &why, bw::files::Durability::Synced))
        bw::log::write(QStringLiteral("recent files error: %1").arg(why));
}

} // namespace

QStringList BWRecentDocuments::list()
{
    QFile file(listFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line);
        // Skips the empty piece after the last line break. Of duplicates the first, and so newest,
        // stays.
        if (!path.isEmpty() && !paths.contains(path) && paths.size() < kLimit)
            paths << path;
    }
    return paths;
}

void BWRecentDocuments::note(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    // A line break inside a path would split it into two entries when read back.
    if (clean.isEmpty() || clean.contains(QLatin1Char('\n')) || clean.contains(QLatin1Char('\r')))
        return;
    QStringList paths = list();
    // Removed before it is prepended, so reopening C in A, B, C gives C, A, B.
    paths.removeAll(clean);
    paths.prepend(clean);
    while (paths.size() > kLimit)
        paths.removeLast();
    write(paths);
}

void BWRecentDocuments::clear()
{
    write({});
}
