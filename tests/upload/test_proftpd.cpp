// Uploads to a real proftpd on 127.0.0.1 over explicit TLS 1.3, with the server's default of
// requiring each data connection to resume the control connection's TLS session and at most
// two logins at a time from one address, through the upload progress window's own steps. The
// server is started by the test; where it cannot start, the tests are skipped with the reason.
#include "upload/ftpuploadprogress.h"

#include "platform/credentials.h"
#include "platform/log.h"
#include "platform/ui.h"

#include "ftptesting.h"
#include "proftpserver.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

using bw::test::ProftpServer;
using bw::test::waitUntil;

namespace {

class ProftpdTest : public ::testing::Test
{
protected:
    void SetUp() override { bw::credentials::resetForTesting(); }
    void TearDown() override { bw::ftp::CurlObject::setDefaultCertificateAuthorities(QString()); }

    // The server's user with the given remote folder; the client trusts the server's
    // certificate.
    static BWFTPHostPtr accountOn(const ProftpServer &server, const QString &remoteFolder)
    {
        bw::ftp::CurlObject::setDefaultCertificateAuthorities(server.certificate());
        auto host = std::make_shared<BWFTPHost>();
        host->setName(QStringLiteral("proftpd"));
        host->setAddress(QStringLiteral("127.0.0.1"));
        host->setPort(server.port());
        host->setUserName(ProftpServer::user());
        host->setPassword(ProftpServer::password());
        host->setRemoteFolder(remoteFolder);
        return host;
    }

    // Uploads the book through the progress window; answers the window's result code.
    int upload(const BWFTPHostPtr &host, const QString &book, QString *remoteFolder = nullptr)
    {
        BWFTPUploadProgress progress(host, book, QStringLiteral("mybook"));
        EXPECT_TRUE(waitUntil([&] { return progress.finished(); }, 120000));
        if (remoteFolder)
            *remoteFolder = progress.remoteFolder();
        return progress.resultCode();
    }

    QStringList alertTexts() const
    {
        QStringList texts;
        for (const bw::ui::Alert &alert : ui.alerts())
            texts.append(alert.messageText);
        return texts;
    }

    static qsizetype logins(const ProftpServer &server)
    {
        return server.commands().filter(QRegularExpression(QStringLiteral("^PASS .* 230$"))).size();
    }

    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope{ui};
};

// A book of many small files (every one its own data connection) and a larger one,
// data/big.bin, of bigBytes.
QString makeManyFileBook(int bigBytes = 600 * 1024)
{
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    QRandomGenerator random(51);
    for (int i = 0; i < 30; ++i) {
        QByteArray bytes(int(random.bounded(1, 3000)), Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        bw::test::writeFile(book + QStringLiteral("/pages/page%1.bin").arg(i, 2, 10, QLatin1Char('0')), bytes);
    }
    QByteArray big(bigBytes, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
    bw::test::writeFile(book + QStringLiteral("/data/big.bin"), big);
    return book;
}

// Expects the folder on the server to hold the local folder's files and folders (links
// followed, broken ones as empty folders), each file byte for byte.
void expectSameFiles(const QString &local, const QString &remote)
{
    for (const QString &file : bw::test::uploadedFiles(local)) {
        if (!QFileInfo(local + QLatin1Char('/') + file).isFile())
            continue;
        EXPECT_EQ(bw::test::readFile(remote + QLatin1Char('/') + file),
                  bw::test::readFile(local + QLatin1Char('/') + file))
            << file.toStdString();
    }
}

} // namespace

TEST_F(ProftpdTest, ATreeGoesUpWholeOverTls13WithSessionReuseRequiredAndTwoLoginsAllowed)
{
    ProftpServer server;
    if (!server.port())
        GTEST_SKIP() << server.whyNot().toStdString();
    const QString book = makeManyFileBook();
    const QStringList files = bw::test::uploadedFiles(book);
    const BWFTPHostPtr host = accountOn(server, QStringLiteral("/www"));

    double bytes = 0;
    const qsizetype transfers = bw::ftp::enumerateFilesToUpload({book}, QStringLiteral("/www"), &bytes).size();
    bw::log::Capture log;
    QString remote;
    ASSERT_EQ(upload(host, book, &remote), 1) << alertTexts().join(QLatin1Char('\n')).toStdString() << server.logs();
    EXPECT_EQ(alertTexts(), QStringList());
    EXPECT_EQ(remote, QStringLiteral("/www/mybook"));
    expectSameFiles(book, server.root() + remote);
    EXPECT_EQ(bw::test::treeOf(server.root() + QStringLiteral("/www")).filter(QStringLiteral("uploading")),
              QStringList());
    QStringList commands = server.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("PROT P 200"))) << "data connections are encrypted";
    // Every file arrived once. Over TLS 1.3 the server refuses the sessions of a data
    // connection after the first ones; the upload then goes on over TLS 1.2 on a new login
    // and says so; the login before it was closed first (two at a time are allowed: with
    // both kept, the listing's and the upload's, a third would be refused).
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^STOR .* 226$"))).size(), transfers);
    const QStringList capped = log.lines().filter(QStringLiteral("use TLS 1.2 from now on"));
    if (commands.filter(QRegularExpression(QStringLiteral("^STOR .* 425$"))).isEmpty()) {
        EXPECT_EQ(logins(server), 2) << commands.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(capped, QStringList());
    } else {
        EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^STOR .* 425$"))).size(), 1);
        EXPECT_EQ(logins(server), 3) << commands.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(capped,
                  QStringList{QStringLiteral(
                      "The server 127.0.0.1 refused a data connection over TLS 1.3 (\"425 Unable to build "
                      "data connection: Operation not permitted\"): its connections use TLS 1.2 from now on.")});
    }

    // The next upload to the server: its listing, then every file on one login, none refused.
    const qsizetype loginsBefore = logins(server);
    const qsizetype commandsBefore = commands.size();
    ASSERT_EQ(upload(host, book, &remote), 1) << alertTexts().join(QLatin1Char('\n')).toStdString() << server.logs();
    EXPECT_EQ(remote, QStringLiteral("/www/mybook1"));
    expectSameFiles(book, server.root() + remote);
    commands = server.commands().mid(commandsBefore);
    EXPECT_EQ(logins(server) - loginsBefore, 2);
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^STOR .* 226$"))).size(), transfers);
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral(" 4\\d\\d$"))), QStringList());
}

TEST_F(ProftpdTest, AFailureNamesWhatFailedWithTheServersAnswer)
{
    // The file is a little bigger than the limit: it is all sent before the server stops
    // reading, so that the server's answer is what ends the request (with a much bigger
    // file, the answer races with the broken connection).
    constexpr qint64 kLimit = 32 * 1024;
    ProftpServer server({2, kLimit});
    if (!server.port())
        GTEST_SKIP() << server.whyNot().toStdString();
    const QString book = makeManyFileBook(int(kLimit) + 8 * 1024);

    // The login folder is read-only: the book's folder can't be made, and nothing was sent.
    ASSERT_EQ(upload(accountOn(server, QStringLiteral("/")), book), 0);
    EXPECT_EQ(alertTexts().size(), 1);
    EXPECT_TRUE(alertTexts().value(0).startsWith(QStringLiteral("Couldn't create the folder /mybook: the server "
                                                                "answered \"550 .mybook.uploading-")))
        << alertTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(alertTexts().value(0).endsWith(QStringLiteral(": Permission denied\".")));
    EXPECT_FALSE(alertTexts().value(0).contains(QStringLiteral("stays on the server")));
    EXPECT_EQ(server.commands().filter(QRegularExpression(QStringLiteral("^STOR "))), QStringList());

    // A file beyond the server's size limit: its answer is told, and the file is not sent
    // again; what went up before it is removed.
    ASSERT_EQ(upload(accountOn(server, QStringLiteral("/www")), book), 0);
    ASSERT_EQ(alertTexts().size(), 2);
    EXPECT_EQ(alertTexts()[1], QStringLiteral("Couldn't upload /www/mybook/data/big.bin: the server answered \"552 "
                                              "Transfer aborted. File too large\"."));
    EXPECT_EQ(server.commands().filter(QRegularExpression(QStringLiteral("^STOR big.bin "))).size(), 1);
    EXPECT_EQ(bw::test::treeOf(server.root() + QStringLiteral("/www")), QStringList());

    // A remote folder that is not there is made with its parents.
    QFile::remove(book + QStringLiteral("/data/big.bin"));
    QString remote;
    ASSERT_EQ(upload(accountOn(server, QStringLiteral("/www/new/deeper")), book, &remote), 1)
        << alertTexts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(remote, QStringLiteral("/www/new/deeper/mybook"));
    expectSameFiles(book, server.root() + remote);
}
