#pragma once
// The place of the preview in the main window: shows the prepared viewer folder.
// The web implementation (a web engine view) lives in its own library; without it
// the place says that no preview can be shown.

#include <QUrl>
#include <QWidget>

class BWPreviewView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Shows the page at the address ("about:blank" empties the view).
    virtual void load(const QUrl &url) = 0;
    // The address last loaded.
    virtual QUrl url() const = 0;
};

// Stands in when the program was built without the web preview.
class BWNoPreviewView : public BWPreviewView
{
    Q_OBJECT
public:
    explicit BWNoPreviewView(QWidget *parent = nullptr);
    void load(const QUrl &url) override;
    QUrl url() const override { return m_url; }

private:
    QUrl m_url;
};
