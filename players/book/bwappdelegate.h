#pragma once
// The player's start-up and its one window: the file server, the titles, the web
// view that shows the book, and new windows handed to the default browser.
#include <QList>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QLabel;
class QMenu;
class QWebEngineView;

namespace bw::bookplayer {

class BookServer;

class BWAppDelegate : public QObject
{
    Q_OBJECT
public:
    // resources: <book>.app/Contents/Resources; bundleIdentifier: the player's own.
    BWAppDelegate(const QString &resources, const QString &bundleIdentifier, QObject *parent = nullptr);
    ~BWAppDelegate() override;

    // NO for the first branding (identifier "com.bramwick" or none), YES otherwise.
    bool appVersion() const;

    // The whole start-up: branding, the index.html check, server, title, window, play.
    void applicationDidFinishLaunching();

    // Serves <resources>/template on the first free loopback port (port() is 0 when none was).
    void startWebServer();
    // Takes the title from the book's bookinfo.xml when it has one.
    void loadTitle();
    // Loads the book's start page into the web view.
    void startPlay();

    QMainWindow *window() const { return m_window; }
    QString title() const { return m_title; }
    QString menuQuitText() const { return m_menuQuitText; }
    quint16 port() const { return m_port; }
    QUrl address() const { return m_address; }
    bool isLoaded() const { return m_isLoaded; }
    // The addresses that the book asked to open in a new window, in order.
    QList<QUrl> openWebWindows() const { return m_openWebWindows; }

signals:
    // A frame of the book finished loading for the first time.
    void firstFrameLoaded();

private:
    void frameLoaded();
    void openInBrowser(const QUrl &url);

    QString m_resources;
    QString m_bundleIdentifier;
    QPointer<QMainWindow> m_window;
    QWebEngineView *m_web = nullptr;
    QLabel *m_loadingText = nullptr;
    QMenu *m_mainMenu = nullptr;
    QString m_title;
    QString m_menuQuitText;
    bool m_isLoaded = false;
    QList<QUrl> m_openWebWindows;
    BookServer *m_fileServer = nullptr;
    quint16 m_port = 0;
    QUrl m_address;
};

} // namespace bw::bookplayer
