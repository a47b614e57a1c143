#pragma once
// Child processes: programs run with an argument list, never through a shell.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace bw {

struct TaskOptions
{
    QString workingDirectory;         // empty: the current one
    int timeoutMs = 600000;           // zero or less: no limit
    QProcessEnvironment environment;  // empty: the program's own environment
    QByteArray standardInput;         // written to the child, then end of file
};

struct TaskResult
{
    bool started = false;
    bool timedOut = false;
    bool crashed = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
    QString errorText; // why the task failed, empty when it succeeded

    // Promises whether the program started, finished by itself in time, and exited with code 0.
    bool succeeded() const { return started && !timedOut && !crashed && exitCode == 0; }
};

// Promises to run program with arguments (no shell) and wait for it, on any thread and without an event loop;
// past the time-out the child and the processes it started are killed and timedOut is set.
TaskResult runTask(const QString &program, const QStringList &arguments, const TaskOptions &options = {});

// Promises the absolute path of the executable name, looked for first in extraFolders in their order, then in
// PATH; nullopt when not found.
std::optional<QString> findExecutable(const QString &name, const QStringList &extraFolders = {});

} // namespace bw
