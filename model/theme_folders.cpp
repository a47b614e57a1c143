#include "model/theme_p.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace bw::theme {

// A relative path whose every part is a real name: nothing empty, ".", ".." or absolute.
bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

bool isLinkOrExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether path lies inside root, judged by the real location of its parent folder.
bool parentIsInside(const QString &path, const QString &root)
{
    const QString rootReal = QFileInfo(root).canonicalFilePath();
    const QString parentReal = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    if (rootReal.isEmpty() || parentReal.isEmpty())
        return false;
    return parentReal == rootReal || parentReal.startsWith(rootReal + QLatin1Char('/'));
}

// Removes the file, link or folder at path, which must lie below root. A link is
// removed itself, never followed; links inside a folder are not followed either.
bool removeInside(const QString &path, const QString &root)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || !parentIsInside(path, root)) {
        logLine(QStringLiteral("Refused to remove %1: it is not inside %2").arg(path, root));
        return false;
    }
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Renames from to to without replacing anything at to.
bool renameWithoutReplacing(const QString &from, const QString &to)
{
    return bw::paths::renameNative(QFile::encodeName(from), QFile::encodeName(to));
}

void makeOrdinaryFolder(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
}

// Copies folders and regular files; links and special files are left out.
bool copyTree(const QString &from, const QString &to, QString *error)
{
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!QDir().mkdir(target)) {
                *error = QStringLiteral("Cannot create the folder %1").arg(target);
                return false;
            }
            if (!copyTree(entry.filePath(), target, error))
                return false;
        } else if (entry.isFile()) {
            // Into the new folder, which nothing else writes: each file new there.
            if (!bw::files::copyFile(
                    entry.filePath(), target, error,
                    {.target = bw::files::CopyTarget::New, .durability = bw::files::Durability::Synced}))
                return false;
        }
    }
    return true;
}

} // namespace bw::theme
