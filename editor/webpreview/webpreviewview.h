#pragma once
// The preview in a web engine view. Links that the book opens in a new window go
// to the desktop's browser, and only web and mail addresses (http, https, mailto):
// nothing else leaves the preview.

#include "editor/previewview.h"

class QWebEngineProfile;
class QWebEngineView;

class BWWebPreviewView : public BWPreviewView
{
    Q_OBJECT
public:
    explicit BWWebPreviewView(QWidget *parent = nullptr);
    ~BWWebPreviewView() override;
    void load(const QUrl &url) override;
    QUrl url() const override;
    QWebEngineView *webView() const { return m_view; }

    // Makes every new main window show this preview (call once at start).
    static void install();

private:
    QWebEngineProfile *m_profile;
    QWebEngineView *m_view;
};
