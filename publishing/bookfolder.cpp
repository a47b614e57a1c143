#include "bookfolder.h"

#include "platform/bundle.h"
#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include <list>
#include <vector>

namespace bw::publish {

namespace {

// One entry of a folder as the system gives it: its name (an entry whose name is not valid
// text, which Qt's own listing leaves out, comes back with U+FFFD in it, so that it can never
// pass for one of a book's entries) and what it is.
struct Entry
{
    QString name;
    QByteArray native;
    bool folder = false;
    bool link = false;
};

std::vector<Entry> entriesOf(const QByteArray &folder)
{
    std::vector<Entry> entries;
    if (folder.isEmpty())
        return entries;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return entries;
    while (const dirent *item = ::readdir(dir)) {
        const QByteArray native(item->d_name);
        if (native == "." || native == "..")
            continue;
        Entry entry;
        entry.native = native;
        entry.name = QFile::decodeName(native);
        if (QFile::encodeName(entry.name) != native && !entry.name.contains(QChar::ReplacementCharacter))
            entry.name += QChar::ReplacementCharacter;
        struct stat info;
        if (::lstat((folder + '/' + native).constData(), &info) == 0) {
            entry.link = S_ISLNK(info.st_mode);
            entry.folder = S_ISDIR(info.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

// A place of a published book: the name (exact, or a pattern of whole names) of a file or
// folder that publishing writes there and, for a folder, the places inside it.
struct Place
{
    enum Kind { File, Folder };
    QString literal;
    QRegularExpression pattern; // used when literal is empty
    Kind kind = File;
    bool anyContent = false; // a folder copied whole from one whose entries cannot be known here
    std::list<Place> inside; // a list: references to places stay valid while more are added

    bool bookNamed = false; // named after the book, whose name need not be text

    bool matches(const QString &name) const
    {
        // A name that is not text is only ever a book's file named after the book.
        if (name.contains(QChar::ReplacementCharacter) && !bookNamed)
            return false;
        return literal.isEmpty() ? pattern.match(name).hasMatch() : name == literal;
    }

    // The place inside for that name (made when missing; only for literal names).
    Place &child(const QString &name, Kind childKind)
    {
        for (Place &place : inside)
            if (place.literal == name && place.kind == childKind)
                return place;
        Place place;
        place.literal = name;
        place.kind = childKind;
        inside.push_back(std::move(place));
        return inside.back();
    }
    Place &folder(const QString &name) { return child(name, Folder); }
    void file(const QString &name) { child(name, File); }
    void files(const QString &pattern) { inside.push_back(byPattern(pattern, File)); }
    Place &folders(const QString &pattern) { return inside.emplace_back(byPattern(pattern, Folder)); }

    static Place byPattern(const QString &pattern, Kind kind)
    {
        Place place;
        place.pattern = QRegularExpression(QRegularExpression::anchoredPattern(pattern));
        place.kind = kind;
        return place;
    }

    // Adds every file and folder under the folder at path as a place of that name.
    void addTree(const QString &path)
    {
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return;
        const QString root = QDir::cleanPath(path);
        for (QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString entry = it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isSymLink())
                continue;
            Place *place = this;
            const QStringList parts = entry.mid(root.size() + 1).split(QLatin1Char('/'));
            for (qsizetype i = 0; i + 1 < parts.size(); ++i)
                place = &place->folder(parts[i]);
            place->child(parts.last(), info.isDir() ? Folder : File);
        }
    }
};

// What a prepared viewer folder holds once published: the template's own files and
// folders, the start page, the data files, the page pictures and vector pages, the
// media the book's objects and settings name (under the names of their own files), the
// theme copy and the downloadable PDF.
void addViewerFolder(Place &viewer, const QString &templateFolder)
{
    viewer.addTree(bw::Bundle::resourcePath(QStringLiteral("template")));
    viewer.addTree(templateFolder);
    viewer.file(QStringLiteral("index.html"));
    viewer.file(QStringLiteral("main.swf"));
    Place &data = viewer.folder(QStringLiteral("data"));
    for (const char *name :
         {"bookinfo.xml", "bookmarks.xml", "buttons.xml", "contents.xml", "copyright.xml", "data.js", "hotlinks.xml",
          "issues.xml", "pages.xml", "search.xml", "slideshow.xml", "sounds.xml", "videos.xml"})
        data.file(QLatin1String(name));
    data.folder(QStringLiteral("languages")).file(QStringLiteral("languages.xml"));
    Place &content = viewer.folder(QStringLiteral("content"));
    // A picture page keeps its source's extension; the others are JPEG pictures.
    content.folder(QStringLiteral("pages")).files(QStringLiteral("page[0-9]*\\.[A-Za-z0-9]*"));
    content.folder(QStringLiteral("thumbs")).files(QStringLiteral("page[0-9]*\\.jpg"));
    content.folder(QStringLiteral("medium")).files(QStringLiteral("page[0-9]*\\.jpg"));
    content.folder(QStringLiteral("vector")).files(QStringLiteral("page[0-9]*\\.swf"));
    // The user's media keep their own file names: any file, no folder.
    for (const char *media : {"images", "audios", "videos"})
        content.folder(QLatin1String(media)).files(QStringLiteral("[^/]+"));
    content.folder(QStringLiteral("images")).folder(QStringLiteral("theme")).anyContent = true;
    viewer.folder(QStringLiteral("pdf")).files(QStringLiteral("[^/]+"));
}

// The places of the published book folder of the book bookName.
Place bookPlaces(const QString &bookName, const QString &templateFolder)
{
    Place book;
    book.kind = Place::Folder;
    addViewerFolder(book, templateFolder);
    const QString name = QRegularExpression::escape(bookName);

    Place &search = book.folder(QStringLiteral("WebSearch"));
    search.files(QStringLiteral("page[0-9]{4,}\\.html"));
    search.file(QStringLiteral("summary.html"));

    Place &offline = book.folder(QStringLiteral("offline"));
    for (const char *package : {".zip", ".exe"})
        offline.child(bookName + QLatin1String(package), Place::File).bookNamed = true;
    Place &app = offline.folder(bookName + QStringLiteral(".app"));
    app.bookNamed = true;
    for (const char *player : {"BramwickPlayer.app", "KestrovaPlayer.app"})
        app.addTree(bw::Bundle::resourcePath(QLatin1String(player)));
    Place &contents = app.folder(QStringLiteral("Contents"));
    contents.file(QStringLiteral("Info.plist"));
    Place &program = contents.folder(QStringLiteral("MacOS"));
    program.file(QStringLiteral("BramwickPlayer"));
    program.file(QStringLiteral("KestrovaPlayer"));
    addViewerFolder(contents.folder(QStringLiteral("Resources")).folder(QStringLiteral("template")), templateFolder);
    // The store edition's player is unpacked in a hidden folder of its own first.
    offline.folders(QStringLiteral("\\.player-[0-9a-f]{8}")).anyContent = true;

    Place &ebook = book.folder(QStringLiteral("ebook"));
    ebook.files(name + QStringLiteral("(_Fixed)?\\.(epub|mobi)"));
    ebook.inside.back().bookNamed = true;
    // A conversion's hidden work folder.
    ebook.folders(QStringLiteral("\\.(epub|mobi)-[A-Za-z0-9]{6}")).anyContent = true;
    return book;
}

// The place inside `place` that the entry is, or nullptr. Besides the places themselves,
// what a run that was stopped may have left of one: its hidden temporary file or folder
// (".<name>.<random>", ".<name>-<random>", ".<name>.<random>.part") or its "<name>.part".
const Place *placeOf(const Place &place, const Entry &entry)
{
    if (entry.link)
        return nullptr;
    const Place::Kind kind = entry.folder ? Place::Folder : Place::File;
    for (const Place &inside : place.inside)
        if (inside.kind == kind && inside.matches(entry.name))
            return &inside;
    static const QRegularExpression random(QStringLiteral("^[A-Za-z0-9]{4,12}(\\.part)?$"));
    const QString &name = entry.name;
    if (name.startsWith(QLatin1Char('.'))) {
        for (qsizetype i = 2; i + 1 < name.size(); ++i) {
            if ((name[i] != QLatin1Char('.') && name[i] != QLatin1Char('-'))
                || !random.match(name.mid(i + 1)).hasMatch())
                continue;
            const QString of = name.mid(1, i - 1);
            for (const Place &inside : place.inside)
                if (inside.kind == kind && inside.matches(of))
                    return &inside;
        }
    }
    if (kind == Place::File && name.endsWith(QLatin1String(".part"))) {
        const QString of = name.chopped(5);
        for (const Place &inside : place.inside)
            if (inside.kind == Place::File && inside.matches(of))
                return &inside;
    }
    return nullptr;
}

// The first entry under folder, depth first in name order, that is no place of `place`
// (its path relative to the folder), or "".
QString foreignEntry(const QByteArray &folder, const Place &place, const QString &relative = QString())
{
    for (const Entry &entry : entriesOf(folder)) {
        const QString path = relative.isEmpty() ? entry.name : relative + QLatin1Char('/') + entry.name;
        const Place *found = placeOf(place, entry);
        if (!found)
            return path;
        if (found->kind == Place::Folder && !found->anyContent) {
            const QString inside = foreignEntry(folder + '/' + entry.native, *found, path);
            if (!inside.isEmpty())
                return inside;
        }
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

QString foreignBookEntry(const QString &folder, const QString &templateFolder)
{
    return foreignNativeBookEntry(QFile::encodeName(folder), templateFolder);
}

QString foreignNativeBookEntry(const QByteArray &nativeFolder, const QString &templateFolder)
{
    QByteArray folder = nativeFolder;
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    const QString bookName = QFile::decodeName(folder.mid(folder.lastIndexOf('/') + 1));
    return foreignEntry(folder, bookPlaces(bookName, templateFolder));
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
    const QString foreign = foreignNativeBookEntry(folder, templateFolder);
    if (!foreign.isEmpty())
        return refuse(
            QStringLiteral("The folder %1 holds %2, which is not part of a published book: it is left as it is.")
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
