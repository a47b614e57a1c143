/*
 * Translates file paths between the form an archive stores, "assets/<rest>", and the absolute form
 * used in memory. On writing, an ArchiveScope sets the project folder for the thread, and
 * storedPath() and storedFile() shorten paths against it. On reading, placed() and
 * placedOrOwnCopy() join them to the folder of BWShare's current project. confined() and
 * staysInProject() take the folder as an argument instead; the first works on the text of the
 * path, the second follows links on disk.
 */
#include "storedpaths.h"

#include "model/project.h"
#include "model/share.h"

#include <QChar>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace bw::stored {

namespace {

// The slash belongs to the prefix, so "assets2/a.png" does not count as project-relative.
const QString kAssets = QStringLiteral("assets/");

// Null outside an ArchiveScope, which makes storedPath() return its input. Being per thread, it
// lets two threads write different archives at once.
thread_local QString t_archiveFolder;

// A place inside an assets folder: plain names only, nothing that leaves it.
bool isPlaceInAssets(const QString &rest)
{
    if (rest.isEmpty() || rest.contains(QChar(0)))
        return false;
    const QStringList parts = rest.split(QLatin1Char('/'));
    // Double and trailing slashes give empty parts, so "img//a.png" and "img/" are refused.
    for (const QString &part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// The place inside an assets folder of a path that lies in one ("<...>/assets/<rest>"); null otherwise.
QString placeInSomeAssets(const QString &path)
{
    // The last "/assets/" counts: "/b/assets/x/assets/a.png" gives "a.png".
    const qsizetype at = path.lastIndexOf(QLatin1Char('/') + kAssets);
    if (at < 0)
        return QString();
    const QString rest = path.mid(at + 1 + kAssets.size());
    return isPlaceInAssets(rest) ? rest : QString();
}

QString currentFolder()
{
    const auto project = BWShare::project();
    return project ? project->path() : QString();
}

// Whether `copy` is the file name an import gives a copy of `file`: the same name, or "<k>_<name>".
bool isCopyName(const QString &copy, const QString &file)
{
    if (file.isEmpty())
        return false;
    if (copy == file)
        return true;
    if (!copy.endsWith(QLatin1Char('_') + file))
        return false;
    // For "12_a.png" and "a.png" this is 8 - 5 - 1 = 2 characters, "12". A bare "_a.png" has an
    // empty prefix and is refused.
    const QString prefix = copy.left(copy.size() - file.size() - 1);
    if (prefix.isEmpty())
        return false;
    for (const QChar c : prefix)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

// Remembers the folder of the enclosing scope for the destructor, so scopes must end in reverse
// order and on the thread that made them.
ArchiveScope::ArchiveScope(const QString &folder) : m_previous(t_archiveFolder)
{
    t_archiveFolder = folder;
}

ArchiveScope::~ArchiveScope()
{
    t_archiveFolder = m_previous;
}

bool isProjectRelative(const QString &stored)
{
    return stored.startsWith(kAssets);
}

QString storedForm(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return path;
    const QString own = folder + QLatin1Char('/');
    // With folder "/p", "/p/assets/a.png" becomes "assets/a.png", while "/p/cover.png" and
    // "/p/assets/../a.png" stay absolute.
    if (path.startsWith(own)) {
        const QString inFolder = path.mid(own.size());
        return isProjectRelative(inFolder) && isPlaceInAssets(inFolder.mid(kAssets.size())) ? inFolder : path;
    }
    // The file must exist here before a path from another project is shortened, because the stored
    // form drops the old folder and could not lead back to it.
    const QString rest = placeInSomeAssets(path);
    if (!rest.isNull() && QFileInfo(own + kAssets + rest).isFile())
        return kAssets + rest;
    return path;
}

QString storedPath(const QString &path)
{
    return storedForm(path, t_archiveFolder);
}

QString storedFile(const QString &file, const QString &copy)
{
    if (!copy.isEmpty()) {
        // The name test below keeps a copy left over from a different file from being stored in
        // place of this one.
        const QString stored = storedPath(copy);
        if (isProjectRelative(stored)
            && isCopyName(BWProject::lastPathComponent(copy), BWProject::lastPathComponent(file)))
            return stored;
    }
    return storedPath(file);
}

QString placed(const QString &stored)
{
    if (!isProjectRelative(stored))
        return stored;
    const QString folder = currentFolder();
    if (folder.isEmpty())
        return stored;
    const QString rest = stored.mid(kAssets.size());
    if (isPlaceInAssets(rest))
        return folder + QLatin1Char('/') + kAssets + rest;
    const QString byName = BWProject::currentAssetsPath(stored);
    return byName.isNull() ? stored : byName;
}

QString placedOrOwnCopy(const QString &stored)
{
    if (isProjectRelative(stored))
        return placed(stored);
    const QString folder = currentFolder();
    // The added slash keeps "/books/a2/x.png" from passing as a path inside "/books/a".
    if (folder.isEmpty() || !stored.startsWith(QLatin1Char('/')) || stored.startsWith(folder + QLatin1Char('/')))
        return stored;
    const QString rest = placeInSomeAssets(stored);
    if (!rest.isNull()) {
        const QString samePlace = folder + QLatin1Char('/') + kAssets + rest;
        if (QFileInfo(samePlace).isFile())
            return samePlace;
    }
    const QString byName = BWProject::currentAssetsPath(stored);
    return !byName.isNull() && QFileInfo(byName).isFile() ? byName : stored;
}

QString confined(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return path;
    const QString own = QDir::cleanPath(folder) + QLatin1Char('/');
    if (path.startsWith(QLatin1Char('/'))) {
        // Cleaned before the prefix test, so that "/p/../q/a.png" is compared as "/q/a.png" and
        // does not pass for a path in "/p".
        const QString clean = QDir::cleanPath(path);
        if (clean.startsWith(own))
            return clean;
        const QString rest = placeInSomeAssets(clean);
        if (!rest.isNull() && QFileInfo(own + kAssets + rest).isFile())
            return own + kAssets + rest;
    }
    // A relative path skips the block above and is judged by its file name alone.
    const QString name = BWProject::lastPathComponent(path);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name == QLatin1String("/")
        || name.contains(QChar(0)))
        return QString();
    return own + kAssets + name;
}

bool staysInProject(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return true;
    const QString own = QDir::cleanPath(folder);
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!clean.startsWith(own + QLatin1Char('/')))
        return true;
    // The project folder may itself be reached through a link, so the real path of the file is
    // compared with the real path of the folder.
    const QString realFolder = QFileInfo(own).canonicalFilePath();
    if (realFolder.isEmpty())
        return false;
    // Where the file really is; for a name with nothing behind it (a link to nothing
    // included), where the nearest folder above it that exists really is.
    QString real = QFileInfo(clean).canonicalFilePath();
    // Climbs one folder at a time: for "/p/assets/new/a.png" with only "/p/assets" on disk it
    // tries "/p/assets/new", then "/p/assets". The length test ends the climb at the project
    // folder.
    for (QString above = clean; real.isEmpty() && above.size() > own.size();) {
        above = QFileInfo(above).absolutePath();
        real = QFileInfo(above).canonicalFilePath();
    }
    return real == realFolder || real.startsWith(realFolder + QLatin1Char('/'));
}

QString relocated(const QString &path, const QString &folder)
{
    // A path that is already "assets/a.png" comes back unchanged from storedForm() and gets the
    // folder put in front too.
    const QString stored = storedForm(path, folder);
    return isProjectRelative(stored) ? folder + QLatin1Char('/') + stored : path;
}

} // namespace bw::stored
