/*
 * Turns the path picked in the save panel into a set of target paths, judges what already stands
 * there, and carries an open project over. forChoice() fills the struct, check() compares it with
 * the disk and the open project's folder, and save() trusts that answer: it moves aside whatever
 * it finds without asking again, so check() has to come first. save() passes through copying,
 * writing, swapping by rename and a second write, and each failure before the swap is complete
 * unwinds the steps already taken. A text file listing unfinished copies links one run of the
 * program to the next.
 */
#include "savelocation.h"

#include "model/docsource.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

// For "/Books/Atlas" and "old" this gives "/Books/.Atlas.old-" and eight hex digits, the first
// group of a fresh UUID. Staying in the same parent folder keeps the later renames within one
// directory, so no data has to be copied. stagingName() matches this form, so the two must change
// together.
QString uniqueSibling(const QString &path, const QString &what)
{
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + what + QLatin1Char('-')
           + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

// QFileInfo::exists() follows links and is false for a link whose target is gone; the second test
// catches that link, which still occupies the name.
bool existsOrLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Hidden and system entries count as content, so a folder that only looks empty in a file browser
// is not taken for an empty one.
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
    return QFileInfo(path + QStringLiteral("/project.config")).isFile()
           || QFileInfo(path + QStringLiteral("/assets")).isDir();
}

// Moves a thing aside (to a hidden sibling) so that it can come back if the save fails.
struct MovedAside
{
    // aside is the state of the whole struct: empty means nothing was moved, and restore() and
    // discard() then do nothing.
    QString original;
    QString aside;
    // An absent path is a success that leaves aside empty. When the rename fails aside is cleared
    // again, so a later restore() cannot act on a move that never happened.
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
    // The original name must be free by now, so save() first moves its own copy away from it.
    void restore()
    {
        if (!aside.isEmpty() && QFile::rename(aside, original))
            aside.clear();
    }
    // Runs after the new book is in place, so a failure here is only logged and the save still
    // counts as done.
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

// A link is deleted itself and never followed, so the folder it points at keeps its files. A
// missing path is no error.
void removeOurs(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (existsOrLink(path))
        QFile::remove(path);
}

} // namespace

// With extension "ext", "/Books/Atlas.ext" gives base "/Books/Atlas" and name "Atlas". As a
// package the project folder is "/Books/Atlas.ext/Atlas" and the archive
// "/Books/Atlas.ext/Atlas.ext"; side by side they are "/Books/Atlas" and "/Books/Atlas.ext".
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
    // Only the outermost paths are tested; in a package the folder and the archive lie inside
    // packageFolder. The test runs both ways, because replacing a parent of the open project would
    // be as destructive as writing inside it.
    const QStringList written = package ? QStringList{packageFolder} : QStringList{projectFolder, archive};
    for (const QString &target : written)
        if (isSameOrInside(target, current) || isSameOrInside(current, target))
            return Check::InsideProject;
    // A choice such as "/Books/.ext" is all suffix, which leaves the name empty; names with a
    // leading dot are refused as well.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return Check::NotAProject;

    if (package) {
        if (!existsOrLink(packageFolder))
            return Check::Free;
        const QFileInfo info(packageFolder);
        if (info.isSymLink() || !info.isDir())
            return Check::NotAProject;
        // The inner archive is what marks a package as an earlier book. A folder with other
        // content and no such file is refused.
        if (isEmptyFolder(packageFolder) || QFileInfo(archive).isFile())
            return Check::EarlierProject;
        return Check::NotAProject;
    }
    const bool folderThere = existsOrLink(projectFolder);
    const bool archiveThere = existsOrLink(archive);
    if (!folderThere && !archiveThere)
        return Check::Free;
    const QFileInfo archiveInfo(archive);
    // A link or a folder under the archive's name is refused even when the project folder beside
    // it looks right.
    if (archiveThere && (archiveInfo.isSymLink() || !archiveInfo.isFile()))
        return Check::NotAProject;
    if (folderThere && !isEmptyFolder(projectFolder) && !looksLikeProjectFolder(projectFolder))
        return Check::NotAProject;
    return Check::EarlierProject;
}

namespace {

// The copy a Save As makes under a hidden name beside the chosen place: ".<name>.saving-<8 hex>".
const QRegularExpression &stagingName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.saving-[0-9a-f]{8}$"));
    return pattern;
}

// The list of the copies a Save As has under way, so that one cut short goes at the next
// start or Save As even when its place is never chosen again.
QString journalPath()
{
    return BWShare::applicationSupportFolder() + QStringLiteral("/saving.txt");
}

// A list that is missing or cannot be opened reads as empty, which is the normal state when no
// save was cut short.
QStringList journal()
{
    QFile file(journalPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// An empty list deletes the file instead of leaving an empty one. A failed write is logged and
// does not stop the save.
void setJournal(const QStringList &paths)
{
    if (paths.isEmpty()) {
        QFile::remove(journalPath());
        return;
    }
    QString why;
    if (!bw::files::writeReplacing(journalPath(), (paths.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), &why,
                                   bw::files::Durability::Synced))
        bw::log::write(QStringLiteral("save: cannot note %1: %2").arg(journalPath(), why));
}

// Removes a copy of an earlier Save As: only a hidden folder named as this code names them.
void removeStaging(const QString &path)
{
    // The path comes from a text file or a wildcard search, so name and type are checked again
    // before anything is deleted recursively.
    const QFileInfo info(path);
    if (!stagingName().match(info.fileName()).hasMatch() || info.isSymLink() || !info.isDir())
        return;
    if (!QDir(path).removeRecursively())
        bw::log::write(QStringLiteral("save: could not remove %1").arg(path));
}

// Says a Save As's step failed, naming the place the user chose.
bool failedAt(QString *error, const QString &chosen, const QString &why)
{
    *error = QStringLiteral("the book could not be saved as %1: %2").arg(QDir::toNativeSeparators(chosen), why);
    return false;
}

QString copyFailure(const bw::files::FolderCopyFailure &failure, const QString &from)
{
    switch (failure.kind) {
    case bw::files::FolderCopyFailure::CannotCopyFile:
        return QStringLiteral("%1 could not be copied (%2)")
            .arg(QDir::toNativeSeparators(failure.entry), failure.reason);
    case bw::files::FolderCopyFailure::CannotCopyLink:
        return QStringLiteral("the link %1 could not be copied").arg(QDir::toNativeSeparators(failure.entry));
    case bw::files::FolderCopyFailure::NoFolder:
        return QStringLiteral("the project folder %1 is missing").arg(QDir::toNativeSeparators(from));
    default:
        return QStringLiteral("the copy of the project folder %1 could not be made")
            .arg(QDir::toNativeSeparators(from));
    }
}

} // namespace

// Deletes whatever is listed, so it must not run while a save has its own copy on the list; save()
// calls it before adding one.
void BWSaveLocation::removeLeftovers()
{
    for (const QString &path : journal())
        removeStaging(path);
    setJournal({});
}

bool BWSaveLocation::save(BWProject &project, QString *error) const
{
    // The project object is changed long before the outcome is known; these values let
    // restoreProject() undo that.
    const QString oldPath = project.path();
    const QString oldFileName = project.fileName();
    const bool oldPackage = project.isSinglePackage();
    const bool oldChanged = project.isChanged();
    const QString chosen = package ? packageFolder : archive;
    const QString extension = QFileInfo(archive).suffix();

    // What an earlier Save As cut short left: listed ones, and any of this place.
    removeLeftovers();
    const QString top = package ? packageFolder : projectFolder;
    const QFileInfo topInfo(top);
    for (const QString &entry : QDir(topInfo.absolutePath())
                                    .entryList({QLatin1Char('.') + topInfo.fileName() + QStringLiteral(".saving-*")},
                                               QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        removeStaging(topInfo.absolutePath() + QLatin1Char('/') + entry);

    // The copy and its archive are made complete under a hidden name beside the place, so
    // that the place shows a book only once it has its archive.
    const QString staging = uniqueSibling(top, QStringLiteral("saving"));
    // In a package the hidden folder stands for the package and holds the project folder and the
    // archive side by side. In the other form the hidden folder is the project copy itself, and
    // the archive waits inside it until the swap moves it out.
    const QString stagedProject = package ? staging + QLatin1Char('/') + name : staging;
    const QString stagedArchive =
        stagedProject
        + (package ? QLatin1Char('.') + extension : QLatin1Char('/') + name + QLatin1Char('.') + extension);
    // Listed before the folder is created, so a crash at any later moment still leaves a trace to
    // clean up from.
    setJournal(journal() << staging);
    // Its result is always false, so a failing step can return it directly. Once the project has
    // been repointed, restoreProject() has to be called as well.
    const auto abandon = [&](const QString &why) {
        removeOurs(staging);
        QStringList pending = journal();
        pending.removeAll(staging);
        setJournal(pending);
        return failedAt(error, chosen, why);
    };
    // The changed flag is put back last, so that it ends as it was whatever the calls before it
    // do.
    const auto restoreProject = [&] {
        project.setPath(oldPath);
        for (const auto &doc : project.docs())
            doc->updateAssetsPath(oldPath);
        project.setFileName(oldFileName);
        project.setIsSinglePackage(oldPackage);
        project.setIsChanged(oldChanged);
    };
    if (package && !QDir().mkpath(staging))
        return abandon(
            QStringLiteral("its folder %1 cannot be written to").arg(QDir::toNativeSeparators(topInfo.absolutePath())));
    bw::files::FolderCopyFailure copyFailed;
    if (!bw::files::copyFolder(oldPath, stagedProject, &copyFailed))
        return abandon(copyFailure(copyFailed, oldPath));

    // The project must already point at the copy when the archive is written. From here on each
    // failure restores the project too.
    project.setPath(stagedProject);
    project.setIsSinglePackage(package);
    QString written;
    if (!project.writeToURL(stagedArchive, &written)) {
        restoreProject();
        return abandon(QStringLiteral("the project could not be written to %1: %2")
                           .arg(QDir::toNativeSeparators(archive), written));
    }

    MovedAside earlierTop;
    MovedAside earlierArchive;
    QString why;
    // If the first move fails the second is not tried. If the archive cannot be moved, the folder
    // already set aside goes back.
    if (!earlierTop.moveAside(top, &why) || (!package && !earlierArchive.moveAside(archive, &why))) {
        earlierTop.restore();
        restoreProject();
        return abandon(why);
    }
    // A side-by-side book is a folder and an archive beside it: the folder comes first.
    if (!QFile::rename(staging, top)
        || (!package
            && !QFile::rename(projectFolder + QLatin1Char('/') + name + QLatin1Char('.') + extension, archive))) {
        // This is the case where the folder was renamed but its archive could not be moved out.
        // The copy returns to its hidden name, which frees the place for the earlier project and
        // lets abandon() delete the copy.
        if (!package && QFileInfo::exists(top) && !QFileInfo::exists(staging))
            QFile::rename(top, staging);
        earlierArchive.restore();
        earlierTop.restore();
        restoreProject();
        return abandon(QStringLiteral("%1 cannot be created").arg(QDir::toNativeSeparators(chosen)));
    }
    // The hidden name no longer exists after the rename, so its entry goes.
    QStringList pending = journal();
    pending.removeAll(staging);
    setJournal(pending);

    project.setPath(projectFolder);
    // A package keeps the archive's full path as file name, the side-by-side form only its last
    // component.
    project.setFileName(package ? archive : QFileInfo(archive).fileName());
    // Written once more in its place, so that it names the files where they now are; the
    // archive written above stays when this fails.
    if (!project.writeToURL(archive)) {
        // The documents still have to leave the hidden folder's path, which is gone, so they are
        // pointed at the final folder here.
        for (const auto &doc : project.docs())
            doc->updateAssetsPath(projectFolder);
        bw::log::write(QStringLiteral("save: the archive %1 keeps the names of its copy").arg(archive));
    }
    project.setIsChanged(false);
    // The earlier book is deleted last, when nothing after this point can need it back.
    earlierTop.discard();
    earlierArchive.discard();
    return true;
}
