#pragma once
// A window that shows one web page (a help page, say) and takes the page's title as
// its own. The first link followed from the page opens in the desktop's browser
// (web and mail addresses only) and the window hides: it hands one address over.

#include <QWidget>

class QWebEngineView;

class BWWebWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BWWebWindow(QWidget *parent = nullptr);

    // Shows the page at that address in the window.
    void load(const QUrl &url);
    QWebEngineView *webView() const { return m_webView; }
    // Whether an address was handed to the browser already.
    bool hasHandedOver() const;

signals:
    // The page has loaded and the window title follows its title.
    void pageLoaded(bool ok);

private:
    QWebEngineView *m_webView;
};
