// Batch mode: publishes a book from the command line without the editor.
#include "app/batch.h"

#include "app/environment.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "publishing/commandmode.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace bw::app {

namespace {

// Goes out in the terminal's own 8-bit encoding and is flushed at once, so that progress shows
// while the run goes on even when the stream is a pipe or a file.
void printLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString usage()
{
    return QStringLiteral("usage: bramwick -o <book folder> [-t <title>] <file.pdf|.jpg|.png|.bmp> ...");
}

// A set QT_QPA_PLATFORM decides alone: with "offscreen" the answer is false even where DISPLAY is
// ":0". X11 and Wayland are looked at only when it is unset.
bool hasDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen");
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runBatch(int argc, char **argv, const BWCommandLine &line, const BatchWindows *windows)
{
    // Batch mode needs no display: without one it draws offscreen.
    const bool display = windows && hasDisplay();
    // Qt reads the platform when the application object is built, so this must come before it. A
    // platform the user chose stays.
    if (!display && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        display ? windows->makeApplication(argc, argv) : std::make_unique<QGuiApplication>(argc, argv);
    QCoreApplication &app = *application;

    // Checked before the mode exists: its project takes and empties a scratch folder.
    QStringList keep;
    // The check gets the sources and the output as native bytes, so names that are not text can be
    // compared too. A refusal returns here, before a link or the mode is made.
    for (const QByteArray &source : line.nativeSources)
        keep << bw::paths::canonicalNative(source);
    QString why;
    if (!BWCommandMode::checkCommandLine(keep, line.nativeOutput, &why)) {
        printLine(stderr, why);
        return 2;
    }
    // Names that are not text reach Qt's file functions through links in a folder of this
    // run, made when the first one is needed.
    std::optional<QTemporaryDir> links;
    // Makes the folder on the first call and answers the same path afterwards. The mode is
    // declared later than links and so is destroyed first: the links outlast everything that reads
    // through them.
    const auto linkFolder = [&links] {
        if (!links)
            links.emplace(QDir::tempPath() + QStringLiteral("/bramwick-names-XXXXXX"));
        return links->path();
    };
    QStringList sources;
    // A link is named by the source's position, so two sources cannot claim the same one: the
    // third becomes "2" in the link folder.
    for (qsizetype i = 0; i < line.nativeSources.size(); ++i) {
        const QByteArray &source = line.nativeSources[i];
        sources << (bw::paths::isDecodable(source)
                        ? QFileInfo(QFile::decodeName(source)).absoluteFilePath()
                        : bw::paths::openablePath(source, linkFolder() + QLatin1Char('/') + QString::number(i)));
    }
    BWCommandMode mode;
    mode.setSrcFiles(sources);
    mode.setNativeDestPath(line.nativeOutput, bw::paths::isDecodable(line.nativeOutput) ? QString() : linkFolder());
    if (line.title)
        mode.setTitle(*line.title);

    QString lastInfo;
    QObject::connect(
        &mode, &BWCommandMode::progressChanged, &app,
        [&lastInfo](const QString &info, int percent) {
            // Only a change of text prints a line, with the percentage it came with; later
            // percentages under the same text are dropped. The number is padded to three places,
            // as in "[  5%]".
            if (info == lastInfo)
                return;
            lastInfo = info;
            printLine(stderr, QStringLiteral("[%1%] %2").arg(percent, 3).arg(info));
        },
        Qt::QueuedConnection);
    QObject::connect(
        &mode, &BWCommandMode::sourceSkipped, &app, [](const QString &line) { printLine(stderr, line); },
        Qt::QueuedConnection);
    // The run's end, not a closed window, ends the program and gives its status.
    if (display)
        QGuiApplication::setQuitOnLastWindowClosed(false);
    // Declared after the mode, so the window goes before the mode it was given.
    const std::unique_ptr<QObject> window = display ? windows->showWindow(mode) : nullptr;
    // Stands if the event loop ends without a finished signal, so such a run counts as failed.
    int status = 1;
    // Queued, since a quit() before exec() has no effect: a run that finishes inside start() is
    // still heard once the loop turns.
    QObject::connect(
        &mode, &BWCommandMode::finished, &app,
        [&app, &status](int result) {
            status = result;
            app.quit();
        },
        Qt::QueuedConnection);
    mode.start();
    app.exec();
    if (status == 0) {
        // Standard output gets this path alone, in the file system's own bytes, so a script can
        // use it as it is; progress and errors go to standard error.
        const QByteArray index = mode.nativeBookFolder() + "/index.html\n";
        std::fwrite(index.constData(), 1, size_t(index.size()), stdout);
        std::fflush(stdout);
    } else {
        printLine(stderr, mode.error().isEmpty() ? QStringLiteral("Publishing failed.") : mode.error());
    }
    return status;
}

} // namespace

int runCommandLine(int argc, char **argv, const std::function<int(const QStringList &)> &normalStart,
                   const BatchWindows *windows)
{
    providePrivateRuntimeFolder();
    // The scan logs to syslog; what the user must read is printed below.
    bw::log::install();
    bw::log::setQuiet(true);
    QStringList arguments;
    // Both lists skip the program's name and keep the same order, so an index means the same
    // argument in each. The raw bytes are kept because decoding can lose a name that is not valid
    // text.
    QList<QByteArray> native;
    for (int i = 1; i < argc; ++i) {
        native << QByteArray(argv[i]);
        arguments << QFile::decodeName(native.last());
    }
    const BWCommandLine line = BWCommandLine::scan(arguments, native);
    switch (line.outcome) {
    case BWCommandLine::Outcome::Bad:
        for (const QString &message : line.messages)
            printLine(stderr, message);
        printLine(stderr, usage());
        return 2;
    case BWCommandLine::Outcome::Batch:
        if (!windows && hasDisplay())
            break;
        return runBatch(argc, argv, line, windows);
    case BWCommandLine::Outcome::NormalStart:
        break;
    }
    return normalStart(arguments);
}

} // namespace bw::app
