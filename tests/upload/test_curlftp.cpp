// The FTP client's pieces that need no server: path operations, addresses,
// failure texts and the list of transfers made from a local folder.
#include "upload/curlftp.h"
#include "upload/curloperation.h"

#include "ftptesting.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <curl/curl.h>

using namespace bw::ftp;

// Adding puts "~/" before a path only when it starts with neither "/" nor "~", so "/a" and "~x"
// pass unchanged and an empty path becomes "~/" alone. Removing takes off exactly the two
// characters "~/", so a lone "~" stays. One undoes the other only for paths that were empty or
// relative to begin with.
TEST(FtpPathTest, TildePrefixes)
{
    EXPECT_EQ(stringByAddingTildePrefix(QString()), QStringLiteral("~/"));
    EXPECT_EQ(stringByAddingTildePrefix(QStringLiteral("a/b")), QStringLiteral("~/a/b"));
    EXPECT_EQ(stringByAddingTildePrefix(QStringLiteral("/a")), QStringLiteral("/a"));
    EXPECT_EQ(stringByAddingTildePrefix(QStringLiteral("~x")), QStringLiteral("~x"));
    EXPECT_EQ(stringByRemovingTildePrefix(QStringLiteral("~/")), QString());
    EXPECT_EQ(stringByRemovingTildePrefix(QStringLiteral("~/a")), QStringLiteral("a"));
    EXPECT_EQ(stringByRemovingTildePrefix(QStringLiteral("~")), QStringLiteral("~"));
    EXPECT_EQ(stringByRemovingTildePrefix(QStringLiteral("/a")), QStringLiteral("/a"));
}

TEST(FtpPathTest, AppendingKeepsAbsolutePathsAbsolute)
{
    // The doubled slash after the port means "from the server's root" and has to survive the join,
    // or the path would be read from the login folder.
    EXPECT_EQ(stringByAppendingPathPreservingAbsolutePaths(QStringLiteral("host:21//home/u"), QStringLiteral("/w/b")),
              QStringLiteral("host:21//home/u/w/b"));
    // A part starting with "~/" gives the doubled slash up, and its "~" stays in the address as a
    // folder name.
    EXPECT_EQ(stringByAppendingPathPreservingAbsolutePaths(QStringLiteral("host:21//home/u"), QStringLiteral("~/w")),
              QStringLiteral("host:21/home/u/~/w"));
    // The slash of "/" is not doubled and the one that ends the added part is dropped. An empty
    // part gives the base back.
    EXPECT_EQ(joinPath(QStringLiteral("/"), QStringLiteral("book/")), QStringLiteral("/book"));
    EXPECT_EQ(joinPath(QStringLiteral("/"), QString()), QStringLiteral("/"));
}

TEST(FtpPathTest, EveryNameIsPercentEncodedAndKeepsItsSlashes)
{
    // Names are encoded byte by byte in UTF-8, so "é" becomes the two escapes %C3%A9. "%" itself
    // becomes %25, or "100%" could be read as the start of an escape. Slashes stay as they are,
    // doubled ones too, since they carry the meaning of the address.
    EXPECT_EQ(encodePath(QStringLiteral("//home/u//my file #1?.txt")), QByteArray("//home/u//my%20file%20%231%3F.txt"));
    EXPECT_EQ(encodePath(QStringLiteral("/100%/~u/caf\u00e9")), QByteArray("/100%25/%7Eu/caf%C3%A9"));
    // FTP commands end at a line break, so a name holding one would split its command in two.
    // Spaces, tabs and "#" do no such harm.
    EXPECT_TRUE(holdsLineBreak(QStringLiteral("a\r\nb")));
    EXPECT_TRUE(holdsLineBreak(QStringLiteral("a\nb")));
    EXPECT_FALSE(holdsLineBreak(QStringLiteral("a b\t#")));
}

TEST(FtpPathTest, UploadAddressesWalkFromTheRootIntoTheLoginFolder)
{
    Upload upload;
    upload.setProtocolPrefix(QStringLiteral("ftp"));
    upload.setHostname(QStringLiteral("ftp://h"));
    upload.setPort(21);
    const FileTransfer file(QStringLiteral("/tmp/x"), QStringLiteral("/www/book/index.html"));
    // The scheme appears once although both the prefix and the host name carry it. The login
    // folder "/home/u" follows the slash after the port, which gives "21//home/u" and then the
    // remote path.
    EXPECT_EQ(UploadOperation::urlForTransfer(upload, file, QByteArray("/home/u")),
              QByteArray("ftp://h:21//home/u/www/book/index.html"));
    // A base folder written without "/" is inside the login folder just the same.
    const FileTransfer relative(QStringLiteral("/tmp/x"), QStringLiteral("www/book/index.html"));
    EXPECT_EQ(UploadOperation::urlForTransfer(upload, relative, QByteArray("/home/u")),
              QByteArray("ftp://h:21//home/u/www/book/index.html"));
    // A login folder of "/" adds no name of its own, so two slashes follow the port and not three.
    EXPECT_EQ(UploadOperation::urlForTransfer(upload, file, QByteArray("/")),
              QByteArray("ftp://h:21//www/book/index.html"));
    // Without a reported login folder the address starts where the login arrives.
    EXPECT_EQ(UploadOperation::urlForTransfer(upload, file, std::nullopt),
              QByteArray("ftp://h:21/www/book/index.html"));
    // The last argument receives the same address unencoded, for people to read. The encoded one
    // needs %23 for "#", which would otherwise begin a fragment and cut the file name short.
    QString readable;
    const FileTransfer named(QStringLiteral("/tmp/x"), QStringLiteral("/www/my #1 caf\u00e9.txt"));
    EXPECT_EQ(UploadOperation::urlForTransfer(upload, named, QByteArray("/home/u"), &readable),
              QByteArray("ftp://h:21//home/u/www/my%20%231%20caf%C3%A9.txt"));
    EXPECT_EQ(readable, QStringLiteral("ftp://h:21//home/u/www/my #1 caf\u00e9.txt"));
}

TEST(FtpFailureTextTest, TextsNameTheRecordButNeverThePassword)
{
    Upload record;
    record.setProtocolPrefix(QStringLiteral("ftp"));
    record.setHostname(QStringLiteral("example.org"));
    record.setPort(2121);
    record.setPath(QStringLiteral("www"));
    record.setUsername(QStringLiteral("anna"));
    record.setPassword(QStringLiteral("hidden-word"));
    const struct
    {
        // Holds curl's result codes and also -1, which is not one of them and stands for an empty
        // list of files. Codes without a text of their own, 0 and 12 here, get the "Unhandled"
        // text with their number.
        int code;
        const char *text;
    } cases[] = {
        {-1, "No files found to upload."},
        {CURLE_LOGIN_DENIED, "Invalid login for anna@example.org"},
        {12, "Unhandled Status Code: 12"},
        {0, "Unhandled Status Code: 0"},
        {CURLE_COULDNT_CONNECT, "Couldn't connect to host example.org on port 2121"},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out to host example.org"},
        {CURLE_REMOTE_DISK_FULL, "Remote disk is full ftp://anna@example.org:2121/www"},
        {CURLE_REMOTE_FILE_NOT_FOUND, "Remote directory not found example.org:www"},
        {CURLE_QUOTE_ERROR, "ftp quote command invalid"},
        {CURLE_PEER_FAILED_VERIFICATION, "The certificate of example.org could not be verified"},
    };
    for (const auto &c : cases) {
        const QString text = getFailureDetailsForStatus(c.code, record);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
    // Goes past the table so that a text added later for another code is checked too. The password
    // is unlike the record's other values, so a match can only come from the password itself.
    for (int code = -1; code < 100; ++code)
        EXPECT_FALSE(getFailureDetailsForStatus(code, record).contains(QStringLiteral("hidden-word"))) << code;
}

// Each folder is walked at the place where its name sorts, so everything in "data" comes before
// "empty" and "index.html". A folder that gives no file to send is listed as a marker named
// ".empty", which keeps it from being lost.
TEST(FtpTransferListTest, WalksDepthFirstWithHiddenFilesAndMarkers)
{
    const QString book = bw::test::makeBook(bw::test::makeTempFolder());
    double total = 0;
    const QList<FileTransferPtr> transfers = enumerateFilesToUpload({book}, QStringLiteral("/www"), &total);
    QStringList seen;
    // Putting the flag into the text lets one comparison check order, paths and markers together.
    for (const FileTransferPtr &t : transfers)
        seen.append((t->isEmptyDirectory() ? QStringLiteral("marker ") : QString()) + t->remotePath());
    EXPECT_EQ(seen, (QStringList{
                        QStringLiteral("/www/My Book/.htaccess"),
                        QStringLiteral("marker /www/My Book/broken/.empty"),
                        QStringLiteral("/www/My Book/data/deep/x #1 caf\u00e9.txt"),
                        QStringLiteral("/www/My Book/data/pages.xml"),
                        QStringLiteral("marker /www/My Book/empty/.empty"),
                        QStringLiteral("/www/My Book/index.html"),
                        QStringLiteral("/www/My Book/start.html"),
                    }));
    EXPECT_EQ(transfers[6]->totalBytes(), 6.0); // the link's target
    EXPECT_EQ(transfers[1]->totalBytes(), 0.0);
    // The five files make 25 bytes. The two markers add nothing and the link adds the 6 bytes of
    // its target.
    EXPECT_EQ(total, 4 + 1 + 8 + 6 + 6);
}

TEST(FtpTransferListTest, SingleFilesEmptyFoldersAndMissingPaths)
{
    const QString folder = bw::test::makeTempFolder();
    bw::test::writeFile(folder + QStringLiteral("/one.txt"), "12345");
    QDir().mkpath(folder + QStringLiteral("/hollow"));
    double total = 0;
    const auto transfers = enumerateFilesToUpload(
        {folder + QStringLiteral("/one.txt"), folder + QStringLiteral("/hollow"), folder + QStringLiteral("/gone")},
        QStringLiteral("www"), &total);
    // The checks below index the list, so a wrong size has to end the test here.
    ASSERT_EQ(transfers.size(), 3);
    EXPECT_EQ(transfers[0]->remotePath(), QStringLiteral("www/one.txt"));
    EXPECT_EQ(transfers[1]->remotePath(), QStringLiteral("www/hollow/.empty"));
    EXPECT_TRUE(transfers[1]->isEmptyDirectory());
    // A path that is not there keeps its place in the list and is flagged, while adding nothing to
    // the total of 5 bytes.
    EXPECT_EQ(transfers[2]->remotePath(), QStringLiteral("www/gone"));
    EXPECT_TRUE(transfers[2]->fileNotFound());
    EXPECT_EQ(total, 5.0);
}
