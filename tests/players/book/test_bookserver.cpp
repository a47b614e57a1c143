// The player's file server: path rules, ranges and content types as functions,
// then a real server on 127.0.0.1 answering real clients.
#include "bookserver.h"
#include "httpclient.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace bw::bookplayer;
using bw::test::HttpAnswer;

namespace {

struct PathCase
{
    const char *encoded;
    // Holds one of three results: a relative path, an empty string for the folder itself, or no
    // value when the request is refused.
    std::optional<QString> expected;
};

TEST(BookServerPaths, CanonicalPathsDecodeAndStayInsideTheFolder)
{
    // Decoding comes before the dot steps are resolved, so %2e%2e counts as "..". Going up is
    // allowed while it stays inside: /content/../index.html is fine, while /a/b/../../../x goes
    // two down and three up and is refused. Backslashes, a zero byte, incomplete escapes and bytes
    // that are not UTF-8 are refused too, encoded or not where both are possible.
    const QList<PathCase> cases = {
        {"/index.html", QStringLiteral("index.html")},
        {"/data/bookinfo.xml", QStringLiteral("data/bookinfo.xml")},
        {"/a/./b//c.js", QStringLiteral("a/b/c.js")},
        {"/content/../index.html", QStringLiteral("index.html")},
        {"/content%2Fpages%2F1.jpg", QStringLiteral("content/pages/1.jpg")},
        {"/my%20book/page%201.html", QStringLiteral("my book/page 1.html")},
        {"/%E4%B8%AD.html", QString::fromUtf8("\xe4\xb8\xad.html")},
        {"/", QString()},
        {"", QString()},
        {"/../", std::nullopt},
        {"/..", std::nullopt},
        {"/%2e%2e/", std::nullopt},
        {"/%2E%2E/index.html", std::nullopt},
        {"/..%2f", std::nullopt},
        {"/..%2Fsecret.txt", std::nullopt},
        {"/content/../../secret.txt", std::nullopt},
        {"/a/b/../../../x", std::nullopt},
        {"/a%5cb.html", std::nullopt},
        {"/..%5c..%5csecret.txt", std::nullopt},
        {"/a\\b.html", std::nullopt},
        {"/index.html%00.png", std::nullopt},
        {"/%zz", std::nullopt},
        {"/%2", std::nullopt},
        {"/%ff.html", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoded);
        // Comparing the optionals tells "refused" from "the folder itself", which a comparison of
        // plain strings would not.
        EXPECT_EQ(canonicalRequestPath(QByteArray(c.encoded)), c.expected);
    }
}

// A small book folder with a file beside it that must stay out of reach. It is used directly by
// tests of the path functions and extended by RunningBookServer.
class BookFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        base = bw::test::makeTempFolder(QStringLiteral("bookserver"));
        // The served folder is one level below base, so there is room for a file that is near the
        // book but outside it.
        root = base + QStringLiteral("/template");
        ASSERT_TRUE(bw::test::writeFile(root + QStringLiteral("/index.html"), startPage));
        ASSERT_TRUE(bw::test::writeFile(root + QStringLiteral("/data/bookinfo.xml"), "<bookinfo title=\"T\"/>"));
        ASSERT_TRUE(bw::test::writeFile(base + QStringLiteral("/secret.txt"), secret));
        video.resize(300000);
        // The i / 251 part keeps the pattern from repeating every 256 bytes, so a block that is
        // lost, doubled or swapped shows up. Byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1.
        for (qsizetype i = 0; i < video.size(); ++i)
            video[i] = char((i * 7 + i / 251) & 0xff);
        ASSERT_TRUE(bw::test::writeFile(root + QStringLiteral("/content/videos/clip.mp4"), video));
        // An empty file is a valid answer and has to be kept apart from a missing one.
        ASSERT_TRUE(bw::test::writeFile(root + QStringLiteral("/empty.txt"), QByteArray()));
        // A link out of the folder and one that stays inside it.
        ASSERT_TRUE(QFile::link(base + QStringLiteral("/secret.txt"), root + QStringLiteral("/leak.txt")));
        // Through this link /up/secret.txt leads outside although the request has no ".." in it.
        // Only resolving links on disk reveals that; checking the text of the path does not.
        ASSERT_TRUE(QFile::link(base, root + QStringLiteral("/up")));
        ASSERT_TRUE(QFile::link(root + QStringLiteral("/index.html"), root + QStringLiteral("/start.html")));
    }

    QString base;
    QString root;
    QByteArray video;
    const QByteArray startPage = "<html><body>the start page of the book</body></html>";
    const QByteArray secret = "a file beside the book that must never be served";
};

TEST_F(BookFolder, ResolvesOnlyRegularFilesInsideTheFolder)
{
    // The results have their links resolved, so the expected paths are built from the resolved
    // root as well.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    EXPECT_EQ(resolveRequestPath(root, "/index.html"), canonicalRoot + QStringLiteral("/index.html"));
    EXPECT_EQ(resolveRequestPath(root, "/data/../data/bookinfo.xml"),
              canonicalRoot + QStringLiteral("/data/bookinfo.xml"));
    // A link that stays inside answers with the file it points to.
    EXPECT_EQ(resolveRequestPath(root, "/start.html"), canonicalRoot + QStringLiteral("/index.html"));

    const QByteArray outsideAbsolute = QFileInfo(base + QStringLiteral("/secret.txt")).absoluteFilePath().toUtf8();
    // Folders and missing files are refused like paths that lead outside. The absolute path is
    // tried as it is and fully percent-encoded, where its slashes become %2F and appear only after
    // decoding.
    const QList<QByteArray> refused = {
        "/",
        "/data",
        "/data/",
        "/missing.html",
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/leak.txt",
        "/up/secret.txt",
        outsideAbsolute,
        "/" + outsideAbsolute.toPercentEncoding(),
    };
    for (const QByteArray &path : refused) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(resolveRequestPath(root, path), std::nullopt);
    }
}

// first and last matter only for Partial. The other rows carry 0 and -1 as fillers, which the test
// does not compare.
struct RangeCase
{
    const char *header;
    ByteRange::Kind kind;
    qint64 first;
    qint64 last;
};

TEST(BookServerRanges, SingleByteRangesOfAHundredByteFile)
{
    using K = ByteRange::Kind;
    // The valid positions are 0 to 99. An end beyond the file is cut, so 90-200 becomes 90-99, and
    // a suffix counts from the end: -10 starts at 100 - 10 = 90, -500 at 0. A start at or past 100
    // can't be satisfied. Headers that are reversed, multiple, in another unit, unreadable or too
    // large for the number type are ignored, which means the whole file.
    const QList<RangeCase> cases = {
        {"", K::Whole, 0, -1},
        {"bytes=0-9", K::Partial, 0, 9},
        {"bytes=10-", K::Partial, 10, 99},
        {"bytes=90-200", K::Partial, 90, 99},
        {"bytes=-10", K::Partial, 90, 99},
        {"bytes=-500", K::Partial, 0, 99},
        {"BYTES=5-5", K::Partial, 5, 5},
        {" bytes=99-99 ", K::Partial, 99, 99},
        {"bytes=100-", K::Unsatisfiable, 0, -1},
        {"bytes=150-160", K::Unsatisfiable, 0, -1},
        {"bytes=-0", K::Unsatisfiable, 0, -1},
        {"bytes=9-3", K::Whole, 0, -1},
        {"bytes=0-1,5-6", K::Whole, 0, -1},
        {"items=0-9", K::Whole, 0, -1},
        {"bytes=a-9", K::Whole, 0, -1},
        {"bytes=-", K::Whole, 0, -1},
        {"bytes=5", K::Whole, 0, -1},
        {"bytes=99999999999999999999999-", K::Whole, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        const ByteRange range = parseByteRange(QByteArray(c.header), 100);
        EXPECT_EQ(range.kind, c.kind);
        if (c.kind == K::Partial) {
            EXPECT_EQ(range.first, c.first);
            EXPECT_EQ(range.last, c.last);
        }
    }
    // An empty file has no byte to start from, so even bytes=0- can't be satisfied, although it
    // would be valid for any longer file.
    EXPECT_EQ(parseByteRange("bytes=0-", 0).kind, K::Unsatisfiable);
    EXPECT_EQ(parseByteRange("bytes=-5", 0).kind, K::Unsatisfiable);
}

TEST(BookServerTypes, ContentTypesFollowTheExtension)
{
    // The case of the extension does not matter, and only a dot in the last part of the path
    // counts: dir.v2/README has no extension. Unknown extensions get the general binary type.
    const QList<QPair<QString, QByteArray>> cases = {
        {QStringLiteral("index.html"), "text/html; charset=utf-8"},
        {QStringLiteral("js/viewer.js"), "application/javascript; charset=utf-8"},
        {QStringLiteral("css/book.CSS"), "text/css; charset=utf-8"},
        {QStringLiteral("data/pages.xml"), "application/xml"},
        {QStringLiteral("content/pages/1.png"), "image/png"},
        {QStringLiteral("content/pages/1.JPG"), "image/jpeg"},
        {QStringLiteral("content/images/a.gif"), "image/gif"},
        {QStringLiteral("icons/zoom.svg"), "image/svg+xml"},
        {QStringLiteral("content/audios/a.mp3"), "audio/mpeg"},
        {QStringLiteral("content/videos/v.mp4"), "video/mp4"},
        {QStringLiteral("main.swf"), "application/x-shockwave-flash"},
        {QStringLiteral("data/search.json"), "application/json"},
        {QStringLiteral("fonts/a.woff"), "font/woff"},
        {QStringLiteral("fonts/a.woff2"), "font/woff2"},
        {QStringLiteral("README"), "application/octet-stream"},
        {QStringLiteral("dir.v2/README"), "application/octet-stream"},
        {QStringLiteral("archive.xyz"), "application/octet-stream"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        EXPECT_EQ(contentTypeFor(c.first), c.second);
    }
}

class RunningBookServer : public BookFolder
{
protected:
    void SetUp() override
    {
        // The folder has to exist first, because root is set there and handed to the server in the
        // next line.
        BookFolder::SetUp();
        server = std::make_unique<BookServer>(root);
        // Port 0: any free port, so that these tests never meet a running player.
        port = server->startOnFirstFreePort(0, 0);
        // 0 would mean that no port could be opened, and every request after that would fail for
        // the wrong reason.
        ASSERT_NE(port, 0);
    }
    QString url(const char *path) const
    {
        // The path is filled in last on purpose: in /data%2Fbookinfo.xml the %2 looks like a
        // placeholder, and a later arg() call would replace it.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
    }

    // A pointer, because the server can be created only once SetUp() knows the folder. It is
    // destroyed before the members of BookFolder.
    std::unique_ptr<BookServer> server;
    quint16 port = 0;
};

TEST_F(RunningBookServer, ListensOnTheLoopbackAddressOnly)
{
    // One start opens one listening socket, so checking the first address covers all of them.
    ASSERT_EQ(server->servers().size(), 1);
    EXPECT_EQ(server->servers().first()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

TEST_F(RunningBookServer, AnswersGetAndHeadWithTheFile)
{
    const HttpAnswer page = bw::test::httpRequest("GET", url("/index.html"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, startPage);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.header("Accept-Ranges"), "bytes");

    const HttpAnswer head = bw::test::httpRequest("HEAD", url("/index.html"));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    // HEAD announces the length that GET would send, although no body follows.
    EXPECT_EQ(head.header("Content-Length"), QByteArray::number(startPage.size()));

    // A whole file larger than one read of the server arrives intact.
    const HttpAnswer clip = bw::test::httpRequest("GET", url("/content/videos/clip.mp4"));
    EXPECT_EQ(clip.status, 200);
    EXPECT_EQ(clip.header("Content-Type"), "video/mp4");
    EXPECT_EQ(clip.body, video);

    const HttpAnswer empty = bw::test::httpRequest("GET", url("/empty.txt"));
    // An empty file is answered with 200 and no body, not treated as missing.
    EXPECT_EQ(empty.status, 200);
    EXPECT_TRUE(empty.body.isEmpty());

    // The encoded slash separates folders just as a plain one does, in line with the path rules
    // tested above.
    const HttpAnswer encoded = bw::test::httpRequest("GET", url("/data%2Fbookinfo.xml"));
    EXPECT_EQ(encoded.status, 200);
    EXPECT_EQ(encoded.body, "<bookinfo title=\"T\"/>");
}

TEST_F(RunningBookServer, RefusesOtherMethods)
{
    for (const QByteArray verb : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        SCOPED_TRACE(verb.toStdString());
        // The file exists, so the refusal can only come from the method and not from the path.
        const HttpAnswer answer = bw::test::httpRequest(verb, url("/index.html"));
        EXPECT_EQ(answer.status, 405);
        EXPECT_EQ(answer.header("Allow"), "GET, HEAD");
    }
}

TEST_F(RunningBookServer, AnswersSingleRangesSoVideosCanSeek)
{
    struct Case
    {
        const char *range;
        qint64 first;
        qint64 last;
    };
    const qint64 size = video.size();
    // With 300000 bytes the last position is 299999. bytes=-4096 therefore starts at 295904, and
    // 299990-400000 is cut to the last 10 bytes.
    const QList<Case> cases = {
        {"bytes=0-0", 0, 0},
        {"bytes=1000-1999", 1000, 1999},
        {"bytes=200000-", 200000, size - 1},
        {"bytes=-4096", size - 4096, size - 1},
        {"bytes=299990-400000", 299990, size - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        const HttpAnswer answer = bw::test::httpRequest("GET", url("/content/videos/clip.mp4"), {{"Range", c.range}});
        EXPECT_EQ(answer.status, 206);
        // The header names the range really sent and the full size, for example "bytes
        // 1000-1999/300000", and not the end that was asked for when that was cut.
        EXPECT_EQ(answer.header("Content-Range"), QByteArray("bytes ") + QByteArray::number(c.first) + '-'
                                                      + QByteArray::number(c.last) + '/' + QByteArray::number(size));
        // Both ends are included, so the length is last - first + 1: 1000-1999 gives 1000 bytes.
        EXPECT_EQ(answer.body, video.mid(c.first, c.last - c.first + 1));
    }

    // A range applies to HEAD as well: the length is that of the part, 10 bytes, and the body
    // stays empty.
    const HttpAnswer head = bw::test::httpRequest("HEAD", url("/content/videos/clip.mp4"), {{"Range", "bytes=10-19"}});
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(head.header("Content-Length"), "10");
    EXPECT_TRUE(head.body.isEmpty());

    // 300000 is one past the last byte and so the smallest start that fails. The answer gives the
    // size after a star, which tells the client what it could ask for.
    const HttpAnswer beyond =
        bw::test::httpRequest("GET", url("/content/videos/clip.mp4"), {{"Range", "bytes=300000-"}});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */" + QByteArray::number(size));
    EXPECT_TRUE(beyond.body.isEmpty());

    // Several ranges at once: the whole file.
    const HttpAnswer several =
        bw::test::httpRequest("GET", url("/content/videos/clip.mp4"), {{"Range", "bytes=0-1,4-5"}});
    EXPECT_EQ(several.status, 200);
    EXPECT_EQ(several.body, video);
}

TEST_F(RunningBookServer, NeverServesAFileOutsideTheFolder)
{
    const QByteArray outside = QFileInfo(base + QStringLiteral("/secret.txt")).absoluteFilePath().toUtf8();
    // On top of the dot and slash variants, the list has both links that lead outside, the
    // absolute path alone, behind a second slash and as part of a full URL, a name with a zero
    // byte, and the folder itself.
    const QList<QByteArray> targets = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/..%2Fsecret.txt",
        "/../",
        "/%2e%2e/",
        "/..%2f",
        "/content/../../secret.txt",
        "/..%5csecret.txt",
        "/leak.txt",
        "/up/secret.txt",
        outside,
        "/" + outside,
        "http://127.0.0.1" + outside,
        "/index.html%00",
        "/",
    };
    for (const QByteArray &target : targets) {
        SCOPED_TRACE(target.toStdString());
        const HttpAnswer answer = bw::test::rawRequest(port, "GET", target);
        EXPECT_EQ(answer.status, 404);
        EXPECT_FALSE(answer.body.contains(secret));
    }
    // The same connection rules hold for a plain, good request.
    const HttpAnswer good = bw::test::rawRequest(port, "GET", "/index.html");
    // This shows that the raw client can fetch a file at all; without it, the 404 answers above
    // would prove little.
    EXPECT_EQ(good.status, 200);
    EXPECT_EQ(good.body, startPage);
}

TEST_F(BookFolder, LogsEachTakenPortAndTakesTheNextFreeOne)
{
    // Two ports in a row, the first one held by someone else.
    QTcpServer holder;
    // The system picks a free port here, and that port then plays the taken one.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 taken = holder.serverPort();
    QTcpServer probe;
    // A neighbouring port in use says nothing about the server, so the test is skipped and not
    // failed.
    if (!probe.listen(QHostAddress::LocalHost, quint16(taken + 1)))
        GTEST_SKIP() << "the port after the taken one is in use here";
    // The probe has to let go of the port before the server tries it.
    probe.close();

    QStringList logged;
    // A Qt message handler is a plain function pointer, so the lambda can't capture the list. It
    // reaches it through this static pointer, which is set before the handler is installed.
    static QStringList *sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { sink->append(message); });
    BookServer server(root);
    const quint16 port = server.startOnFirstFreePort(taken, quint16(taken + 1));
    // The old handler comes back before the checks, so that their own output is not collected. It
    // also must not stay installed after logged is gone, since sink would then point to a dead
    // list.
    qInstallMessageHandler(previous);

    EXPECT_EQ(port, quint16(taken + 1));
    // One line for the taken port and none for the successful start.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("HTTP Server start error "))) << logged.first().toStdString();

    // Nothing free at all (the first server now holds the second port): 0, and
    // one line per port.
    logged.clear();
    qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { sink->append(message); });
    // The first server is still alive and holds the second port, so both ports of the range are
    // now taken.
    BookServer blocked(root);
    EXPECT_EQ(blocked.startOnFirstFreePort(taken, quint16(taken + 1)), 0);
    qInstallMessageHandler(previous);
    EXPECT_EQ(logged.size(), 2);
}

} // namespace

namespace {

// What one connection brought back: every byte until the server closed it, or until
// the time ran out with the connection still open.
struct Exchange
{
    // Status lines, headers and bodies of all answers, one after another and unparsed.
    QByteArray received;
    bool closedByServer = false;
};

// Sends the requests at once on one connection and collects what comes back until the
// server closes it or timeoutMs passes; the server lives in this thread.
Exchange exchange(quint16 port, const QList<QByteArray> &requests, int timeoutMs)
{
    Exchange out;
    QTcpSocket socket;
    // A blocking wait on the socket would also stop the server, which needs this thread's event
    // loop to answer. Running a loop here drives both sides. It is declared after the socket and
    // so destroyed before it; the connections that use it as context are gone by the time an open
    // socket is closed.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        // All requests are written without waiting for answers, so the server can find the second
        // one behind the first in the same data.
        for (const QByteArray &request : requests)
            socket.write(request);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { out.received += socket.readAll(); });
    // This side does not close the socket while the loop runs, so a disconnect means that the
    // other end did. It ends the wait early.
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] {
        out.closedByServer = true;
        loop.quit();
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // The timer also ends the wait when no connection comes up. The result is then empty, with
    // closedByServer false.
    timeout.start(timeoutMs);
    loop.exec();
    // Picks up bytes that arrived but were not yet delivered when the loop stopped.
    out.received += socket.readAll();
    return out;
}

} // namespace

TEST(BookServerLimits, RequestHeadsAreCountedRequestAfterRequest)
{
    using Verdict = RequestHeadLimit::Verdict;
    const QByteArray fine = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    struct Case
    {
        const char *name;
        QList<QByteArray> pieces; // fed one after another
        Verdict verdict;
    };
    // Twice the limit for a request line, so one piece is already too long when it belongs to that
    // line.
    const QByteArray longValue(kMaxRequestLine * 2, 'a');
    // The small request has 45 bytes, so 5000 of them make 225,000: the count has to start again
    // after each head. The header case "up to the limit" ends 17 bytes below it (16 + 3 - 40 + 4).
    // The line limit applies to the first line only, so an endless header is reported as a head
    // that is too large. In the last case the 6-byte lines alone exceed the head limit.
    const Case cases[] = {
        {"many small requests on one connection", QList<QByteArray>(5000, fine), Verdict::Fine},
        {"a head in single bytes",
         [&] {
             // Fed this way, the blank line that ends the head is spread over four calls and still
             // has to be recognised.
             QList<QByteArray> bytes;
             for (const char c : fine)
                 bytes << QByteArray(1, c);
             return bytes;
         }(),
         Verdict::Fine},
        {"header lines up to the limit",
         {"GET / HTTP/1.1\r\n", QByteArray("X: ") + QByteArray(kMaxRequestHead - 40, 'b') + "\r\n\r\n"},
         Verdict::Fine},
        {"a request line beyond its limit", {"GET /" + longValue}, Verdict::RequestLineTooLong},
        {"one endless header line",
         {"GET / HTTP/1.1\r\nX-Big: ", longValue, longValue, longValue, longValue, longValue},
         Verdict::HeadTooLarge},
        {"many header lines",
         {"GET / HTTP/1.1\r\n", QByteArray("X: y\r\n").repeated(kMaxRequestHead / 6 + 1)},
         Verdict::HeadTooLarge},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh counter, since it carries its state from one piece to the next.
        RequestHeadLimit limit;
        Verdict verdict = Verdict::Fine;
        // Only the verdict after the last piece is compared, so a limit passed on an earlier piece
        // must still be reported by later calls.
        for (const QByteArray &piece : c.pieces)
            verdict = limit.feed(piece);
        EXPECT_EQ(verdict, c.verdict) << c.name;
    }
    // The option is found anywhere in a comma-separated list and in any case. An empty value, as
    // for a missing header, does not ask to close.
    EXPECT_TRUE(asksToClose("close"));
    EXPECT_TRUE(asksToClose("keep-alive, Close"));
    EXPECT_FALSE(asksToClose("keep-alive"));
    EXPECT_FALSE(asksToClose(""));
}

TEST_F(RunningBookServer, OversizedHeadsAreRefusedAndTheConnectionClosed)
{
    // One header line of 4 MB: answered after the first 64 KB, the rest read and dropped.
    const QByteArray endless = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + QByteArray(4 << 20, 'a');
    // The limit of 10 seconds is half of what exchange() would wait, so passing it shows that the
    // server ended the connection and the timer did not.
    QElapsedTimer clock;
    clock.start();
    const Exchange big = exchange(port, {endless}, 20000);
    EXPECT_TRUE(big.received.startsWith("HTTP/1.1 431 ")) << big.received.left(200).constData();
    EXPECT_TRUE(big.closedByServer);
    EXPECT_LT(clock.elapsed(), 10000);

    // The line is 15 bytes over the limit, counting "GET /", and has no line end. The server has
    // to decide without seeing the end of the line, and it answers 400 here, not 431.
    const Exchange longLine = exchange(port, {"GET /" + QByteArray(kMaxRequestLine + 10, 'x')}, 20000);
    EXPECT_TRUE(longLine.received.startsWith("HTTP/1.1 400 ")) << longLine.received.left(200).constData();
    EXPECT_TRUE(longLine.closedByServer);

    // The server still answers everyone else.
    EXPECT_EQ(bw::test::httpRequest("GET", url("/index.html")).status, 200);
}

TEST_F(RunningBookServer, ConnectionCloseIsHonouredAndKeepAliveKept)
{
    // Starts with a space because it is put straight after the method and path of each case.
    const QByteArray head = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    struct Case
    {
        QByteArray request;
        QByteArray body; // expected at the end of what came back
    };
    // Every byte string ends with an empty one, so the last three rows check only that an answer
    // came and that the connection was closed. The video row shows that closing waits until all
    // 300000 bytes are sent.
    const Case cases[] = {
        {"GET /index.html" + head, startPage}, {"GET /content/videos/clip.mp4" + head, video},
        {"HEAD /index.html" + head, {}},       {"GET /missing.html" + head, {}},
        {"POST /index.html" + head, {}},
    };
    for (const Case &c : cases) {
        const Exchange answer = exchange(port, {c.request}, 20000);
        EXPECT_TRUE(answer.closedByServer) << c.request.constData();
        EXPECT_TRUE(answer.received.startsWith("HTTP/1.1 ")) << c.request.constData();
        EXPECT_TRUE(answer.received.endsWith(c.body)) << c.request.constData() << " " << answer.received.size();
    }

    // Without it, two requests share one connection, which stays open.
    const QByteArray keep = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The connection stays open, so this call takes its full 1.5 seconds. That is why the time is
    // much shorter than in the other calls.
    const Exchange kept = exchange(port, {keep, keep}, 1500);
    EXPECT_FALSE(kept.closedByServer);
    // The start page does not contain this text, so the count is the number of successful answers.
    EXPECT_EQ(kept.received.count("HTTP/1.1 200"), 2) << kept.received.constData();
}
