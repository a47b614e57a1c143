// The editor started as a user starts it, offscreen: without arguments, with a
// project, with a PDF, and a second start while one runs.
#include "model/project.h"
#include "model/share.h"

#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <unistd.h>

using namespace bw::test;

namespace {

// One editor process with its own user folders (shared between the editors of one test).
class Editor
{
public:
    // bare: as a container or a root shell starts it, without a runtime folder or any word
    // about the web engine's sandbox (its temporary folder is the home, so the runtime folder
    // the program falls back to is the test's own).
    Editor(const QString &home, const QStringList &arguments, bool bare = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        if (bare) {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
            env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
            env.insert(QStringLiteral("TMPDIR"), home);
        }
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!bare)
            env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(env);
        m_process.start(buildPath(QStringLiteral("bin/bramwick")), arguments);
        m_process.waitForStarted(30000);
    }
    ~Editor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    // Waits until the standard error holds the line (or the time is up).
    bool waitForLine(const QString &line, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            m_process.waitForReadyRead(100);
            m_err += QString::fromLocal8Bit(m_process.readAllStandardError());
            if (m_err.split(QLatin1Char('\n')).contains(line))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                break;
        }
        m_err += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_err.split(QLatin1Char('\n')).contains(line);
    }
    bool finishes(int ms) { return m_process.waitForFinished(ms); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    int exitCode() const { return m_process.exitCode(); }
    QString err()
    {
        m_err += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_err;
    }

private:
    QProcess m_process;
    QString m_err;
};

// Whether the editor's channel in that runtime folder answers (within the time).
bool channelAnswersIn(const QString &runtime, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QLocalSocket socket;
        socket.connectToServer(runtime + QStringLiteral("/bramwick-editor.socket"));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(100);
    }
    return false;
}

bool channelAnswers(const QString &home, int ms = 60000)
{
    return channelAnswersIn(home + QStringLiteral("/runtime"), ms);
}

// A saved package project whose extension is in capitals, with one picture page.
QString savedProject(const QString &folder)
{
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    const QString png = folder + QStringLiteral("/page.png");
    makePicture(png, QSize(200, 300));
    EXPECT_TRUE(project->addDoc(png));
    const QString package = folder + QStringLiteral("/Trip.BWP");
    EXPECT_TRUE(project->saveDocument(package, true));
    BWShare::setProject(nullptr);
    return package;
}

} // namespace

TEST(EditorStart, StartUpTable)
{
    const QString folder = makeTempFolder(QStringLiteral("start"));
    const QString package = savedProject(folder);
    const QString pdf = folder + QStringLiteral("/paper.pdf");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(300, 400), QStringLiteral("paper")}}));
    const QString opened = QStringLiteral("config: %1/Trip/project.config").arg(package);

    { // No argument: the editor starts and waits for its user.
        const QString home = makeTempFolder(QStringLiteral("home"));
        Editor editor(home, {});
        EXPECT_TRUE(channelAnswers(home)) << editor.err().toStdString();
        EXPECT_TRUE(editor.isRunning());
        EXPECT_FALSE(editor.err().contains(QStringLiteral("open file")));
    }
    { // One project path opens it, whatever the case of its extension.
        const QString home = makeTempFolder(QStringLiteral("home"));
        Editor editor(home, {package});
        EXPECT_TRUE(editor.waitForLine(QStringLiteral("open file %1").arg(package))) << editor.err().toStdString();
        EXPECT_TRUE(editor.waitForLine(opened)) << editor.err().toStdString();
        EXPECT_TRUE(editor.isRunning());
    }
    { // One PDF path is ignored: the editor starts with its empty book.
        const QString home = makeTempFolder(QStringLiteral("home"));
        Editor editor(home, {pdf});
        EXPECT_TRUE(editor.waitForLine(QStringLiteral("open file %1").arg(pdf))) << editor.err().toStdString();
        EXPECT_TRUE(channelAnswers(home));
        EXPECT_TRUE(editor.isRunning());
        EXPECT_FALSE(editor.err().contains(QStringLiteral("config: ")));
    }
    { // A second start hands its path to the first and ends.
        const QString home = makeTempFolder(QStringLiteral("home"));
        Editor first(home, {});
        ASSERT_TRUE(channelAnswers(home)) << first.err().toStdString();
        Editor second(home, {package});
        ASSERT_TRUE(second.finishes(60000));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(second.err().contains(QStringLiteral("handed to the running editor")))
            << second.err().toStdString();
        EXPECT_TRUE(first.waitForLine(QStringLiteral("open file %1").arg(package))) << first.err().toStdString();
        EXPECT_TRUE(first.waitForLine(opened)) << first.err().toStdString();
        EXPECT_TRUE(first.isRunning());
    }
}

// Started as root with nothing set, as in a container: the window comes up, without the web
// engine's sandbox, said once on standard error, and with a private runtime folder of its own
// (Qt has nothing to warn about), which holds the editor's channel.
TEST(EditorStart, AsRootInABareEnvironmentTheWindowComesUp)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the tests do not run as root here: the web engine's root rule does not apply";
    const QString home = makeTempFolder(QStringLiteral("bare-home"));
    Editor editor(home, {}, true);
    const QString runtime = home + QStringLiteral("/runtime-root");
    EXPECT_TRUE(channelAnswersIn(runtime)) << editor.err().toStdString();
    EXPECT_TRUE(editor.isRunning()) << editor.err().toStdString();
    const QString rootLine =
        QStringLiteral("Running as root: the preview and the other web views run without the web engine's sandbox.");
    EXPECT_TRUE(editor.waitForLine(rootLine)) << editor.err().toStdString();
    EXPECT_EQ(editor.err().count(rootLine), 1);
    EXPECT_FALSE(editor.err().contains(QStringLiteral("XDG_RUNTIME_DIR"))) << editor.err().toStdString();
    EXPECT_EQ(QFileInfo(runtime).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

// A normal start and quit on a desktop (a virtual screen), with and without the preview:
// standard error holds the editor's own lines only, nothing of the libraries under it (the
// web engine's start-up report, the address sanitizer's other reports).
TEST(EditorStart, ANormalRunPrintsOnlyItsOwnLines)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    const QString folder = makeTempFolder(QStringLiteral("quiet"));
    const QString package = savedProject(folder);
    // Every line the editor itself writes in such a run.
    const QStringList ours{
        QStringLiteral("^Bramwick \\d+\\.\\d+\\.\\d+ \\(com\\.bramwick\\)$"),
        QStringLiteral("^Passwords are kept in memory for this run: no Secret Service answers\\.$"),
        QStringLiteral("^open file .*\\.BWP$"),
        QStringLiteral("^config: .*/project\\.config$"),
        QStringLiteral("^Trip\\.BWP$"),
        // The preview prepares the viewer folder.
        QStringLiteral("^Start exporter BWFlash[A-Za-z]+Export$"),
        QStringLiteral("^/\\S+/template /\\S+/Trip/template$"),
        QStringLiteral("^Copy default theme config$"),
        QStringLiteral("^Theme size \\d+$"),
        QStringLiteral("^Save theme config: .+$"),
    };
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "with the preview" : "without the preview");
        const QString home = makeTempFolder(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        // The web engine runs without its sandbox as root only (the tests' machines), told so
        // through the engine's own flags.
        if (::geteuid() == 0)
            env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--no-sandbox"));
        // Blocks stay behind at the end in graphics modules that the desktop's libraries unload
        // before the leak check runs (two of 56 bytes once the web view has drawn; now and then
        // one of 128 bytes without it), so no suppression can name them: this run is about
        // standard error, and the leak check is left to the tests that run the editor's code in
        // their own process.
        env.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess editor;
        editor.setProcessEnvironment(env);
        QStringList arguments{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                              buildPath(QStringLiteral("testtools/bw_editor_quit"))};
        if (preview)
            arguments << QStringLiteral("--preview");
        editor.start(xvfb, arguments << package);
        ASSERT_TRUE(editor.waitForFinished(180000)) << "the editor did not quit";
        EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(editor.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(editor.readAllStandardError());
        const QStringList lines = err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.contains(QStringLiteral("open file %1").arg(package))) << err.toStdString();
        QStringList strangers;
        for (const QString &line : lines)
            if (std::none_of(ours.begin(), ours.end(),
                             [&line](const QString &own) { return QRegularExpression(own).match(line).hasMatch(); }))
                strangers << line;
        EXPECT_TRUE(strangers.isEmpty()) << strangers.join(QLatin1Char('\n')).toStdString() << "\n\nin\n\n"
                                         << err.toStdString();
    }
}
