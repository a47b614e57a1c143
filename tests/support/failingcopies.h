#pragma once
// Places where copying a project folder fails part way, as it does for a user: a small disk
// that fills up (a tmpfs of its own, where this machine lets the tests mount one) and a
// folder entry that cannot be read (a socket).
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace bw::test {

// A 2 MB disk mounted at a new folder while it lives; null when none can be mounted here.
class SmallDisk
{
public:
    static std::unique_ptr<SmallDisk> mount()
    {
        const QString folder = makeTempFolder(QStringLiteral("small-disk"));
        QByteArray out;
        if (runProgram(QStringLiteral("mount"),
                       {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=2m"),
                        QStringLiteral("tmpfs"), folder},
                       &out)
            != 0)
            return nullptr;
        return std::unique_ptr<SmallDisk>(new SmallDisk(folder));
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
