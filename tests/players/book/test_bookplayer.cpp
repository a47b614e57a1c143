// The player program itself, started (offscreen) from book applications laid out
// the way publishing lays them out: a copy of a player application from the
// bundle folder with a small book in Contents/Resources/template.
#include "httpclient.h"
#include "playerbundle.h"
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTcpServer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using bw::test::HttpAnswer;

namespace {

// The script clicks the link as soon as the page loads. Its target is a new window, so each run
// asks for one without any user input, and the first player test looks for that request in the
// report. Answers are compared with this text byte for byte.
const QByteArray startPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Start</title></head><body>\n"
    "<p>the start page of the test book</p>\n"
    "<a id=\"away\" target=\"_blank\" href=\"http://example.invalid/elsewhere.html\">away</a>\n"
    "<script>document.getElementById('away').click();</script>\n"
    "</body></html>\n";
// Tests write this text outside the template folder and then check that no answer contains it, so
// a wrong status and leaked content are told apart.
const QByteArray secret = "a file beside the book that must never be served";

// The title goes into the attribute as it is, so callers escape it themselves: a book called "Seen
// & Ufer" is passed as "Seen &amp; Ufer".
QByteArray bookinfo(const QByteArray &title)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<bookinfo title=\"" + title
           + "\" pagewidth=\"400\" pageheight=\"600\"/>\n";
}

// Copies a folder tree, keeping each file's permissions (the program stays executable).
bool copyTree(const QString &from, const QString &to)
{
    // The iterator below lists only what is inside the source folder, so the top folder of the
    // copy is made here. mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(to))
        return false;
    // Without the Hidden flag, files whose names start with a dot would be left out of the copy.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The path relative to the source is put under the new root: Contents/Info.plist inside
        // the source becomes <to>/Contents/Info.plist.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(info.filePath());
        if (info.isDir()) {
            // QFile::copy makes no folders, so a file relies on its folder having been listed and
            // created first.
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(info.filePath(), target) || !QFile::setPermissions(target, info.permissions())) {
            // QFile::copy does not overwrite, so copying onto an application that already exists
            // ends here. What was copied before a failure stays on disk.
            return false;
        }
    }
    return true;
}

// <where>/<name>.app: the player application playerName with the given book files.
QString makeBookApp(const QString &where, const QString &name, const QString &playerName,
                    const QList<QPair<QString, QByteArray>> &bookFiles)
{
    // The name may contain spaces and need not match playerName. The program inside keeps its own
    // name, which is why start() takes the player name separately.
    const QString app = where + QLatin1Char('/') + name + QStringLiteral(".app");
    const QString player = bw::test::buildPath(QStringLiteral("resources/%1.app").arg(playerName));
    // An empty string is the sign of failure, here and when a book file can't be written. Callers
    // assert on it before they start anything.
    if (!copyTree(player, app))
        return {};
    // Names in bookFiles are relative to the template folder. They are written after the copy,
    // because copyTree would refuse files that are already there.
    for (const auto &file : bookFiles) {
        if (!bw::test::writeFile(app + QStringLiteral("/Contents/Resources/template/") + file.first, file.second))
            return {};
    }
    return app;
}

QByteArray video()
{
    // Neighbouring bytes differ by 13 modulo 256, so a slice that starts one byte off no longer
    // matches. Byte 100 is 1300 & 0xff = 20 and byte 101 is 33.
    QByteArray bytes(20000, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13) & 0xff);
    return bytes;
}

// The ports that the player tries are the same for every player: the tests that
// start one take turns, across test programs too.
class PlayerProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Waits up to 15 minutes for a test in another program to let go of the lock. When this
        // fails, GoogleTest skips the test body but still runs TearDown, which finds no process to
        // kill.
        ASSERT_TRUE(portsLock.tryLock(15 * 60 * 1000));
        work = bw::test::makeTempFolder(QStringLiteral("bookplayer"));
    }

    // The first port from `from` that nobody holds right now.
    static quint16 firstFreePort(quint16 from)
    {
        // The counter is wider than a port number: a quint16 would wrap from 65535 to 0, and a
        // range ending there would never finish.
        for (quint32 port = from; port <= bw::bookplayer::lastPort; ++port) {
            // The probe lives for one round only, so the port it found is released again before
            // the player tries it. Call this before start(), since afterwards the player's own
            // port would count as taken.
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, quint16(port)))
                return quint16(port);
        }
        // 0 is never a port that a server listens on, so callers can test for it.
        return 0;
    }

    // Starts the player of a book application; it closes its window quitAfterMs
    // after the book has loaded and then tells what it showed.
    void start(const QString &app, const QString &playerName, int quitAfterMs)
    {
        // The player inherits the whole environment of the test and gets two additions: a platform
        // plugin that needs no display, and the delay after which it quits by itself. QProcess
        // reads these settings when it starts, so they come before start().
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("BRAMWICK_PLAYER_QUIT_AFTER_MS"), QString::number(quitAfterMs));
        process.setProcessEnvironment(env);
        // Started from an unrelated folder: the player finds its book from its own path.
        process.setWorkingDirectory(work);
        // The program gets no arguments, so nothing on the command line tells it where the book
        // is.
        process.start(app + QStringLiteral("/Contents/MacOS/") + playerName, {});
        ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
    }

    // Waits for the player to end (killing it when it does not) and reads what it said.
    void finish()
    {
        // The three minutes cover loading the book as well as the quit delay given to start().
        if (!process.waitForFinished(180000)) {
            process.kill();
            // The second wait lets the killed process really end, so that the output and exit
            // status read below are final.
            process.waitForFinished(30000);
            ADD_FAILURE() << "the player did not quit on its own";
        }
        // Both streams are read after the process has ended, so they are complete. They replace
        // the text of an earlier run, while report below is only appended to.
        stdoutText = QString::fromUtf8(process.readAllStandardOutput());
        stderrLines = QString::fromUtf8(process.readAllStandardError()).split(QLatin1Char('\n'));
        for (const QString &line : stdoutText.split(QLatin1Char('\n'))) {
            const qsizetype colon = line.indexOf(QStringLiteral(": "));
            if (colon > 0)
                report.append({line.left(colon), line.mid(colon + 2)});
        }
        // A player killed above fails here too, since a kill does not count as a normal exit.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << stderrText().toStdString();
    }

    // Gives the first value for a key. The marker text keeps a key that was not printed apart from
    // one printed with an empty value.
    QString reported(const QString &key) const
    {
        for (const auto &entry : report) {
            if (entry.first == key)
                return entry.second;
        }
        return QStringLiteral("<missing>");
    }
    // Keeps the order of printing, so comparing with a list checks the number of entries as well
    // as their values.
    QStringList reportedAll(const QString &key) const
    {
        QStringList values;
        for (const auto &entry : report) {
            if (entry.first == key)
                values.append(entry.second);
        }
        return values;
    }
    // Counts lines that equal the text completely; a line with anything before or after it is not
    // counted. Use loggedStartingWith() for messages with a variable end.
    qsizetype loggedCount(const QString &line) const { return stderrLines.count(line); }
    qsizetype loggedStartingWith(const QString &prefix) const
    {
        qsizetype n = 0;
        for (const QString &line : stderrLines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QString stderrText() const { return stderrLines.join(QLatin1Char('\n')); }

    // A failed ASSERT can leave a test before finish() has run. The player is ended here so that
    // it does not keep its port into the next test.
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    // The file is in the shared temporary folder, where other test programs find it under the same
    // name. As the first member it is destroyed last, so the lock is still held while the process
    // member is cleaned up.
    QLockFile portsLock{QDir::tempPath() + QStringLiteral("/bramwick-book-player-ports.lock")};
    QString work;
    QProcess process;
    QString stdoutText;
    QStringList stderrLines;
    // Key and value pairs from standard output, in order. finish() adds to them, so a test that
    // runs the player more than once clears the list between runs.
    QList<QPair<QString, QString>> report;
};

TEST_F(PlayerProgram, ServesTheBookOnTheNextPortWhenTheFirstIsTaken)
{
    QTcpServer holder;
    // The result is not checked: if this fails, somebody else has the port, which serves the test
    // just as well. The second listen attempt below proves that it is taken either way.
    holder.listen(QHostAddress::LocalHost, bw::bookplayer::firstPort); // taken, by us or by another
    QTcpServer check;
    ASSERT_FALSE(check.listen(QHostAddress::LocalHost, bw::bookplayer::firstPort));
    const quint16 expected = firstFreePort(bw::bookplayer::firstPort + 1);
    ASSERT_NE(expected, 0);
    // This is not fatal. The requests below use the port that was found, so they stay meaningful
    // when it is a later one.
    EXPECT_EQ(expected, 23103) << "another program holds 23103 here; the player takes the next free port";

    const QByteArray clip = video();
    const QString app = makeBookApp(work, QStringLiteral("Served Book"), QStringLiteral("BramwickPlayer"),
                                    {{QStringLiteral("index.html"), startPage},
                                     {QStringLiteral("data/bookinfo.xml"), bookinfo("Served Book")},
                                     {QStringLiteral("content/videos/clip.mp4"), clip}});
    ASSERT_FALSE(app.isEmpty());
    ASSERT_TRUE(bw::test::writeFile(app + QStringLiteral("/Contents/Resources/secret.txt"), secret));
    ASSERT_TRUE(bw::test::writeFile(work + QStringLiteral("/secret.txt"), secret));

    // The player has to stay up while all the requests below are made, hence a longer delay than
    // in tests that only read the report.
    start(app, QStringLiteral("BramwickPlayer"), 5000);
    ASSERT_TRUE(bw::test::waitForListener(expected, 120000));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(expected);

    const HttpAnswer page = bw::test::httpRequest("GET", base + QStringLiteral("/index.html"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, startPage);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");

    const QByteArray outsideAbsolute = QFileInfo(work + QStringLiteral("/secret.txt")).absoluteFilePath().toUtf8();
    // The targets mix plain dots, encoded dots and an encoded slash, with and without a file name.
    // The absolute path starts with a slash, so it is a well-formed target by itself.
    const QList<QByteArray> outside = {
        "/../",
        "/%2e%2e/",
        "/..%2f",
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/..%2fsecret.txt",
        "/../../../../secret.txt",
        outsideAbsolute,
        "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/secret.txt",
    };
    for (const QByteArray &target : outside) {
        SCOPED_TRACE(target.toStdString());
        const HttpAnswer answer = bw::test::rawRequest(expected, "GET", target);
        // The refusal looks like a missing file, and the body is checked separately from the
        // status.
        EXPECT_EQ(answer.status, 404);
        EXPECT_FALSE(answer.body.contains(secret));
    }

    const HttpAnswer range =
        bw::test::httpRequest("GET", base + QStringLiteral("/content/videos/clip.mp4"), {{"Range", "bytes=100-199"}});
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.header("Content-Range"), "bytes 100-199/20000");
    EXPECT_EQ(range.header("Content-Type"), "video/mp4");
    // Both ends of a range count, so 100-199 is 100 bytes starting at offset 100.
    EXPECT_EQ(range.body, clip.mid(100, 100));

    // The report and the log are filled here, so the checks on them can't come earlier.
    finish();
    EXPECT_EQ(reported(QStringLiteral("port")), QString::number(expected));
    EXPECT_EQ(reported(QStringLiteral("address")), base + QStringLiteral("/index.html"));
    EXPECT_EQ(reported(QStringLiteral("loaded")), QStringLiteral("1"));
    // At least one, because every further port that was taken adds a line before the player
    // reaches a free one.
    EXPECT_GE(loggedStartingWith(QStringLiteral("HTTP Server start error ")), 1) << stderrText().toStdString();
    EXPECT_GE(loggedCount(QStringLiteral("frame loaded")), 1) << stderrText().toStdString();
    // The link with a new-window target went to the browser; the player window
    // still shows the start page.
    EXPECT_EQ(reportedAll(QStringLiteral("new window")),
              QStringList{QStringLiteral("http://example.invalid/elsewhere.html")});
}

TEST_F(PlayerProgram, TitleComesFromBookinfoThenFromTheBranding)
{
    struct Case
    {
        QString player;
        // Without a value no bookinfo.xml is written at all, which is a different case from a file
        // that has no title.
        std::optional<QByteArray> bookinfo;
        QString title;
    };
    // A readable title wins, with its entity decoded and its UTF-8 kept. A missing attribute,
    // broken XML and a missing file all fall back to the player's name. The literals are split
    // after \xbc because the letters b and e would otherwise be read as more hex digits.
    const QList<Case> cases = {
        {QStringLiteral("BramwickPlayer"),
         bookinfo("Seen &amp; Ufer \xc3\xbc"
                  "ber Jahre"),
         QString::fromUtf8("Seen & Ufer \xc3\xbc"
                           "ber Jahre")},
        {QStringLiteral("KestrovaPlayer"), bookinfo("Harbour Guide"), QStringLiteral("Harbour Guide")},
        {QStringLiteral("KestrovaPlayer"), QByteArray("<bookinfo pages=\"3\"/>"), QStringLiteral("KestrovaPlayer")},
        {QStringLiteral("BramwickPlayer"), QByteArray("<bookinfo title=\"unfinished"),
         QStringLiteral("BramwickPlayer")},
        {QStringLiteral("BramwickPlayer"), std::nullopt, QStringLiteral("BramwickPlayer")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QList<QPair<QString, QByteArray>> files = {{QStringLiteral("index.html"), startPage}};
        if (c.bookinfo)
            files.append({QStringLiteral("data/bookinfo.xml"), *c.bookinfo});
        // Each case needs its own folder name, since copyTree fails on files that already exist.
        const QString app = makeBookApp(work, QStringLiteral("Book %1").arg(++n), c.player, files);
        ASSERT_FALSE(app.isEmpty());
        start(app, c.player, 300);
        finish();
        EXPECT_EQ(reported(QStringLiteral("title")), c.title);
        EXPECT_EQ(reported(QStringLiteral("loaded")), QStringLiteral("1"));
        EXPECT_EQ(loggedCount(QStringLiteral("the book can't play")), 0);
        // reported() returns the first match, so without this the second case would see the title
        // of the first.
        report.clear();
    }
}

TEST_F(PlayerProgram, MissingStartPageIsLoggedAndThePlayerGoesOn)
{
    // Only the bookinfo is written, so the title can still be read although there is no index.html
    // to show.
    const QString app = makeBookApp(work, QStringLiteral("No Start"), QStringLiteral("BramwickPlayer"),
                                    {{QStringLiteral("data/bookinfo.xml"), bookinfo("Without a start page")}});
    ASSERT_FALSE(app.isEmpty());
    start(app, QStringLiteral("BramwickPlayer"), 300);
    finish();
    EXPECT_EQ(loggedCount(QStringLiteral("the book can't play")), 1) << stderrText().toStdString();
    // It still serves, titles its window and shows what the server answers.
    EXPECT_NE(reported(QStringLiteral("port")), QStringLiteral("0"));
    EXPECT_TRUE(reported(QStringLiteral("address")).endsWith(QStringLiteral("/index.html")));
    EXPECT_EQ(reported(QStringLiteral("title")), QStringLiteral("Without a start page"));
    // "loaded" is 1 even here: it tells that loading ended, not that the book's own start page was
    // found.
    EXPECT_EQ(reported(QStringLiteral("loaded")), QStringLiteral("1"));
}

TEST_F(PlayerProgram, MovedBookApplicationStartsFromItsOwnFolder)
{
    // Published into one folder, then the whole book folder moved elsewhere.
    const QString published = work + QStringLiteral("/published/Lake Book");
    const QString app = makeBookApp(
        published + QStringLiteral("/offline"), QStringLiteral("Lake Book"), QStringLiteral("BramwickPlayer"),
        {{QStringLiteral("index.html"), startPage}, {QStringLiteral("data/bookinfo.xml"), bookinfo("Lake Book")}});
    ASSERT_FALSE(app.isEmpty());
    const QString movedBook =
        bw::test::makeTempFolder(QStringLiteral("elsewhere")) + QStringLiteral("/Moved Lake Book");
    ASSERT_TRUE(QDir().rename(published, movedBook));
    // With the old path gone, a player that still used the folder it was published in would find
    // no book.
    ASSERT_FALSE(QFileInfo::exists(app));
    const QString movedApp = movedBook + QStringLiteral("/offline/Lake Book.app");

    // Nothing is held in this test, so the search starts at the first port, as the player's does.
    const quint16 expected = firstFreePort(bw::bookplayer::firstPort);
    ASSERT_NE(expected, 0);
    start(movedApp, QStringLiteral("BramwickPlayer"), 3000);
    ASSERT_TRUE(bw::test::waitForListener(expected, 120000));
    const HttpAnswer page =
        bw::test::httpRequest("GET", QStringLiteral("http://127.0.0.1:%1/index.html").arg(expected));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, startPage);

    finish();
    EXPECT_EQ(reported(QStringLiteral("port")), QString::number(expected));
    EXPECT_EQ(reported(QStringLiteral("title")), QStringLiteral("Lake Book"));
    EXPECT_EQ(reported(QStringLiteral("loaded")), QStringLiteral("1"));
    EXPECT_EQ(loggedCount(QStringLiteral("the book can't play")), 0);
}

TEST_F(PlayerProgram, WithoutAFreePortTheBookOpensFromItsFolder)
{
    // The servers must stay alive until the player has ended, or their ports would become free
    // again. A port that can't be taken here is already in use and needs no holder.
    std::vector<std::unique_ptr<QTcpServer>> holders;
    for (quint32 port = bw::bookplayer::firstPort; port <= bw::bookplayer::lastPort; ++port) {
        auto holder = std::make_unique<QTcpServer>();
        if (holder->listen(QHostAddress::LocalHost, quint16(port)))
            holders.push_back(std::move(holder));
    }
    const QString app = makeBookApp(
        work, QStringLiteral("Offline"), QStringLiteral("BramwickPlayer"),
        {{QStringLiteral("index.html"), startPage}, {QStringLiteral("data/bookinfo.xml"), bookinfo("Offline")}});
    ASSERT_FALSE(app.isEmpty());
    start(app, QStringLiteral("BramwickPlayer"), 300);
    finish();
    // Both ends of the range are tried, hence the + 1. The log must show one failed start for each
    // port.
    const int ports = bw::bookplayer::lastPort - bw::bookplayer::firstPort + 1;
    EXPECT_EQ(loggedStartingWith(QStringLiteral("HTTP Server start error ")), ports);
    EXPECT_EQ(reported(QStringLiteral("port")), QStringLiteral("0"));
    // The player reports a path with links resolved, so the expected one is made canonical too; a
    // temporary folder is often reached through a link.
    EXPECT_EQ(reported(QStringLiteral("address")),
              QUrl::fromLocalFile(QFileInfo(app).canonicalFilePath()
                                  + QStringLiteral("/Contents/Resources/template/index.html"))
                  .toString());
    EXPECT_EQ(reported(QStringLiteral("loaded")), QStringLiteral("1"));
}

// No player is started here, so the test does without the fixture and its lock on the ports.
TEST(PlayerApplications, BundleFolderCarriesBothPlayersAndTheStoreZip)
{
    const QList<QPair<QString, QString>> players = {
        {QStringLiteral("BramwickPlayer"), QStringLiteral("com.bramwick")},
        {QStringLiteral("KestrovaPlayer"), QStringLiteral("com.kestrova.player")},
    };
    const QString unzipped = bw::test::makeTempFolder(QStringLiteral("storezip"));
    // -o overwrites without asking, so unzip can't stop to wait for an answer.
    ASSERT_EQ(bw::test::runProgram(QStringLiteral("/usr/bin/unzip"),
                                   {QStringLiteral("-o"),
                                    bw::test::buildPath(QStringLiteral("resources/BramwickPlayer.app.zip")),
                                    QStringLiteral("-d"), unzipped}),
              0);
    // The archive must hold the application as its single top-level entry, hidden ones aside,
    // since they are not listed here.
    EXPECT_EQ(QDir(unzipped).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("BramwickPlayer.app")});

    struct Bundle
    {
        QString app;
        QString name;
        QString identifier;
    };
    QList<Bundle> bundles;
    for (const auto &p : players)
        bundles.append({bw::test::buildPath(QStringLiteral("resources/%1.app").arg(p.first)), p.first, p.second});
    // The unpacked copy goes through the same checks as the two in the build folder, which shows
    // among other things that the program is still executable after zipping.
    bundles.append({unzipped + QStringLiteral("/BramwickPlayer.app"), QStringLiteral("BramwickPlayer"),
                    QStringLiteral("com.bramwick")});
    for (const auto &b : bundles) {
        SCOPED_TRACE(b.app.toStdString());
        const QFileInfo program(b.app + QStringLiteral("/Contents/MacOS/") + b.name);
        EXPECT_TRUE(program.isFile());
        EXPECT_TRUE(program.isExecutable());
        EXPECT_TRUE(QFileInfo(b.app + QStringLiteral("/Contents/Resources")).isDir());
        // These two lines follow the chain from Info.plist to identifier to title. The result is
        // the name that the title test expects for a book without a usable title.
        EXPECT_EQ(bw::bookplayer::readBundleIdentifier(b.app + QStringLiteral("/Contents/Info.plist")), b.identifier);
        EXPECT_EQ(bw::bookplayer::brandingTitle(b.identifier), b.name);
    }
}

} // namespace
