/*
 * Runs a real FTP server as a child process for tests and reads back what it was asked and what it
 * answered. The constructor checks the prerequisites, lays out a folder, builds the configuration
 * and hands a callback to startOnFreePort(), which picks ports, launches the process and polls
 * until it accepts a connection. Any failure on that path leaves the port at 0 and a reason in
 * m_whyNot. Commands and replies come from the server's protocol log, so they depend on the
 * logging options set in the configuration. The port, process and certificate helpers keep no
 * state of their own.
 */
#include "vsftpserver.h"

#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bw::test {

namespace {

const QString kProgram = QStringLiteral("/usr/sbin/vsftpd");

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

int freePort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose an unused port, which getsockname() then reads back. Closing
    // the socket releases it again, so the number is a hint and no reservation. If either call
    // fails the result is 0.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

// Makes a full TCP connection and drops it at once, so a listening server sees a short client
// without any commands.
bool accepts(int port)
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

bool waitUntilServing(QProcess &process, int port)
{
    QDeadlineTimer deadline(10000);
    // The wait is both the pause between probes and what lets QProcess notice an exit while no
    // event loop runs.
    while (!deadline.hasExpired() && process.state() == QProcess::Running && !accepts(port))
        process.waitForFinished(50); // returns at once when it ends
    // An answer on the port alone is not enough: the process must still be running too.
    return process.state() == QProcess::Running && accepts(port);
}

int startOnFreePort(QProcess &process, const QString &name, const QString &program, QString *whyNot,
                    const std::function<QStringList(int port, int passive)> &arguments)
{
    // A port found free may be taken by the time the server binds it: a few tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        // Gives 20000 to 59999. With the 50 ports the constructor adds, the highest possible range
        // is 59999 to 60049, still below 65535.
        const int passive = 20000 + int(QRandomGenerator::global()->bounded(40000));
        process.start(program, arguments(port, passive));
        // A program that cannot be launched fails the same way on any port, so this case is not
        // retried.
        if (!process.waitForStarted(5000)) {
            *whyNot = name + QStringLiteral(" did not start: ") + process.errorString();
            return 0;
        }
        if (waitUntilServing(process, port)) {
            // Drops the message an earlier failed attempt may have left.
            whyNot->clear();
            return port;
        }
        process.kill();
        // The same QProcess is started again in the next round, which it refuses while the old
        // process runs. Waiting also collects the last output for the message.
        process.waitForFinished(5000);
        *whyNot = name + QStringLiteral(" ended at once: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
    }
    return 0;
}

void stopServer(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString makeCertificate(const QString &folder, QString *certificateOnly)
{
    const QString key = folder + QStringLiteral("/key.pem");
    const QString certificate = folder + QStringLiteral("/cert.pem");
    // -nodes leaves the key without a passphrase, which an unattended server could not enter. The
    // subjectAltName holds the address as an IP entry because clients match an address against
    // that.
    const int status = runProgram(QStringLiteral("/usr/bin/openssl"),
                                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                                   QStringLiteral("-out"), certificate, QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                   QStringLiteral("subjectAltName=IP:127.0.0.1")},
                                  nullptr, 30000);
    if (status != 0)
        return {};
    const QString both = folder + QStringLiteral("/server.pem");
    writeFile(both, readFile(key) + readFile(certificate));
    *certificateOnly = certificate;
    return both;
}

// Each early return happens before anything is started, so m_port keeps its 0 and the destructor
// finds nothing to stop.
VsftpServer::VsftpServer(const Options &options)
{
    if (!QFileInfo(kProgram).isExecutable()) {
        m_whyNot = QStringLiteral("vsftpd is not installed (Debian package vsftpd, see scripts/bootstrap)");
        return;
    }
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("vsftpd needs root to serve a folder of its own to anonymous logins");
        return;
    }
    // The entry belongs to the C library: it is not freed here, and a later passwd lookup may
    // overwrite it.
    const passwd *ftpUser = ::getpwnam("ftp");
    if (!ftpUser) {
        m_whyNot = QStringLiteral("the user \"ftp\" that vsftpd's package makes is missing");
        return;
    }
    const QString folder = makeTempFolder(QStringLiteral("vsftpd"));
    m_root = folder + QStringLiteral("/root");
    m_log = folder + QStringLiteral("/vsftpd.log");
    const QString empty = folder + QStringLiteral("/empty");
    // Creates m_root along the way. Uploads get a subfolder because vsftpd refuses a session whose
    // chroot root is writable by its user.
    QDir().mkpath(m_root + QStringLiteral("/www"));
    QDir().mkpath(empty);
    // The login folder is the server's and read-only to sessions; /www belongs to them.
    QFile::setPermissions(m_root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                      | QFileDevice::ExeOther);
    if (::chown(QFile::encodeName(m_root + QStringLiteral("/www")).constData(), ftpUser->pw_uid, ftpUser->pw_gid)
        != 0) {
        m_whyNot = QStringLiteral("the upload folder could not be given to the user \"ftp\"");
        return;
    }

    // background=NO keeps the server the direct child that m_process watches and kills.
    // log_ftp_protocol, with xferlog_std_format off, produces the lines logged() parses. The umask
    // 022 turns the default mode 0666 of an upload into 0644.
    QStringList config{
        QStringLiteral("listen=YES"),
        QStringLiteral("listen_ipv6=NO"),
        QStringLiteral("listen_address=127.0.0.1"),
        QStringLiteral("background=NO"),
        QStringLiteral("anonymous_enable=YES"),
        QStringLiteral("local_enable=NO"),
        QStringLiteral("no_anon_password=YES"),
        QStringLiteral("anon_root=") + m_root,
        QStringLiteral("ftp_username=ftp"),
        QStringLiteral("write_enable=YES"),
        QStringLiteral("anon_upload_enable=YES"),
        QStringLiteral("anon_mkdir_write_enable=YES"),
        QStringLiteral("anon_other_write_enable=YES"),
        QStringLiteral("anon_world_readable_only=NO"),
        QStringLiteral("anon_umask=022"),
        QStringLiteral("pasv_enable=YES"),
        QStringLiteral("pasv_address=127.0.0.1"),
        QStringLiteral("connect_from_port_20=NO"),
        QStringLiteral("secure_chroot_dir=") + empty,
        // Containers refuse the system calls of these two.
        QStringLiteral("seccomp_sandbox=NO"),
        QStringLiteral("isolate=NO"),
        QStringLiteral("isolate_network=NO"),
        QStringLiteral("log_ftp_protocol=YES"),
        QStringLiteral("xferlog_enable=YES"),
        QStringLiteral("xferlog_std_format=NO"),
        QStringLiteral("syslog_enable=NO"),
        QStringLiteral("vsftpd_log_file=") + m_log,
    };
    if (options.tls) {
        QString certificate;
        const QString pem = makeCertificate(folder, &certificate);
        if (pem.isEmpty()) {
            m_whyNot = QStringLiteral("openssl made no certificate");
            return;
        }
        m_certificate = certificate;
        config += {
            QStringLiteral("ssl_enable=YES"),
            QStringLiteral("allow_anon_ssl=YES"),
            QStringLiteral("force_anon_logins_ssl=YES"),
            QStringLiteral("force_anon_data_ssl=YES"),
            QStringLiteral("require_ssl_reuse=YES"),
            QStringLiteral("ssl_ciphers=HIGH"),
            QStringLiteral("rsa_cert_file=") + pem,
            QStringLiteral("rsa_private_key_file=") + pem,
        };
    }
    const qint64 limit = options.fileSizeLimit;
    // The modifier runs in the child between fork and exec, on each start attempt. The ignored
    // signal and the limit both survive exec and pass to the session processes. The limit covers
    // every file they write, the log included.
    if (limit > 0)
        m_process.setChildProcessModifier([limit] {
            // A write past the limit fails (rather than ending the process).
            ::signal(SIGXFSZ, SIG_IGN);
            // With a limit of 1000, a file can grow to 1000 bytes and the next write fails with
            // EFBIG.
            const rlimit size{rlim_t(limit), rlim_t(limit)};
            ::setrlimit(RLIMIT_FSIZE, &size);
        });
    // startOnFreePort() quotes the output when a start fails; merging brings standard error into
    // it.
    m_process.setProcessChannelMode(QProcess::MergedChannels);

    const QString file = folder + QStringLiteral("/vsftpd.conf");
    m_port = startOnFreePort(m_process, QStringLiteral("vsftpd"), kProgram, &m_whyNot, [&](int port, int passive) {
        // Written anew for each attempt, since the ports change; config itself stays as it was. A
        // passive value of 30000 gives the range 30000 to 30050.
        writeFile(file, (config
                         + QStringList{QStringLiteral("listen_port=%1").arg(port),
                                       QStringLiteral("pasv_min_port=%1").arg(passive),
                                       QStringLiteral("pasv_max_port=%1").arg(passive + 50)})
                                .join(QLatin1Char('\n'))
                                .toUtf8()
                            + '\n');
        return QStringList{file};
    });
}

VsftpServer::~VsftpServer()
{
    stopServer(m_process);
}

// Reads the whole log afresh on each call, so later calls see more. A log that cannot be opened
// counts as no entries.
QStringList VsftpServer::logged(const QString &kind) const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // ... [pid N] [ftp] FTP command: Client "127.0.0.1", "STOR index.html"
    static const QRegularExpression line(QStringLiteral("FTP (command|response): Client \"[^\"]*\", \"(.*)\"$"));
    QStringList found;
    for (const QString &text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The greedy group runs to the last quote of the line, so a reply such as 257 "/www"
        // created keeps its inner quotes.
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch() && match.captured(1) == kind)
            found.append(match.captured(2));
    }
    return found;
}

QStringList VsftpServer::commands() const
{
    return logged(QStringLiteral("command"));
}

QStringList VsftpServer::replies() const
{
    return logged(QStringLiteral("response"));
}

} // namespace bw::test
