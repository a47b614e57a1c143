// Child processes: arguments reach the program as given (no shell between),
// output and exit status come back separately, standard input is fed and
// closed, time-outs kill the child and what it started, and runs work from
// plain worker threads.
#include "platform/tasks.h"

#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace bw;

namespace {

const QString kSh = QStringLiteral("/bin/sh");

// The shell interprets the script only because it is named here as the program. Tests of
// redirections, signals or background jobs go through this helper, while tests of plain programs
// call runTask directly.
TaskResult sh(const QString &script, const TaskOptions &options = {})
{
    return runTask(kSh, {QStringLiteral("-c"), script}, options);
}

// Whether the process is gone or only waits to be reaped.
bool processEnded(qint64 pid)
{
    // Once a process has been reaped its /proc entry disappears, so a failed open counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself contain spaces or parentheses, so the
    // search runs from the end. The state letter sits two characters after the last one: "123
    // (sleep) Z 1" yields "Z", a process that has exited but still awaits its parent.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(Tasks, ExitStatusAndOutputsComeBackSeparately)
{
    struct Case
    {
        const char *script;
        int exitCode;
        QByteArray out, err;
    };
    // In the third case the shell's printf receives \0 and emits a zero byte. The expected value
    // therefore gives its length, 3, because a QByteArray built from the bare literal would end
    // after "a".
    const Case cases[] = {
        {"exit 0", 0, "", ""},
        {"echo out; echo err >&2", 0, "out\n", "err\n"},
        {"printf 'a\\0b'; exit 3", 3, QByteArray("a\0b", 3), ""},
        {"echo oops >&2; exit 255", 255, "", "oops\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        const TaskResult r = sh(QString::fromLatin1(c.script));
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut);
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.standardOutput, c.out);
        EXPECT_EQ(r.standardError, c.err);
        // A program that ran normally but returned nonzero still counts as failed and must carry
        // an error text; exit status 0 must leave that text empty.
        EXPECT_EQ(r.succeeded(), c.exitCode == 0);
        EXPECT_EQ(r.errorText.isEmpty(), c.exitCode == 0) << r.errorText.toStdString();
    }
    EXPECT_TRUE(runTask(QStringLiteral("/bin/true"), {}).succeeded());
}

TEST(Tasks, ArgumentsArePassedLiterally)
{
    // A shell in between would split, expand or execute several of these. The null QString must
    // still arrive as an argument of its own, visible as two adjacent bars in the output.
    const QStringList arguments = {
        QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("*"), QStringLiteral("'q'"),
        QStringLiteral(";"),   QStringLiteral("`id`"),  QString(),           QStringLiteral("\u00e9\u00e8")};
    // After -c and the script, the next argument becomes $0, so "sh" fills that place and "$@"
    // begins at "a b". printf repeats its format for each remaining argument, putting a bar after
    // every one.
    const TaskResult r =
        runTask(kSh, QStringList{QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\""), QStringLiteral("sh")}
                         + arguments);
    ASSERT_TRUE(r.succeeded()) << r.errorText.toStdString();
    // join puts bars only between the elements, hence the extra one at the end.
    EXPECT_EQ(QString::fromUtf8(r.standardOutput), arguments.join(QLatin1Char('|')) + QLatin1Char('|'));
}

TEST(Tasks, StandardInputIsWrittenThenClosed)
{
    // Three MiB is far more than a pipe normally holds, and cat writes while it reads. Feeding
    // everything before collecting any output would leave both sides blocked. The counting lines
    // make a lost or reordered piece show up in the comparison.
    QByteArray big;
    for (int i = 0; big.size() < 3 * 1024 * 1024; ++i)
        big += QByteArray::number(i) + '\n';
    TaskOptions options;
    options.timeoutMs = 60000;
    options.standardInput = big;
    const TaskResult fed = runTask(QStringLiteral("/bin/cat"), {}, options);
    ASSERT_TRUE(fed.succeeded()) << fed.errorText.toStdString();
    EXPECT_EQ(fed.standardOutput, big);

    // With nothing to feed, the child must still see the end of its input rather than wait for more.
    TaskOptions none;
    // If the input were left open, cat would wait forever; the limit turns that hang into a
    // reported time-out.
    none.timeoutMs = 20000;
    const TaskResult empty = runTask(QStringLiteral("/bin/cat"), {}, none);
    EXPECT_FALSE(empty.timedOut);
    EXPECT_TRUE(empty.succeeded());
    EXPECT_TRUE(empty.standardOutput.isEmpty());
}

TEST(Tasks, WorkingDirectoryAndEnvironment)
{
    const QString folder = test::makeTempFolder(QStringLiteral("cwd"));
    TaskOptions inFolder;
    inFolder.workingDirectory = folder;
    // With -P the path is printed with symbolic links resolved, which is why it is compared with
    // the canonical path of the folder.
    const TaskResult pwd = runTask(QStringLiteral("/bin/pwd"), {QStringLiteral("-P")}, inFolder);
    ASSERT_TRUE(pwd.succeeded());
    EXPECT_EQ(QString::fromUtf8(pwd.standardOutput).trimmed(), QFileInfo(folder).canonicalFilePath());

    // An unset variable prints as nothing, so the text on either side of the slash tells which
    // variables the child received.
    const QString script = QStringLiteral("printf '%s/%s' \"$BW_GIVEN\" \"$BW_INHERITED\"");
    qputenv("BW_INHERITED", "inherited");
    const TaskResult inherited = sh(script);
    TaskOptions given;
    // A filled environment replaces the inherited one instead of adding to it. BW_INHERITED is
    // still set in this process during the second run, yet the child prints "given/".
    given.environment.insert(QStringLiteral("BW_GIVEN"), QStringLiteral("given"));
    given.environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const TaskResult replaced = sh(script, given);
    qunsetenv("BW_INHERITED");
    EXPECT_EQ(inherited.standardOutput, "/inherited");
    EXPECT_EQ(replaced.standardOutput, "given/");

    TaskOptions missingFolder;
    missingFolder.workingDirectory = folder + QStringLiteral("/absent");
    const TaskResult failed = runTask(QStringLiteral("/bin/true"), {}, missingFolder);
    EXPECT_FALSE(failed.succeeded());
}

TEST(Tasks, ProgramsThatCannotStartReportWhy)
{
    const QString notExecutable = test::makeTempFolder(QStringLiteral("noexec")) + QStringLiteral("/script");
    // The content is a valid script, so the start has to fail on the missing execute permission
    // and not on the file's format.
    ASSERT_TRUE(test::writeFile(notExecutable, "#!/bin/sh\nexit 0\n"));
    for (const QString &program : {QStringLiteral("/nonexistent/program"), notExecutable}) {
        const TaskResult r = runTask(program, {});
        EXPECT_FALSE(r.started) << program.toStdString();
        EXPECT_FALSE(r.succeeded());
        EXPECT_FALSE(r.errorText.isEmpty());
    }
}

TEST(Tasks, KilledBySignalIsACrash)
{
    // $$ is the shell's own process id, so the signal hits the direct child. What it printed
    // beforehand must survive the crash.
    const TaskResult r = sh(QStringLiteral("echo partial; kill -SEGV $$"));
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.crashed);
    EXPECT_FALSE(r.timedOut);
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(r.standardOutput, "partial\n");
    EXPECT_FALSE(r.errorText.isEmpty());
}

TEST(Tasks, TimeOutKillsTheChild)
{
    TaskOptions options;
    options.timeoutMs = 300;
    QElapsedTimer clock;
    clock.start();
    const TaskResult r = runTask(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, options);
    // The bound is generous for a slow machine but well below the 30 seconds that sleep would take
    // by itself.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.succeeded());
    EXPECT_FALSE(r.errorText.isEmpty());
}

TEST(Tasks, TimeOutAlsoKillsWhatTheChildStarted)
{
    TaskOptions options;
    options.timeoutMs = 1000;
    // The shell prints the id of its background sleep, then waits so that it is still alive at the
    // time-out. The id comes back through standard output, so output collected before the kill
    // must be kept.
    const TaskResult r = sh(QStringLiteral("/bin/sleep 30 & echo $!; wait"), options);
    ASSERT_TRUE(r.timedOut);
    bool ok = false;
    const qint64 grandchild = r.standardOutput.trimmed().toLongLong(&ok);
    ASSERT_TRUE(ok) << r.standardOutput.toStdString();

    QElapsedTimer clock;
    clock.start();
    // A killed process does not vanish at once, so its state is polled for up to five seconds.
    while (!processEnded(grandchild) && clock.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool ended = processEnded(grandchild);
    // A failing run should not leave the sleep behind.
    if (!ended)
        ::kill(pid_t(grandchild), SIGKILL);
    EXPECT_TRUE(ended);
}

TEST(Tasks, RunFromWorkerThreadsWithoutAnEventLoop)
{
    constexpr int kThreads = 6;
    // The vector has its full size before any thread starts, so each thread writes its own element
    // without a lock and no reallocation moves them.
    std::vector<TaskResult> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it; results is captured
        // by reference and outlives the threads, which are joined below.
        threads.emplace_back([&results, i] {
            TaskOptions options;
            options.standardInput = QByteArray::number(i * 11);
            results[size_t(i)] = runTask(QStringLiteral("/bin/cat"), {}, options);
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(results[size_t(i)].succeeded()) << i;
        // Each thread fed a different number, 0 to 55 in steps of 11, so mixed-up pipes would be
        // noticed.
        EXPECT_EQ(results[size_t(i)].standardOutput, QByteArray::number(i * 11));
    }
}

TEST(Tasks, FindExecutableLooksInExtraFoldersFirst)
{
    const QString first = test::makeTempFolder(QStringLiteral("bin1"));
    const QString second = test::makeTempFolder(QStringLiteral("bin2"));
    const auto makeProgram = [](const QString &path, bool executable) {
        EXPECT_TRUE(test::writeFile(path, "#!/bin/sh\n"));
        QFile::setPermissions(path, executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                               : QFile::ReadOwner | QFile::WriteOwner);
    };
    makeProgram(first + QStringLiteral("/sh"), false); // not executable: passed over
    makeProgram(second + QStringLiteral("/sh"), true);
    makeProgram(second + QStringLiteral("/bw-only-here"), true);

    struct Case
    {
        QString name;
        QStringList folders;
        std::optional<QString> expected;
    };
    // Qt's lookup returns an empty string when it finds nothing, which still fills the optional,
    // so the check below tests for both.
    const std::optional<QString> systemSh = QStandardPaths::findExecutable(QStringLiteral("sh"));
    ASSERT_TRUE(systemSh && !systemSh->isEmpty());
    // With only the first folder given, its non-executable sh is skipped and the search falls back
    // to the system one. An empty name must give no result, not the folder itself.
    const Case cases[] = {
        {QStringLiteral("sh"), {first, second}, second + QStringLiteral("/sh")},
        {QStringLiteral("sh"), {first}, *systemSh},
        {QStringLiteral("sh"), {}, *systemSh},
        {QStringLiteral("bw-only-here"), {second}, second + QStringLiteral("/bw-only-here")},
        {QStringLiteral("bw-only-here"), {}, std::nullopt},
        {QStringLiteral("bw-no-such-program"), {first, second}, std::nullopt},
        {QString(), {second}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " in " + c.folders.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(findExecutable(c.name, c.folders), c.expected);
    }
}

TEST(Tasks, OutputLinesArriveAsTheyComeAndTheCallerCanStopTheChild)
{
    // Every line, the last one without its line end too, in order; the output is still collected.
    QList<QByteArray> lines;
    TaskOptions options;
    options.outputLine = [&](const QByteArray &line) {
        lines << line;
        return true;
    };
    // The shell's printf turns %% into one percent sign. The callback gets lines without \r\n or
    // \n, while the collected output keeps those bytes; standard error does not reach the
    // callback.
    const TaskResult whole = sh(QStringLiteral("printf '1%% one\\r\\n'; echo two; echo err >&2; printf last"), options);
    EXPECT_TRUE(whole.succeeded()) << whole.errorText.toStdString();
    EXPECT_EQ(lines, QList<QByteArray>({"1% one", "two", "last"}));
    EXPECT_EQ(whole.standardOutput, QByteArray("1% one\r\ntwo\nlast"));
    EXPECT_EQ(whole.standardError, QByteArray("err\n"));

    // Answering false stops the child and what it started, long before it would end.
    struct Case
    {
        const char *name;
        bool byLine;
    };
    for (const Case c : {Case{"by a line", true}, Case{"while it is silent", false}}) {
        SCOPED_TRACE(c.name);
        const QString pidFile = test::makeTempFolder(QStringLiteral("tasks")) + QStringLiteral("/pid");
        TaskOptions stopping;
        int asked = 0;
        // Either way the stop comes only after the background process id is on disk: the script
        // writes the file before echoing "stop here", and keepRunning answers true on its first
        // two calls and then until the file has content.
        if (c.byLine)
            stopping.outputLine = [](const QByteArray &line) { return line != "stop here"; };
        else
            stopping.keepRunning = [&] { return ++asked < 3 || test::readFile(pidFile).isEmpty(); };
        QElapsedTimer clock;
        clock.start();
        const TaskResult r =
            sh(QStringLiteral("sleep 60 & echo $! > '%1'; echo 'stop here'; wait").arg(pidFile), stopping);
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(r.succeeded());
        EXPECT_FALSE(r.errorText.isEmpty());
        const qint64 grandchild = test::readFile(pidFile).trimmed().toLongLong();
        // An empty or unreadable id converts to 0, for which processEnded would find no /proc
        // entry and report success wrongly.
        ASSERT_GT(grandchild, 0);
        QElapsedTimer reaped;
        reaped.start();
        while (!processEnded(grandchild) && reaped.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(processEnded(grandchild)) << "what the child started is stopped too";
    }
}
