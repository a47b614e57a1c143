/*
 * Shows a book in a web view that fills the main window, loading its pages through a local
 * BookServer. The constructor builds the window and its widgets; applicationDidFinishLaunching()
 * then starts the server, reads the title, shows the window and loads the first page, in that
 * order, because the page address depends on the port and the menu on the title. Signals of the
 * web page then hide the loading text and send new windows to the user's browser.
 */
#include "bwappdelegate.h"

#include "bookserver.h"
#include "playerbundle.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace bw::bookplayer {

BWAppDelegate::BWAppDelegate(const QString &resources, const QString &bundleIdentifier, QObject *parent)
    : QObject(parent), m_resources(resources), m_bundleIdentifier(bundleIdentifier)
{
    // The player window: the web view filling it, the loading text above it
    // until the book's first page has loaded.
    m_window = new QMainWindow;
    // Closing the window deletes it, so code that can run later has to check m_window first.
    m_window->setAttribute(Qt::WA_DeleteOnClose);
    m_window->setWindowTitle(brandingTitle(bundleIdentifier));
    auto *content = new QWidget(m_window);
    auto *layout = new QGridLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_web = new QWebEngineView(content);
    m_loadingText = new QLabel(tr("Loading…"), content);
    m_loadingText->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_web, 0, 0);
    // Both widgets share cell 0,0. The label is created after the view and so is stacked on top of
    // it.
    layout->addWidget(m_loadingText, 0, 0, Qt::AlignCenter);
    m_window->setCentralWidget(content);
    m_mainMenu = m_window->menuBar()->addMenu(QString());
}

BWAppDelegate::~BWAppDelegate()
{
    // After the window has been closed and deleted the pointer is null, and deleting null does
    // nothing.
    delete m_window.data();
}

bool BWAppDelegate::appVersion() const
{
    // The full name is needed: a plain appVersion would find this member, not the free function.
    return bw::bookplayer::appVersion(m_bundleIdentifier);
}

void BWAppDelegate::applicationDidFinishLaunching()
{
    // This title stays in use when loadTitle() finds none in the book.
    m_title = brandingTitle(m_bundleIdentifier);
    m_menuQuitText = QStringLiteral("Quit %1").arg(m_title);

    const bool playable = QFileInfo::exists(m_resources + QStringLiteral("/template/index.html"));
    if (!playable)
        qWarning("the book can't play");

    startWebServer();
    m_openWebWindows.clear();
    loadTitle();

    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_window->setGeometry(screen->availableGeometry());
    m_window->show();

    // The menu was created without a name, because the title is settled only once loadTitle() has
    // run.
    m_mainMenu->setTitle(m_title);
    auto *quit = m_mainMenu->addAction(QStringLiteral("Quit %1").arg(m_title));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, m_window, &QWidget::close);

    startPlay();

    if (!playable) {
        // Told like an alert with one button, but start-up goes on behind it.
        auto *alert = new QMessageBox(QMessageBox::Warning, m_title, QStringLiteral("the book can't play"),
                                      QMessageBox::Ok, m_window);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the box is made on the heap and deletes itself when closed.
        alert->open();
    }
}

void BWAppDelegate::startWebServer()
{
    m_fileServer = new BookServer(m_resources + QStringLiteral("/template"), this);
    // 0 means that no port could be used; startPlay() reads m_port, so this has to run before it.
    m_port = m_fileServer->startOnFirstFreePort(firstPort, lastPort);
}

void BWAppDelegate::loadTitle()
{
    const auto bookTitle = readBookTitle(m_resources + QStringLiteral("/template/data/bookinfo.xml"));
    if (!bookTitle)
        return;
    m_title = *bookTitle;
    if (m_window)
        m_window->setWindowTitle(m_title);
}

void BWAppDelegate::startPlay()
{
    QWebEnginePage *page = m_web->page();
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // Connected before load(), so that the end of the first load is not missed.
    connect(page, &QWebEnginePage::loadFinished, this, &BWAppDelegate::frameLoaded);
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) { openInBrowser(request.requestedUrl()); });

    // Without a free port the book is shown straight from its folder.
    m_address = m_port != 0 ? QUrl(QStringLiteral("http://127.0.0.1:%1/index.html").arg(m_port))
                            : QUrl::fromLocalFile(m_resources + QStringLiteral("/template/index.html"));
    m_web->load(m_address);
}

void BWAppDelegate::frameLoaded()
{
    // The slot takes no argument, so it runs after failed loads too. It also runs for later loads,
    // and the flag keeps firstFrameLoaded() to the first one.
    qInfo("frame loaded");
    const bool first = !m_isLoaded;
    m_isLoaded = true;
    m_loadingText->hide();
    if (first)
        emit firstFrameLoaded();
}

void BWAppDelegate::openInBrowser(const QUrl &url)
{
    // The request is not accepted: the player window stays as it is and the
    // page opens in the user's browser instead.
    m_openWebWindows.append(url);
    QDesktopServices::openUrl(url);
}

} // namespace bw::bookplayer
