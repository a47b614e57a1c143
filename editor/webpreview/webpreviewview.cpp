#include "webpreviewview.h"

#include "editor/webpreview/browserhandoff.h"

#include "editor/mainwindow.h"

#include <QLoggingCategory>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

class PreviewPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        return new BWBrowserHandoffPage(QStringLiteral("preview"), profile(), parent());
    }
    // The book moves within the preview (its own files, the web); a mail address goes to
    // the desktop; any other kind of address goes nowhere.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        const QString scheme = url.scheme().toLower();
        static const QStringList inside{QStringLiteral("file"), QStringLiteral("about"), QStringLiteral("data"),
                                        QStringLiteral("blob"), QStringLiteral("http"),  QStringLiteral("https")};
        if (inside.contains(scheme))
            return true;
        BWBrowserHandoffPage::handToBrowser(url, QStringLiteral("preview"));
        return false;
    }
};

} // namespace

BWWebPreviewView::BWWebPreviewView(QWidget *parent)
    : BWPreviewView(parent), m_profile(new QWebEngineProfile(this)), m_view(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("previewView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // A profile of the preview's own, kept in memory only.
    auto *page = new PreviewPage(m_profile, m_view);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    // The viewer opened from disk reads its data files beside it.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    m_view->setPage(page);
}

BWWebPreviewView::~BWWebPreviewView()
{
    // The engine wants a profile's pages gone before the profile: the view takes its page
    // (and the pages it opened) with it, then the profile goes.
    delete m_view;
    delete m_profile;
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
    // The engine reports its start-up (its parameters, its graphics) only to those who ask
    // for it: QT_LOGGING_RULES="qt.webenginecontext.info=true" overrides this rule.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // The engine's own log (a graphics process that had to try twice, among others) goes to
    // standard error at every level but the lowest: only its fatal lines here, unless the
    // engine's flags ask for a level or for logging of their own. Read when the engine
    // starts, with the first web view.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level") && !flags.contains("--enable-logging")) {
        flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    BWMainWindowController::setViewFactory(BWMainWindowController::Place::Preview,
                                           [](BWMainWindowController &) { return new BWWebPreviewView; });
}
