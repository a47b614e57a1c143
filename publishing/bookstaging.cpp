/*
 * Builds a book in a hidden work folder beside its final place and swaps it in by rename, so a
 * half-made book never stands under the book's name. The order is setKeep(), open(), filling
 * bookFolder(), commit(); abandon() undoes whatever was not committed and also runs from the
 * destructor, from open() and at the end of a successful commit(). The lock on the work folder
 * marks a run as alive, and removeLeftovers() uses it to tell running work from what a dead run
 * left behind. The rule for replacing an existing folder is checked in open() and again just
 * before the swap.
 */
#include "bookstaging.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "publishing/bookfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::publish {

namespace {

// Takes the code as an argument so that callers can save errno before cleanup calls overwrite it.
QString reason(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// For messages only: a name that is not valid text may not survive the decoding, so file
// operations keep using the native bytes.
QString shown(const QByteArray &native)
{
    return QDir::toNativeSeparators(QFile::decodeName(native));
}

// "/books/atlas//" becomes "/books/atlas", while "/" stays as it is. The last path component can
// then be cut out after the last slash.
QByteArray withoutTrailingSlashes(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// "/books/atlas" gives "/books"; for "/atlas" the slash is at 0, so the root itself is returned
// instead of an empty path.
QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash > 0 ? path.left(slash) : QByteArray("/");
}

// Removes the entry at path (at) and, for a folder, everything in it; links are removed,
// never followed. Names that are not text are removed too.
void removeTree(int parent, const QByteArray &name)
{
    struct stat info;
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent, name.constData(), 0);
        return;
    }
    // Children are reached through this descriptor and not by a full path, and O_NOFOLLOW refuses
    // a link that took the folder's place after the check above.
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // On success the DIR owns fd and closedir() closes it; only when fdopendir() fails must fd
        // be closed here. The names are collected first because removing entries during readdir()
        // can disturb the listing.
        if (DIR *dir = ::fdopendir(fd)) {
            std::vector<QByteArray> names;
            while (const dirent *item = ::readdir(dir)) {
                const QByteArray entry(item->d_name);
                if (entry != "." && entry != "..")
                    names.push_back(entry);
            }
            for (const QByteArray &entry : names)
                removeTree(::dirfd(dir), entry);
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

void removeTree(const QByteArray &path)
{
    removeTree(AT_FDCWD, path);
}

// Fails when the target exists, even if it appeared after the caller looked. Only where the kernel
// or file system does not know the flag does it fall back to the plain rename helper.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return bw::paths::renameNative(from, to);
}

constexpr char kWorkMark[] = ".publish-";
constexpr char kAside[] = ".earlier";

// The name of a work folder of the book folder's name, without its random part.
QByteArray workPrefix(const QByteArray &bookName)
{
    return QFile::encodeName(QLatin1Char('.') + QFile::decodeName(bookName)) + kWorkMark;
}

bool isLowerHex(const QByteArray &text, qsizetype length)
{
    if (text.size() != length)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

// m_nativeFinal and m_name are computed from m_final, so m_final has to be declared before them in
// the class. A native name, when given, is kept byte for byte, since it need not be text.
BookStaging::BookStaging(const QString &finalFolder, const QByteArray &nativeFinal)
    : m_final(QDir::cleanPath(QFileInfo(finalFolder).absoluteFilePath())),
      m_nativeFinal(withoutTrailingSlashes(nativeFinal.isEmpty() ? QFile::encodeName(m_final) : nativeFinal)),
      m_name(QFileInfo(m_final).fileName())
{}

BookStaging::~BookStaging()
{
    abandon();
}

// Both open() and commit() read these values, so they must be set before open().
void BookStaging::setKeep(const QStringList &keep, const QString &templateFolder)
{
    m_keep = keep;
    m_templateFolder = templateFolder;
}

// Points into the work folder only between a successful open() and the end of commit() or
// abandon(); otherwise it is the final folder. open() does not create the book folder inside the
// work folder.
QString BookStaging::bookFolder() const
{
    return m_work.isEmpty() ? m_final : m_work + QLatin1Char('/') + m_name;
}

bool BookStaging::open(QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        bw::log::write(why);
        return false;
    };
    // Opening again discards the work of an earlier open() that was not committed.
    abandon();
    if (!checkBookName(m_name, error) || !mayReplaceNativeBookFolder(m_nativeFinal, m_keep, error, m_templateFolder))
        return false;
    const QByteArray parent = parentOf(m_nativeFinal);
    QString notMade;
    m_madeParents.clear();
    if (!makeNativeFolder(parent, &notMade, &m_madeParents)) {
        abandon();
        return failed(QStringLiteral("Cannot create the folder %1").arg(notMade));
    }
    removeLeftovers(m_nativeFinal);

    // Setting bit 28 keeps the number at 0x10000000 or above, so it always prints as exactly eight
    // hex digits: 0x2b becomes "1000002b". removeLeftovers() recognises only names of that length.
    const QByteArray name = workPrefix(m_nativeFinal.mid(m_nativeFinal.lastIndexOf('/') + 1))
                            + QByteArray::number(QRandomGenerator::global()->generate() | 0x10000000u, 16).right(8);
    const QByteArray work = parent + '/' + name;
    if (::mkdir(work.constData(), 0777) != 0)
        return failed(QStringLiteral("Cannot write in %1: %2").arg(shown(parent), reason(errno)));
    m_nativeWork = work;
    m_work = QFileInfo(m_final).absolutePath() + QLatin1Char('/') + QFile::decodeName(name);
    // The lock lasts as long as this descriptor stays open, so it also goes when the process dies.
    // That is how a later removeLeftovers() knows the folder is abandoned.
    m_lock = ::open(work.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lock >= 0)
        ::flock(m_lock, LOCK_EX);
    // A file can be made, written and removed there: a full disk, a read-only file system or
    // a folder the user may not write in shows now, before anything is drawn.
    const QByteArray probe = work + "/.probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Holds the first failure of the probe; later steps still run but do not overwrite it.
    int code = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::write(fd, "x", 1) != 1)
            code = errno ? errno : ENOSPC;
        if (::close(fd) != 0 && !code)
            code = errno;
        if (::unlink(probe.constData()) != 0 && !code)
            code = errno;
    }
    if (code) {
        abandon();
        return failed(QStringLiteral("Cannot write in %1: %2").arg(shown(parent), reason(code)));
    }
    stopPointForTesting("open");
    return true;
}

bool BookStaging::commit(QString *error)
{
    const auto failed = [&](const QString &why) {
        if (error)
            *error = why;
        bw::log::write(why);
        return false;
    };
    if (m_work.isEmpty())
        return failed(QStringLiteral("The book %1 was not made.").arg(shown(m_nativeFinal)));
    stopPointForTesting("commit");
    // The record goes into the staged book, so the book and its record appear under the final name
    // in one step. On failure the work folder stays until abandon() runs.
    if (!writeBookRecord(bookFolder(), error))
        return false;
    stopPointForTesting("record");
    // Whatever was put into the book folder while the run went on is kept too.
    if (!mayReplaceNativeBookFolder(m_nativeFinal, m_keep, error, m_templateFolder))
        return false;
    const QByteArray book = m_nativeWork + '/' + QFile::encodeName(m_name);
    struct stat info;
    // lstat() also sees a dangling link as present. If something appears after this look,
    // renameNoReplace() refuses to overwrite it.
    if (::lstat(m_nativeFinal.constData(), &info) != 0) {
        if (!renameNoReplace(book, m_nativeFinal))
            return failed(
                QStringLiteral("The book cannot be moved to %1: %2").arg(shown(m_nativeFinal), reason(errno)));
    } else if (::renameat2(AT_FDCWD, book.constData(), AT_FDCWD, m_nativeFinal.constData(), RENAME_EXCHANGE) != 0) {
        // These two codes mean that the exchange is not supported; any other error is final and
        // leaves the earlier book in place.
        if (errno != EINVAL && errno != ENOSYS)
            return failed(
                QStringLiteral("The earlier book %1 cannot be replaced: %2").arg(shown(m_nativeFinal), reason(errno)));
        // No exchange on this file system: the earlier book goes aside into the work folder,
        // and back to its name when the new one cannot take it.
        const QByteArray aside = m_nativeWork + '/' + kAside;
        if (!bw::paths::renameNative(m_nativeFinal, aside))
            return failed(
                QStringLiteral("The earlier book %1 cannot be replaced: %2").arg(shown(m_nativeFinal), reason(errno)));
        stopPointForTesting("aside");
        if (!bw::paths::renameNative(book, m_nativeFinal)) {
            // Saved before the second rename, which may change errno.
            const int code = errno;
            // If the earlier book cannot go back, its only copy lies in the work folder, so
            // abandon() must not delete that.
            if (!bw::paths::renameNative(aside, m_nativeFinal))
                m_keepWork = true;
            return failed(QStringLiteral("The book cannot be moved to %1: %2").arg(shown(m_nativeFinal), reason(code)));
        }
    }
    stopPointForTesting("swapped");
    // The work folder now holds the earlier book.
    m_madeParents.clear();
    // Deletes the earlier book along with the work folder and releases the lock.
    abandon();
    return true;
}

// May be called at any time and repeatedly, since each field is reset once handled.
void BookStaging::abandon()
{
    if (!m_nativeWork.isEmpty() && !m_keepWork)
        removeTree(m_nativeWork);
    // Closed after the removal, so another run's removeLeftovers() does not enter the folder while
    // it is being emptied.
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
    m_nativeWork.clear();
    m_work.clear();
    m_keepWork = false;
    // The folders made for a book that did not come go again, when nothing else was put there.
    for (auto it = m_madeParents.crbegin(); it != m_madeParents.crend(); ++it)
        ::rmdir(it->constData());
    m_madeParents.clear();
}

void BookStaging::removeLeftovers(const QString &finalFolder)
{
    if (!finalFolder.isEmpty())
        removeLeftovers(QFile::encodeName(QDir::cleanPath(QFileInfo(finalFolder).absoluteFilePath())));
}

// Clears what dead runs left beside the book: work folders, ".copy-" folders, and dotted ".zip-"
// and ".exe-" files. A name must match down to the number of hex digits, and the entry must belong
// to the current user.
void BookStaging::removeLeftovers(const QByteArray &nativeFinal)
{
    const QByteArray final = withoutTrailingSlashes(nativeFinal);
    const QByteArray parent = parentOf(final);
    const QByteArray bookName = final.mid(final.lastIndexOf('/') + 1);
    if (bookName.isEmpty() || bookName == "." || bookName == "..")
        return;
    const QByteArray work = workPrefix(bookName);
    const QByteArray zipBase = bookName + ".zip-";
    const QByteArray exeBase = bookName + ".exe-";
    DIR *dir = ::opendir(parent.constData());
    if (!dir)
        return;
    std::vector<QByteArray> folders;
    std::vector<QByteArray> files;
    while (const dirent *item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (name.startsWith(work) && isLowerHex(name.mid(work.size()), 8))
            folders.push_back(name);
        else if (name.startsWith(".copy-") && isLowerHex(name.mid(6), 8))
            folders.push_back(name);
        else {
            // One or two leading dots are stripped. A name without a dot gives an empty rest and
            // never matches, so a visible "atlas.zip-..." file is left alone.
            const QByteArray rest = name.startsWith("..")  ? name.mid(2)
                                    : name.startsWith('.') ? name.mid(1)
                                                           : QByteArray();
            // Both bases are the book name plus five characters, so one offset serves for either.
            if ((rest.startsWith(zipBase) || rest.startsWith(exeBase)) && isLowerHex(rest.mid(zipBase.size()), 12))
                files.push_back(name);
        }
    }
    ::closedir(dir);
    const uid_t me = ::geteuid();
    for (const QByteArray &name : files) {
        const QByteArray path = parent + '/' + name;
        struct stat info;
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == me)
            ::unlink(path.constData());
    }
    for (const QByteArray &name : folders) {
        const QByteArray path = parent + '/' + name;
        struct stat info;
        if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != me)
            continue;
        const int lock = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock < 0)
            continue;
        // A run still going holds its work folder.
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
            ::close(lock);
            continue;
        }
        const QByteArray aside = path + '/' + kAside;
        struct stat book;
        // A run that died between the two renames in commit() leaves the earlier book aside and
        // nothing under its name. It is put back before the work folder is removed, and only when
        // the final name is really absent.
        if (::lstat(final.constData(), &book) != 0 && errno == ENOENT && ::lstat(aside.constData(), &book) == 0
            && S_ISDIR(book.st_mode))
            bw::paths::renameNative(aside, final);
        removeTree(path);
        ::close(lock);
    }
}

// Stops the process at the named step until it gets SIGCONT, with its locks still held. The
// variable is read once, at the first call; unset or empty, it stops nowhere.
void stopPointForTesting(const char *point)
{
    static const QByteArray at = qgetenv("BW_TEST_STOP_AT");
    if (!at.isEmpty() && at == point)
        ::raise(SIGSTOP);
}

} // namespace bw::publish
