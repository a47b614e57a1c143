// The book application's player: shows the book that lies in its own
// <book>.app/Contents/Resources/template, served over HTTP on 127.0.0.1.
#include "bwappdelegate.h"
#include "playerbundle.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define BW_PLAYER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BW_PLAYER_ASAN 1
#endif
#endif

#ifdef BW_PLAYER_ASAN
// Sanitized builds only. The web engine's own code frees some objects through a
// sized delete of another size, a check that cannot be limited to one library and
// so is off for the whole program; and it keeps allocations to the end, which the
// leak report skips for the engine's (and fontconfig's) code alone.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}
#endif

int main(int argc, char **argv)
{
    // The web engine refuses to start as root unless its sandbox is off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);

    using namespace bw::bookplayer;
    const QString programFolder = QCoreApplication::applicationDirPath();
    const QString identifier = readBundleIdentifier(infoPlistPath(programFolder));
    QCoreApplication::setApplicationName(brandingTitle(identifier));

    BWAppDelegate delegate(resourceFolder(programFolder), identifier);
    delegate.applicationDidFinishLaunching();

    // For the tests: once the book has loaded, wait the given time, tell what the
    // player showed and close the window (the player then quits as it does when
    // the user closes it).
    bool reportAsked = false;
    const int quitAfter = qEnvironmentVariableIntValue("BRAMWICK_PLAYER_QUIT_AFTER_MS", &reportAsked);
    if (reportAsked) {
        QObject::connect(&delegate, &BWAppDelegate::firstFrameLoaded, &app, [&delegate, quitAfter] {
            QTimer::singleShot(quitAfter, &delegate, [&delegate] {
                std::printf("port: %u\n", unsigned(delegate.port()));
                std::printf("address: %s\n", qUtf8Printable(delegate.address().toString()));
                std::printf("title: %s\n", delegate.window() ? qUtf8Printable(delegate.window()->windowTitle()) : "");
                std::printf("loaded: %d\n", delegate.isLoaded() ? 1 : 0);
                for (const QUrl &url : delegate.openWebWindows())
                    std::printf("new window: %s\n", qUtf8Printable(url.toString()));
                std::fflush(stdout);
                QApplication::closeAllWindows();
            });
        });
    }
    return app.exec();
}
