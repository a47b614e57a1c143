// Listing, folder creation and upload against a real FTP server on 127.0.0.1.
#include "upload/curlftp.h"

#include "ftpserver.h"
#include "ftptesting.h"
#include "support/testenv.h"

#include "platform/log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <tuple>

using namespace bw::ftp;
using bw::test::FtpMessages;
using bw::test::FtpServer;
using bw::test::makeClient;
using bw::test::waitUntil;

namespace {

// Runs a CurlFTP client against an FtpServer started for the test and compares three views of the
// same request: the messages the client reports, the result object it hands back, and the server's
// folder and command log. Requests are answered later, so FtpMessages is attached before the call
// and waitUntil holds the test until an ending message is in. Where one client serves several
// requests, the collected messages are cleared in between, so that index 0 belongs to the newest
// one. The result object returned by the call is filled in afterwards and is read after that wait.
const QString kHost = QStringLiteral("127.0.0.1");

} // namespace

TEST(FtpListTest, ListsAFolderInsideTheLoginFolder)
{
    // The server lives in this scope and the steps below need its port, so a failed start ends the
    // test here instead of failing in the later checks.
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    bw::test::writeFile(server.root() + QStringLiteral("/www/index.html"), "hello");
    // The space, the # and the accented letter have to be escaped in a URL; an unescaped # would
    // cut the name off as a fragment.
    bw::test::writeFile(server.root() + QStringLiteral("/www/my file #1 caf\u00e9.txt"), "12");
    QDir().mkpath(server.root() + QStringLiteral("/www/books"));
    // The target is relative, so the link resolves from its own folder: /www/shelf points to
    // /www/books.
    QFile::link(QStringLiteral("books"), server.root() + QStringLiteral("/www/shelf"));
    auto client = makeClient(server);
    FtpMessages seen(*client);
    bw::log::Capture log;

    // The host is given with its scheme here and bare in the tests below; both forms have to reach
    // the same server.
    const RemoteFolderPtr folder = client->listRemoteDirectory(QStringLiteral("/www"), QStringLiteral("ftp://") + kHost,
                                                               server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    // ASSERT, not EXPECT, because messages[0] is read next and must exist.
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFinish")});
    EXPECT_TRUE(seen.messages[0].onMainThread);
    // The message carries the same object the call returned, so a caller can match an answer to
    // its request by comparing pointers.
    EXPECT_EQ(seen.messages[0].folder, folder);
    EXPECT_EQ(folder->status(), StatusFinished);
    EXPECT_EQ(folder->rootPath(), QStringLiteral("/"));
    // QMap sorts by name, which makes the comparison below independent of the order in which the
    // server lists its entries.
    QMap<QString, RemoteFile> byName;
    for (const RemoteFile &file : folder->files())
        byName.insert(file.name, file);
    // Must hold before the lookups that follow: operator[] on a missing key would add a blank
    // entry and check that one.
    ASSERT_EQ(byName.keys(), (QStringList{QStringLiteral("books"), QStringLiteral("index.html"),
                                          QStringLiteral("my file #1 caf\u00e9.txt"), QStringLiteral("shelf")}));
    EXPECT_TRUE(byName[QStringLiteral("books")].isDir);
    EXPECT_FALSE(byName[QStringLiteral("books")].isSymLink);
    EXPECT_FALSE(byName[QStringLiteral("index.html")].isDir);
    EXPECT_EQ(byName[QStringLiteral("index.html")].size, 5);
    // Two minutes either way leave room for listing times without seconds: a file written at
    // 10:00:59 and listed as 10:00 is already 59 seconds off.
    EXPECT_NEAR(double(byName[QStringLiteral("index.html")].lastModified), double(QDateTime::currentSecsSinceEpoch()),
                120.0);
    EXPECT_TRUE(byName[QStringLiteral("shelf")].isSymLink);
    EXPECT_TRUE(log.contains(QStringLiteral("Fetching remote directory: /www")));
    // The server is walked from its root into the login folder, then into www.
    const QStringList commands = server.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("CWD /"))) << commands.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(commands.contains(QStringLiteral("CWD www")));
    // The server records the password as stars, so this shows that one was sent, not which one;
    // the loop below checks that the client's own log doesn't hold it.
    EXPECT_TRUE(commands.contains(QStringLiteral("PASS ****")));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(server.password()));
}

TEST(FtpListTest, EmptyPathListsTheLoginFolderAndAnonymousLogsIn)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    bw::test::writeFile(server.root() + QStringLiteral("/top.txt"), "t");
    auto client = makeClient(server);
    FtpMessages seen(*client);
    // An empty user name becomes "anonymous" and an empty path means the folder the login lands
    // in, so top.txt at the server's root is the one entry expected.
    const RemoteFolderPtr folder = client->listRemoteDirectory(QString(), kHost, QString(), QStringLiteral("ignored"));
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFinish")});
    ASSERT_EQ(folder->files().size(), 1);
    EXPECT_EQ(folder->files()[0].name, QStringLiteral("top.txt"));
    EXPECT_TRUE(server.commands().contains(QStringLiteral("USER anonymous")));
}

TEST(FtpListTest, ALongListingArrivesWhole)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    // Far more than one piece of data: lines are cut between the pieces.
    const QString folder = server.root() + QStringLiteral("/many");
    QDir().mkpath(folder);
    // The number is padded to four digits, so 7 becomes 0007 and each name has 53 characters: 1500
    // of them make 79,500 bytes before sizes and dates are added. Each temporary QFile creates an
    // empty file and closes it at the end of the statement.
    for (int i = 0; i < 1500; ++i)
        QFile(folder
              + QStringLiteral("/a rather long file name to fill the listing %1.html").arg(i, 4, 10, QLatin1Char('0')))
            .open(QIODevice::WriteOnly);
    auto client = makeClient(server);
    FtpMessages seen(*client);
    const RemoteFolderPtr listed =
        client->listRemoteDirectory(QStringLiteral("many"), kHost, server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFinish")});
    const QList<RemoteFile> files = listed->files();
    // The count and the set of names work together: 1500 entries that cover 1500 different
    // expected names leave no room for a lost, doubled or broken line.
    ASSERT_EQ(files.size(), 1500);
    QSet<QString> names;
    for (const RemoteFile &file : files)
        names.insert(file.name);
    for (int i = 0; i < 1500; ++i)
        ASSERT_TRUE(names.contains(
            QStringLiteral("a rather long file name to fill the listing %1.html").arg(i, 4, 10, QLatin1Char('0'))))
            << i;
}

TEST(FtpListTest, ASecondListingSilencesTheFirst)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    QDir().mkpath(server.root() + QStringLiteral("/a"));
    QDir().mkpath(server.root() + QStringLiteral("/b"));
    auto client = makeClient(server);
    FtpMessages seen(*client);
    client->listRemoteDirectory(QStringLiteral("/a"), kHost, server.user(), server.password());
    // Sent with no wait after the first request, so the newer listing has to take the place of one
    // that has not been reported yet.
    const RemoteFolderPtr second =
        client->listRemoteDirectory(QStringLiteral("/b"), kHost, server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    // A late answer to the first request would arrive after the second has ended; without this
    // pause the check below could pass merely by looking too early.
    bw::test::settle(1000);
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFinish")});
    EXPECT_EQ(seen.messages[0].folder, second);
}

TEST(FtpListTest, WrongPasswordMissingFolderAndFolderThatCantBeEnteredAreReported)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    bw::test::writeFile(server.root() + QStringLiteral("/plain"), "not a folder");
    auto client = makeClient(server);
    FtpMessages seen(*client);
    // The folder object is handed out even when the login fails; its status and its lack of files
    // tell the failure, not a null pointer.
    const RemoteFolderPtr denied =
        client->listRemoteDirectory(QStringLiteral("/"), kHost, server.user(), QStringLiteral("wrong"));
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFail")});
    EXPECT_EQ(seen.messages[0].text, QStringLiteral("Invalid login for user@127.0.0.1"));
    EXPECT_EQ(denied->status(), StatusFailed);
    EXPECT_FALSE(denied->hasFiles());

    // A folder that is not there, or whose parent is not there either, is told as missing;
    // a name that is there but can't be entered is refused access.
    for (const auto &[path, text, missing] :
         {std::tuple{QStringLiteral("/nothing"), QStringLiteral("Remote directory not found 127.0.0.1:/nothing"), true},
          std::tuple{QStringLiteral("/nothing/here"),
                     QStringLiteral("Remote directory not found 127.0.0.1:/nothing/here"), true},
          std::tuple{QStringLiteral("/plain"), QStringLiteral("Access denied to directory /plain"), false}}) {
        // Without this the previous failure would still be in the list, and the wait and
        // messages[0] could be met by the old answer.
        seen.messages.clear();
        const RemoteFolderPtr folder = client->listRemoteDirectory(path, kHost, server.user(), server.password());
        ASSERT_TRUE(waitUntil([&] { return seen.ended(); })) << path.toStdString();
        ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFail")});
        // For /nothing/here the walk already fails at the first part, yet the text names the whole
        // path that was asked for.
        EXPECT_EQ(seen.messages[0].text, text);
        // missing() separates two failures that share StatusFailed: /plain exists as a file, so it
        // is refused but not missing.
        EXPECT_EQ(folder->missing(), missing) << path.toStdString();
        EXPECT_EQ(folder->status(), StatusFailed);
    }
}

TEST(FtpListTest, NothingReachesAServerThatIsNotThere)
{
    // makeClient takes a running server, so this client is built by hand and given its port
    // directly.
    auto client = std::make_unique<CurlFTP>();
    client->setShowProgress(true);
    client->setPort(1); // nobody listens on 127.0.0.1:1
    FtpMessages seen(*client);
    client->listRemoteDirectory(QStringLiteral("/"), kHost, QStringLiteral("u"), QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("listDidFail")});
    EXPECT_EQ(seen.messages[0].text, QStringLiteral("Couldn't connect to host 127.0.0.1 on port 1"));
}

TEST(FtpCreateDirectoryTest, MakesAndEntersEachPartInOrder)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    QDir().mkpath(server.root() + QStringLiteral("/www"));
    auto client = makeClient(server);
    FtpMessages seen(*client);
    bw::log::Capture log;

    client->createDirectory(QStringLiteral("new"), QStringLiteral("/"), kHost, server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    ASSERT_EQ(seen.kinds(), QStringList{QStringLiteral("createDirectoryFinish")});
    EXPECT_TRUE(seen.messages[0].succeeded);
    EXPECT_EQ(seen.messages[0].text, QStringLiteral("new"));
    EXPECT_TRUE(QFileInfo(server.root() + QStringLiteral("/new")).isDir());
    // The parent is logged inside the URL and the new name after a space; for the parent "/" the
    // URL ends in three slashes.
    EXPECT_TRUE(log.contains(QStringLiteral("create directory ftp://127.0.0.1:%1/// new").arg(server.port())))
        << log.lines().join(QLatin1Char('|')).toStdString();

    seen.messages.clear();
    // The command log keeps growing over the test, so its length is noted here and mid(before)
    // later yields just what the second request sent.
    const int before = int(server.commands().size());
    client->createDirectory(QStringLiteral("a b/caf\u00e9 #2"), QStringLiteral("/www"), kHost, server.user(),
                            server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_TRUE(seen.messages[0].succeeded);
    EXPECT_TRUE(QFileInfo(server.root() + QStringLiteral("/www/a b/caf\u00e9 #2")).isDir());
    const QStringList sent = server.commands().mid(before);
    QStringList chain;
    for (const QString &line : sent)
        if (line.startsWith(QLatin1String("MKD")) || line.startsWith(QLatin1String("CWD a"))
            || line.startsWith(QLatin1String("CWD caf")))
            chain.append(line);
    EXPECT_EQ(chain.mid(0, 4), (QStringList{QStringLiteral("MKD a b"), QStringLiteral("CWD a b"),
                                            QStringLiteral("MKD caf\u00e9 #2"), QStringLiteral("CWD caf\u00e9 #2")}))
        << sent.join(QLatin1Char('|')).toStdString();

    // An existing name is entered and listed: still a success.
    seen.messages.clear();
    // The folder made by the first request is still there, so succeeded means that the folder can
    // be used, not that it is new.
    client->createDirectory(QStringLiteral("new"), QStringLiteral("/"), kHost, server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_TRUE(seen.messages[0].succeeded);
}

TEST(FtpCreateDirectoryTest, WrongPasswordAndForbiddenPlacesAnswerNo)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    bw::test::writeFile(server.root() + QStringLiteral("/file"), "f");
    auto client = makeClient(server);
    FtpMessages seen(*client);
    client->createDirectory(QStringLiteral("x"), QStringLiteral("/"), kHost, server.user(), QStringLiteral("wrong"));
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_FALSE(seen.messages[0].succeeded);
    // A part that can't be made or entered stops the chain: nothing is made beside it.
    seen.messages.clear();
    // "file" is a plain file, so it can neither be made nor entered as a folder. If the chain went
    // on regardless, "sub" would be made in the folder the client is still in, the root, which is
    // where the last check looks.
    client->createDirectory(QStringLiteral("file/sub"), QStringLiteral("/"), kHost, server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_FALSE(seen.messages[0].succeeded);
    EXPECT_FALSE(QFileInfo::exists(server.root() + QStringLiteral("/sub")));
}

TEST(FtpCreateDirectoryTest, ALineBreakInANameSendsNothing)
{
    FtpServer server;
    ASSERT_GT(server.port(), 0);
    auto client = makeClient(server);
    FtpMessages seen(*client);
    // FTP commands end at a line break, so this name, put into an MKD as it stands, would reach
    // the server as two commands, the second being a DELE.
    client->createDirectory(QStringLiteral("x\r\nDELE secret.txt"), QStringLiteral("/"), kHost, server.user(),
                            server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_FALSE(seen.messages[0].succeeded);
    seen.messages.clear();
    // A lone \n is refused as well as the pair \r\n. The message shows it in escaped form, which
    // keeps the text on one line.
    client->listRemoteDirectory(QStringLiteral("/a\nb"), kHost, server.user(), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_EQ(seen.messages[0].text,
              QStringLiteral("The name \"/a\\nb\" holds a line break and can't be sent to the server."));
    seen.messages.clear();
    // The login is checked in the same way, but the message does not repeat the user name or the
    // password.
    client->listRemoteDirectory(QStringLiteral("/"), kHost, QStringLiteral("user\r\nDELE x"), server.password());
    ASSERT_TRUE(waitUntil([&] { return seen.ended(); }));
    EXPECT_EQ(seen.messages[0].text, QStringLiteral("The user name or the password holds a line break."));
    // One look at the end covers the three requests: they were refused before even a USER was
    // sent.
    EXPECT_EQ(server.commands(), QStringList());
}
