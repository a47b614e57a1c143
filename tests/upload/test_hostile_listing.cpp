// Listings from a hostile server of the test's own (tests/upload/hostile_ftp_server.py):
// endless entry lines, and one line that never ends. The client stops reading at its
// limits and says why, with what it holds bounded by them; the server tells how much it got
// sent before the client hung up.
#include "upload/curlftp.h"

#include "ftptesting.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

using namespace bw::ftp;
using bw::test::FtpMessages;
using bw::test::waitUntil;

namespace {

class HostileServer
{
public:
    explicit HostileServer(const QString &mode)
    {
        m_report = bw::test::makeTempFolder(QStringLiteral("hostile")) + QStringLiteral("/sent.txt");
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {bw::test::sourcePath(QStringLiteral("tests/upload/hostile_ftp_server.py")),
                         QStringLiteral("--mode"), mode, QStringLiteral("--report"), m_report});
        if (!m_process.waitForStarted(10000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(15000)) {}
        m_port = m_process.readLine().trimmed().toInt();
    }
    ~HostileServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    // Bytes sent in each listing that has ended, in order.
    QList<qint64> sent() const
    {
        QList<qint64> counts;
        for (const QByteArray &line : bw::test::readFile(m_report).split('\n'))
            if (!line.isEmpty())
                counts.append(line.toLongLong());
        return counts;
    }

private:
    QProcess m_process;
    QString m_report;
    int m_port = 0;
};

// The most memory this process has held so far, in kilobytes.
qint64 peakKilobytes()
{
    for (const QByteArray &line : bw::test::readFile(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

TEST(HostileListingTest, EndlessListingsEndInAClearFailureWithinTheLimits)
{
    struct Case
    {
        QString mode;
        QString message;
        qint64 mostBytes;     // what the limit lets the client read, with room for the sockets' buffers
        qint64 mostKilobytes; // what the client may grow by: the entries it keeps, the sanitizer's own
    };
    const qint64 buffers = 16 * 1024 * 1024;
    const Case cases[] = {
        {QStringLiteral("lines"),
         QStringLiteral("The server's listing of /www has more than %1 entries.").arg(ListingLimits::lines),
         ListingLimits::lines * 70 + buffers, 256 * 1024},
        {QStringLiteral("line"),
         QStringLiteral("The server's listing of /www has a line longer than %1 bytes.").arg(ListingLimits::lineBytes),
         ListingLimits::lineBytes + buffers, 64 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        HostileServer server(c.mode);
        ASSERT_GT(server.port(), 0);
        const qint64 peakBefore = peakKilobytes();
        CurlFTP client;
        client.setShowProgress(true);
        client.setPort(server.port());
        client.setTimeLimits({5, 10, 60});
        FtpMessages seen(client);
        client.listRemoteDirectory(QStringLiteral("/www"), QStringLiteral("127.0.0.1"), QStringLiteral("user"),
                                   QStringLiteral("pw"));
        ASSERT_TRUE(waitUntil([&] { return seen.ended(); }, 60000));
        ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFail")});
        EXPECT_EQ(seen.messages[0].text, c.message);
        EXPECT_FALSE(seen.messages[0].folder->hasFiles());

        // The upload's own listing of the login folder stops the same way; nothing is sent.
        const QString file = bw::test::makeTempFolder() + QStringLiteral("/a.txt");
        bw::test::writeFile(file, "a");
        seen.messages.clear();
        client.uploadFilesAndDirectories({file}, QStringLiteral("127.0.0.1"), QStringLiteral("user"),
                                         QStringLiteral("pw"), QStringLiteral("/www"), server.port());
        ASSERT_TRUE(waitUntil([&] { return seen.ended(); }, 60000));
        ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("uploadDidFail")});
        EXPECT_EQ(seen.messages[0].text, QString(c.message).replace(QStringLiteral("/www"), QStringLiteral("/")));

        ASSERT_TRUE(waitUntil([&] { return server.sent().size() == 2; }, 20000));
        for (const qint64 sent : server.sent())
            EXPECT_LT(sent, c.mostBytes);
        // Unbounded, the first listing alone grew the client by a gigabyte in 40 seconds.
        EXPECT_LT(peakKilobytes() - peakBefore, c.mostKilobytes);
    }
}
