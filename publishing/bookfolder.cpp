#include "bookfolder.h"

#include "publishing/viewerdatafiles.h"

#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    bool special = false; // neither file, folder nor link: a pipe, socket or device
    bool unknown = false; // what it is could not be read
    qint64 size = 0;
    qint64 modified = 0; // nanoseconds since the epoch
};

// The entries of folder in name order; *failure (when given) is the system's error code
// when the folder cannot be listed (0 when it could).
std::vector<Entry> entriesOf(const QByteArray &folder, int *failure = nullptr)
{
    std::vector<Entry> entries;
    if (failure)
        *failure = 0;
    if (folder.isEmpty())
        return entries;
    DIR *dir = ::opendir(folder.constData());
    if (!dir) {
        if (failure)
            *failure = errno;
        return entries;
    }
    errno = 0;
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
            entry.special = !entry.link && !entry.folder && !S_ISREG(info.st_mode);
            entry.size = qint64(info.st_size);
            entry.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        } else {
            entry.unknown = true;
        }
        entries.push_back(std::move(entry));
        errno = 0;
    }
    if (errno != 0 && failure)
        *failure = errno;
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
    // The place at a path relative to this one (made when missing), its folders on the way too.
    Place &at(const QString &relative, Kind childKind)
    {
        Place *place = this;
        const QStringList parts = relative.split(QLatin1Char('/'));
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            place = &place->folder(parts[i]);
        return place->child(parts.last(), childKind);
    }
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
            at(entry.mid(root.size() + 1), info.isDir() ? Folder : File);
        }
    }
};

// The places of a book published before publishing kept its record, by name alone: the
// viewer template's own files (those of the bundle's template and of templateFolder),
// index.html and main.swf, the data files (dataFiles()), the page pictures and vector pages, the web
// search pages and the offline and e-book files named after the book. Where the user's own
// files could lie under names of their own (the media, the downloadable PDF, the theme
// copy) and what a stopped run may have left (hidden names) no name tells them apart: the
// folders may be there, empty.
void addViewerFolder(Place &viewer, const QString &templateFolder)
{
    viewer.addTree(bw::Bundle::resourcePath(QStringLiteral("template")));
    viewer.addTree(templateFolder);
    viewer.file(QStringLiteral("index.html"));
    viewer.file(QStringLiteral("main.swf"));
    Place &data = viewer.folder(QStringLiteral("data"));
    for (const DataFileRow &row : dataFiles())
        data.at(QString::fromLatin1(row.name), Place::File);
    Place &content = viewer.folder(QStringLiteral("content"));
    // A picture page keeps its source's extension; the others are JPEG pictures.
    content.folder(QStringLiteral("pages")).files(QStringLiteral("page[0-9]*\\.[A-Za-z0-9]*"));
    content.folder(QStringLiteral("thumbs")).files(QStringLiteral("page[0-9]*\\.jpg"));
    content.folder(QStringLiteral("medium")).files(QStringLiteral("page[0-9]*\\.jpg"));
    content.folder(QStringLiteral("vector")).files(QStringLiteral("page[0-9]*\\.swf"));
    for (const char *media : {"images", "audios", "videos"})
        content.folder(QLatin1String(media));
    content.folder(QStringLiteral("images")).folder(QStringLiteral("theme"));
    viewer.folder(QStringLiteral("pdf"));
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

    Place &ebook = book.folder(QStringLiteral("ebook"));
    ebook.files(name + QStringLiteral("(_Fixed)?\\.(epub|mobi)"));
    ebook.inside.back().bookNamed = true;
    return book;
}

// The place inside `place` that the entry is, or nullptr.
const Place *placeOf(const Place &place, const Entry &entry)
{
    if (entry.link || entry.special || entry.unknown)
        return nullptr;
    const Place::Kind kind = entry.folder ? Place::Folder : Place::File;
    for (const Place &inside : place.inside)
        if (inside.kind == kind && inside.matches(entry.name))
            return &inside;
    return nullptr;
}

QString joined(const QString &relative, const QString &name)
{
    return relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
}

QByteArray joinedNative(const QByteArray &relative, const QByteArray &name)
{
    return relative.isEmpty() ? name : relative + '/' + name;
}

QString systemReason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The first entry under folder, depth first in name order, that is no place of `place`,
// or none.
std::optional<ForeignEntry> foreignByName(const QByteArray &folder, const Place &place,
                                          const QString &relative = QString())
{
    int failure = 0;
    const std::vector<Entry> entries = entriesOf(folder, &failure);
    if (failure)
        return ForeignEntry{relative, ForeignEntry::Unreadable, systemReason(failure)};
    for (const Entry &entry : entries) {
        const QString path = joined(relative, entry.name);
        const Place *found = placeOf(place, entry);
        if (!found)
            return ForeignEntry{path, entry.special ? ForeignEntry::Special : ForeignEntry::NotTheBooks, {}};
        if (found->kind == Place::Folder) {
            if (auto inside = foreignByName(folder + '/' + entry.native, *found, path))
                return inside;
        }
    }
    return std::nullopt;
}

// ---- the record of what publishing wrote ------------------------------------------------
//
// One line per entry under the book folder, depth first in name order:
//   "f <size> <modified ns> <path>" for a file,
//   "d - - <path>" for a folder,
//   "l <target> - <path>" for a link,
// paths and link targets percent-encoded from the system's bytes, after the first line
// kManifestHeader.

constexpr char kManifestHeader[] = "bramwick published book 1";

struct Recorded
{
    char kind = 'f';
    qint64 size = 0;
    qint64 modified = 0;
    QByteArray target;
};

QByteArray encoded(const QByteArray &bytes)
{
    return bytes.toPercentEncoding("/", " ");
}

bool recordEntries(const QByteArray &folder, const QByteArray &relative, QByteArray *out, QString *error)
{
    int failure = 0;
    const std::vector<Entry> entries = entriesOf(folder, &failure);
    if (failure) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(QFile::decodeName(folder), systemReason(failure));
        return false;
    }
    for (const Entry &entry : entries) {
        const QByteArray path = joinedNative(relative, entry.native);
        if (relative.isEmpty() && entry.native == kManifestName)
            continue;
        const QByteArray full = folder + '/' + entry.native;
        if (entry.unknown || entry.special) {
            *error = QStringLiteral("%1 is not a file or folder").arg(QFile::decodeName(full));
            return false;
        }
        if (entry.link) {
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(full.constData(), target.data(), size_t(target.size()));
            if (length < 0) {
                *error = QStringLiteral("%1 cannot be read: %2").arg(QFile::decodeName(full), systemReason(errno));
                return false;
            }
            target.truncate(length);
            *out += "l " + encoded(target) + " - " + encoded(path) + '\n';
        } else if (entry.folder) {
            *out += "d - - " + encoded(path) + '\n';
            if (!recordEntries(full, path, out, error))
                return false;
        } else {
            *out += "f " + QByteArray::number(entry.size) + ' ' + QByteArray::number(entry.modified) + ' '
                    + encoded(path) + '\n';
        }
    }
    return true;
}

// The record read from the book folder; false when it is not one publishing wrote.
bool readRecord(const QByteArray &file, std::map<QByteArray, Recorded> *record, QString *why)
{
    QByteArray bytes;
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *why = systemReason(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *why = systemReason(errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first() != kManifestHeader) {
        *why = QStringLiteral("it is not a record of a published book");
        return false;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 4 || fields[0].size() != 1 || !QByteArrayView("fdl").contains(fields[0][0])) {
            *why = QStringLiteral("line %1 is damaged").arg(i + 1);
            return false;
        }
        Recorded entry;
        entry.kind = fields[0][0];
        if (entry.kind == 'f') {
            bool sized = false;
            bool timed = false;
            entry.size = fields[1].toLongLong(&sized);
            entry.modified = fields[2].toLongLong(&timed);
            if (!sized || !timed) {
                *why = QStringLiteral("line %1 is damaged").arg(i + 1);
                return false;
            }
        } else if (entry.kind == 'l') {
            entry.target = QByteArray::fromPercentEncoding(fields[1]);
        }
        record->emplace(QByteArray::fromPercentEncoding(fields[3]), std::move(entry));
    }
    return true;
}

// The first entry under folder that the record does not name as it is now, or none.
std::optional<ForeignEntry> foreignByRecord(const QByteArray &folder, const std::map<QByteArray, Recorded> &record,
                                            const QByteArray &relative = QByteArray())
{
    int failure = 0;
    const std::vector<Entry> entries = entriesOf(folder, &failure);
    if (failure)
        return ForeignEntry{QFile::decodeName(relative), ForeignEntry::Unreadable, systemReason(failure)};
    for (const Entry &entry : entries) {
        const QByteArray path = joinedNative(relative, entry.native);
        if (relative.isEmpty() && entry.native == kManifestName && !entry.link && !entry.folder && !entry.special)
            continue;
        const QString shown = QFile::decodeName(path);
        if (entry.special)
            return ForeignEntry{shown, ForeignEntry::Special, {}};
        const auto found = record.find(path);
        if (found == record.end() || entry.unknown)
            return ForeignEntry{shown, ForeignEntry::NotTheBooks, {}};
        const Recorded &was = found->second;
        const QByteArray full = folder + '/' + entry.native;
        if (entry.link) {
            QByteArray target(4096, '\0');
            const ssize_t length = ::readlink(full.constData(), target.data(), size_t(target.size()));
            if (length < 0)
                return ForeignEntry{shown, ForeignEntry::Unreadable, systemReason(errno)};
            target.truncate(length);
            if (was.kind != 'l' || was.target != target)
                return ForeignEntry{shown, ForeignEntry::Changed, {}};
        } else if (entry.folder) {
            if (was.kind != 'd')
                return ForeignEntry{shown, ForeignEntry::Changed, {}};
            if (auto inside = foreignByRecord(full, record, path))
                return inside;
        } else if (was.kind != 'f' || was.size != entry.size || was.modified != entry.modified) {
            return ForeignEntry{shown, ForeignEntry::Changed, {}};
        }
    }
    return std::nullopt;
}

QByteArray withoutTrailingSlashes(QByteArray folder)
{
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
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

std::optional<ForeignEntry> findForeignEntry(const QByteArray &nativeFolder, const QString &templateFolder)
{
    const QByteArray folder = withoutTrailingSlashes(nativeFolder);
    const QByteArray manifest = folder + '/' + kManifestName;
    struct stat info;
    if (::lstat(manifest.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return ForeignEntry{QString::fromLatin1(kManifestName), ForeignEntry::NotTheBooks, {}};
        std::map<QByteArray, Recorded> record;
        QString why;
        if (!readRecord(manifest, &record, &why))
            return ForeignEntry{QString::fromLatin1(kManifestName), ForeignEntry::Unreadable, why};
        return foreignByRecord(folder, record);
    }
    const QString bookName = QFile::decodeName(folder.mid(folder.lastIndexOf('/') + 1));
    return foreignByName(folder, bookPlaces(bookName, templateFolder));
}

QString foreignBookEntry(const QString &folder, const QString &templateFolder)
{
    return foreignNativeBookEntry(QFile::encodeName(folder), templateFolder);
}

QString foreignNativeBookEntry(const QByteArray &nativeFolder, const QString &templateFolder)
{
    const std::optional<ForeignEntry> found = findForeignEntry(nativeFolder, templateFolder);
    return found ? (found->path.isEmpty() ? QStringLiteral(".") : found->path) : QString();
}

bool writeBookRecord(const QString &folder, QString *error)
{
    const QByteArray native = withoutTrailingSlashes(QFile::encodeName(folder));
    QByteArray record = QByteArray(kManifestHeader) + '\n';
    QString why;
    if (!recordEntries(native, QByteArray(), &record, &why)
        || !bw::files::writeReplacing(folder + QLatin1Char('/') + QLatin1String(kManifestName), record, &why)) {
        if (error)
            *error = QStringLiteral("The record of the published book in %1 cannot be written: %2")
                         .arg(QDir::toNativeSeparators(folder), why);
        return false;
    }
    return true;
}

bool mayReplaceBookFolder(const QString &folder, const QStringList &keep, QString *error, const QString &templateFolder)
{
    return mayReplaceNativeBookFolder(QFile::encodeName(folder), keep, error, templateFolder);
}

bool mayReplaceNativeBookFolder(const QByteArray &nativeFolder, const QStringList &keep, QString *error,
                                const QString &templateFolder)
{
    const QByteArray folder = withoutTrailingSlashes(nativeFolder);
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
        return errno == ENOENT
                   ? true
                   : refuse(
                       QStringLiteral("%1 cannot be read (%2): it is left as it is.").arg(shown, systemReason(errno)));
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
    const std::optional<ForeignEntry> foreign = findForeignEntry(folder, templateFolder);
    if (!foreign)
        return true;
    const QString entry = QDir::toNativeSeparators(foreign->path);
    switch (foreign->why) {
    case ForeignEntry::Changed:
        return refuse(QStringLiteral("The folder %1 holds %2, which was changed after it was published: it is left "
                                     "as it is.")
                          .arg(shown, entry));
    case ForeignEntry::Unreadable:
        return refuse(QStringLiteral("The folder %1 holds %2, which cannot be read (%3): it is left as it is.")
                          .arg(shown, entry.isEmpty() ? QStringLiteral(".") : entry, foreign->reason));
    case ForeignEntry::Special:
    case ForeignEntry::NotTheBooks:
        break;
    }
    return refuse(QStringLiteral("The folder %1 holds %2, which is not part of a published book: it is left as it is.")
                      .arg(shown, entry));
}

namespace {

bool makeFolders(const QByteArray &folder, QByteArray *failed, QList<QByteArray> *made)
{
    struct stat info;
    if (::stat(folder.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        *failed = folder;
        errno = ENOTDIR;
        return false;
    }
    if (errno != ENOENT) {
        *failed = folder;
        return false;
    }
    const qsizetype slash = folder.lastIndexOf('/');
    const QByteArray parent = slash > 0 ? folder.left(slash) : QByteArray("/");
    if (parent != folder && !makeFolders(parent, failed, made))
        return false;
    if (::mkdir(folder.constData(), 0777) != 0) {
        if (errno == EEXIST)
            return true;
        *failed = folder;
        return false;
    }
    if (made)
        made->append(folder);
    return true;
}

} // namespace

bool makeFolder(const QString &folder, QString *error)
{
    return makeNativeFolder(QFile::encodeName(QFileInfo(folder).absoluteFilePath()), error, nullptr);
}

bool makeNativeFolder(const QByteArray &folder, QString *error, QList<QByteArray> *made)
{
    QByteArray failed;
    if (makeFolders(withoutTrailingSlashes(folder), &failed, made))
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QFile::decodeName(failed)), systemReason(errno));
    return false;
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
