#pragma once
// A web page that is never shown: the first address it is asked to load goes to the
// desktop's browser (web and mail addresses only), then the page goes away. The
// answer to a page's request for a new window.

#include <QWebEnginePage>

class BWBrowserHandoffPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // asker names who asked for the window, in the log line of a refused address. The
    // page belongs to the profile of the page that asked for it (the engine adopts a new
    // window's content only within one profile).
    BWBrowserHandoffPage(const QString &asker, QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent), m_asker(asker)
    {}

    // Whether an address may be handed to the browser: http, https and mailto only.
    static bool mayLeaveForBrowser(const QUrl &url);
    // Hands the address to the browser when it may leave; logs it (with the asker's
    // name) when it may not. True when it was handed over.
    static bool handToBrowser(const QUrl &url, const QString &asker);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    QString m_asker;
    bool m_handled = false;
};
