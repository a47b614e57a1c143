#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace bw::paths {

namespace {

// The product's folder under a standard location.
QString productFolderPath(QStandardPaths::StandardLocation location, const QString &productName)
{
    QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty())
        base = QDir::homePath();
    const QString folder = productName.isEmpty() ? QDir::cleanPath(base)
                                                 : QDir::cleanPath(base + QLatin1Char('/') + productName);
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
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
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
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

} // namespace bw::paths
