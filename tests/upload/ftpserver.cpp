/*
 * Runs the fixture script as a child process and takes the port from the first line it prints. The
 * constructor blocks for that line, so the port is known once the object exists; commands() reads
 * the log file afresh at each call.
 */
#include "ftpserver.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>

namespace bw::test {

FtpServer::FtpServer(const QStringList &extraArguments)
{
    const QString folder = makeTempFolder(QStringLiteral("ftp"));
    m_root = folder + QStringLiteral("/root");
    m_log = folder + QStringLiteral("/commands.log");
    QDir().mkpath(m_root);
    // The script's errors go straight to the test's own standard error, which keeps them out of
    // the line read below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{sourcePath(QStringLiteral("tests/upload/ftp_server.py")), QStringLiteral("--root"),
                                m_root, QStringLiteral("--log"), m_log, QStringLiteral("--user"), user(),
                                QStringLiteral("--password"), password(), QStringLiteral("--lifetime"),
                                QStringLiteral("120")}
                        + extraArguments);
    if (!m_process.waitForStarted(10000))
        return;
    // Ends at a full line, or when a wait runs out or the script exits. Without output the empty
    // text becomes port 0.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(15000)) {}
    m_port = m_process.readLine().trimmed().toInt();
}

FtpServer::~FtpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList FtpServer::commands() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace bw::test
