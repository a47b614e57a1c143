#pragma once
// A real proftpd (Debian's packages, unpacked by scripts/bootstrap beside the system) for a
// test, on 127.0.0.1: a private configuration, a free control port and a range of passive
// ports, one user (user(), password()) whose login folder holds a writable "/www" and is
// itself read-only, explicit TLS (1.2 and 1.3) required on the control and every data
// connection with the server's own default of requiring the control connection's TLS session
// to be resumed on each data connection. Its certificate is self-signed; certificate() is the
// file a client trusts it through. Killed when the object goes.
//
// proftpd runs as root here (it changes into its user's folder and drops to "nobody" for each
// session, as it does when installed); where it cannot start, whyNot() says why.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>

#include <string>

namespace bw::test {

class ProftpServer
{
public:
    struct Options
    {
        // Logins that one client address may hold at once.
        int maxClientsPerHost = 2;
        // A file sent beyond this size (bytes; 0: no limit) is refused part way with "552".
        qint64 maxStoreFileSize = 0;
    };

    explicit ProftpServer(const Options &options);
    ProftpServer() : ProftpServer(Options{}) {}
    ~ProftpServer();

    ProftpServer(const ProftpServer &) = delete;
    ProftpServer &operator=(const ProftpServer &) = delete;

    static QString user() { return QStringLiteral("tester"); }
    static QString password() { return QStringLiteral("secret"); }

    // 0 when the server did not start.
    int port() const { return m_port; }
    // Why the server did not start; empty when it runs.
    QString whyNot() const { return m_whyNot; }
    // The folder the login arrives in; "/www" in it is writable.
    QString root() const { return m_root; }
    // The certificate to trust (PEM).
    QString certificate() const { return m_certificate; }
    // Every command the server received so far with its answer's code ("STOR a.txt 226"),
    // oldest first; passwords are shown as "(hidden)".
    QStringList commands() const;
    // The server's TLS log lines so far.
    QStringList tlsLog() const;
    // The server's own log and its TLS log so far, to show with a failure.
    std::string logs() const;

private:
    QTemporaryDir m_folderHolder{QDir::tempPath() + QStringLiteral("/bramwick-proftpd-XXXXXX")};
    QProcess m_process;
    QString m_root;
    QString m_folder;
    QString m_certificate;
    QString m_whyNot;
    int m_port = 0;
};

} // namespace bw::test
