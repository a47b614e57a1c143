#pragma once
// Child processes: programs run with an argument list, never through a shell.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace bw {

struct TaskOptions
{
    QString workingDirectory;        // empty: the current one
    int timeoutMs = 600000;          // zero or less: no limit
    QProcessEnvironment environment; // empty: the program's own environment
    QByteArray standardInput;        // written to the child, then end of file
    // When set: called on the waiting thread with each line of the child's standard output as it
    // comes (line end removed; the lines are still collected in standardOutput). Answering false
    // stops the child.
    std::function<bool(const QByteArray &line)> outputLine;
    // When set: asked at least every tenth of a second while the child runs; answering false stops it.
    std::function<bool()> keepRunning;
};

struct TaskResult
{
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    bool stopped = false; // outputLine or keepRunning answered false and the child was killed
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText; // why the task failed, empty when it succeeded

    // Promises whether the program started, finished by itself in time, and exited with code 0.
    bool succeeded() const { return started && !timedOut && !crashed && !stopped && exitCode == 0; }
};

// Promises to run program with arguments (no shell) and wait for it, on any thread and without an event loop;
// past the time-out the child and the processes it started are killed and timedOut is set, and likewise when
// options.outputLine or options.keepRunning ask to stop (then stopped is set).
TaskResult runTask(const QString &program, const QStringList &arguments, const TaskOptions &options = {});

// Promises to start program with arguments (no shell) and not to wait for it; false with *error when it
// could not be started.
bool startDetached(const QString &program, const QStringList &arguments, QString *error = nullptr);

// Promises the absolute path of the executable name, looked for first in extraFolders in their order, then in
// PATH; nullopt when not found.
std::optional<QString> findExecutable(const QString &name, const QStringList &extraFolders = {});

} // namespace bw
