// Uploads of a published book against a real FTP server on 127.0.0.1, plain and
// with TLS.
#include "upload/curlftp.h"

#include "ftpserver.h"
#include "ftptesting.h"
#include "support/testenv.h"
#include "vsftpserver.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

using namespace bw::ftp;
using bw::test::expectBookOnServer;
using bw::test::FtpMessages;
using bw::test::FtpServer;
using bw::test::makeClient;
using bw::test::treeOf;
using bw::test::uploadedFiles;
using bw::test::waitUntil;

namespace {

// Uploads folders and files with a CurlFTP client to a test server and compares the client's
// messages, the Upload object and what arrived on the server. FtpMessages is attached before an
// upload starts and the test then waits for its ending message, or for a progress or server event
// when it has to step in halfway. A progress message follows a file that got through, so a failure
// at the first file is reported alone. Server options such as a delay, a dropped connection or a
// stall create the moments that a quick local transfer would not offer.
const QString kHost = QStringLiteral("127.0.0.1");

// Gives the percentages an upload of count files should report: the share of files done before the
// current one, with the fraction cut off. Seven files give 0, 14, 28, 42, 57, 71, 85, so 100 never
// appears. A count of 0 gives an empty list and divides nothing.
QList<int> percentsFor(int count)
{
    QList<int> percents;
    // The conversion to float comes before the division; with integers i / count would be 0 in
    // every round.
    for (int i = 0; i < count; ++i)
        percents.append(int(float(i) / float(count) * 100.0f));
    return percents;
}

} // namespace

TEST(FtpUploadTest, SendsAPublishedBookFileByFile)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    auto client = makeClient(server);
    FtpMessages seen(*client);
    bw::log::Capture log;

    const UploadPtr upload =
        client->uploadFilesAndDirectories({book}, QStringLiteral("ftp://") + kHost, server.user(), server.password(),
                                          QStringLiteral("/www"), server.port());
    // The scheme given with the host is stripped, so messages and later connections work with the
    // bare address.
    EXPECT_EQ(upload->hostname(), kHost);
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    // Progress messages come before the ending, so the last one is checked; its text is printed on
    // failure because it holds the client's reason.
    ASSERT_EQ(seen.kinds().last(), QStringLiteral("uploadDidFinish")) << seen.messages.last().text.toStdString();
    EXPECT_EQ(seen.messages.last().upload, upload);
    for (const auto &message : seen.messages)
        EXPECT_TRUE(message.onMainThread);

    EXPECT_EQ(upload->status(), StatusFinished);
    EXPECT_EQ(upload->totalFiles(), 7);
    EXPECT_EQ(upload->totalFilesUploaded(), 7);
    // The sizes add up to 25 bytes; whole numbers this small are exact as doubles, so a plain
    // comparison works.
    EXPECT_EQ(upload->totalBytes(), 4.0 + 1 + 8 + 6 + 6);
    EXPECT_EQ(seen.percents(), percentsFor(7));
    EXPECT_EQ(seen.messages[0].text, QStringLiteral("ftp://127.0.0.1:%1//www/My Book/.htaccess").arg(server.port()));
    expectBookOnServer(book, server.root() + QStringLiteral("/www/My Book"));

    // 71 belongs to the sixth of seven files, with five before it (5 / 7 = 71.4), and 28 to the
    // third (2 / 7 = 28.5).
    EXPECT_TRUE(log.contains(QStringLiteral("uploading: index.html 71")));
    EXPECT_TRUE(log.contains(QStringLiteral("uploading: x #1 caf\u00e9.txt 28")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(server.password())) << line.toStdString();
    const QStringList commands = server.commands();
    // Plain FTP after the server turned TLS down; each marker is deleted after it was sent.
    EXPECT_TRUE(commands.contains(QStringLiteral("AUTH TLS")));
    EXPECT_EQ(commands.count(QStringLiteral("STOR .empty")), 2);
    EXPECT_EQ(commands.count(QStringLiteral("DELE .empty")), 2);
    // A second USER line would mean that some file was sent over a new connection with a new
    // login.
    EXPECT_EQ(commands.count(QStringLiteral("USER user")), 1) << "one connection for the whole upload";
}

TEST(FtpUploadTest, BaseFolderWithoutSlashOrWithTildeIsInsideTheLoginFolder)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString folder = bw::test::makeTempFolder();
    bw::test::writeFile(folder + QStringLiteral("/a.txt"), "A");
    bw::test::writeFile(folder + QStringLiteral("/b.txt"), "BB");
    auto client = makeClient(server);
    FtpMessages seen(*client);
    // A single file goes straight into the base folder. That folder does not exist yet, so the
    // upload has to make it.
    client->uploadFilesAndDirectories({folder + QStringLiteral("/a.txt")}, kHost, server.user(), server.password(),
                                      QStringLiteral("www"), server.port());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    client->uploadFilesAndDirectories({folder + QStringLiteral("/b.txt")}, kHost, server.user(), server.password(),
                                      QStringLiteral("~/www"), server.port());
    // The first upload's ending is still in the list, so seen.ended() would not wait for the
    // second one; counting two finishes does.
    ASSERT_TRUE(waitUntil([&] { return seen.kinds().count(QStringLiteral("uploadDidFinish")) == 2; }));
    // Both files stand in one www folder: the tilde was read as the login folder and not made into
    // a folder of that name.
    EXPECT_EQ(uploadedFiles(server.root()), (QStringList{QStringLiteral("www/a.txt"), QStringLiteral("www/b.txt")}));
}

TEST(FtpUploadTest, CancelTakesEffectAfterTheFileBeingSent)
{
    // Each stored file is held back for a while, which leaves time for the cancel to arrive while
    // the next one is under way.
    FtpServer server({QStringLiteral("--stor-delay"), QStringLiteral("0.4")});
    ASSERT_GT(server.port(), 0);
    const QString folder = bw::test::makeTempFolder() + QStringLiteral("/book");
    for (int i = 1; i <= 6; ++i)
        bw::test::writeFile(folder + QStringLiteral("/f%1.txt").arg(i), QByteArray::number(i));
    auto client = makeClient(server);
    FtpMessages seen(*client);
    // Cancels from within the progress message, at exactly two, when f1 and f2 have been sent and
    // f3 may already have begun.
    seen.onProgress = [&](int) {
        if (seen.percents().size() == 2)
            client->cancelAllOperation();
    };
    const UploadPtr upload = client->uploadFilesAndDirectories({folder}, kHost, server.user(), server.password(),
                                                               QStringLiteral("/"), server.port());
    ASSERT_TRUE(waitUntil([&] { return seen.percents().size() >= 2; }));
    // The file under way when the cancel came is finished, then nothing more is sent or said.
    bw::test::settle(2500);
    // The pause above is longer than six delays of 0.4 seconds, 2.4 in all, so an upload that went
    // on would have shown a third progress or an ending by now.
    EXPECT_EQ(seen.kinds(), (QStringList{QStringLiteral("progress"), QStringLiteral("progress")}));
    // A cancelled upload counts neither as failed nor as finished; it goes back to queued.
    EXPECT_EQ(upload->status(), StatusQueued);
    const QStringList sent = uploadedFiles(server.root());
    // Two files were done when the cancel came. A third is allowed because a file in transfer is
    // completed, though no progress is told for it.
    EXPECT_GE(sent.size(), 2);
    EXPECT_LE(sent.size(), 3);
    // As many STOR commands as files: no file was begun and then given up halfway.
    EXPECT_EQ(server.commands().filter(QStringLiteral("STOR")).size(), sent.size());
}

TEST(FtpUploadTest, AClientClosedDuringAnUploadStopsItQuietly)
{
    FtpServer server({QStringLiteral("--stor-delay"), QStringLiteral("0.3")});
    ASSERT_GT(server.port(), 0);
    const QString folder = bw::test::makeTempFolder() + QStringLiteral("/book");
    for (int i = 1; i <= 5; ++i)
        bw::test::writeFile(folder + QStringLiteral("/f%1.txt").arg(i), "x");
    auto client = makeClient(server);
    bool progressed = false;
    QObject::connect(client.get(), &CurlObject::uploadDidProgressWithFile, [&] { progressed = true; });
    // The test holds its own pointer to the upload, which is why its state can still be read after
    // the client is gone.
    const UploadPtr upload = client->uploadFilesAndDirectories({folder}, kHost, server.user(), server.password(),
                                                               QStringLiteral("/"), server.port());
    ASSERT_TRUE(waitUntil([&] { return progressed; }));
    // Destroyed after the first file was reported and with others still to go, so the client's end
    // itself has to stop the running work.
    client.reset(); // the window closed
    bw::test::settle(1500);
    // The same state as after a cancel: closing the client is not recorded as a failure.
    EXPECT_EQ(upload->status(), StatusQueued);
    EXPECT_LT(upload->totalFilesUploaded(), 5);
}

TEST(FtpUploadTest, WrongPasswordSendsNoFile)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    auto client = makeClient(server);
    FtpMessages seen(*client);
    bool slotReturned = false;
    // Stands for a caller that opens a dialog in the slot and lets events run meanwhile; the
    // upload must cope with a slot that returns late.
    QObject::connect(client.get(), &CurlObject::uploadDidFail, [&] {
        bw::test::settle(200); // an alert on screen: the upload waits
        slotReturned = true;
    });
    const UploadPtr upload = client->uploadFilesAndDirectories({book}, kHost, server.user(), QStringLiteral("wrong"),
                                                               QStringLiteral("/"), server.port());
    // Waits for the flag instead of seen.ended(), so the checks run after the slot has come back
    // from its own event handling.
    ASSERT_TRUE(waitUntil([&] { return slotReturned; }));
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("uploadDidFail")});
    EXPECT_EQ(seen.messages[0].text, QStringLiteral("Invalid login for user@127.0.0.1"));
    // A refused login has a status of its own, apart from StatusFailed, and the upload keeps the
    // same text that the message carried.
    EXPECT_EQ(upload->status(), StatusLoginDenied);
    EXPECT_EQ(upload->statusMessage(), seen.messages[0].text);
    EXPECT_EQ(upload->totalFilesUploaded(), 0);
    EXPECT_TRUE(server.commands().filter(QStringLiteral("STOR")).isEmpty());
}

TEST(FtpUploadTest, AFileThatIsMissingOrGoesMissingFailsTheUploadNamingIt)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString folder = bw::test::makeTempFolder();
    // This path is built but never written, so the upload is asked for a file that does not exist.
    const QString missing = folder + QStringLiteral("/gone.txt");
    bw::test::writeFile(folder + QStringLiteral("/here.txt"), "here");

    // Named in the upload but not there: nothing is sent.
    {
        auto client = makeClient(server);
        FtpMessages seen(*client);
        bw::log::Capture log;
        // here.txt exists and could be sent, but one missing name fails the upload as a whole
        // before the first STOR.
        const UploadPtr upload =
            client->uploadFilesAndDirectories({missing, folder + QStringLiteral("/here.txt")}, kHost, server.user(),
                                              server.password(), QStringLiteral("/"), server.port());
        ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
        ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("uploadDidFail")});
        EXPECT_EQ(seen.messages[0].text, QStringLiteral("Local file not found: ") + missing);
        EXPECT_EQ(upload->status(), StatusFailed);
        EXPECT_TRUE(log.contains(QStringLiteral("Local file not found: ") + missing));
        EXPECT_TRUE(server.commands().filter(QStringLiteral("STOR")).isEmpty());
    }
    // Gone while the upload runs (while the server holds the first file back): the files
    // after it are not sent, and it is not a success.
    FtpServer slow({QStringLiteral("--stor-delay"), QStringLiteral("0.8")});
    ASSERT_GT(slow.port(), 0);
    const QString book = bw::test::makeTempFolder() + QStringLiteral("/book");
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        bw::test::writeFile(book + QLatin1Char('/') + QLatin1String(name), name);
    auto client = makeClient(slow);
    FtpMessages seen(*client);
    const UploadPtr upload = client->uploadFilesAndDirectories({book}, kHost, slow.user(), slow.password(),
                                                               QStringLiteral("/"), slow.port());
    // The moment matters: once STOR a.txt is logged, the upload is running and b.txt has not had
    // its turn. Removed before the start, b.txt would simply not be part of the folder.
    ASSERT_TRUE(waitUntil([&] { return slow.commands().contains(QStringLiteral("STOR a.txt")); }));
    QFile::remove(book + QStringLiteral("/b.txt"));
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds().last(), QStringLiteral("uploadDidFail"));
    // The end of the text is the system's own wording for a file that does not exist, so the
    // failure is told from the attempt to open b.txt.
    EXPECT_EQ(seen.messages.last().text,
              QStringLiteral("Couldn't read local file %1/b.txt: No such file or directory").arg(book));
    EXPECT_EQ(upload->status(), StatusFailed);
    // c.txt is still on the disk but is not sent after the failure, and a.txt, already sent, stays
    // on the server.
    EXPECT_EQ(uploadedFiles(slow.root() + QStringLiteral("/book")), QStringList{QStringLiteral("a.txt")});
}

TEST(FtpUploadTest, ADroppedDataConnectionIsTriedOnceMore)
{
    // 4,194,304 bytes, 64 times the 65,536 after which the server drops the connection, so the cut
    // falls well inside the file. It is left uninitialised because the next line overwrites it
    // completely.
    QByteArray big(4 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, and random content makes a missing or
    // repeated piece show up in the comparison. fillRange counts 32-bit words, 1,048,576 of them,
    // so the size must be divisible by 4.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(big.data()), big.size() / 4);
    // Each call makes a new temporary folder, but the inner name stays "book", so the path on the
    // server is /book/big.bin in both parts.
    const auto makeFolder = [&] {
        const QString folder = bw::test::makeTempFolder() + QStringLiteral("/book");
        bw::test::writeFile(folder + QStringLiteral("/big.bin"), big);
        bw::test::writeFile(folder + QStringLiteral("/small.txt"), "s");
        return folder;
    };
    // Dropped once: the second try on a connection of its own carries the file.
    {
        FtpServer server({QStringLiteral("--drop-data-after"), QStringLiteral("65536"),
                          QStringLiteral("--drop-data-times"), QStringLiteral("1")});
        ASSERT_GT(server.port(), 0);
        const QString folder = makeFolder();
        auto client = makeClient(server);
        FtpMessages seen(*client);
        bw::log::Capture log;
        const UploadPtr upload = client->uploadFilesAndDirectories({folder}, kHost, server.user(), server.password(),
                                                                   QStringLiteral("/"), server.port());
        ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
        ASSERT_EQ(seen.kinds().last(), QStringLiteral("uploadDidFinish")) << seen.messages.last().text.toStdString();
        // Compares the whole content, so a second try that left the partial data of the first in
        // place would be noticed.
        EXPECT_EQ(bw::test::readFile(server.root() + QStringLiteral("/book/big.bin")), big);
        const QStringList commands = server.commands();
        EXPECT_EQ(commands.count(QStringLiteral("STOR big.bin")), 2);
        // Two logins in all also mean that small.txt went over the second connection instead of
        // opening a third.
        EXPECT_EQ(commands.count(QStringLiteral("USER user")), 2) << "the second try logs in anew";
        EXPECT_EQ(log.lines().filter(QStringLiteral("retrying: /book/big.bin after ")).size(), 1);
    }
    // Dropped every time: after the second try the upload fails naming the file.
    FtpServer server({QStringLiteral("--drop-data-after"), QStringLiteral("65536")});
    ASSERT_GT(server.port(), 0);
    const QString folder = makeFolder();
    auto client = makeClient(server);
    FtpMessages seen(*client);
    const UploadPtr upload = client->uploadFilesAndDirectories({folder}, kHost, server.user(), server.password(),
                                                               QStringLiteral("/"), server.port());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    // No progress message comes before the failure, because the first file never got through.
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("uploadDidFail")});
    EXPECT_EQ(upload->status(), StatusFailed);
    // Only the beginning is compared; what follows is the reason for the broken transfer, whose
    // wording is not fixed here.
    EXPECT_TRUE(seen.messages[0].text.startsWith(QLatin1String("Couldn't upload /book/big.bin: ")))
        << seen.messages[0].text.toStdString();
    EXPECT_EQ(upload->totalFilesUploaded(), 0);
    // Two attempts are the limit for a file, and after them the upload ends without trying
    // small.txt.
    EXPECT_EQ(server.commands().count(QStringLiteral("STOR big.bin")), 2);
    EXPECT_EQ(server.commands().count(QStringLiteral("STOR small.txt")), 0);
}

TEST(FtpUploadTest, AServerThatStopsAnsweringEndsInATimeout)
{
    // The server takes the login and goes silent at STOR, so no refusal comes back and just the
    // client's own time limits can end the transfer.
    FtpServer server({QStringLiteral("--stall-on"), QStringLiteral("STOR")});
    ASSERT_GT(server.port(), 0);
    const QString folder = bw::test::makeTempFolder();
    bw::test::writeFile(folder + QStringLiteral("/a.txt"), "A");
    auto client = makeClient(server, {5, 2, 30});
    FtpMessages seen(*client);
    // Started before the request, so the 15,000 milliseconds checked below cover both tries
    // together, connecting and logging in included.
    QElapsedTimer timer;
    timer.start();
    client->uploadFilesAndDirectories({folder + QStringLiteral("/a.txt")}, kHost, server.user(), server.password(),
                                      QStringLiteral("/"), server.port());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_LT(timer.elapsed(), 15000);
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("uploadDidFail")});
    // Tried twice, each time on its own connection.
    EXPECT_EQ(seen.messages[0].text, QStringLiteral("Couldn't upload /a.txt: Operation timed out to host 127.0.0.1"));
}

TEST(FtpUploadTest, ANameWithALineBreakIsRefusedBeforeAnythingIsSent)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    const QString folder = bw::test::makeTempFolder() + QStringLiteral("/book");
    bw::test::writeFile(folder + QStringLiteral("/good.txt"), "g");
    // The file system accepts such a name, but sent in a STOR command it would break off at the
    // line break and the rest would stand as a DELE for good.txt.
    bw::test::writeFile(folder + QStringLiteral("/bad\r\nDELE good.txt"), "b");
    auto client = makeClient(server);
    FtpMessages seen(*client);
    const UploadPtr upload = client->uploadFilesAndDirectories({folder}, kHost, server.user(), server.password(),
                                                               QStringLiteral("/"), server.port());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("uploadDidFail")});
    // The name is given with its path on the server, and the line break is written out as \r\n so
    // that the message stays on one line.
    EXPECT_EQ(seen.messages[0].text,
              QStringLiteral(
                  "The name \"/book/bad\\r\\nDELE good.txt\" holds a line break and can't be sent to the server."));
    EXPECT_EQ(upload->status(), StatusFailed);
    // Not even a login was sent: names are checked for the whole upload before the connection is
    // used, which is why good.txt stays behind too.
    EXPECT_EQ(server.commands(), QStringList());
}

TEST(FtpUploadTlsTest, UploadsOverTlsAndVerifiesTheCertificate)
{
    QString certificate;
    // Returns the file the server is started with and fills in, through the pointer, the
    // certificate that the second client is told to accept.
    const QString serverPem = bw::test::makeCertificate(bw::test::makeTempFolder(QStringLiteral("tls")), &certificate);
    ASSERT_FALSE(serverPem.isEmpty());
    FtpServer server({QStringLiteral("--cert"), serverPem, QStringLiteral("--tls-required")});
    ASSERT_GT(server.port(), 0);
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());

    // A certificate nobody vouches for: nothing but the greeting and the TLS handshake.
    {
        // This client is not told about the test's certificate, so it has no ground to accept the
        // server.
        auto client = makeClient(server);
        FtpMessages seen(*client);
        const UploadPtr upload = client->uploadFilesAndDirectories({book}, kHost, server.user(), server.password(),
                                                                   QStringLiteral("/www"), server.port());
        ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
        ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("uploadDidFail")});
        EXPECT_EQ(seen.messages[0].text, QStringLiteral("The certificate of 127.0.0.1 could not be verified"));
        // The certificate is judged before the login goes on, so the password never reaches a
        // server that could not be verified.
        EXPECT_TRUE(server.commands().filter(QStringLiteral("PASS")).isEmpty());
    }

    auto client = makeClient(server);
    // Has to be set before the upload starts, since the check happens while connecting. It stays
    // with the client and also serves the listing and the folder creation below.
    client->setCertificateAuthorities(certificate);
    FtpMessages seen(*client);
    client->uploadFilesAndDirectories({book}, kHost, server.user(), server.password(), QStringLiteral("/www"),
                                      server.port());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds().last(), QStringLiteral("uploadDidFinish")) << seen.messages.last().text.toStdString();
    EXPECT_EQ(seen.percents(), percentsFor(7));
    expectBookOnServer(book, server.root() + QStringLiteral("/www/My Book"));
    const QStringList commands = server.commands();
    // PROT P asks for encryption on the data connections; AUTH TLS alone covers just the
    // connection that carries the commands.
    EXPECT_TRUE(commands.contains(QStringLiteral("PROT P"))) << commands.join(QLatin1Char('|')).toStdString();

    // Listing and folder creation go the same way.
    seen.messages.clear();
    const RemoteFolderPtr folder =
        client->listRemoteDirectory(QStringLiteral("/www/My Book"), kHost, server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFinish")}) << seen.messages.last().text.toStdString();
    // Counts the entries directly inside My Book, with a subfolder as one entry, so it need not
    // match the seven files that were sent.
    EXPECT_EQ(folder->files().size(), 6);
    seen.messages.clear();
    client->createDirectory(QStringLiteral("more"), QStringLiteral("/www"), kHost, server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_TRUE(seen.messages[0].succeeded);
    // Checked on the server's disk as well, so that the client's own word for success is not the
    // only evidence.
    EXPECT_TRUE(QFileInfo(server.root() + QStringLiteral("/www/more")).isDir());
}
