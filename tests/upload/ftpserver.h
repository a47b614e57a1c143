#pragma once
// A real FTP server for a test: our fixture script under Debian's Python, on
// 127.0.0.1 and a free port, with a fresh root folder and a command log. Killed
// when the object goes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace bw::test {

class FtpServer
{
public:
    // Starts the server with extra arguments of the fixture script (see ftp_server.py).
    explicit FtpServer(const QStringList &extraArguments = {});
    ~FtpServer();

    FtpServer(const FtpServer &) = delete;
    FtpServer &operator=(const FtpServer &) = delete;

    // 0 when the server did not start.
    int port() const { return m_port; }
    // The folder the login arrives in.
    QString root() const { return m_root; }
    // Every command received so far, oldest first ("PASS ****" for the password).
    QStringList commands() const;

    static QString user() { return QStringLiteral("user"); }
    static QString password() { return QStringLiteral("s3cret-Pa55"); }

private:
    QProcess m_process;
    QString m_root;
    QString m_log;
    int m_port = 0;
};

} // namespace bw::test
