// The editor started as its program starts it and quit as a user quits it, for the test of
// what a normal run prints on standard error. Arguments: [--preview] <project>: the project
// is opened as on the command line; with --preview it is previewed before the window closes.
#include "app/editorrun.h"
#include "editor/core/editorcontroller.h"
#include "editor/mainwindow.h"
#include "editor/webpreview/webpreviewview.h"
#include "platform/webengine_sanitizer.h"

#include <QTimer>
#include <QWebEngineView>

int main(int argc, char **argv)
{
    QStringList arguments;
    bool preview = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--preview")
            preview = true;
        else
            arguments << QString::fromLocal8Bit(argv[i]);
    }
    return bw::app::runEditor(argc, argv, arguments, [preview](BWMainWindowController &window) {
        // Once the book is open: the preview when asked for, then the window's close button.
        auto *poll = new QTimer(&window);
        poll->setInterval(50);
        QObject::connect(poll, &QTimer::timeout, &window, [poll, preview, &window] {
            if (!window.editor()->isPageAdded())
                return;
            poll->stop();
            if (!preview) {
                window.close();
                return;
            }
            auto *view = qobject_cast<BWWebPreviewView *>(window.placeView(BWMainWindowController::Place::Preview));
            QObject::connect(view->webView(), &QWebEngineView::loadFinished, &window,
                             [&window] { QTimer::singleShot(500, &window, [&window] { window.close(); }); });
            window.previewClick();
        });
        poll->start();
    });
}
