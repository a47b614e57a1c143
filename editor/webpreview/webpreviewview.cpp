#include "webpreviewview.h"

#include "editor/mainwindow.h"
#include "platform/log.h"
#include "platform/ui.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// A page made for a window the book asks for: never shown; its first address goes to
// the browser (when it may) and the page goes away.
class NewWindowPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        if (!m_handled) {
            m_handled = true;
            if (BWWebPreviewView::mayLeaveForBrowser(url))
                bw::ui::current().openUrl(url.toString());
            else
                bw::log::write(QStringLiteral("preview: not opened: %1").arg(url.toString()));
            deleteLater();
        }
        return false;
    }

private:
    bool m_handled = false;
};

class PreviewPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage *createWindow(WebWindowType) override { return new NewWindowPage(parent()); }
    // The book moves within the preview (its own files, the web); a mail address goes to
    // the desktop; any other kind of address goes nowhere.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        const QString scheme = url.scheme().toLower();
        static const QStringList inside{QStringLiteral("file"), QStringLiteral("about"), QStringLiteral("data"),
                                        QStringLiteral("blob"), QStringLiteral("http"), QStringLiteral("https")};
        if (inside.contains(scheme))
            return true;
        if (BWWebPreviewView::mayLeaveForBrowser(url))
            bw::ui::current().openUrl(url.toString());
        else
            bw::log::write(QStringLiteral("preview: not opened: %1").arg(url.toString()));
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

bool BWWebPreviewView::mayLeaveForBrowser(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")
                             || scheme == QLatin1String("mailto"));
}

void BWWebPreviewView::install()
{
    BWMainWindowController::setViewFactory(BWMainWindowController::Place::Preview,
                                           [](BWMainWindowController &) { return new BWWebPreviewView; });
}
