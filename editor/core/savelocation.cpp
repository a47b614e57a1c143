#include "savelocation.h"

#include "model/docsource.h"
#include "model/project.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "publishing/initexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

QString uniqueSibling(const QString &path, const QString &what)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + what + QLatin1Char('-')
           + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

bool existsOrLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool isEmptyFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink()
           && QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

// A project folder of ours: its settings file or its assets folder, and nothing but folders we make.
bool looksLikeProjectFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return false;
    return QFileInfo(path + QStringLiteral("/project.config")).isFile() || QFileInfo(path + QStringLiteral("/assets")).isDir();
}

// Moves a thing aside (to a hidden sibling) so that it can come back if the save fails.
struct MovedAside
{
    QString original;
    QString aside;
    bool moveAside(const QString &path, QString *error)
    {
        if (!existsOrLink(path))
            return true;
        original = path;
        aside = uniqueSibling(path, QStringLiteral("old"));
        if (QFile::rename(path, aside))
            return true;
        *error = QStringLiteral("cannot move %1 out of the way").arg(path);
        aside.clear();
        return false;
    }
    void restore()
    {
        if (!aside.isEmpty() && QFile::rename(aside, original))
            aside.clear();
    }
    void discard()
    {
        if (aside.isEmpty())
            return;
        const QFileInfo info(aside);
        const bool ok = info.isDir() && !info.isSymLink() ? QDir(aside).removeRecursively() : QFile::remove(aside);
        if (!ok)
            bw::log::write(QStringLiteral("save: could not remove the earlier project %1").arg(aside));
    }
};

void removeOurs(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (existsOrLink(path))
        QFile::remove(path);
}

} // namespace

BWSaveLocation BWSaveLocation::forChoice(const QString &chosen, bool package, const QString &extension)
{
    BWSaveLocation l;
    l.package = package;
    const QFileInfo info(QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()));
    const QString suffix = info.suffix();
    const QString full = info.absoluteFilePath();
    l.base = suffix.isEmpty() ? full : full.left(full.size() - suffix.size() - 1);
    l.name = QFileInfo(l.base).fileName();
    l.packageFolder = l.base + QLatin1Char('.') + extension;
    if (package) {
        l.projectFolder = l.packageFolder + QLatin1Char('/') + l.name;
        l.archive = l.projectFolder + QLatin1Char('.') + extension;
    } else {
        l.projectFolder = l.base;
        l.archive = l.base + QLatin1Char('.') + extension;
    }
    return l;
}

BWSaveLocation::Check BWSaveLocation::check(const QString &current) const
{
    using bw::paths::isSameOrInside;
    const QStringList written = package ? QStringList{packageFolder} : QStringList{projectFolder, archive};
    for (const QString &target : written)
        if (isSameOrInside(target, current) || isSameOrInside(current, target))
            return Check::InsideProject;
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return Check::NotAProject;

    if (package) {
        if (!existsOrLink(packageFolder))
            return Check::Free;
        const QFileInfo info(packageFolder);
        if (info.isSymLink() || !info.isDir())
            return Check::NotAProject;
        if (isEmptyFolder(packageFolder) || QFileInfo(archive).isFile())
            return Check::EarlierProject;
        return Check::NotAProject;
    }
    const bool folderThere = existsOrLink(projectFolder);
    const bool archiveThere = existsOrLink(archive);
    if (!folderThere && !archiveThere)
        return Check::Free;
    const QFileInfo archiveInfo(archive);
    if (archiveThere && (archiveInfo.isSymLink() || !archiveInfo.isFile()))
        return Check::NotAProject;
    if (folderThere && !isEmptyFolder(projectFolder) && !looksLikeProjectFolder(projectFolder))
        return Check::NotAProject;
    return Check::EarlierProject;
}

bool BWSaveLocation::save(BWProject &project, QString *error) const
{
    const QString oldPath = project.path();
    const QString oldFileName = project.fileName();
    const bool oldPackage = project.isSinglePackage();

    // The copy is made complete under a hidden name beside its place.
    const QString top = package ? packageFolder : projectFolder;
    const QString staging = uniqueSibling(top, QStringLiteral("saving"));
    const QString stagedProject = package ? staging + QLatin1Char('/') + name : staging;
    if (package && !QDir().mkpath(staging)) {
        *error = QStringLiteral("cannot create %1").arg(staging);
        return false;
    }
    QString why;
    if (!BWFlashInitExport::copyFolder(oldPath, stagedProject, &why)) {
        removeOurs(staging);
        *error = why;
        return false;
    }

    MovedAside earlierTop;
    MovedAside earlierArchive;
    if (!earlierTop.moveAside(top, error) || (!package && !earlierArchive.moveAside(archive, error))) {
        earlierTop.restore();
        removeOurs(staging);
        return false;
    }
    if (!QFile::rename(staging, top)) {
        *error = QStringLiteral("cannot create %1").arg(top);
        earlierArchive.restore();
        earlierTop.restore();
        removeOurs(staging);
        return false;
    }

    project.setPath(projectFolder);
    project.setIsSinglePackage(package);
    if (!project.writeToURL(archive)) {
        *error = QStringLiteral("the project could not be written to %1").arg(archive);
        project.setPath(oldPath);
        for (const auto &doc : project.docs())
            doc->updateAssetsPath(oldPath);
        project.setFileName(oldFileName);
        project.setIsSinglePackage(oldPackage);
        project.setIsChanged(true);
        removeOurs(top);
        if (!package)
            removeOurs(archive);
        earlierArchive.restore();
        earlierTop.restore();
        return false;
    }
    project.setFileName(package ? archive : QFileInfo(archive).fileName());
    earlierTop.discard();
    earlierArchive.discard();
    return true;
}
