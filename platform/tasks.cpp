/*
 * Runs child programs through QProcess, waiting for them or leaving them on their own, and finds
 * executables. A waited run starts the child, feeds its input, follows it until it ends, is
 * stopped or runs out of time, then turns its final state into one TaskResult. A single deadline
 * covers both starting and running. Failures come back in the result's flags and errorText.
 */
#include "platform/tasks.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace bw {

namespace {

// How long to wait for a killed child to be reaped.
constexpr int kReapMs = 10000;
// How often a caller that follows the output is asked whether to go on.
constexpr int kPollMs = 100;

QString describe(const QString &program, const QString &what)
{
    return QFileInfo(program).fileName() + QStringLiteral(": ") + what;
}

} // namespace

TaskResult runTask(const QString &program, const QStringList &arguments, const TaskOptions &options)
{
    TaskResult result;
    const QDeadlineTimer deadline =
        options.timeoutMs > 0 ? QDeadlineTimer(options.timeoutMs) : QDeadlineTimer(QDeadlineTimer::Forever);

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (!options.environment.isEmpty())
        process.setProcessEnvironment(options.environment);
    // The child leads its own process group, so that a time-out can stop whatever it started too.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });

    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(deadline.isForever() ? -1 : int(qMax<qint64>(1, deadline.remainingTime())))) {
        // Tells a start that ran out of time, where the half-started child is killed and reaped,
        // from one that failed outright, such as a missing program, which leaves timedOut false.
        if (process.error() == QProcess::Timedout || process.state() == QProcess::Starting) {
            process.kill();
            process.waitForFinished(kReapMs);
            result.timedOut = true;
        }
        result.errorText = describe(program, process.errorString());
        return result;
    }
    result.started = true;

    if (!options.standardInput.isEmpty())
        process.write(options.standardInput);
    // Without this end of file, a child that reads its input to the end would keep waiting. Data
    // queued by write() is still sent first.
    process.closeWriteChannel();

    const auto remaining = [&] { return deadline.isForever() ? -1 : int(deadline.remainingTime()); };
    if (options.outputLine || options.keepRunning) {
        // Output is read as it comes, line by line, and the caller asked between reads.
        QByteArray pending;
        // Stores new bytes in standardOutput before any callback, so they are kept even when the
        // run is stopped, then hands out whole lines. An unfinished line waits in pending: from
        // "ab\r\ncd", "ab" is delivered and "cd" stays until its newline comes or all is true.
        const auto deliver = [&](bool all) {
            const QByteArray chunk = process.readAllStandardOutput();
            result.standardOutput += chunk;
            pending += chunk;
            qsizetype end;
            while (!result.stopped && (end = pending.indexOf('\n')) >= 0) {
                QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (line.endsWith('\r'))
                    line.chop(1);
                if (options.outputLine && !options.outputLine(line))
                    result.stopped = true;
            }
            if (all && !result.stopped && !pending.isEmpty() && options.outputLine && !options.outputLine(pending))
                result.stopped = true;
        };
        while (!result.stopped && process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // Short waits let keepRunning be asked while the child is silent: with 5000 ms left
            // the slice is 100, with 30 left it is 30, and it is at least 1.
            const int slice = deadline.isForever() ? kPollMs : int(qMin<qint64>(kPollMs, qMax<qint64>(1, remaining())));
            process.waitForReadyRead(slice);
            deliver(false);
            if (!result.stopped && options.keepRunning && !options.keepRunning())
                result.stopped = true;
        }
        if (!result.stopped && process.state() == QProcess::NotRunning)
            deliver(true);
    } else {
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            // A wait that fails for another reason than time ends the loop, since repeating it
            // might spin; a child still running is killed below.
            if (!process.waitForFinished(remaining()) && process.error() != QProcess::Timedout)
                break;
        }
    }

    if (result.stopped && process.state() != QProcess::NotRunning) {
        const qint64 pid = process.processId();
        // A negative pid signals the whole group the child leads. The check matters because
        // processId() is 0 for a process that is not running, and kill(0, ...) would hit this
        // program's own group.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(kReapMs);
        result.errorText = describe(program, QStringLiteral("stopped"));
    } else if (result.stopped) {
        // The child had already ended when a callback asked to stop, so nothing is left to kill;
        // exitCode stays -1.
        result.errorText = describe(program, QStringLiteral("stopped"));
    } else if (process.state() != QProcess::NotRunning) {
        const qint64 pid = process.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        process.kill();
        process.waitForFinished(kReapMs);
        result.timedOut = deadline.hasExpired();
        result.errorText = result.timedOut
                               ? describe(program, QStringLiteral("did not finish within %1 ms").arg(options.timeoutMs))
                               : describe(program, process.errorString());
    } else if (process.exitStatus() == QProcess::CrashExit) {
        result.crashed = true;
        result.errorText = describe(program, QStringLiteral("crashed"));
    } else {
        result.exitCode = process.exitCode();
        if (result.exitCode != 0)
            result.errorText = describe(program, QStringLiteral("exited with code %1").arg(result.exitCode));
    }
    // Adds instead of assigning, because the line-by-line path has already collected its share; in
    // the plain path this is the whole output.
    result.standardOutput += process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

bool startDetached(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The child outlives this call, so it gets an empty input instead of sharing the caller's.
    process.setStandardInputFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

std::optional<QString> findExecutable(const QString &name, const QStringList &extraFolders)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const QString &folder : extraFolders) {
        if (folder.isEmpty())
            continue;
        // Searching a single given folder keeps PATH out of this step, so a match in extraFolders
        // wins over one in PATH.
        const QString found = QStandardPaths::findExecutable(name, {folder});
        if (!found.isEmpty())
            return found;
    }
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

} // namespace bw
