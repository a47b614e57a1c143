#pragma once
// Places where copying a project folder fails part way, as it does for a user: a small disk
// that fills up (a tmpfs of its own, where this machine lets the tests mount one), a folder
// entry that cannot be read (a socket), and a folder on another file system, where no file
// can be a hard link to one elsewhere.
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace bw::test {

// A disk of that size (2 MB unless told) mounted at a new folder while it lives; null when
// none can be mounted here.
class SmallDisk
{
public:
    static std::unique_ptr<SmallDisk> mount(const QString &size = QStringLiteral("2m"))
    {
        return mountOn(makeTempFolder(QStringLiteral("small-disk")), size);
    }
    // A disk of that size mounted over the folder (made when missing), hiding what it holds
    // while it lives; null when none can be mounted here.
    static std::unique_ptr<SmallDisk> mountOn(const QString &folder, const QString &size = QStringLiteral("2m"))
    {
        QDir().mkpath(folder);
        QByteArray out;
        if (runProgram(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                        QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder},
                       &out)
            != 0)
            return nullptr;
        return std::unique_ptr<SmallDisk>(new SmallDisk(folder));
    }
    // Takes every free block of the disk with a hidden file; false when it could not.
    bool fill() const
    {
        const QByteArray path = QFile::encodeName(m_folder + QStringLiteral("/.filler"));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, 'f');
        for (;;) {
            const ssize_t n = ::write(fd, chunk.constData(), size_t(chunk.size()));
            if (n > 0)
                continue;
            const int code = errno;
            ::close(fd);
            return n < 0 && code == ENOSPC;
        }
    }
    ~SmallDisk()
    {
        QByteArray out;
        runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder}, &out);
    }
    QString folder() const { return m_folder; }

private:
    explicit SmallDisk(const QString &folder) : m_folder(folder) {}
    QString m_folder;
};

// A new folder on another file system than the one that holds near, while it lives: a disk
// mounted for it where this machine lets the tests mount one, else a folder in /dev/shm when
// that is another file system; folder() is empty when there is neither.
class OtherFileSystem
{
public:
    explicit OtherFileSystem(const QString &near)
    {
        struct stat here;
        if (::stat(QFile::encodeName(near).constData(), &here) != 0)
            return;
        const auto elsewhere = [&here](const QString &folder) {
            struct stat there;
            return ::stat(QFile::encodeName(folder).constData(), &there) == 0 && there.st_dev != here.st_dev;
        };
        m_disk = SmallDisk::mount(QStringLiteral("256m"));
        if (m_disk && elsewhere(m_disk->folder())) {
            m_folder = m_disk->folder();
            return;
        }
        m_disk.reset();
        m_shared = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/bramwick-test-XXXXXX"));
        if (m_shared->isValid() && elsewhere(m_shared->path()))
            m_folder = m_shared->path();
    }
    QString folder() const { return m_folder; }

private:
    std::unique_ptr<SmallDisk> m_disk;
    std::unique_ptr<QTemporaryDir> m_shared;
    QString m_folder;
};

// Puts a socket at path (a file no copy can read); false when it cannot be made.
inline bool makeUnreadableEntry(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (size_t(encoded.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace bw::test
