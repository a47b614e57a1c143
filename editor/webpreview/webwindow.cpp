#include "webwindow.h"

#include "editor/webpreview/browserhandoff.h"

#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// The window's page: what the window loads itself stays inside; the first link the
// user follows goes to the browser (the window keeps its page) and hides the window;
// after that the page is a plain page.
class WebWindowPage : public QWebEnginePage
{
public:
    WebWindowPage(BWWebWindow *window) : QWebEnginePage(window), m_window(window) {}
    bool handedOver = false;

protected:
    QWebEnginePage *createWindow(WebWindowType) override
    {
        return handedOver ? nullptr : new BWBrowserHandoffPage(QStringLiteral("web window"), profile(), this);
    }
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        const bool followed = type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted;
        if (handedOver || !isMainFrame || !followed)
            return true;
        // The browser shows it and the window goes; an address that may not leave goes nowhere.
        if (BWBrowserHandoffPage::handToBrowser(url, QStringLiteral("web window"))) {
            handedOver = true;
            m_window->hide();
        }
        return false;
    }

private:
    BWWebWindow *m_window;
};

} // namespace

BWWebWindow::BWWebWindow(QWidget *parent) : QWidget(parent, Qt::Window), m_webView(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("BWWebWindow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_webView);
    m_webView->setPage(new WebWindowPage(this));
    connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // The window's title is the document's own title once the page is there.
        m_webView->page()->runJavaScript(QStringLiteral("document.title"), [this, ok](const QVariant &title) {
            if (!title.toString().isEmpty())
                setWindowTitle(title.toString());
            emit pageLoaded(ok);
        });
    });
    auto *closeKey = new QShortcut(QKeySequence::Close, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    resize(900, 640);
}

void BWWebWindow::load(const QUrl &url)
{
    m_webView->load(url);
}

bool BWWebWindow::hasHandedOver() const
{
    return static_cast<const WebWindowPage *>(m_webView->page())->handedOver;
}
