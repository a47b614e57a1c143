#include "platform/files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::files {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Writes all of the bytes, going on after short writes and interruptions.
bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies what is left of in to out: inside the kernel where the file systems allow it,
// else through a large buffer. Answers the bytes copied, -1 (errno set) on failure.
qint64 copyRest(int in, int out)
{
    qint64 total = 0;
    bool kernel = true;
    for (;;) {
        if (kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) {
                total += n;
                continue;
            }
            if (n == 0 && total > 0)
                return total;
            if (n < 0 && errno == EINTR)
                continue;
            // Not between these files (another file system, an old kernel): copy by hand.
            if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return -1;
            // Nothing at all: the kernel goes by the length the file claims, which a file of
            // /proc says is 0 whatever it holds; reading tells.
            kernel = false;
        }
        std::vector<char> buffer(size_t(1) << 20);
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return -1;
            if (n == 0)
                return total;
            if (!writeAll(out, buffer.data(), size_t(n)))
                return -1;
            total += n;
        }
    }
}

// A new file beside `path` that nobody else opened: a hidden name with a random part,
// ending in suffix. The mode is the one asked for less the umask.
int createFileBeside(const QByteArray &path, QByteArray *created, int mode, const QByteArray &suffix = {})
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? path.left(slash + 1) : QByteArray();
    const QByteArray name = path.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate =
            folder + '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + suffix;
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            *created = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Puts the entry of a file just renamed into its folder on the disk. A file system that
// cannot sync a folder (EINVAL) keeps its entries as it keeps them.
void syncFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// How a file copy was made.
enum class Made { Written, Cloned, Linked };

// Puts a hard link to the open file in (described by source) at target in place of the empty
// file *out just made there, when that file shows a link to be what the copy would be: the
// same file system, permissions, owner and group. True when linked (*out closed and -1); else
// false with *out the empty file for the copy (-1 when it could not be made again, errno set).
bool linkInstead(int in, const struct stat &source, const QByteArray &target, int mode, int *out)
{
    struct stat fresh;
    if (::fstat(*out, &fresh) != 0 || fresh.st_dev != source.st_dev
        || (fresh.st_mode & 07777) != (source.st_mode & 07777) || fresh.st_uid != source.st_uid
        || fresh.st_gid != source.st_gid)
        return false;
    ::close(*out);
    ::unlink(target.constData());
    // The file opened and looked at, even when another has taken its name since.
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(in);
    if (::linkat(AT_FDCWD, opened.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0) {
        *out = -1;
        return true;
    }
    *out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return false;
}

// Why a file copy failed: the step (*what*) and the system's error code (0 when the step
// says it all).
struct CopyFault
{
    QString what;
    int code = 0;
};

// "cannot copy <from> to <to>: <step> (<system's reason>)".
QString copyFailure(const QString &from, const QString &to, const CopyFault &fault)
{
    QString text = QStringLiteral("cannot copy %1 to %2: %3").arg(from, to, fault.what);
    if (fault.code != 0)
        text += QStringLiteral(" (%1)").arg(systemError(fault.code));
    return text;
}

// The one file copy (see copyFile): with the usual permissions, executable when from is (a
// private source, a file the user's own tools made 0600, must not make a private copy in a
// book that others serve); a clone where the file system can make one, or a hard link when
// options.how allows it (*made, when given, says which). A new copy is made right at to; a
// replacing one in a temporary file beside it, renamed over it once whole. False with *fault,
// and nothing left at to (a replaced file as it was), on failure.
bool copyOne(const QString &from, const QString &to, const CopyOptions &options, CopyFault *fault, Made *made = nullptr)
{
    const bool replacing = options.target == CopyTarget::Replacing;
    const bool synced = options.durability == Durability::Synced;
    const auto fail = [fault](const QString &step, int code) {
        *fault = {step, code};
        return false;
    };
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(QStringLiteral("cannot read it"), errno);
    struct stat info;
    if (::fstat(in, &info) != 0) {
        const int code = errno;
        ::close(in);
        return fail(QStringLiteral("cannot read it"), code);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(in);
        return fail(QStringLiteral("not a file"), 0);
    }
    const QByteArray target = QFile::encodeName(to);
    const int mode = (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) ? 0777 : 0666;
    // The file the bytes go into: to itself for a new copy, a temporary file beside it else.
    QByteArray written;
    int out = -1;
    if (replacing) {
        out = createFileBeside(target, &written, mode);
    } else {
        written = target;
        out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    }
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return fail(QStringLiteral("cannot create the copy"), code);
    }
    const auto abandon = [&](const QString &step, int code) {
        if (out >= 0)
            ::close(out);
        ::close(in);
        ::unlink(written.constData());
        return fail(step, code);
    };
    Made how = Made::Written;
    if (options.how == FileCopies::Linked && linkInstead(in, info, written, mode, &out)) {
        how = Made::Linked;
    } else {
        if (out < 0)
            return abandon(QStringLiteral("cannot create the copy"), errno);
        // A clone shares the source's blocks (XFS, btrfs); elsewhere the ioctl fails at once and
        // the bytes are copied.
        const bool clone = ::ioctl(out, FICLONE, in) == 0;
        how = clone ? Made::Cloned : Made::Written;
        const qint64 copied = clone ? qint64(info.st_size) : copyRest(in, out);
        if (copied < 0)
            return abandon(QStringLiteral("cannot write the copy"), errno);
        // A source that is not what its length says (a file of /proc) or changed meanwhile.
        if (copied != qint64(info.st_size))
            return abandon(QStringLiteral("%1 of its %2 bytes were copied")
                               .arg(QString::number(copied), QString::number(qint64(info.st_size))),
                           0);
        if (options.keepModified) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
            if (::futimens(out, times) != 0)
                return abandon(QStringLiteral("cannot write the copy"), errno);
        }
        // A file system may report a lost write only here: at the sync or at the close.
        if (synced && ::fsync(out) != 0)
            return abandon(QStringLiteral("cannot write the copy"), errno);
        const int fd = std::exchange(out, -1);
        if (::close(fd) != 0)
            return abandon(QStringLiteral("cannot write the copy"), errno);
    }
    ::close(in);
    if (replacing && ::rename(written.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(written.constData());
        return fail(QStringLiteral("cannot write the copy"), code);
    }
    if (synced)
        syncFolderOf(to);
    if (made)
        *made = how;
    return true;
}

// What tells a file as it was when copied early from the same file changed since.
struct FileStamp
{
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            quint64(info.st_ino)};
}

// Makes target a link with the same text as the link at link (never what it points at).
bool copyLink(const QString &link, const QString &target)
{
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), text, sizeof text - 1);
    if (length < 0)
        return false;
    text[length] = '\0';
    return ::symlink(text, QFile::encodeName(target).constData()) == 0;
}

} // namespace

ReplacingFile::ReplacingFile(const QString &path, Durability durability) : m_path(path), m_durability(durability)
{}

ReplacingFile::~ReplacingFile()
{
    cancel();
}

bool ReplacingFile::failed(const QString &what, int code)
{
    if (m_ok)
        m_error = QStringLiteral("%1 %2: %3").arg(what, m_path, systemError(code));
    m_ok = false;
    return false;
}

bool ReplacingFile::open()
{
    cancel();
    m_ok = true;
    m_error.clear();
    m_size = 0;
    m_fd = createFileBeside(QFile::encodeName(m_path), &m_temporary, 0666);
    if (m_fd < 0)
        return failed(QStringLiteral("cannot write"), errno);
    return true;
}

bool ReplacingFile::write(QByteArrayView bytes)
{
    if (m_fd < 0 || !m_ok)
        return false;
    if (!writeAll(m_fd, bytes.data(), size_t(bytes.size())))
        return failed(QStringLiteral("cannot write"), errno ? errno : ENOSPC);
    m_size += bytes.size();
    return true;
}

bool ReplacingFile::writeAt(qint64 offset, QByteArrayView bytes)
{
    if (m_fd < 0 || !m_ok)
        return false;
    if (offset < 0 || offset + bytes.size() > m_size)
        return failed(QStringLiteral("cannot write"), EINVAL);
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::pwrite(m_fd, data, size_t(left), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(QStringLiteral("cannot write"), errno ? errno : ENOSPC);
        data += n;
        left -= n;
        offset += n;
    }
    return true;
}

bool ReplacingFile::append(const QString &source, qint64 *copied)
{
    if (m_fd < 0 || !m_ok)
        return false;
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int code = errno;
        m_error = QStringLiteral("cannot read %1: %2").arg(source, systemError(code));
        m_ok = false;
        return false;
    }
    const qint64 n = copyRest(in, m_fd);
    const int code = errno;
    ::close(in);
    if (n < 0)
        return failed(QStringLiteral("cannot copy %1 into").arg(source), code);
    m_size += n;
    if (copied)
        *copied = n;
    return true;
}

bool ReplacingFile::commit()
{
    if (m_fd < 0)
        return false;
    const int fd = m_fd;
    m_fd = -1;
    // A file system may report a lost write only here: at the sync or at the close.
    if (m_ok && m_durability == Durability::Synced && ::fsync(fd) != 0)
        failed(QStringLiteral("cannot write"), errno);
    if (::close(fd) != 0)
        failed(QStringLiteral("cannot write"), errno);
    if (m_ok && ::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0)
        failed(QStringLiteral("cannot write"), errno);
    if (!m_ok) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
        return false;
    }
    m_temporary.clear();
    if (m_durability == Durability::Synced)
        syncFolderOf(m_path);
    return true;
}

void ReplacingFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

bool writeReplacing(const QString &path, QByteArrayView bytes, QString *error, Durability durability)
{
    ReplacingFile file(path, durability);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

QString createBeside(const QString &path, const QString &suffix, QString *error)
{
    QByteArray created;
    const int fd = createFileBeside(QFile::encodeName(path), &created, 0666, QFile::encodeName(suffix));
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("cannot write beside %1: %2").arg(path, systemError(errno));
        return QString();
    }
    ::close(fd);
    return QFile::decodeName(created);
}

bool copyFile(const QString &from, const QString &to, QString *error, const CopyOptions &options)
{
    CopyFault fault;
    if (copyOne(from, to, options, &fault))
        return true;
    if (error)
        *error = copyFailure(from, to, fault);
    return false;
}

struct EarlyCopies::Data
{
    QString from;
    QString stagingFolder;
    FileCopies how = FileCopies::Separate;
    QString staging; // the hidden folder; empty before open() and once used
    QMutex mutex;
    std::set<QString> folders; // made inside the hidden folder
    std::map<QString, FileStamp> copied;
    std::atomic<qint64> cloned{0};
    std::atomic<qint64> linked{0};
};

EarlyCopies::EarlyCopies(const QString &from, const QString &stagingFolder, FileCopies how)
    : d(std::make_unique<Data>())
{
    d->from = QDir::cleanPath(from);
    d->stagingFolder = stagingFolder;
    d->how = how;
}

EarlyCopies::~EarlyCopies()
{
    if (!d->staging.isEmpty())
        QDir(d->staging).removeRecursively();
}

bool EarlyCopies::open(QString *error)
{
    if (!d->staging.isEmpty())
        return true;
    const QString staging =
        d->stagingFolder + QStringLiteral("/.copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    if (!QDir().mkdir(staging)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(staging);
        return false;
    }
    d->staging = staging;
    return true;
}

bool EarlyCopies::add(const QString &relative, QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString source = d->from + QLatin1Char('/') + relative;
    QString target;
    {
        QMutexLocker lock(&d->mutex);
        if (d->staging.isEmpty())
            return failed(QStringLiteral("no early copies of %1").arg(d->from));
        target = d->staging + QLatin1Char('/') + relative;
        const QString folder = QFileInfo(target).absolutePath();
        if (!d->folders.count(folder)) {
            if (!QDir().mkpath(folder))
                return failed(QStringLiteral("cannot create %1").arg(folder));
            d->folders.insert(folder);
        }
        d->copied.erase(relative);
    }
    ::unlink(QFile::encodeName(target).constData());
    const FileStamp before = stampOf(source);
    CopyFault fault;
    Made made = Made::Written;
    if (!copyOne(source, target, {.how = d->how}, &fault, &made))
        return failed(copyFailure(source, target, fault));
    // A file changed while it was copied is left to the folder copy.
    if (before.size < 0 || stampOf(source) != before) {
        ::unlink(QFile::encodeName(target).constData());
        return failed(QStringLiteral("%1 changed while it was copied").arg(source));
    }
    if (made == Made::Cloned)
        ++d->cloned;
    else if (made == Made::Linked)
        ++d->linked;
    QMutexLocker lock(&d->mutex);
    d->copied[relative] = before;
    return true;
}

bool copyFolder(const QString &fromPath, const QString &to, FolderCopyFailure *failure, CopyCounts *counts,
                EarlyCopies *early, FileCopies how)
{
    const auto fail = [&](FolderCopyFailure report) {
        if (failure)
            *failure = std::move(report);
        return false;
    };
    // Entry paths are cut at the source's length: no trailing "/" may change it.
    const QString from = QDir::cleanPath(fromPath);
    if (!QFileInfo(from).isDir())
        return fail({FolderCopyFailure::NoFolder, from, {}, {}, {}});
    // The files copied early, with the hidden folder they lie in, are taken over.
    std::map<QString, FileStamp> copiedEarly;
    qint64 clonedEarly = 0;
    qint64 linkedEarly = 0;
    QString staging;
    if (early && early->d->from == from && !early->d->staging.isEmpty()) {
        QMutexLocker lock(&early->d->mutex);
        staging = std::exchange(early->d->staging, QString());
        copiedEarly = std::move(early->d->copied);
        clonedEarly = early->d->cloned;
        linkedEarly = early->d->linked;
    }
    if (early && !early->d->staging.isEmpty()) {
        // Made for another folder: of no use.
        QDir(early->d->staging).removeRecursively();
        early->d->staging.clear();
    }
    if (staging.isEmpty()) {
        // The working name stays within a file name's 255 bytes however long the target's is.
        staging = QFileInfo(to).absolutePath() + QStringLiteral("/.") + QFileInfo(to).fileName().left(48)
                  + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        if (!QDir().mkpath(staging))
            return fail({FolderCopyFailure::CannotCreate, {}, {}, staging, {}});
    }
    const auto abandon = [&](FolderCopyFailure report) {
        QDir(staging).removeRecursively();
        report.staging = staging;
        return fail(std::move(report));
    };
    // Folders and links are made while walking the tree; the files are copied afterwards,
    // several at a time, straight into the new folder.
    struct File
    {
        QString source;
        QString relative;
        qint64 size;
    };
    std::vector<File> files;
    qint64 bytesEarly = 0;
    qint64 filesEarly = 0;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = path.mid(from.size());
        if (info.isSymLink()) {
            if (!copyLink(path, staging + relative))
                return abandon({FolderCopyFailure::CannotCopyLink, path, to + relative, {}, {}});
        } else if (info.isDir()) {
            if (!QDir().mkpath(staging + relative))
                return abandon({FolderCopyFailure::CannotMakeFolder, path, to + relative, {}, {}});
        } else if (const auto made = copiedEarly.find(relative.mid(1)); made != copiedEarly.end()) {
            // Copied early: kept when the file is still as it was then, else copied again.
            const FileStamp now = stampOf(path);
            const bool same = made->second == now;
            copiedEarly.erase(made);
            if (same) {
                bytesEarly += now.size;
                ++filesEarly;
                continue;
            }
            ::unlink(QFile::encodeName(staging + relative).constData());
            files.push_back({path, relative, info.size()});
        } else {
            files.push_back({path, relative, info.size()});
        }
    }
    // Files copied early that are no longer in the folder go again.
    for (const auto &[relative, stamp] : copiedEarly) {
        Q_UNUSED(stamp);
        QFile::remove(staging + QLatin1Char('/') + relative);
        for (QString folder = QFileInfo(staging + QLatin1Char('/') + relative).absolutePath();
             folder.size() > staging.size() && QDir().rmdir(folder); folder = QFileInfo(folder).absolutePath()) {}
    }
    // When several fail at once, the first of them by name is reported.
    QMutex failedLock;
    const File *failed = nullptr;
    CopyFault failedFault;
    std::atomic<bool> stop{false};
    std::atomic<qint64> cloned{0};
    std::atomic<qint64> linked{0};
    QtConcurrent::blockingMap(files, [&](const File &file) {
        if (stop)
            return;
        CopyFault fault;
        Made made = Made::Written;
        if (copyOne(file.source, staging + file.relative, {.how = how}, &fault, &made)) {
            if (made == Made::Cloned)
                ++cloned;
            else if (made == Made::Linked)
                ++linked;
            return;
        }
        stop = true;
        QMutexLocker locker(&failedLock);
        if (!failed || file.source < failed->source) {
            failed = &file;
            failedFault = fault;
        }
    });
    if (failed) {
        return abandon({FolderCopyFailure::CannotCopyFile,
                        failed->source,
                        to + failed->relative,
                        {},
                        failedFault.code != 0 ? systemError(failedFault.code) : failedFault.what});
    }
    if (!QDir().rename(staging, to))
        return abandon({FolderCopyFailure::CannotMove, {}, {}, {}, {}});
    if (counts) {
        counts->files = qint64(files.size()) + filesEarly;
        counts->bytes = bytesEarly;
        for (const File &file : files)
            counts->bytes += file.size;
        counts->cloned = cloned + (filesEarly > 0 ? clonedEarly : 0);
        counts->linked = linked + (filesEarly > 0 ? linkedEarly : 0);
    }
    return true;
}

} // namespace bw::files
