/*
 * Unpacks a zip archive into a new folder and lists the names an archive holds, both on top of
 * libzip. Extraction runs in two passes: the first turns the archive's directory into a list of
 * Entry records or refuses the archive, and the second writes the files from that list alone. The
 * second pass therefore relies on the paths, kinds and sizes the first one settled, and must not
 * run without it. Failures travel upwards as false or a null pointer, with the sentence already
 * stored in *error at the place that found the problem. The libzip handles are held in
 * unique_ptrs, so an early return closes them.
 */
#include "platform/zipreader.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::zip {

namespace {

QString nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

struct ArchiveClose
{
    // zip_discard closes the archive without writing anything back, which suits an archive that is
    // only read.
    void operator()(zip_t *archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveClose>;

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
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    // The error object may own the text zip_error_strerror returned, so the text is copied into a
    // QString before this call releases it.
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
    // A file shorter than an end record gets its error code here and zip_open is skipped, so a
    // 0-byte file ends in the "not a readable zip archive" message below. With 22 bytes or more
    // the code starts at 0 and libzip decides.
    int code = QFileInfo(zipPath).size() < kSmallestZip ? ZIP_ER_NOZIP : 0;
    zip_t *archive =
        code ? nullptr : zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive && code == ZIP_ER_EXISTS) {
        // libzip finds repeated names while it reads the directory.
        setError(error,
                 QStringLiteral("The zip file %1 is refused: an entry name appears twice.").arg(nativeName(zipPath)));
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
    // Position in the archive's directory. The writing pass opens the entry by it, not by name, so
    // the normalised path need not match the stored name.
    zip_uint64_t index = 0;
    QString path; // normalised, relative, without a trailing "/"
    bool folder = false;
    // The declared unpacked size. It is counted against the total bound first and then enforced
    // while the data is written; it stays 0 for folders.
    zip_uint64_t size = 0;
    bool executable = false;
    bool hasTime = false;
    // Seconds since the epoch, meaningful only when hasTime is set.
    time_t mtime = 0;
};

// Root is a name with nothing left after normalising, such as "./"; it stands for the destination
// itself and leaves *path untouched.
enum class NameCheck { Ok, Root, Refused };

// Makes the stored name relative with "/" separators and without "." or empty parts.
// Refused: "..", a leading "/" and a drive letter ("C:"). Backslashes count as
// separators, as archives made on Windows use them.
NameCheck normaliseName(const QString &raw, QString *path, bool *folder, QString *why)
{
    QString name = raw;
    // This must come before the checks below, so that "..\x" and "\x" are caught just like "../x"
    // and "/x".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    *folder = name.endsWith(QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/'))) {
        *why = QStringLiteral("has an absolute path");
        return NameCheck::Refused;
    }
    const QStringList parts = name.split(QLatin1Char('/'));
    // Only the first part is tested: "C:/x" and "C:x" are both refused, while "dir/C:" passes this
    // check.
    if (!parts.isEmpty() && parts.first().size() >= 2 && parts.first().at(1) == QLatin1Char(':')
        && parts.first().at(0).isLetter()) {
        *why = QStringLiteral("has an absolute path");
        return NameCheck::Refused;
    }
    // For example, "a\.\b//c/" has become "a/./b//c/" by now; the parts "a", "b" and "c" are kept
    // and give "a/b/c", with *folder true because of the last slash.
    QStringList kept;
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        // A ".." is refused wherever it stands, even in "a/../b", which would stay inside. Nothing
        // is resolved, so a kept path only ever leads downwards.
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
    // Control characters, line breaks and tabs among them, become "?"; the other characters are
    // shown as they are.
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
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        setError(error, QStringLiteral("The zip file %1 cannot be read.").arg(nativeName(zipPath)));
        return false;
    }
    // Tested before the loop, so an oversized directory costs no work per entry. Exactly
    // kMaxEntries entries still pass.
    if (count > kMaxEntries) {
        setError(error,
                 QStringLiteral("The zip file %1 holds too many entries (%2).").arg(nativeName(zipPath)).arg(count));
        return false;
    }

    // Both sets hold normalised paths, so "a/b" and "a//b" count as the same file even though
    // libzip sees two different names.
    QSet<QString> files;
    QSet<QString> folders; // named by an entry or implied by an entry below them
    zip_uint64_t total = 0;
    // A negative limit becomes 0 rather than wrapping to a huge unsigned number; then only files
    // of declared size 0 pass.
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
        // Builds the message for this entry and returns false, so a check can refuse the whole
        // archive with one return statement.
        const auto refuse = [&](const QString &why) {
            setError(error, QStringLiteral("The zip file %1 is refused: its entry \"%2\" %3.")
                                .arg(nativeName(zipPath), entryNameForError(raw), why));
            return false;
        };

        Entry entry;
        entry.index = i;
        QString why;
        const NameCheck check = normaliseName(raw, &entry.path, &entry.folder, &why);
        // An empty name also normalises to Root, which is skipped further down; testing it here
        // refuses it instead.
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
        const mode_t type = mode & S_IFMT;
        if (type == S_IFLNK)
            return refuse(QStringLiteral("is a link"));
        // Type 0 means that no Unix mode was stored. It is accepted, and the name's trailing slash
        // then decides between file and folder.
        if (type != 0 && type != S_IFREG && type != S_IFDIR)
            return refuse(QStringLiteral("is a special file"));
        // Either sign is enough to make a folder: a trailing slash in the name or a directory
        // mode.
        if (type == S_IFDIR)
            entry.folder = true;
        if (!entry.folder)
            entry.executable = (mode & 0111) != 0;

        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            return refuse(QStringLiteral("is encrypted"));

        // The skip comes after the link, device and encryption checks, so an entry named "./" must
        // pass those too.
        if (check == NameCheck::Root)
            continue; // "./": the destination itself

        if (!entry.folder) {
            // Without a declared size the entry counts as 0 bytes, and writeEntry then refuses it
            // at the first byte it yields.
            entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
            // Written as a subtraction so that the sum cannot overflow; the first test keeps bound
            // - entry.size from wrapping. With a bound of 100 and a total of 70, a file of 30
            // passes (70 > 70 is false) and one of 40 is refused (70 > 60).
            if (entry.size > bound || total > bound - entry.size) {
                setError(error, QStringLiteral("The zip file %1 is refused: it unpacks to more than %2 bytes.")
                                    .arg(nativeName(zipPath))
                                    .arg(maxTotalBytes));
                return false;
            }
            total += entry.size;
            if (files.contains(entry.path))
                return refuse(QStringLiteral("appears twice"));
            files.insert(entry.path);
        } else {
            // A folder may be named repeatedly, or be both named and implied; the set absorbs it,
            // and creating it again does no harm.
            folders.insert(entry.path);
        }
        // Every folder above the entry is implied.
        for (qsizetype slash = entry.path.indexOf(QLatin1Char('/')); slash >= 0;
             slash = entry.path.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(entry.path.left(slash));

        if (st.valid & ZIP_STAT_MTIME) {
            entry.hasTime = true;
            entry.mtime = st.mtime;
        }
        entries->push_back(entry);
    }

    // This waits until all entries are known, because a file "a" may come before or after the
    // entry "a/b" that makes "a" a folder.
    for (const QString &file : std::as_const(files)) {
        if (folders.contains(file)) {
            setError(error, QStringLiteral("The zip file %1 is refused: \"%2\" is both a file and a folder.")
                                .arg(nativeName(zipPath), entryNameForError(file)));
            return false;
        }
    }
    return true;
}

// Writes one checked entry below root, which is the staging folder. On failure a partial file may
// remain there; the caller drops the whole folder.
bool writeEntry(zip_t *archive, const Entry &entry, const QString &root, const QString &zipPath, QString *error)
{
    const QString target = root + QLatin1Char('/') + entry.path;
    if (entry.folder) {
        // mkpath also succeeds when the folder is already there, as it is when a file below it was
        // unpacked first.
        if (!QDir().mkpath(target)) {
            setError(error, QStringLiteral("Cannot create the folder %1.").arg(nativeName(target)));
            return false;
        }
        return true;
    }
    // An archive need not list the folders its files lie in, nor list them first, so the parent is
    // created for each file.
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

    std::vector<char> buffer(256 * 1024);
    zip_uint64_t written = 0;
    for (;;) {
        // Reading goes on until 0 is returned, not just until entry.size bytes have come: libzip
        // compares the CRC at the end of the data and reports a mismatch as a read error here.
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            setError(error, QStringLiteral("The entry \"%1\" of the zip file %2 is damaged: %3.")
                                .arg(entry.path, nativeName(zipPath), QString::fromUtf8(zip_file_strerror(in.get()))));
            return false;
        }
        if (n == 0)
            break;
        written += zip_uint64_t(n);
        // Tested before the block is written, so no file on disk outgrows its declared size and
        // the total bound checked earlier holds for the real data too.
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
    // Too much data was caught in the loop, so a difference here means the data ended early.
    if (written != entry.size) {
        setError(error, QStringLiteral("The entry \"%1\" of the zip file %2 is shorter than it claims.")
                            .arg(entry.path, nativeName(zipPath)));
        return false;
    }
    // Buffered bytes must go out before the time is set below, since a later write would change
    // the modification time again.
    if (!out.flush()) {
        setError(error, QStringLiteral("Cannot write %1: %2.").arg(nativeName(target), out.errorString()));
        return false;
    }
    // Only the execute bits are taken from the archive, and any one of them sets all three; the
    // other stored mode bits are ignored.
    if (entry.executable)
        out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    // setFileTime works only on an open file, so this has to come before close().
    if (entry.hasTime)
        out.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(entry.mtime)), QFileDevice::FileModificationTime);
    out.close();
    // The error is read after close(), so that a failure while closing also counts as a failed
    // write.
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
    // errno is saved at once, because building the message could overwrite it.
    const int code = errno;
    if (code == EEXIST || code == ENOTEMPTY)
        setError(error, QStringLiteral("The folder %1 already exists.").arg(nativeName(to)));
    else
        setError(error, QStringLiteral("Cannot move the unpacked files to %1: %2.")
                            .arg(nativeName(to), QString::fromLocal8Bit(std::strerror(code))));
    return false;
}

} // namespace

bool extract(const QString &zipPath, const QString &destFolder, QString *error, qint64 maxTotalBytes)
{
    if (destFolder.isEmpty()) {
        setError(error, QStringLiteral("No folder was given to unpack into."));
        return false;
    }
    // Cleaning drops a trailing slash, so "/data/theme/" becomes "/data/theme". Otherwise the file
    // name would be empty, and the parent used for the staging folder would be the destination
    // itself.
    const QString dest = QDir::cleanPath(QFileInfo(destFolder).absoluteFilePath());
    const QFileInfo destInfo(dest);
    // exists() follows links and answers false for one whose target is missing, so links are asked
    // about separately.
    if (destInfo.exists() || destInfo.isSymLink()) {
        setError(error, QStringLiteral("The folder %1 already exists.").arg(nativeName(dest)));
        return false;
    }

    ArchivePtr archive = openForReading(zipPath, error);
    if (!archive)
        return false;
    std::vector<Entry> entries;
    // Up to this point nothing has been created on disk; the parent folder and the staging folder
    // come only after every entry has passed.
    if (!checkEntries(archive.get(), zipPath, maxTotalBytes, &entries, error))
        return false;

    const QString parent = destInfo.path();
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
    for (const Entry &entry : entries) {
        if (!writeEntry(archive.get(), entry, staging.path(), zipPath, error))
            return false; // the staging folder goes with `staging`
    }
    // A temporary folder is private to its owner; the unpacked folder is an ordinary one.
    QFile::setPermissions(staging.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther);
    // The destination was free at the start but may have been taken during unpacking; the rename
    // must fail then rather than replace it, and the staging folder is removed.
    if (!renameWithoutReplacing(staging.path(), dest, error))
        return false;
    // The folder now lives at dest, so the temporary object must no longer try to remove its old
    // path. Before the rename, automatic removal has to stay on, as it is the cleanup for each
    // failure above.
    staging.setAutoRemove(false);
    return true;
}

// Reads the directory only: entries are neither checked as for extraction nor opened, so a listed
// name does not mean that extract() would accept the archive.
QStringList entryNames(const QString &zipPath, QString *error)
{
    ArchivePtr archive = openForReading(zipPath, error);
    if (!archive)
        return {};
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    QStringList names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An entry whose name cannot be had adds an empty string, which keeps list positions equal
        // to entry indices.
        names.append(name ? QString::fromUtf8(name) : QString());
    }
    return names;
}

} // namespace bw::zip
