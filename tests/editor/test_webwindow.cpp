// The web page window: a page of its own shown with the page's title; the first
// link followed goes to the browser and the window hides; only web and mail
// addresses leave.
#include "editor/webpreview/webwindow.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

const QByteArray kPage = "<!DOCTYPE html><html><head><title>Getting around the manual</title></head><body>"
                         "<h1>Manual</h1><p><a id='file' href='file:///etc/passwd'>a file</a></p>"
                         "<p><a id='web' href='https://example.org/more'>more</a></p>"
                         "<p><a id='again' href='https://example.org/again'>again</a></p></body></html>";

void follow(BWWebWindow &window, const char *id)
{
    window.webView()->page()->runJavaScript(
        QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(id)));
}

} // namespace

TEST(WebWindow, TakesThePageTitleAndHandsTheFirstLinkToTheBrowser)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QString page = makeTempFolder(QStringLiteral("help")) + QStringLiteral("/index.html");
    ASSERT_TRUE(writeFile(page, kPage));
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);

    BWWebWindow window;
    QSignalSpy loaded(&window, &BWWebWindow::pageLoaded);
    window.load(QUrl::fromLocalFile(page));
    window.show();
    ASSERT_TRUE(loaded.wait(60000));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Getting around the manual"));
    const QString dir = bw::test::screenshotFolder();
    if (!dir.isEmpty() && QTest::qWaitForWindowExposed(&window) && (QTest::qWait(1000), true))
        window.grab().save(QDir(dir).filePath(QStringLiteral("webwindow.png")));

    // A file address goes nowhere and the window stays; a web address followed after it goes
    // to the browser, once, and is the only one handed over: the window hides and keeps its page.
    follow(window, "file");
    EXPECT_TRUE(window.isVisible());
    follow(window, "web");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.hasHandedOver(); }, 10000));
    EXPECT_EQ(ui.openedUrls(), QStringList{QStringLiteral("https://example.org/more")});
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.webView()->url(), QUrl::fromLocalFile(page));
}
