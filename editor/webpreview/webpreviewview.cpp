#include "webpreviewview.h"

#include "editor/webpreview/browserhandoff.h"

#include "editor/mainwindow.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

class PreviewPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage *createWindow(WebWindowType) override { return new BWBrowserHandoffPage(QStringLiteral("preview"), parent()); }
    // The book moves within the preview (its own files, the web); a mail address goes to
    // the desktop; any other kind of address goes nowhere.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        const QString scheme = url.scheme().toLower();
        static const QStringList inside{QStringLiteral("file"), QStringLiteral("about"), QStringLiteral("data"),
                                        QStringLiteral("blob"), QStringLiteral("http"), QStringLiteral("https")};
        if (inside.contains(scheme))
            return true;
        BWBrowserHandoffPage::handToBrowser(url, QStringLiteral("preview"));
        return false;
    }
};

} // namespace

BWWebPreviewView::BWWebPreviewView(QWidget *parent) : BWPreviewView(parent), m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("previewView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    auto *page = new PreviewPage(m_view);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    // The viewer opened from disk reads its data files beside it.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    m_view->setPage(page);
}

void BWWebPreviewView::load(const QUrl &url)
{
    m_view->load(url);
}

QUrl BWWebPreviewView::url() const
{
    return m_view->url();
}

void BWWebPreviewView::install()
{
    BWMainWindowController::setViewFactory(BWMainWindowController::Place::Preview,
                                           [](BWMainWindowController &) { return new BWWebPreviewView; });
}
