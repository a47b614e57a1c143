#include "app/editorrun.h"

#include "app/environment.h"
#include "editor/core/appdelegate.h"
#include "editor/core/editorcontroller.h"
#include "editor/core/instancechannel.h"
#include "editor/core/savelocation.h"
#include "editor/editorwindows.h"
#include "editor/mainwindow.h"
#include "editor/webpreview/webpreviewview.h"
#include "editor/widgetsui.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "publishing/bookstaging.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

namespace bw::app {

int runEditor(int &argc, char **argv, const QStringList &arguments,
              const std::function<void(BWMainWindowController &)> &started)
{
    allowWebEngineAsRoot();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); // the preview's web view asks for it
    QApplication app(argc, argv);
    // No application display name: the desktop would add it to every window title, and
    // the main window's title begins with the product name already.
    QGuiApplication::setDesktopFileName(QStringLiteral("bramwick"));
    bw::log::setQuiet(false);
    bw::log::write(QStringLiteral("%1 %2.%3 (%4)")
                       .arg(BWShare::productName(), bw::Bundle::infoString(QStringLiteral("CFBundleVersion")),
                            bw::Bundle::infoString(QStringLiteral("CFBundleShortVersionString")),
                            bw::Bundle::identifier()));

    const QString openPath = BWAppDelegate::openPathFromArguments(arguments);
    const QString absoluteOpenPath = openPath.isEmpty() ? QString() : QFileInfo(openPath).absoluteFilePath();
    BWInstanceChannel channel;
    if (!channel.listen()) {
        QJsonObject message;
        if (absoluteOpenPath.isEmpty())
            message.insert(QStringLiteral("activate"), true);
        else
            message.insert(QStringLiteral("open"), absoluteOpenPath);
        if (BWInstanceChannel::send(BWInstanceChannel::defaultName(), message)) {
            bw::log::write(QStringLiteral("handed to the running editor"));
            return 0;
        }
        bw::log::write(QStringLiteral("editor channel: cannot listen on %1").arg(BWInstanceChannel::defaultName()));
    }

    // The one running editor: what a Save As cut short left goes now.
    BWSaveLocation::removeLeftovers();
    bw::editor::installEditorWindows();
    BWWebPreviewView::install();
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    // And what a publish stopped by a kill left beside the book published last.
    if (const auto config = project->config();
        config && !config->lastPublishPath().isEmpty() && !config->lastPublishBookName().isEmpty())
        bw::publish::BookStaging::removeLeftovers(config->lastPublishPath() + QLatin1Char('/')
                                                  + config->lastPublishBookName());
    BWMainWindowController window(project);
    BWWidgetsUi::install().setParentWindow(&window);
    window.show();
    window.raise();

    const auto bringToFront = [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    };
    QObject::connect(&channel, &BWInstanceChannel::activateRequested, &window, bringToFront);
    QObject::connect(
        &channel, &BWInstanceChannel::openRequested, &window,
        [&window, bringToFront](const QString &path) {
            bringToFront();
            // A modal window may be up: the path waits until the controller is free.
            BWAppDelegate::openFile(*window.editor(), path);
        },
        Qt::QueuedConnection);
    QObject::connect(&channel, &BWInstanceChannel::addPageRequested, window.editor(),
                     &BWEditorController::addPageFiles);
    if (started)
        started(window);
    if (!openPath.isEmpty())
        QTimer::singleShot(
            0, &window, [&window, absoluteOpenPath] { BWAppDelegate::openFile(*window.editor(), absoluteOpenPath); });
    return app.exec();
}

} // namespace bw::app
