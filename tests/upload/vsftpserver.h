#pragma once
// A real vsftpd (Debian's package) for a test, on 127.0.0.1: a private configuration, a free
// control port and a range of passive ports, anonymous logins that may write into "/www",
// with explicit TLS required on the control and every data connection, with
// vsftpd's own default of requiring the control connection's TLS session to be reused on
// each data connection. Its certificate is self-signed; certificate() is the file a
// client trusts it through. Killed when the object goes.
//
// vsftpd runs as root here (it changes into its folder and drops to the "ftp" user for each
// session, as it does when installed); where it cannot start, whyNot() says why.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace bw::test {

class VsftpServer
{
public:
    struct Options
    {
        bool tls = true;
        // Files written by the server end at this size (bytes; 0: no limit): a write past it
        // fails, the server answers the upload with a failure and drops its data connection.
        qint64 fileSizeLimit = 0;
    };

    explicit VsftpServer(const Options &options);
    VsftpServer() : VsftpServer(Options{}) {}
    ~VsftpServer();

    VsftpServer(const VsftpServer &) = delete;
    VsftpServer &operator=(const VsftpServer &) = delete;

    // 0 when the server did not start.
    int port() const { return m_port; }
    // Why the server did not start; empty when it runs.
    QString whyNot() const { return m_whyNot; }
    // The folder the login arrives in; "/www" in it is writable.
    QString root() const { return m_root; }
    // The certificate to trust (PEM); empty without TLS.
    QString certificate() const { return m_certificate; }
    // Every command the server received so far, oldest first.
    QStringList commands() const;
    // Every reply the server sent so far, oldest first.
    QStringList replies() const;

private:
    QStringList logged(const QString &kind) const;

    QProcess m_process;
    QString m_root;
    QString m_log;
    QString m_certificate;
    QString m_whyNot;
    int m_port = 0;
};

// A port on 127.0.0.1 that nobody listens on right now.
int freePort();
// Whether something accepts connections on 127.0.0.1:port.
bool accepts(int port);
// Waits until the started server accepts connections on port: false when it ended or did
// not within ten seconds.
bool waitUntilServing(QProcess &process, int port);

// Starts program with the arguments that arguments() gives for a free control port and the
// first of 51 passive ports, with a few tries; promises the control port once the server
// answers there, or 0 with the reason in *whyNot (name names the server in it).
int startOnFreePort(QProcess &process, const QString &name, const QString &program, QString *whyNot,
                    const std::function<QStringList(int port, int passive)> &arguments);
// Kills the server and waits for its end.
void stopServer(QProcess &process);

// A certificate for 127.0.0.1 with its key in one PEM file, in folder; *certificateOnly gets
// the certificate alone. Empty when openssl failed.
QString makeCertificate(const QString &folder, QString *certificateOnly);

} // namespace bw::test
