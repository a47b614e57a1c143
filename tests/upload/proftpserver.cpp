/*
 * Sets up a private proftpd that accepts only TLS sessions, and runs it for the life of the
 * object. The constructor first checks the program, the rights and the accounts, then writes
 * account files, a certificate and a configuration into one folder, and starts the server last. A
 * step that fails leaves its reason in m_whyNot and returns before anything is started. The log
 * readers open the files in that same folder at each call, so they show what the server has
 * written up to then.
 */
#include "proftpserver.h"

#include "support/testenv.h"
#include "vsftpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace bw::test {

namespace {

// Where scripts/bootstrap unpacks the packages.
const QString kPrefix = QStringLiteral("/opt/bramwick-test-servers/proftpd");

// Empty lines are dropped, among them the empty string that split() leaves after the final
// newline.
QStringList lines(const QString &path)
{
    QStringList found = QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'));
    found.removeAll(QString());
    return found;
}

} // namespace

ProftpServer::ProftpServer(const Options &options)
{
    const QString program = kPrefix + QStringLiteral("/usr/sbin/proftpd");
    const QString modules = kPrefix + QStringLiteral("/usr/lib/proftpd");
    // The TLS module is checked as well as the program, because the configuration loads it and
    // demands TLS.
    if (!QFileInfo(program).isExecutable() || !QFileInfo::exists(modules + QStringLiteral("/mod_tls.so"))) {
        m_whyNot = QStringLiteral("proftpd is not unpacked in %1 (see scripts/bootstrap)").arg(kPrefix);
        return;
    }
    if (::geteuid() != 0) {
        m_whyNot = QStringLiteral("proftpd needs root to serve a folder of its own to a user of its own");
        return;
    }
    const passwd *nobody = ::getpwnam("nobody");
    // Without the user this looks up group 0 just to avoid reading through a null pointer; the
    // test below then stops on the missing user.
    const group *nogroup = ::getgrgid(nobody ? nobody->pw_gid : 0);
    if (!nobody || !nogroup) {
        m_whyNot = QStringLiteral("the user \"nobody\" or its group is missing");
        return;
    }
    // proftpd enters the login folder as its user: every folder above it must let "nobody"
    // through, which the test's own home does not.
    if (!m_folderHolder.isValid()) {
        m_whyNot = QStringLiteral("no folder for the server: ") + m_folderHolder.errorString();
        return;
    }
    m_folder = m_folderHolder.path();
    m_root = m_folder + QStringLiteral("/home");
    QDir().mkpath(m_root + QStringLiteral("/www"));
    // The login folder is the server's and read-only to sessions; /www belongs to them.
    QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                        | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::ExeOther);
    if (::chown(QFile::encodeName(m_root + QStringLiteral("/www")).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
        m_whyNot = QStringLiteral("the upload folder could not be given to the user \"nobody\"");
        return;
    }
    QByteArray hash;
    // "-6" asks for a salted SHA-512 crypt hash, the form the account file takes in place of the
    // password itself.
    if (runProgram(QStringLiteral("/usr/bin/openssl"), {QStringLiteral("passwd"), QStringLiteral("-6"), password()},
                   &hash, 30000)
        != 0) {
        m_whyNot = QStringLiteral("openssl made no password hash");
        return;
    }
    const QString users = m_folder + QStringLiteral("/passwd");
    const QString groups = m_folder + QStringLiteral("/group");
    writeFile(users, QStringLiteral("%1:%2:%3:%4::%5:/bin/sh\n")
                         .arg(user(), QString::fromUtf8(hash.trimmed()))
                         .arg(nobody->pw_uid)
                         .arg(nobody->pw_gid)
                         .arg(m_root)
                         .toUtf8());
    writeFile(groups,
              QStringLiteral("%1:x:%2:\n").arg(QString::fromLocal8Bit(nogroup->gr_name)).arg(nogroup->gr_gid).toUtf8());
    // proftpd refuses account files that others may read.
    QFile::setPermissions(users, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(groups, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QString certificate;
    // Has to come before the configuration is put together, which takes the certificate path that
    // this call fills in.
    const QString pem = makeCertificate(m_folder, &certificate);
    if (pem.isEmpty()) {
        m_whyNot = QStringLiteral("openssl made no certificate");
        return;
    }
    m_certificate = certificate;

    const QString log = m_folder + QLatin1Char('/');
    QStringList config{
        QStringLiteral("ServerType standalone"),
        QStringLiteral("ServerName \"test\""),
        QStringLiteral("DefaultAddress 127.0.0.1"),
        QStringLiteral("SocketBindTight on"),
        QStringLiteral("UseIPv6 off"),
        QStringLiteral("User %1").arg(QString::fromLocal8Bit(nobody->pw_name)),
        QStringLiteral("Group %1").arg(QString::fromLocal8Bit(nogroup->gr_name)),
        QStringLiteral("PidFile ") + log + QStringLiteral("proftpd.pid"),
        QStringLiteral("ScoreboardFile ") + log + QStringLiteral("proftpd.scoreboard"),
        QStringLiteral("DelayTable none"),
        QStringLiteral("WtmpLog off"),
        QStringLiteral("UseReverseDNS off"),
        QStringLiteral("ModulePath ") + modules,
        QStringLiteral("ModuleControlsACLs insmod,rmmod allow user root"),
        QStringLiteral("LoadModule mod_tls.c"),
        QStringLiteral("SystemLog ") + log + QStringLiteral("system.log"),
        QStringLiteral("LogFormat commands \"%r %s\""),
        QStringLiteral("ExtendedLog ") + log + QStringLiteral("commands.log ALL commands"),
        QStringLiteral("AuthOrder mod_auth_file.c"),
        QStringLiteral("AuthUserFile ") + users,
        QStringLiteral("AuthGroupFile ") + groups,
        QStringLiteral("RequireValidShell off"),
        QStringLiteral("DefaultRoot ~"),
        QStringLiteral("MaxClientsPerHost %1").arg(options.maxClientsPerHost),
        QStringLiteral("AllowOverwrite on"),
        QStringLiteral("Umask 022"),
        QStringLiteral("TLSEngine on"),
        QStringLiteral("TLSRequired on"),
        QStringLiteral("TLSProtocol TLSv1.2 TLSv1.3"),
        QStringLiteral("TLSRSACertificateFile ") + certificate,
        QStringLiteral("TLSRSACertificateKeyFile ") + m_folder + QStringLiteral("/key.pem"),
        QStringLiteral("TLSLog ") + log + QStringLiteral("tls.log"),
    };
    // Zero or less means no limit: the directive is then left out altogether.
    if (options.maxStoreFileSize > 0)
        config.append(QStringLiteral("MaxStoreFileSize %1 B").arg(options.maxStoreFileSize));
    m_process.setProcessChannelMode(QProcess::MergedChannels);

    const QString file = m_folder + QStringLiteral("/proftpd.conf");
    // The ports are known only inside the callback, so the file is written there. It joins the
    // port lines to a copy and leaves config as it was, so another call would write a whole new
    // file and not pile up ports. A passive port of 40000 gives the range 40000 to 40050.
    // "--nodaemon" keeps proftpd in the foreground, so that m_process is the server itself and the
    // destructor can stop it.
    m_port = startOnFreePort(m_process, QStringLiteral("proftpd"), program, &m_whyNot, [&](int port, int passive) {
        writeFile(file, (config
                         + QStringList{QStringLiteral("Port %1").arg(port),
                                       QStringLiteral("PassivePorts %1 %2").arg(passive).arg(passive + 50)})
                                .join(QLatin1Char('\n'))
                                .toUtf8()
                            + '\n');
        return QStringList{QStringLiteral("--nodaemon"), QStringLiteral("--config"), file};
    });
}

ProftpServer::~ProftpServer()
{
    stopServer(m_process);
}

QStringList ProftpServer::commands() const
{
    return lines(m_folder + QStringLiteral("/commands.log"));
}

QStringList ProftpServer::tlsLog() const
{
    return lines(m_folder + QStringLiteral("/tls.log"));
}

} // namespace bw::test

namespace bw::test {

// Puts the logs one after another, system, TLS, then commands; the lines are not merged by time.
std::string ProftpServer::logs() const
{
    return (lines(m_folder + QStringLiteral("/system.log")) + tlsLog() + commands())
        .join(QLatin1Char('\n'))
        .toStdString();
}

} // namespace bw::test
