// The editor and publisher. The command line is read before Qt sees it: a call with
// -o publishes a book without the editor (batch mode) and ends with
//   0  every step succeeded,
//   1  publishing failed or no page could be added,
//   2  the command line cannot be run (nothing was changed on disk).
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "publishing/commandmode.h"
#include "publishing/ui/commandmodewindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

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

bool hasDisplay()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen");
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int runBatch(int argc, char **argv, const BWCommandLine &line)
{
    // Batch mode needs no display: without one it draws offscreen.
    const bool display = hasDisplay();
    if (!display && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList sources;
    for (const QString &source : line.sources)
        sources << QFileInfo(source).absoluteFilePath();
    // Checked before the mode exists: its project takes and empties a scratch folder.
    QString why;
    if (!BWCommandMode::checkCommandLine(sources, line.output, &why)) {
        printLine(stderr, why);
        return 2;
    }
    BWCommandMode mode;
    mode.setSrcFiles(sources);
    mode.setDestPath(line.output);
    if (line.title)
        mode.setTitle(*line.title);

    QString lastInfo;
    QObject::connect(&mode, &BWCommandMode::progressChanged, &app,
                     [&lastInfo](const QString &info, int percent) {
                         if (info == lastInfo)
                             return;
                         lastInfo = info;
                         printLine(stderr, QStringLiteral("[%1%] %2").arg(percent, 3).arg(info));
                     },
                     Qt::QueuedConnection);
    std::unique_ptr<BWCommandModeWindow> window;
    if (display) {
        window = std::make_unique<BWCommandModeWindow>(&mode);
        window->show();
        window->raise();
        window->activateWindow();
    }
    // The run's end, not a closed window, ends the program and gives its status.
    app.setQuitOnLastWindowClosed(false);
    int status = 1;
    QObject::connect(&mode, &BWCommandMode::finished, &app,
                     [&app, &status](int result) {
                         status = result;
                         app.quit();
                     },
                     Qt::QueuedConnection);
    mode.start();
    app.exec();
    if (status == 0) {
        printLine(stdout, QDir::toNativeSeparators(mode.destination() + QLatin1Char('/') + mode.bookName()
                                                   + QStringLiteral("/index.html")));
    } else {
        printLine(stderr, mode.error().isEmpty() ? QStringLiteral("Publishing failed.") : mode.error());
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // The scan logs to syslog; what the user must read is printed below.
    bw::log::install();
    bw::log::setQuiet(true);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    const BWCommandLine line = BWCommandLine::scan(arguments);
    switch (line.outcome) {
    case BWCommandLine::Outcome::Bad:
        for (const QString &message : line.messages)
            printLine(stderr, message);
        printLine(stderr, usage());
        return 2;
    case BWCommandLine::Outcome::Batch:
        return runBatch(argc, argv, line);
    case BWCommandLine::Outcome::NormalStart:
        break;
    }

    QApplication app(argc, argv);
    bw::log::setQuiet(false);
    bw::log::write(QStringLiteral("%1 %2.%3 (%4)")
                       .arg(BWShare::productName(), bw::Bundle::infoString(QStringLiteral("CFBundleVersion")),
                            bw::Bundle::infoString(QStringLiteral("CFBundleShortVersionString")),
                            bw::Bundle::identifier()));
    // The editor's windows are not part of this build yet: publishing runs from the command line.
    printLine(stderr, usage());
    return 0;
}
