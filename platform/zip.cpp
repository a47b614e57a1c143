/*
 * Unpacks a zip into a new folder, lists the names in a zip, and packs a folder into one, using
 * libzip for the archive and zlib for files deflated in advance. Unpacking checks every entry
 * first, then writes into a temporary folder beside the destination and renames that into place,
 * so a failure leaves no half-filled destination. Packing lists the source tree, deflates the
 * smaller files in memory on several threads, and registers everything with libzip, which does its
 * reading and writing in zip_close; the buffers must live until then. Failures come back as false
 * or an empty list, with a text for callers that passed an error pointer.
 */
#include "platform/zip.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace bw::zip {

namespace {

// Callers may pass no error pointer; the text is then dropped.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QString nativeName(const QString &path) { return QDir::toNativeSeparators(path); }

// Discards instead of closing: zip_discard writes nothing, so an early return from create() leaves
// a file already at zipPath as it was. A successful zip_close has freed the archive, so the
// pointer must be released before this can run.
struct ArchiveClose
{
    void operator()(zip_t *archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveClose>;

// An entry stream reads through its archive, so it has to be closed first; writeEntry keeps it
// local while extract() holds the archive.
struct EntryClose
{
    void operator()(zip_file_t *file) const
    {
        if (file)
            zip_fclose(file);
    }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryClose>;

QString libzipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini frees it.
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Opens an archive for reading, checking that its central directory and local headers agree.
ArchivePtr openForReading(const QString &zipPath, QString *error)
{
    if (!QFileInfo(zipPath).isFile()) {
        setError(error, QStringLiteral("The zip file %1 does not exist.").arg(nativeName(zipPath)));
        return nullptr;
    }
    // libzip takes an empty file for an empty archive; it is no archive at all.
    constexpr qint64 kSmallestZip = 22; // the end record alone
    // A file of 21 bytes gets ZIP_ER_NOZIP here and never reaches zip_open; the common branch
    // below then reports it like any other unreadable archive.
    int code = QFileInfo(zipPath).size() < kSmallestZip ? ZIP_ER_NOZIP : 0;
    zip_t *archive = code ? nullptr
                          : zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive && code == ZIP_ER_EXISTS) {
        // libzip finds repeated names while it reads the directory.
        setError(error, QStringLiteral("The zip file %1 is refused: an entry name appears twice.").arg(nativeName(zipPath)));
        return nullptr;
    }
    if (!archive) {
        setError(error, QStringLiteral("The file %1 is not a readable zip archive: %2.")
                            .arg(nativeName(zipPath), libzipErrorText(code)));
        return nullptr;
    }
    return ArchivePtr(archive);
}

// An entry as it will be unpacked.
struct Entry
{
    // writeEntry opens the entry by this position, since path is normalised and may differ from
    // the stored name.
    zip_uint64_t index = 0;
    QString path;        // normalised, relative, without a trailing "/"
    bool folder = false;
    // The unpacked size the archive declares, 0 for folders or when none is declared. writeEntry
    // fails unless the data has exactly this length.
    zip_uint64_t size = 0;
    bool executable = false;
    bool hasTime = false;
    time_t mtime = 0;
};

// Root means that only "." and empty parts were found; path is then left unset. An empty name
// gives Root as well, which checkEntries refuses on its own.
enum class NameCheck { Ok, Root, Refused };

// Makes the stored name relative with "/" separators and without "." or empty parts.
// Refused: "..", a leading "/" and a drive letter ("C:"). Backslashes count as
// separators, as archives made on Windows use them.
NameCheck normaliseName(const QString &raw, QString *path, bool *folder, QString *why)
{
    QString name = raw;
    // Done before any check, so that "..\x" is split and refused just as "../x" is.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    *folder = name.endsWith(QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/'))) {
        *why = QStringLiteral("has an absolute path");
        return NameCheck::Refused;
    }
    // The drive test looks at the first two characters of the first part, so "C:/x" and "C:x" are
    // both refused.
    const QStringList parts = name.split(QLatin1Char('/'));
    if (!parts.isEmpty() && parts.first().size() >= 2 && parts.first().at(1) == QLatin1Char(':')
        && parts.first().at(0).isLetter()) {
        *why = QStringLiteral("has an absolute path");
        return NameCheck::Refused;
    }
    // The name "a//./b/" splits into "a", "", ".", "b" and ""; "a" and "b" are kept, which gives
    // the path "a/b" with folder set from the trailing slash.
    QStringList kept;
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            *why = QStringLiteral("leads out of its folder with \"..\"");
            return NameCheck::Refused;
        }
        if (part.contains(QChar(0))) {
            *why = QStringLiteral("has a name that is not allowed");
            return NameCheck::Refused;
        }
        kept.append(part);
    }
    if (kept.isEmpty())
        return NameCheck::Root;
    *path = kept.join(QLatin1Char('/'));
    return NameCheck::Ok;
}

QString entryNameForError(const QString &raw)
{
    // Names may carry anything; keep the message on one line.
    QString shown = raw;
    // A line break inside a name, for instance, is shown as "?".
    for (QChar &c : shown) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    }
    return shown;
}

// Checks every entry of the archive and answers what to unpack; nothing is written.
bool checkEntries(zip_t *archive, const QString &zipPath, qint64 maxTotalBytes, std::vector<Entry> *entries,
                  QString *error)
{
    // A negative count is libzip's failure value, so it is tested before the count is compared or
    // converted to unsigned.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        setError(error, QStringLiteral("The zip file %1 cannot be read.").arg(nativeName(zipPath)));
        return false;
    }
    if (count > kMaxEntries) {
        setError(error, QStringLiteral("The zip file %1 holds too many entries (%2).")
                            .arg(nativeName(zipPath)).arg(count));
        return false;
    }

    // Files and folders are kept apart because a folder may be named repeatedly or be implied by
    // many entries, while a file path may occur once. The entry "a/b/c" puts itself in files, and
    // "a" and "a/b" in folders.
    QSet<QString> files;
    QSet<QString> folders; // named by an entry or implied by an entry below them
    zip_uint64_t total = 0;
    // A negative limit counts as 0, which lets through only folders and files declared empty.
    const zip_uint64_t bound = maxTotalBytes < 0 ? 0 : zip_uint64_t(maxTotalBytes);

    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !st.name) {
            setError(error, QStringLiteral("The zip file %1 cannot be read: %2.")
                                .arg(nativeName(zipPath), QString::fromUtf8(zip_strerror(archive))));
            return false;
        }
        const QString raw = QString::fromUtf8(st.name);
        // Returns false so that a check can set the message and leave the function in one
        // statement.
        const auto refuse = [&](const QString &why) {
            setError(error, QStringLiteral("The zip file %1 is refused: its entry \"%2\" %3.")
                                .arg(nativeName(zipPath), entryNameForError(raw), why));
            return false;
        };

        Entry entry;
        entry.index = i;
        QString why;
        const NameCheck check = normaliseName(raw, &entry.path, &entry.folder, &why);
        // Must come before the Root case further down, which would pass over an empty name as if
        // it meant the destination.
        if (raw.isEmpty())
            return refuse(QStringLiteral("has no name"));
        if (check == NameCheck::Refused)
            return refuse(why);

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, i, 0, &opsys, &attributes) != 0)
            return refuse(QStringLiteral("cannot be read"));
        // Unix modes sit in the upper half; other systems leave it zero. Whatever the
        // system, a mode that says link or device is refused.
        const mode_t mode = mode_t(attributes >> 16);
        // The type bits are compared as a whole, not tested one by one. Attributes of 0xA1FF0000
        // give the mode 0120777, whose type is S_IFLNK, so that entry is refused.
        const mode_t type = mode & S_IFMT;
        if (type == S_IFLNK)
            return refuse(QStringLiteral("is a link"));
        // Type 0 passes, since an archive made without Unix modes has nothing here.
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            return refuse(QStringLiteral("is a special file"));
        // A directory mode is enough even without a trailing slash. This has to be settled before
        // the executable bit, the size and the two sets are handled, as each depends on it.
        if (type == S_IFDIR)
            entry.folder = true;
        // One execute bit, whoever it is for, marks the file as executable.
        if (!entry.folder)
            entry.executable = (mode & 0111) != 0;

        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return refuse(QStringLiteral("is encrypted"));

        // Skipped only after the mode and encryption checks, so an entry for the destination
        // itself has to pass those too.
        if (check == NameCheck::Root)
            continue; // "./": the destination itself

        if (!entry.folder) {
            // A missing size counts as 0, and writeEntry then stops at the first byte that comes
            // out.
            entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
            // Written as a subtraction because total + entry.size could wrap around. The first
            // test ensures bound - entry.size does not go below zero: with a bound of 100, a total
            // of 70 and a size of 40, 70 is more than 60 and the archive is refused.
            if (entry.size > bound || total > bound - entry.size) {
                setError(error, QStringLiteral("The zip file %1 is refused: it unpacks to more than %2 bytes.")
                                    .arg(nativeName(zipPath)).arg(maxTotalBytes));
                return false;
            }
            total += entry.size;
            // libzip compares the stored names; this compares normalised ones, so "a/b" and "a//b"
            // are caught as the same file.
            if (files.contains(entry.path))
                return refuse(QStringLiteral("appears twice"));
            files.insert(entry.path);
        } else {
            folders.insert(entry.path);
        }
        // Every folder above the entry is implied.
        for (qsizetype slash = entry.path.indexOf(QLatin1Char('/')); slash >= 0;
             slash = entry.path.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(entry.path.left(slash));

        // An entry without a time leaves hasTime false, and its file keeps the time of unpacking.
        if (st.valid & ZIP_STAT_MTIME) {
            entry.hasTime = true;
            entry.mtime = st.mtime;
        }
        entries->push_back(entry);
    }

    // Done after the loop because the clash can come in either order: "a" may stand before or
    // after "a/b". In both cases "a" ends up in files and in folders.
    for (const QString &file : std::as_const(files)) {
        if (folders.contains(file)) {
            setError(error, QStringLiteral("The zip file %1 is refused: \"%2\" is both a file and a folder.")
                                .arg(nativeName(zipPath), entryNameForError(file)));
            return false;
        }
    }
    return true;
}

// Relies on checkEntries: entry.path is relative and free of "..", so target stays below root. A
// folder entry is only created, without its stored time or mode. A failure can leave a partial
// file, which goes when extract() drops the staging folder.
bool writeEntry(zip_t *archive, const Entry &entry, const QString &root, const QString &zipPath, QString *error)
{
    const QString target = root + QLatin1Char('/') + entry.path;
    if (entry.folder) {
        if (!QDir().mkpath(target)) {
            setError(error, QStringLiteral("Cannot create the folder %1.").arg(nativeName(target)));
            return false;
        }
        return true;
    }
    // An archive need not hold entries for its folders, or may list them after their files, so the
    // parent is made here; mkpath also succeeds when it exists.
    const QString parent = QFileInfo(target).path();
    if (!QDir().mkpath(parent)) {
        setError(error, QStringLiteral("Cannot create the folder %1.").arg(nativeName(parent)));
        return false;
    }

    EntryPtr in(zip_fopen_index(archive, entry.index, 0));
    if (!in) {
        setError(error, QStringLiteral("Cannot read \"%1\" from the zip file %2: %3.")
                            .arg(entry.path, nativeName(zipPath), QString::fromUtf8(zip_strerror(archive))));
        return false;
    }
    // A file that appears from nowhere is not followed: the temporary folder is ours
    // and only gets what we write, and NewOnly never opens an existing path.
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setError(error, QStringLiteral("Cannot write %1: %2.").arg(nativeName(target), out.errorString()));
        return false;
    }

    // A fixed buffer keeps memory use the same however large the entry is.
    std::vector<char> buffer(256 * 1024);
    zip_uint64_t written = 0;
    for (;;) {
        // Returns the number of bytes unpacked, 0 at the end and a negative value on failure,
        // which includes data that does not match its checksum.
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            setError(error, QStringLiteral("The entry \"%1\" of the zip file %2 is damaged: %3.")
                                .arg(entry.path, nativeName(zipPath), QString::fromUtf8(zip_file_strerror(in.get()))));
            return false;
        }
        if (n == 0)
            break;
        written += zip_uint64_t(n);
        // Tested before the write, so no more than the declared size reaches the disk. This is
        // what makes the total from checkEntries hold, as that was summed from declared sizes: an
        // entry declaring 10 bytes fails as soon as 11 have come out.
        if (written > entry.size) {
            setError(error, QStringLiteral("The entry \"%1\" of the zip file %2 is larger than it claims.")
                                .arg(entry.path, nativeName(zipPath)));
            return false;
        }
        if (out.write(buffer.data(), n) != n) {
            setError(error, QStringLiteral("Cannot write %1: %2.").arg(nativeName(target), out.errorString()));
            return false;
        }
    }
    // The loop has already ruled out too much data, so a difference here means too little.
    if (written != entry.size) {
        setError(error, QStringLiteral("The entry \"%1\" of the zip file %2 is shorter than it claims.")
                            .arg(entry.path, nativeName(zipPath)));
        return false;
    }
    // Qt's buffer has to reach the file before the time is set, as a later write would replace the
    // archive's modification time.
    if (!out.flush()) {
        setError(error, QStringLiteral("Cannot write %1: %2.").arg(nativeName(target), out.errorString()));
        return false;
    }
    // Execute permission is added for owner, group and others alike; the archive's other mode bits
    // are not carried over.
    if (entry.executable)
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (entry.hasTime)
        out.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(entry.mtime)), QFileDevice::FileModificationTime);
    // close() returns nothing, so a failure in it shows only in error() afterwards.
    out.close();
    if (out.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot write %1: %2.").arg(nativeName(target), out.errorString()));
        return false;
    }
    return true;
}

// Renames from to to, failing rather than replacing anything at to.
bool renameWithoutReplacing(const QString &from, const QString &to, QString *error)
{
    if (bw::paths::renameNative(QFile::encodeName(from), QFile::encodeName(to)))
        return true;
    // Saved at once, because building the message may itself change errno.
    const int code = errno;
    // extract() has found the destination free earlier, but something may have been created there
    // while the files were being unpacked.
    if (code == EEXIST || code == ENOTEMPTY)
        setError(error, QStringLiteral("The folder %1 already exists.").arg(nativeName(to)));
    else
        setError(error, QStringLiteral("Cannot move the unpacked files to %1: %2.")
                            .arg(nativeName(to), QString::fromLocal8Bit(std::strerror(code))));
    return false;
}

} // namespace

// destFolder becomes the unpacked folder itself and must not exist yet. The archive is opened and
// checked before any folder is made, so a refused one leaves the disk untouched.
bool extract(const QString &zipPath, const QString &destFolder, QString *error, qint64 maxTotalBytes)
{
    if (destFolder.isEmpty()) {
        setError(error, QStringLiteral("No folder was given to unpack into."));
        return false;
    }
    // Cleaning removes a trailing slash, which would spoil the split into parent and name:
    // "/x/out/" becomes "/x/out", with the parent "/x" and the name "out".
    const QString dest = QDir::cleanPath(QFileInfo(destFolder).absoluteFilePath());
    const QFileInfo destInfo(dest);
    // exists() follows links and is false for one whose target is gone; isSymLink() covers that
    // case.
    if (destInfo.exists() || destInfo.isSymLink()) {
        setError(error, QStringLiteral("The folder %1 already exists.").arg(nativeName(dest)));
        return false;
    }

    ArchivePtr archive = openForReading(zipPath, error);
    if (!archive)
        return false;
    std::vector<Entry> entries;
    if (!checkEntries(archive.get(), zipPath, maxTotalBytes, &entries, error))
        return false;

    const QString parent = destInfo.path();
    // Missing parents are created, and they stay if a later step fails.
    if (!QDir().mkpath(parent)) {
        setError(error, QStringLiteral("Cannot create the folder %1.").arg(nativeName(parent)));
        return false;
    }
    // Beside the destination, so that the final rename stays on one file system.
    QTemporaryDir staging(parent + QStringLiteral("/.") + destInfo.fileName() + QStringLiteral("-XXXXXX"));
    if (!staging.isValid()) {
        setError(error, QStringLiteral("Cannot create a temporary folder in %1: %2.")
                            .arg(nativeName(parent), staging.errorString()));
        return false;
    }
    // Entries are written in archive order, and the first failure ends the unpacking.
    for (const Entry &entry : entries) {
        if (!writeEntry(archive.get(), entry, staging.path(), zipPath, error))
            return false; // the staging folder goes with `staging`
    }
    // A temporary folder is private to its owner; the unpacked folder is an ordinary one.
    QFile::setPermissions(staging.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (!renameWithoutReplacing(staging.path(), dest, error))
        return false;
    // Only now has the folder stopped being temporary; when the rename fails, staging still
    // deletes it.
    staging.setAutoRemove(false);
    return true;
}

// Gives the names without the checks and normalising that extract() applies, so they are not fit
// for use as paths. The list is empty both for an archive without entries and for one that cannot
// be opened; the second sets error.
QStringList entryNames(const QString &zipPath, QString *error)
{
    ArchivePtr archive = openForReading(zipPath, error);
    if (!archive)
        return {};
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    QStringList names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // A name that cannot be had becomes an empty string, so positions in the list still match
        // entry indexes.
        names.append(name ? QString::fromUtf8(name) : QString());
    }
    return names;
}

namespace {

// Filled by collect(). An item's position in the list also identifies it in create() and
// deflateAhead(), so the list must not be reordered or changed once collected.
struct SourceItem
{
    QString name;      // entry name, folders with a trailing "/"
    QString path;      // absolute path on disk
    bool folder = false;
    // Taken from the owner's execute bit alone.
    bool executable = false;
    time_t mtime = 0;
};

// Lists the folder depth first, each folder's entries in the byte order of their UTF-8 names.
bool collect(const QString &folder, const QString &prefix, const QString &skipCanonical,
             std::vector<SourceItem> *items, QString *error)
{
    QDir dir(folder);
    // Hidden and System bring in dot files, broken links and special files. Without them such
    // entries would be left out silently, instead of being packed or reported below.
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                      QDir::NoSort);
    // entryList() gives an empty list for a folder it cannot read; without this test such a folder
    // would be packed as an empty one.
    if (!dir.exists() || !dir.isReadable()) {
        setError(error, QStringLiteral("Cannot read the folder %1.").arg(nativeName(folder)));
        return false;
    }
    // A fixed order makes the entry order independent of the file system. QString's own comparison
    // goes by UTF-16 units and would put U+1F600, which starts with D83D, before U+FF5E; in UTF-8
    // their first bytes are F0 and EF, so the order is reversed.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString &name : std::as_const(names)) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        // lstat describes a link itself, not its target, so the link test below can see it.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            setError(error, QStringLiteral("Cannot read %1: %2.")
                                .arg(nativeName(path), QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            setError(error, QStringLiteral("Cannot pack %1: links are not packed.").arg(nativeName(path)));
            return false;
        }
        SourceItem item;
        item.path = path;
        item.mtime = st.st_mtime;
        if (S_ISDIR(st.st_mode)) {
            item.folder = true;
            item.name = prefix + name + QLatin1Char('/');
            // Added before its contents, so a folder precedes what it holds and an empty folder is
            // kept too.
            items->push_back(item);
            // The folder's own name is the prefix one level down: "a/" leads to "a/b/" and then
            // "a/b/c". It is passed from the local item, so growing the list does not invalidate
            // the reference.
            if (!collect(path, item.name, skipCanonical, items, error))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            // Canonical paths are compared because the zip may be reached by another spelling or
            // through a link. When no zip exists yet, skipCanonical is empty and nothing is
            // skipped.
            if (!skipCanonical.isEmpty() && QFileInfo(path).canonicalFilePath() == skipCanonical)
                continue; // the zip being written
            item.name = prefix + name;
            item.executable = (st.st_mode & S_IXUSR) != 0;
            items->push_back(item);
        } else {
            setError(error, QStringLiteral("Cannot pack %1: it is not a file or a folder.").arg(nativeName(path)));
            return false;
        }
    }
    return true;
}

// The end record of a zip without entries: libzip writes no file at all for one.
bool writeEmptyZip(const QString &zipPath, QString *error)
{
    // QSaveFile replaces the target only in commit(), so a failed write leaves an earlier file in
    // place.
    QSaveFile file(zipPath);
    QByteArray bytes("PK\x05\x06", 4);
    // Four bytes of signature and 18 zeros make 22 bytes, the smallest size openForReading()
    // accepts.
    bytes.append(QByteArray(18, '\0'));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        setError(error, QStringLiteral("Cannot write the zip file %1: %2.").arg(nativeName(zipPath), file.errorString()));
        return false;
    }
    return true;
}

// Files that are compressed already: deflating them again costs time and wins next to nothing.
bool isCompressedAlready(const QString &name)
{
    // Only the end of the name counts, in upper or lower case, so "a/Photo.JPG" matches. create()
    // asks twice: to leave the file out of the work done ahead, and to have libzip store it.
    static const char *const kSuffixes[] = {".jpg", ".jpeg", ".png", ".gif", ".mp3", ".mp4", ".swf", ".flv"};
    for (const char *suffix : kSuffixes)
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

// Files up to this size are deflated ahead on several threads and held in memory until
// the archive is written; bigger ones are deflated by libzip while it writes, on one thread.
constexpr qint64 kMaxDeflatedAhead = qint64(32) * 1024 * 1024;

// One file's contents deflated ahead (raw deflate, as the zip format stores it).
struct Deflated
{
    // Its length is the compressed size, while size below is that of the original file.
    QByteArray data;
    zip_uint64_t size = 0;
    zip_uint32_t crc = 0;
    time_t mtime = 0;
    zip_uint64_t offset = 0; // how far libzip has read
    // Holds the source's last error until libzip fetches it with ZIP_SOURCE_ERROR.
    zip_error_t error;

    Deflated() { zip_error_init(&error); }
    ~Deflated() { zip_error_fini(&error); }
    // libzip keeps a bare pointer to this object, and the error must be finished once, so it can
    // be neither copied nor moved.
    Deflated(const Deflated &) = delete;
    Deflated &operator=(const Deflated &) = delete;
};

// Reads the whole file and deflates it in one call. Data, size and checksum all come from that
// single read, so they agree even if the file changes on disk later.
bool deflateFile(const QString &path, Deflated *out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray input = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate, without the header and checksum of its own
    // format, which do not belong in a zip entry.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // deflateBound() gives the largest size the result can have, so one deflate() call with
    // Z_FINISH has enough room, and anything but Z_STREAM_END is a failure.
    out->data.resize(qsizetype(deflateBound(&stream, uLong(input.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    // zlib counts in uInt here; create() only picks files it measured at 32 MiB or less.
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out->data.data());
    stream.avail_out = uInt(out->data.size());
    const int status = deflate(&stream, Z_FINISH);
    // Read before deflateEnd(), which ends the use of the stream.
    const uLong written = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        return false;
    // Cuts the buffer from the upper bound to what was written; deflatedSource() reports this
    // length as the compressed size.
    out->data.resize(qsizetype(written));
    out->size = zip_uint64_t(input.size());
    // A zip entry's checksum covers the original bytes, not the deflated ones. The inner call
    // gives the starting value.
    out->crc = zip_uint32_t(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(input.constData()), uInt(input.size())));
    return true;
}

// A libzip source that hands out data deflated ahead: its statement that the data is
// deflated already makes libzip copy it into the archive as it is.
zip_int64_t deflatedSource(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *d = static_cast<Deflated *>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Each opening starts from the first byte, so the source can be read more than once.
        d->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // With 100 bytes of data and a buffer of 64, the reads return 64, 36 and then 0, which
        // tells libzip that the data has ended.
        const zip_uint64_t left = zip_uint64_t(d->data.size()) - d->offset;
        const zip_uint64_t n = std::min(left, length);
        std::memcpy(data, d->data.constData() + d->offset, size_t(n));
        d->offset += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        // libzip looks only at fields flagged here. Both sizes, the checksum and the method must
        // be given, as libzip does not work them out from data it merely copies.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME
                    | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = d->size;
        st->comp_size = zip_uint64_t(d->data.size());
        st->crc = d->crc;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = d->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&d->error, data, length);
    // Nothing is freed, since the object belongs to create().
    case ZIP_SOURCE_FREE:
        return 0;
    // Has to match the cases above; -1 ends the list. Seeking is not offered, so the data is read
    // from front to back.
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&d->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Shared by both stages of create(): deflateAhead() and the libzip callbacks report through it.
// Once cancelled is set it stays set, and create() reads it to tell a cancel from a real failure.
struct ProgressState
{
    // Null when the caller gave no callback. The libzip callbacks are registered only when there
    // is one, so onProgress() can use it without a test.
    const Progress *progress = nullptr;
    bool cancelled = false;
    double from = 0; // the share of the work done before libzip writes
};

// Fits libzip's own 0 to 1 into what is left: with from at 0.5, a done of 0.4 is reported as 0.7.
// The caller's callback answers false to cancel and is not called again after that.
void onProgress(zip_t *, double done, void *state)
{
    auto *s = static_cast<ProgressState *>(state);
    if (!s->cancelled && !(*s->progress)(s->from + (1.0 - s->from) * done))
        s->cancelled = true;
}

// libzip's progress callback cannot stop the work, so the wish is kept in the state and passed on
// here; a value other than 0 makes zip_close give up.
int onCancel(zip_t *, void *state) { return static_cast<ProgressState *>(state)->cancelled ? 1 : 0; }

// Deflates the files at `which` (indexes into items) on several threads, the calling one
// among them, which alone reports progress (as a share up to `share`). False when a file
// cannot be read (its path in *failedPath) or the caller cancelled.
bool deflateAhead(const std::vector<SourceItem> &items, const std::vector<size_t> &which,
                  std::vector<std::unique_ptr<Deflated>> *results, ProgressState *state, double share,
                  QString *failedPath)
{
    // Every thread takes its next file by raising this counter, so no file is handled twice and a
    // thread with small files simply takes more of them.
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> done{0};
    // One int for each file, written by the thread that took it. A vector<bool> would pack
    // neighbours into the same byte, and threads would then interfere with each other.
    std::vector<int> failed(which.size(), 0);
    // Captures local variables by reference, so every helper has to be joined before this function
    // returns.
    const auto work = [&](bool reporting) {
        // stop is tested before a number is drawn. A thread in the middle of a file finishes it
        // before it notices.
        for (size_t n; !stop && (n = next++) < which.size();) {
            const SourceItem &item = items[which[n]];
            auto deflated = std::make_unique<Deflated>();
            deflated->mtime = item.mtime;
            if (!deflateFile(item.path, deflated.get())) {
                failed[n] = 1;
                stop = true;
                break;
            }
            (*results)[which[n]] = std::move(deflated);
            // Counts files finished by all threads, not just this one. With 3 of 4 files done and
            // a share of 0.5, the report is 0.375. Helpers may finish after the calling thread's
            // last report, so that report can stay below the share.
            const size_t count = ++done;
            if (reporting && state->progress && !(*state->progress)(share * double(count) / double(which.size()))) {
                state->cancelled = true;
                stop = true;
            }
        }
    };
    // The lower bound matters too: the calling thread always works, even if the ideal count is
    // unknown.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 16);
    std::vector<std::thread> helpers;
    // Starts at 1 because the calling thread is one of the workers, and stops at the number of
    // files: 3 files on 8 processors get 2 helpers.
    for (int i = 1; i < threads && size_t(i) < which.size(); ++i)
        helpers.emplace_back(work, false);
    work(true);
    // Joining also makes the helpers' results and failure marks visible to this thread, so they
    // are read only afterwards.
    for (std::thread &helper : helpers)
        helper.join();
    // If several files failed, the first in list order is named.
    for (size_t n = 0; n < which.size(); ++n) {
        if (failed[n]) {
            *failedPath = items[which[n]].path;
            return false;
        }
    }
    return !state->cancelled;
}

} // namespace

// A zip already at zipPath is replaced only when the new one is complete; on failure or cancel it
// stays.
bool create(const QString &zipPath, const QString &sourceFolder, QString *error, const Progress &progress)
{
    const QFileInfo sourceInfo(sourceFolder);
    if (sourceFolder.isEmpty() || !sourceInfo.isDir()) {
        setError(error, QStringLiteral("The folder %1 does not exist.").arg(nativeName(sourceFolder)));
        return false;
    }
    if (zipPath.isEmpty() || QFileInfo(zipPath).isDir()) {
        setError(error, QStringLiteral("Cannot write the zip file %1: it is a folder.").arg(nativeName(zipPath)));
        return false;
    }
    const QString root = QDir::cleanPath(sourceInfo.absoluteFilePath());
    std::vector<SourceItem> items;
    // The canonical path of a zip that does not exist yet is empty, which tells collect() to skip
    // nothing.
    if (!collect(root, QString(), QFileInfo(zipPath).canonicalFilePath(), &items, error))
        return false;
    // Comes after collect(), so a folder created here inside the source is not packed.
    if (!QDir().mkpath(QFileInfo(zipPath).absolutePath())) {
        setError(error, QStringLiteral("Cannot create the folder %1.").arg(nativeName(QFileInfo(zipPath).absolutePath())));
        return false;
    }
    // This way out never calls progress.
    if (items.empty())
        return writeEmptyZip(zipPath, error);

    // Files that are not compressed already are deflated ahead, in parallel; libzip then
    // copies their deflated data and only stores the rest.
    ProgressState state;
    state.progress = progress ? &progress : nullptr;
    // As long as items, with the same positions. An empty slot means that libzip reads the file
    // itself.
    std::vector<std::unique_ptr<Deflated>> deflated(items.size());
    std::vector<size_t> ahead;
    for (size_t i = 0; i < items.size(); ++i) {
        const SourceItem &item = items[i];
        // A file of exactly 32 MiB is still deflated ahead; one byte more leaves it to libzip.
        if (!item.folder && !isCompressedAlready(item.name) && QFileInfo(item.path).size() <= kMaxDeflatedAhead)
            ahead.push_back(i);
    }
    if (!ahead.empty()) {
        // Half of the progress goes to deflating ahead and half to writing. Without such files,
        // from stays 0 and writing covers the whole range.
        state.from = 0.5;
        QString unreadable;
        if (!deflateAhead(items, ahead, &deflated, &state, state.from, &unreadable)) {
            // Asked first, so if a cancel and an unreadable file coincide, the cancel is reported.
            if (state.cancelled)
                setError(error, QStringLiteral("Cancelled"));
            else
                setError(error, QStringLiteral("Cannot add %1 to the zip file %2: it cannot be read.")
                                    .arg(nativeName(unreadable), nativeName(zipPath)));
            return false;
        }
    }

    // libzip writes into a temporary file beside zipPath and renames it at zip_close.
    int code = 0;
    // Declared after state and deflated, and so destroyed before them: when the archive is
    // discarded, the objects its sources point to still exist.
    ArchivePtr archive(zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive) {
        setError(error, QStringLiteral("Cannot write the zip file %1: %2.").arg(nativeName(zipPath), libzipErrorText(code)));
        return false;
    }
    // Reads the archive's latest error, so it has to be called before another libzip call replaces
    // it.
    const auto failed = [&](const QString &what) {
        setError(error, QStringLiteral("Cannot add %1 to the zip file %2: %3.")
                            .arg(what, nativeName(zipPath), QString::fromUtf8(zip_strerror(archive.get()))));
        return false;
    };

    for (size_t i = 0; i < items.size(); ++i) {
        const SourceItem &item = items[i];
        const QByteArray name = item.name.toUtf8();
        // Stays negative when adding fails; folders and files share the test after the branches.
        zip_int64_t index = -1;
        mode_t mode = 0;
        if (item.folder) {
            index = zip_dir_add(archive.get(), name.constData(), ZIP_FL_ENC_UTF_8);
            mode = S_IFDIR | 0755;
        } else {
            zip_source_t *source = nullptr;
            if (Deflated *d = deflated[i].get()) {
                // The source owns nothing: the data stays in `deflated` until zip_close is done.
                source = zip_source_function(archive.get(), deflatedSource, d);
            } else {
                // Start 0 and length 0 mean the whole file. Its contents are read during
                // zip_close, so the file must still be there then.
                source = zip_source_file(archive.get(), QFile::encodeName(item.path).constData(), 0, 0);
            }
            if (!source)
                return failed(nativeName(item.path));
            // On success the archive takes over the source. On failure it still belongs to this
            // function and has to be freed here, before the common test below reports the error.
            index = zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(source);
            else if (isCompressedAlready(item.name) && zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
                return failed(nativeName(item.path));
            // Modes are reduced to two forms, so an original mode of 0600 is stored as 0644.
            mode = S_IFREG | (item.executable ? 0755 : 0644);
        }
        if (index < 0)
            return failed(nativeName(item.path));
        // The mode goes into the upper half, where checkEntries() looks for it: 0100644 is 0x81A4
        // and is stored as 0x81A40000. The time is set explicitly because a folder has no source
        // that could supply one.
        if (zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(mode) << 16) != 0
            || zip_file_set_mtime(archive.get(), zip_uint64_t(index), item.mtime, 0) != 0)
            return failed(nativeName(item.path));
    }

    if (progress) {
        // The 0.01 asks libzip to report only after at least another hundredth of the work. Both
        // callbacks get the same state, so a cancel noted in one is seen by the other.
        zip_register_progress_callback_with_state(archive.get(), 0.01, onProgress, nullptr, &state);
        zip_register_cancel_callback_with_state(archive.get(), onCancel, nullptr, &state);
    }
    // Here the sources are read, the remaining files compressed and the archive written. If it
    // fails, the archive is still open and still owned by the pointer, so its error text can be
    // read.
    if (zip_close(archive.get()) != 0) {
        if (state.cancelled)
            setError(error, QStringLiteral("Cancelled"));
        else
            setError(error, QStringLiteral("Cannot write the zip file %1: %2.")
                                .arg(nativeName(zipPath), QString::fromUtf8(zip_strerror(archive.get()))));
        return false; // ArchivePtr discards the archive and its temporary file
    }
    archive.release(); // zip_close freed it; a cancel that came after the last byte is too late to matter
    return true;
}

} // namespace bw::zip
