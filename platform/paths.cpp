/*
 * Finds the product's folders, compares paths by where they really lead, and handles paths given
 * as raw bytes. The folder functions build on one path builder, with a creating variant on top.
 * Comparison resolves both sides through canonicalPath() first. The native functions call the
 * system directly, since decoding to QString can lose bytes; openablePath() bridges the two worlds
 * with a symbolic link.
 */
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::paths {

namespace {

// The product's folder under a standard location.
QString productFolderPath(QStandardPaths::StandardLocation location, const QString &productName)
{
    QString base = QStandardPaths::writableLocation(location);
    // Without a standard location the home folder serves as base; an empty productName answers the
    // base itself.
    if (base.isEmpty())
        base = QDir::homePath();
    const QString folder =
        productName.isEmpty() ? QDir::cleanPath(base) : QDir::cleanPath(base + QLatin1Char('/') + productName);
    return folder;
}

// The same, created on the way.
QString productFolderUnder(QStandardPaths::StandardLocation location, const QString &productName)
{
    const QString folder = productFolderPath(location, productName);
    QDir().mkpath(folder);
    return folder;
}

} // namespace

QString applicationSupportFolder(const QString &productName)
{
    // The generic location carries no application name of its own, so productName is the only
    // product part in the path.
    return productFolderUnder(QStandardPaths::GenericDataLocation, productName);
}

QString documentsFolder(const QString &productName)
{
    return productFolderUnder(QStandardPaths::DocumentsLocation, productName);
}

QString documentsFolderPath(const QString &productName)
{
    return productFolderPath(QStandardPaths::DocumentsLocation, productName);
}

QString untitledProjectFolder(const QString &productName)
{
    return documentsFolder(productName) + QLatin1Char('/') + kUntitledProjectName;
}

QString canonicalOrAbsolute(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString canonicalPath(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    // Climbs to the deepest existing ancestor. If /a/link leads to /b and x is missing,
    // /a/link/x/y leaves /a/link with rest [x, y] and ends as /b/x/y. A dangling link counts as
    // missing and keeps its name.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        // The root is its own parent, so the climb must stop there.
        if (parent == existing)
            break;
        rest.prepend(info.fileName());
        existing = parent;
    }
    QString canonical = canonicalOrAbsolute(existing);
    for (const QString &component : rest)
        canonical += (canonical.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + component;
    return QDir::cleanPath(canonical);
}

bool isSameOrInside(const QString &path, const QString &folder)
{
    const QString p = canonicalPath(path);
    const QString f = canonicalPath(folder);
    // The added slash makes the prefix end at a whole component; the root already has one, and
    // "//" would match nothing.
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

bool isDecodable(const QByteArray &nativePath)
{
    // In UTF-8 a stray byte 0xFF decodes to U+FFFD, which encodes back as three other bytes, so
    // the comparison fails.
    return QFile::encodeName(QFile::decodeName(nativePath)) == nativePath;
}

QByteArray absoluteNative(const QByteArray &nativePath)
{
    if (nativePath.startsWith('/'))
        return nativePath;
    QByteArray folder(PATH_MAX, '\0');
    // If the working folder cannot be had, the path is answered still relative.
    if (!::getcwd(folder.data(), size_t(folder.size())))
        return nativePath;
    folder.truncate(qsizetype(qstrlen(folder.constData())));
    return folder.endsWith('/') ? folder + nativePath : folder + '/' + nativePath;
}

bool existsNative(const QByteArray &nativePath)
{
    struct stat info;
    return !nativePath.isEmpty() && ::stat(nativePath.constData(), &info) == 0;
}

QString canonicalNative(const QByteArray &nativePath)
{
    // Given a null buffer, realpath() allocates the result, which is decoded into a copy before
    // being freed.
    if (char *resolved = ::realpath(nativePath.constData(), nullptr)) {
        const QString path = QFile::decodeName(QByteArray(resolved));
        std::free(resolved);
        return path;
    }
    return QDir::cleanPath(QFile::decodeName(absoluteNative(nativePath)));
}

QString openablePath(const QByteArray &nativePath, const QString &linkFolder)
{
    if (isDecodable(nativePath))
        return QFile::decodeName(nativePath);
    QByteArray target = absoluteNative(nativePath);
    // "/x/dir//" becomes "/x/dir", so that the last component is "dir" and not empty.
    while (target.size() > 1 && target.endsWith('/'))
        target.chop(1);
    const QString name = QFile::decodeName(target.mid(target.lastIndexOf('/') + 1));
    if (name.isEmpty() || !QDir().mkpath(linkFolder))
        return QString();
    const QString link = QDir(linkFolder).filePath(name);
    // symlink() reads a relative target from the link's own folder, hence the absolute one. It
    // fails if the name is taken, so linkFolder should hold no entry of that name; removing the
    // link later is up to the caller.
    if (::symlink(target.constData(), QFile::encodeName(link).constData()) != 0)
        return QString();
    return link;
}

bool renameNative(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two mean that the flag or the call is unsupported; other errors are final, with
    // errno left for the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat info;
    // lstat() does not follow links, so even a dangling link at the destination counts as taken.
    if (::lstat(to.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

} // namespace bw::paths
