// The editor. It also publishes from the command line (-o), as the publisher does.
#include "app/batch.h"
#include "app/editorrun.h"
#include "platform/webengine_sanitizer.h"
#include "publishing/ui/commandmodewindow.h"

#include <QApplication>

int main(int argc, char **argv)
{
    bw::app::BatchWindows batchWindows;
    batchWindows.makeApplication = [](int &count, char **values) -> std::unique_ptr<QCoreApplication> {
        return std::make_unique<QApplication>(count, values);
    };
    // The window is returned as a plain QObject, whose virtual destructor still destroys it fully;
    // runBatch needs no widget types.
    batchWindows.showWindow = [](BWCommandMode &mode) -> std::unique_ptr<QObject> {
        auto window = std::make_unique<BWCommandModeWindow>(&mode);
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    };
    // The lambda hands on main's own argc by reference: Qt holds on to that reference as long as
    // the application object lives.
    return bw::app::runCommandLine(
        argc, argv, [&](const QStringList &arguments) { return bw::app::runEditor(argc, argv, arguments); },
        &batchWindows);
}
