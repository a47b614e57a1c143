// The log: captures see every line exactly as written, in order, from any
// thread and from every message kind; once installed, each line reaches
// standard error exactly once.
#include "platform/log.h"

#include "platform/tasks.h"

#include <QCoreApplication>
#include <QDebug>
#include <QProcessEnvironment>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace bw;

namespace {

// Set only in the child process. The tests that must behave differently there look for its
// presence, not its value.
const char *const kChildVariable = "BW_LOG_INSTALL_CHILD";

// A Qt message handler is a plain function without an object of its own, so what it sees has to be
// kept in a global.
QStringList g_seenByPrevious;

void previousHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_seenByPrevious.append(message);
}

} // namespace

// The lines are chosen to break careless handling: quotes, outer spaces, percent signs that a
// format would consume, characters beyond ASCII and outside the basic plane, and an empty line,
// which still counts as one.
TEST(LogCapture, RecordsLinesExactlyAndInOrder)
{
    log::Capture capture;
    const QStringList lines = {
        QStringLiteral("Saved \"Untitle Project\""),
        QStringLiteral("  leading and trailing spaces  "),
        QStringLiteral("100% done, %s %n %d left as they are"),
        QStringLiteral("\u00e9t\u00e9 \u2014 \U0001F600"),
        QString(),
    };
    for (const QString &line : lines)
        log::write(line);
    EXPECT_EQ(capture.lines(), lines);
    EXPECT_TRUE(capture.contains(lines[2]));
    // contains() looks for a whole line; the beginning of one is not a match.
    EXPECT_FALSE(capture.contains(QStringLiteral("100% done")));
}

// Mixes Qt's stream and printf forms with the log's own function; all arrive in one list in the
// order of the calls. The stream form puts a space between its parts, hence "debug 1".
TEST(LogCapture, EveryMessageKindIsRecorded)
{
    log::Capture capture;
    qDebug() << "debug" << 1;
    qInfo("info %d", 2);
    qWarning().noquote() << "warning";
    qCritical("critical");
    log::write(QStringLiteral("written"));
    EXPECT_EQ(capture.lines(),
              (QStringList{QStringLiteral("debug 1"), QStringLiteral("info 2"), QStringLiteral("warning"),
                           QStringLiteral("critical"), QStringLiteral("written")}));
}

// A line break at the end closes the line and adds no empty one, while a break at the start gives
// an empty line. The two messages therefore make four lines, not five.
TEST(LogCapture, MessagesOfSeveralLinesAreRecordedLineByLine)
{
    log::Capture capture;
    log::write(QStringLiteral("first\nsecond\n"));
    log::write(QStringLiteral("\nafter a blank"));
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QString(),
                                            QStringLiteral("after a blank")}));
}

// Captures may be nested: a line goes to each one alive at that moment.
TEST(LogCapture, CapturesOnlySeeLinesWrittenWhileTheyLive)
{
    log::write(QStringLiteral("before"));
    log::Capture outer;
    log::write(QStringLiteral("one"));
    {
        log::Capture inner;
        log::write(QStringLiteral("two"));
        EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("two")});
        // Clearing empties the inner capture only; the outer one still has "two" at the end.
        inner.clear();
        log::write(QStringLiteral("three"));
        EXPECT_EQ(inner.lines(), QStringList{QStringLiteral("three")});
    }
    log::write(QStringLiteral("four"));
    EXPECT_EQ(outer.lines(), (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"),
                                          QStringLiteral("four")}));
}

// Lines of different threads may mix freely, but none may be lost or torn, and those of one thread
// must keep their order. 6 threads with 200 lines each make 1200.
TEST(LogCapture, LinesFromManyThreadsAreAllRecordedInEachThreadsOrder)
{
    constexpr int kThreads = 6;
    constexpr int kLines = 200;
    log::Capture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                log::write(QStringLiteral("thread %1 line %2").arg(t).arg(i));
        });
    }
    // The threads have to be finished before the lines are read, or the count would depend on
    // timing.
    for (auto &thread : threads)
        thread.join();

    const QStringList lines = capture.lines();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 4) << line.toStdString();
        const int t = parts[1].toInt();
        EXPECT_EQ(parts[3].toInt(), next[t]++) << line.toStdString();
    }
}

// A capture must not cut off a handler that was there first, neither while it lives nor after it
// has gone.
TEST(LogCapture, TheHandlerInPlaceBeforeStillGetsEveryMessage)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "the child process has installed the system log";
    // Emptied because the list is global and would keep the lines of an earlier round when the
    // tests are repeated in one process.
    g_seenByPrevious.clear();
    qInstallMessageHandler(previousHandler);
    {
        log::Capture capture;
        log::write(QStringLiteral("to both"));
        qWarning("also to both");
        EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("to both"), QStringLiteral("also to both")}));
    }
    log::write(QStringLiteral("after the capture"));

    // Back to Qt's own handler, and our handler (installed again by the next capture) chaining to it.
    qInstallMessageHandler(nullptr);
    {
        log::Capture resetChain;
    }
    EXPECT_EQ(g_seenByPrevious, (QStringList{QStringLiteral("to both"), QStringLiteral("also to both"),
                                             QStringLiteral("after the capture")}));
}

// Runs in a child copy of this program (see below): installs the system log, twice, and logs lines whose
// standard error the parent inspects.
TEST(LogInstallChild, WritesLinesForTheParent)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "helper of LogInstall, run in a child process";
    // The second call must not add a second output, which the parent would see as doubled lines.
    // The capture below must not keep lines from standard error either.
    log::install(QStringLiteral("bramwick-test"));
    log::install();
    log::Capture capture;
    log::write(QStringLiteral("child line one"));
    qWarning("child warning");
    qCritical("child critical");
    log::write(QStringLiteral("child two\nchild three"));
    EXPECT_TRUE(capture.contains(QStringLiteral("child three")));
}

// Starts this same program with a filter for the helper test, since installing the log changes the
// whole process and standard error is easiest to examine from outside.
TEST(LogInstall, EveryLineReachesStandardErrorOnce)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    // A message pattern from the user's environment could change the text of the lines, and
    // logging rules could silence some; without them the child writes what is expected here.
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    TaskOptions options;
    options.environment = environment;
    options.timeoutMs = 120000;
    const TaskResult result =
        runTask(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=LogInstallChild.*")}, options);
    ASSERT_TRUE(result.succeeded()) << result.errorText.toStdString() << "\n"
                                    << result.standardOutput.toStdString() << result.standardError.toStdString();

    const QStringList errorLines = QString::fromUtf8(result.standardError).split(QLatin1Char('\n'));
    const QStringList expected = {QStringLiteral("child line one"), QStringLiteral("child warning"),
                                  QStringLiteral("child critical"), QStringLiteral("child two"),
                                  QStringLiteral("child three")};
    // Starting at -1 lets the first expected line stand at index 0. A missing line also gives -1
    // and so fails the comparison.
    qsizetype previous = -1;
    for (const QString &line : expected) {
        // Whole lines are counted, so a line with anything added before or after its text counts
        // as 0, and one written twice as 2.
        EXPECT_EQ(errorLines.count(line), 1) << line.toStdString() << "\n" << result.standardError.toStdString();
        const qsizetype at = errorLines.indexOf(line);
        EXPECT_GT(at, previous) << line.toStdString();
        previous = at;
    }
}
