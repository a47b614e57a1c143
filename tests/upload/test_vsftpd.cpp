// Uploads of a published book to a real vsftpd on 127.0.0.1 over explicit TLS, with
// vsftpd's default of requiring the control connection's TLS session on every data
// connection, through the upload progress window's own steps (free name, copy, upload under
// a hidden name, rename). The server is started by the test; where it cannot start, the
// tests are skipped with the reason.
#include "upload/ftpuploadprogress.h"

#include "platform/credentials.h"
#include "platform/ui.h"
#include "publishing/commandmode.h"

#include "ftptesting.h"
#include "support/minipdf.h"
#include "support/testenv.h"
#include "vsftpserver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

using bw::test::VsftpServer;
using bw::test::waitUntil;

namespace {

// Publishes a two-page book with batch mode into folder/<name>; answers the book folder.
QString publishBook(const QString &folder, const QString &name)
{
    const QString pdf = folder + QStringLiteral("/source.pdf");
    bw::test::writeFile(pdf, bw::test::makeMiniPdf({{600, 800}, {600, 800}}));
    BWCommandMode mode;
    mode.setSrcFiles({pdf});
    mode.setDestPath(folder + QLatin1Char('/') + name);
    mode.exportBook();
    return folder + QLatin1Char('/') + name;
}

// Expects the folder on the server to hold the local folder's files and folders, each file
// byte for byte.
void expectSameTree(const QString &local, const QString &remote)
{
    const QStringList tree = bw::test::treeOf(local);
    ASSERT_EQ(bw::test::treeOf(remote), tree);
    for (const QString &entry : tree) {
        if (!entry.endsWith(QLatin1Char('/'))) {
            EXPECT_EQ(bw::test::readFile(remote + QLatin1Char('/') + entry),
                      bw::test::readFile(local + QLatin1Char('/') + entry))
                << entry.toStdString();
        }
    }
}

class VsftpdTest : public ::testing::Test
{
protected:
    void SetUp() override { bw::credentials::resetForTesting(); }
    void TearDown() override { bw::ftp::CurlObject::setDefaultCertificateAuthorities(QString()); }

    // An anonymous account on the server with the given remote folder; the client trusts
    // the server's certificate.
    static BWFTPHostPtr accountOn(const VsftpServer &server, const QString &remoteFolder)
    {
        bw::ftp::CurlObject::setDefaultCertificateAuthorities(server.certificate());
        auto host = std::make_shared<BWFTPHost>();
        host->setName(QStringLiteral("vsftpd"));
        host->setAddress(QStringLiteral("127.0.0.1"));
        host->setPort(server.port());
        host->setRemoteFolder(remoteFolder);
        return host;
    }

    QStringList alertTexts() const
    {
        QStringList texts;
        for (const bw::ui::Alert &alert : ui.alerts())
            texts.append(alert.messageText);
        return texts;
    }

    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope{ui};
};

} // namespace

TEST_F(VsftpdTest, APublishedBookGoesUpWholeOverTlsAndTheNextUploadTakesTheNextFreeName)
{
    VsftpServer server;
    if (!server.port())
        GTEST_SKIP() << server.whyNot().toStdString();
    const QString book = publishBook(bw::test::makeTempFolder(QStringLiteral("published")), QStringLiteral("mybook"));
    ASSERT_TRUE(QFileInfo(book + QStringLiteral("/index.html")).isFile());
    const qsizetype files = bw::test::uploadedFiles(book).size();
    EXPECT_GT(files, 20) << "a whole book: viewer, pages, data";

    const BWFTPHostPtr host = accountOn(server, QStringLiteral("/www"));
    for (const QString &expected : {QStringLiteral("mybook"), QStringLiteral("mybook1")}) {
        BWFTPUploadProgress progress(host, book, QStringLiteral("mybook"));
        ASSERT_TRUE(waitUntil([&] { return progress.finished(); }, 120000)) << expected.toStdString();
        EXPECT_EQ(alertTexts(), QStringList());
        EXPECT_EQ(progress.resultCode(), 1);
        EXPECT_EQ(progress.remoteBookName(), expected);
        expectSameTree(book, server.root() + QStringLiteral("/www/") + expected);
    }
    // Nothing else is left in the folder: each book went up under a hidden name first.
    EXPECT_EQ(QDir(server.root() + QStringLiteral("/www"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("mybook"), QStringLiteral("mybook1")}));

    const QStringList commands = server.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("PROT P"))) << "data connections are encrypted";
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^RNTO mybook1?$"))).size(), 2);
    EXPECT_EQ(commands.filter(QRegularExpression(QStringLiteral("^STOR "))).size(), 2 * files);
    // Every file was accepted the first time.
    EXPECT_EQ(server.replies().filter(QRegularExpression(QStringLiteral("^4"))), QStringList());
}

TEST_F(VsftpdTest, ADroppedDataConnectionIsTriedOnceMoreThenFailsNamingTheFileAndLeavesNothing)
{
    // Every file of the server ends at 1 MiB: a bigger one fails part way, every time.
    constexpr qint64 kLimit = 1024 * 1024;
    VsftpServer server({true, kLimit});
    if (!server.port())
        GTEST_SKIP() << server.whyNot().toStdString();
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    QByteArray big(int(kLimit + 16 * 1024), Qt::Uninitialized);
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
    bw::test::writeFile(book + QStringLiteral("/data/big.bin"), big);

    const BWFTPHostPtr host = accountOn(server, QStringLiteral("/www"));
    {
        BWFTPUploadProgress progress(host, book, QStringLiteral("mybook"));
        int closedWith = -1;
        QObject::connect(&progress, &BWFTPUploadProgress::closeRequested, [&](int code) { closedWith = code; });
        ASSERT_TRUE(waitUntil([&] { return progress.finished(); }, 120000));
        EXPECT_EQ(closedWith, 0);
        EXPECT_EQ(progress.resultCode(), 0);
        EXPECT_EQ(alertTexts(), QStringList{QStringLiteral("Couldn't upload /www/mybook/data/big.bin: the server "
                                                           "answered \"451 Failure writing to local file.\".")});
    }
    // Sent twice, the second time on a connection of its own; the files sent before it are gone
    // again, and no folder of the book's name was ever made.
    const QStringList commands = server.commands();
    EXPECT_EQ(commands.count(QStringLiteral("STOR big.bin")), 2);
    EXPECT_EQ(commands.count(QStringLiteral("STOR index.html")), 0);
    EXPECT_GT(commands.count(QStringLiteral("STOR .htaccess")), 0);
    EXPECT_EQ(commands.filter(QStringLiteral("RNTO")), QStringList());
    EXPECT_EQ(bw::test::treeOf(server.root() + QStringLiteral("/www")), QStringList());

    // Without the big file the next attempt goes up under the same name.
    QFile::remove(book + QStringLiteral("/data/big.bin"));
    BWFTPUploadProgress again(host, book, QStringLiteral("mybook"));
    ASSERT_TRUE(waitUntil([&] { return again.finished(); }, 120000));
    EXPECT_EQ(again.resultCode(), 1);
    EXPECT_EQ(again.remoteBookName(), QStringLiteral("mybook"));
    bw::test::expectBookOnServer(book, server.root() + QStringLiteral("/www/mybook"));
}
