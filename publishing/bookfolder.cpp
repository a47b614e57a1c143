#include "bookfolder.h"

#include "platform/bundle.h"
#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace bw::publish {

namespace {

// Every entry of a folder, as the system names it: an entry whose name is not valid text
// (which Qt's own listing leaves out) comes back with U+FFFD in its name, so that it can
// never pass for one of a book's entries.
QStringList entriesOf(const QByteArray &folder)
{
    QStringList names;
    if (folder.isEmpty())
        return names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray native(entry->d_name);
        if (native == "." || native == "..")
            continue;
        QString name = QFile::decodeName(native);
        if (QFile::encodeName(name) != native && !name.contains(QChar::ReplacementCharacter))
            name += QChar::ReplacementCharacter;
        names << name;
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// The first entry of the book's offline folder that none of its packages made, or "".
// The zip, the Windows book and the application are named after the book (their
// temporary files too); the application is unpacked in a hidden ".player-" folder first.
QString foreignOfflineEntry(const QByteArray &offline, const QString &bookName)
{
    for (const QString &name : entriesOf(offline)) {
        if (!name.startsWith(bookName + QLatin1Char('.')) && !name.startsWith(QLatin1String(".player-")))
            return name;
    }
    return QString();
}

// The first entry of the book's e-book folder that no e-book step made, or "": the EPUB and
// MOBI files named after the book, with or without "_Fixed" (their temporary files too), and
// the hidden work folders of a conversion.
QString foreignEBookEntry(const QByteArray &folder, const QString &bookName)
{
    for (const QString &name : entriesOf(folder)) {
        if (!name.startsWith(bookName + QLatin1Char('.')) && !name.startsWith(bookName + QLatin1String("_Fixed."))
            && !name.startsWith(QLatin1String(".epub-")) && !name.startsWith(QLatin1String(".mobi-")))
            return name;
    }
    return QString();
}

// The first entry of the web search folder that is no web search page, or "".
QString foreignWebSearchEntry(const QByteArray &folder)
{
    for (const QString &name : entriesOf(folder)) {
        if (!name.startsWith(QLatin1String("page")) && !name.startsWith(QLatin1String("summary")))
            return name;
    }
    return QString();
}

} // namespace

bool checkBookName(const QString &name, QString *error)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0))) {
        if (error)
            *error = QStringLiteral("\"%1\" cannot be the name of a book folder.").arg(name);
        return false;
    }
    return true;
}

QStringList bookFolderEntries(const QString &templateFolder)
{
    QStringList entries{QStringLiteral("index.html"), QStringLiteral("main.swf"),   QStringLiteral("data"),
                        QStringLiteral("content"),    QStringLiteral("pdf"),        QStringLiteral("history"),
                        QStringLiteral("AC_OETags.js"), QStringLiteral("html5.html"), QStringLiteral("html5.js"),
                        QStringLiteral("zoom.html"),  QStringLiteral("WebSearch"),  QStringLiteral("offline"),
                        QStringLiteral("ebook")};
    for (const QString &folder : {bw::Bundle::resourcePath(QStringLiteral("template")), templateFolder}) {
        for (const QString &name : entriesOf(QFile::encodeName(folder))) {
            if (!entries.contains(name))
                entries << name;
        }
    }
    return entries;
}

bool mayReplaceBookFolder(const QString &folder, const QStringList &keep, QString *error, const QString &templateFolder)
{
    return mayReplaceNativeBookFolder(QFile::encodeName(folder), keep, error, templateFolder);
}

bool mayReplaceNativeBookFolder(const QByteArray &nativeFolder, const QStringList &keep, QString *error,
                                const QString &templateFolder)
{
    QByteArray folder = nativeFolder;
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    const auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString shown = QDir::toNativeSeparators(QFile::decodeName(folder));
    if (folder.isEmpty())
        return refuse(QStringLiteral("No book folder was given."));
    struct stat info;
    if (::lstat(folder.constData(), &info) != 0)
        return errno == ENOENT ? true : refuse(QStringLiteral("%1 cannot be read: it is left as it is.").arg(shown));
    if (S_ISLNK(info.st_mode))
        return refuse(QStringLiteral("%1 is a link, not a book folder: it is left as it is.").arg(shown));
    if (!S_ISDIR(info.st_mode))
        return refuse(QStringLiteral("%1 is not a folder: it is left as it is.").arg(shown));
    const QString target = bw::paths::canonicalNative(folder);
    for (const QString &path : keep) {
        if (!path.isEmpty() && bw::paths::isSameOrInside(path, target))
            return refuse(QStringLiteral("The folder %1 holds %2: it is left as it is.")
                              .arg(shown, QDir::toNativeSeparators(path)));
    }
    const QStringList book = bookFolderEntries(templateFolder);
    QString foreign;
    for (const QString &name : entriesOf(folder)) {
        if (!book.contains(name)) {
            foreign = name;
            break;
        }
    }
    const QString bookName = QFile::decodeName(folder.mid(folder.lastIndexOf('/') + 1));
    if (foreign.isEmpty()) {
        const QString offline = foreignOfflineEntry(folder + "/offline", bookName);
        if (!offline.isEmpty())
            foreign = QStringLiteral("offline/") + offline;
    }
    if (foreign.isEmpty()) {
        const QString file = foreignEBookEntry(folder + "/ebook", bookName);
        if (!file.isEmpty())
            foreign = QStringLiteral("ebook/") + file;
    }
    if (foreign.isEmpty()) {
        const QString page = foreignWebSearchEntry(folder + "/WebSearch");
        if (!page.isEmpty())
            foreign = QStringLiteral("WebSearch/") + page;
    }
    if (!foreign.isEmpty())
        return refuse(QStringLiteral("The folder %1 holds %2, which is not part of a published book: it is left as it is.")
                          .arg(shown, QDir::toNativeSeparators(foreign)));
    return true;
}

void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}

} // namespace bw::publish
