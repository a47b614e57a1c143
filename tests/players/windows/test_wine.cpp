// The cross-built Windows player from the bundle, run under Wine with a fresh prefix on a
// virtual X display. What is observed is what a user would see: the folder unpacked into
// the system's temporary folder, the page handed to the web browser, the window caption and
// the message box texts (from Wine's own trace of windows and message boxes), and the folder
// gone after the window is closed. Keys and buttons are pressed by a small Windows helper
// (windowpoke), windows are closed with Wine's taskkill as a user closing them would.

#include "bookfiles.h"
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace bw::test;

namespace {

const QString kWine = QStringLiteral("/usr/lib/wine/wine64");
const QString kWineServer = QStringLiteral("/usr/lib/wine/wineserver");

#ifdef BW_WINDOWS_PLAYER
const QString kPlayer = QStringLiteral(BW_WINDOWS_PLAYER);
const QString kWindowPoke = QStringLiteral(BW_WINDOWPOKE);
#else
const QString kPlayer;
const QString kWindowPoke;
#endif

class WindowsPlayerUnderWine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (kPlayer.isEmpty())
            GTEST_SKIP() << "the Windows player is not built here (no mingw-w64)";
        if (!QFileInfo(kWine).isExecutable())
            GTEST_SKIP() << "Wine is not installed (" << kWine.toStdString() << ")";
        if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
            GTEST_SKIP() << "xvfb-run is not installed";
        ASSERT_TRUE(QFileInfo::exists(kPlayer)) << kPlayer.toStdString();
        ASSERT_TRUE(QFileInfo::exists(kWindowPoke)) << kWindowPoke.toStdString();

        root_ = makeTempFolder(QStringLiteral("wine"));
        ASSERT_FALSE(root_.contains(QLatin1Char('\'')));
        prefix_ = root_ + QStringLiteral("/prefix");
        opened_ = root_ + QStringLiteral("/opened.txt");
        // The web browser Wine hands pages to: it only notes the address it was given.
        const QString bin = root_ + QStringLiteral("/bin");
        const QString browser = bin + QStringLiteral("/xdg-open");
        ASSERT_TRUE(writeFile(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + QFile::encodeName(opened_) + "'\n"));
        ASSERT_TRUE(QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert(QStringLiteral("WINEPREFIX"), prefix_);
        env_.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all,+msgbox,+win"));
        // No .NET runtime, so no installer prompt for it in a fresh prefix.
        env_.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree="));
        env_.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env_.value(QStringLiteral("PATH")));
        env_.remove(QStringLiteral("DISPLAY"));
    }

    void TearDown() override
    {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(10000);
        }
        if (!prefix_.isEmpty() && QFileInfo::exists(prefix_))
            run(kWineServer, {QStringLiteral("-k")});
    }

    int run(const QString &program, const QStringList &arguments, int timeoutMs = 30000)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardOutputFile(root_ + QStringLiteral("/tools.log"), QIODevice::Append);
        p.start(program, arguments);
        if (!p.waitForStarted(timeoutMs) || !p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Starts a copy of the program file under Wine on a virtual display.
    void start(const QString &exe)
    {
        log_ = root_ + QStringLiteral("/wine-") + QFileInfo(exe).completeBaseName() + QStringLiteral(".log");
        process_ = std::make_unique<QProcess>();
        process_->setProcessEnvironment(env_);
        process_->setWorkingDirectory(root_);
        process_->setStandardOutputFile(log_);
        process_->setStandardErrorFile(log_, QIODevice::Append);
        process_->start(QStringLiteral("timeout"), {QStringLiteral("-k"), QStringLiteral("5"), QStringLiteral("55"),
                                                    QStringLiteral("xvfb-run"), QStringLiteral("-a"), kWine, exe});
        ASSERT_TRUE(process_->waitForStarted(10000));
    }

    QByteArray log() const { return readFile(log_); }

    // Waits until `done` holds or the program ends; false when neither came in time.
    bool waitUntil(const std::function<bool()> &done, int timeoutMs = 45000)
    {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            if (done())
                return true;
            if (process_->state() == QProcess::NotRunning)
                return done();
            QThread::msleep(100);
        }
        return done();
    }

    // Presses F5 in the player's window ("f5") or OK in its message box ("ok"), as soon as
    // the window is there.
    bool poke(const QString &what)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (run(kWine, {kWindowPoke, what}) == 0)
                return true;
            QThread::msleep(250);
        }
        return false;
    }

    // Waits for the program to end by itself.
    bool ended()
    {
        return process_->waitForFinished(30000) && process_->exitStatus() == QProcess::NormalExit
               && process_->exitCode() == 0;
    }

    // Closes the program's windows the way a user does (a close message to each), then
    // waits for it to end.
    bool close(const QString &exeName)
    {
        run(kWine, {QStringLiteral("taskkill"), QStringLiteral("/IM"), exeName});
        return ended();
    }

    // The Windows temporary folder of the prefix (C:\users\<name>\Temp).
    QString windowsTemp() const
    {
        const QDir users(prefix_ + QStringLiteral("/drive_c/users"));
        for (const QString &user : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString temp = users.filePath(user + QStringLiteral("/Temp"));
            if (user != QLatin1String("Public") && QFileInfo(temp).isDir())
                return QFileInfo(temp).canonicalFilePath();
        }
        return {};
    }

    QStringList extractionFolders() const
    {
        const QString temp = windowsTemp();
        return temp.isEmpty()
                   ? QStringList()
                   : QDir(temp).entryList({QStringLiteral("offline*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QString writeBook(const QString &name, const QByteArray &zip)
    {
        const QString path = root_ + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(path, zip.isNull() ? readFile(kPlayer) : appendBook(readFile(kPlayer), zip)));
        return path;
    }

    QString root_, prefix_, opened_, log_;
    QProcessEnvironment env_;
    std::unique_ptr<QProcess> process_;
};

} // namespace

TEST_F(WindowsPlayerUnderWine, UnpacksTheBookOpensItsIndexPageAndRemovesTheFolderOnClose)
{
    const QByteArray index = "<html><head><title>  Sea and Sky  </title></head>\r\n<body><script>"
                             "BWRunViewer(\"src\", \"main?page=5\", \"width\", \"100%\");</script></body></html>";
    QByteArray script;
    for (int i = 0; i < 500; ++i)
        script += "var page" + QByteArray::number(i) + " = " + QByteArray::number(i * 7) + ";\n";
    const QString exe = writeBook(QStringLiteral("Sea Book.exe"),
                                  makeZip({{"index.html", index, false},
                                           {"main.swf", QByteArray("FWS\x0a", 4) + QByteArray(64, '\x02'), false},
                                           {"data/", {}, true, false, true},
                                           {"data/data.js", script, true},
                                           {"content/caf\xc3\xa9 \xe2\x82\xac.txt", "wide names", true},
                                           {"offline/", {}, true, false, true}}));
    start(exe);

    ASSERT_TRUE(waitUntil([&] { return !readFile(opened_).isEmpty(); }))
        << "no page was handed to the browser; Wine's log:\n"
        << log().right(4000).toStdString();

    // The browser got the unpacked index.html, inside a new folder of the temporary folder.
    const QString address = QString::fromUtf8(readFile(opened_)).trimmed().split(QLatin1Char('\n')).first();
    const QString indexPath = QUrl(address).isLocalFile() ? QUrl(address).toLocalFile() : address;
    ASSERT_TRUE(indexPath.endsWith(QStringLiteral("/index.html"))) << address.toStdString();
    const QString folder = QFileInfo(QFileInfo(indexPath).absolutePath()).canonicalFilePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), windowsTemp());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^offline\\d+$")).match(QFileInfo(folder).fileName()).hasMatch());
    EXPECT_EQ(readFile(folder + QStringLiteral("/index.html")), index);
    EXPECT_EQ(readFile(folder + QStringLiteral("/main.swf")), QByteArray("FWS\x0a", 4) + QByteArray(64, '\x02'));
    EXPECT_EQ(readFile(folder + QStringLiteral("/data/data.js")), script);
    EXPECT_EQ(readFile(folder + QString::fromUtf8("/content/caf\xc3\xa9 \xe2\x82\xac.txt")), "wide names");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/offline")).isDir());
    EXPECT_EQ(extractionFolders(), QStringList{QFileInfo(folder).fileName()}); // and no zip copy beside it

    // The caption went from "Loading..." to the book's title; no failure was shown.
    const QByteArray trace = log();
    EXPECT_TRUE(trace.contains("set_window_text L\"Loading...\"")) << trace.right(3000).toStdString();
    EXPECT_TRUE(trace.contains("set_window_text L\"Sea and Sky\"")) << trace.right(3000).toStdString();
    EXPECT_FALSE(trace.contains("MSGBOX_OnInit"));

    // F5 hands the same start page to the browser again.
    ASSERT_TRUE(poke(QStringLiteral("f5")));
    ASSERT_TRUE(waitUntil([&] { return readFile(opened_).count('\n') >= 2; }));
    EXPECT_EQ(QString::fromUtf8(readFile(opened_)).trimmed().split(QLatin1Char('\n')), QStringList({address, address}));

    ASSERT_TRUE(close(QStringLiteral("Sea Book.exe"))) << log().right(3000).toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(extractionFolders().isEmpty());
}

TEST_F(WindowsPlayerUnderWine, FailuresSayFailToPlayThenTheProgramEndsLeavingNothing)
{
    const QByteArray failToPlay = "MSGBOX_OnInit L\"Fail to play!\"";

    // The player as the bundle carries it: no book, no trailer.
    start(writeBook(QStringLiteral("bare.exe"), QByteArray()));
    ASSERT_TRUE(waitUntil([&] { return log().contains(failToPlay); })) << log().right(4000).toStdString();
    EXPECT_TRUE(extractionFolders().isEmpty());
    ASSERT_TRUE(poke(QStringLiteral("ok")));
    EXPECT_TRUE(ended()) << "the window did not close after the message";
    EXPECT_EQ(log().count(failToPlay), 1);

    // A book without main.swf: unpacked, refused, and its folder removed when the window closes.
    start(writeBook(QStringLiteral("nomovie.exe"), makeZip({{"index.html", "<title>No Movie</title>"}})));
    ASSERT_TRUE(waitUntil([&] { return log().contains(failToPlay); })) << log().right(4000).toStdString();
    const QStringList made = extractionFolders();
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(windowsTemp() + QLatin1Char('/') + made.first() + QStringLiteral("/index.html")));
    ASSERT_TRUE(poke(QStringLiteral("ok")));
    EXPECT_TRUE(ended()) << "the window did not close after the message";
    EXPECT_TRUE(log().contains("set_window_text L\"Loading...\""));
    EXPECT_FALSE(log().contains("No Movie")); // the caption stays "Loading..."
    EXPECT_TRUE(extractionFolders().isEmpty());

    // No folder can be made in the temporary folder: "Fail to play!", then the reason.
    const QString temp = windowsTemp();
    ASSERT_FALSE(temp.isEmpty());
    ASSERT_TRUE(QDir(temp).removeRecursively());
    ASSERT_TRUE(writeFile(temp, "a file where the temporary folder was"));
    start(
        writeBook(QStringLiteral("nofolder.exe"), makeZip({{"index.html", "<title>T</title>"}, {"main.swf", "FWS"}})));
    ASSERT_TRUE(waitUntil([&] { return log().contains(failToPlay); })) << log().right(4000).toStdString();
    ASSERT_TRUE(poke(QStringLiteral("ok")));
    // Wine's trace writes the text with C escapes: \r, \n, \" and \\.
    const QByteArray createFailed = "MSGBOX_OnInit L\"Fail to create directory: \\r\\n\\r\\n\\\"C:\\\\users\\\\";
    ASSERT_TRUE(waitUntil([&] { return log().contains(createFailed); })) << log().right(4000).toStdString();
    const QByteArray trace = log();
    const qsizetype at = trace.indexOf(createFailed);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[^\\n]*\\\\\\\\Temp\\\\\\\\offline\\d+\\\\\\\\\\\\\"\"\\n"))
                    .match(QString::fromUtf8(trace.mid(at + createFailed.size())))
                    .hasMatch())
        << trace.mid(at, 200).toStdString();
    ASSERT_TRUE(poke(QStringLiteral("ok")));
    EXPECT_TRUE(ended()) << "the window did not close after the messages";

    EXPECT_FALSE(QFileInfo::exists(opened_)); // no browser was asked to open anything
}

TEST(WindowsPlayerBundle, CarriesThePlayerUnderBothFileNames)
{
    if (kPlayer.isEmpty())
        GTEST_SKIP() << "the Windows player is not built here (no mingw-w64)";
    const QString bundle = QFileInfo(kPlayer).absolutePath();
    const QByteArray first = readFile(bundle + QStringLiteral("/Rastelon.exe"));
    const QByteArray second = readFile(bundle + QStringLiteral("/OstrelPlayer.exe"));
    ASSERT_GT(first.size(), 1024);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first.startsWith("MZ"));
    // A 64-bit GUI program: PE header, machine x86-64, subsystem Windows GUI.
    const quint32 pe =
        quint32(uchar(first[0x3c])) | quint32(uchar(first[0x3d])) << 8 | quint32(uchar(first[0x3e])) << 16;
    ASSERT_LT(qsizetype(pe) + 0x60, first.size());
    EXPECT_EQ(first.mid(pe, 4), QByteArray("PE\0\0", 4));
    EXPECT_EQ(uchar(first[pe + 4]) | uchar(first[pe + 5]) << 8, 0x8664);
    EXPECT_EQ(uchar(first[pe + 24 + 68]) | uchar(first[pe + 24 + 69]) << 8, 2);
    // Built static: it needs no C++ runtime or zlib DLL beside it.
    EXPECT_FALSE(first.contains("libstdc++-6.dll"));
    EXPECT_FALSE(first.contains("libgcc_s_seh-1.dll"));
    EXPECT_FALSE(first.contains("zlib1.dll"));
}
