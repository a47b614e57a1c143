// The main window over a real book: the spread at 1280 x 800 (saved as a picture
// when BW_SCREENSHOT_DIR names a folder), and the preview that prepares the
// viewer folder and shows it in the web view.
#include "editor/core/editorcontroller.h"
#include "editor/editorwindows.h"
#include "editor/mainwindow.h"
#include "editor/webpreview/browserhandoff.h"
#include "editor/webpreview/webpreviewview.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <QApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

struct BookWindow
{
    std::shared_ptr<BWProject> project = std::make_shared<BWProject>();
    std::unique_ptr<BWMainWindowController> window;
    explicit BookWindow(bool webPreview)
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        BWShare::setProject(project);
        const QString folder = makeTempFolder(QStringLiteral("book"));
        const QString pdf = folder + QStringLiteral("/book.pdf");
        EXPECT_TRUE(makePdf(pdf, {{QSizeF(420, 595), QStringLiteral("Cover")},
                                  {QSizeF(420, 595), QStringLiteral("Left page")},
                                  {QSizeF(420, 595), QStringLiteral("Right page")}}));
        EXPECT_TRUE(project->addDoc(pdf));
        if (webPreview)
            BWWebPreviewView::install();
        else
            BWMainWindowController::setViewFactory(BWMainWindowController::Place::Preview, {});
        window = std::make_unique<BWMainWindowController>(project);
        window->editor()->gotoPage(2);
    }
    ~BookWindow()
    {
        window.reset();
        BWMainWindowController::setViewFactory(BWMainWindowController::Place::Preview, {});
        BWShare::setProject(nullptr);
    }
};

template<class Done>
bool waitFor(Done done, int ms = 60000)
{
    return QTest::qWaitFor(done, ms);
}

} // namespace

TEST(MainWindowLook, TwoPageSpreadAt1280x800)
{
    BookWindow book(false);
    BWMainWindowController &w = *book.window;
    w.resize(1280, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.editor()->leftPageIndex(), 2);
    EXPECT_NE(w.editor()->leftPage(), nullptr);
    EXPECT_NE(w.editor()->rightPage(), nullptr);
    EXPECT_TRUE(w.isNavigatorShown());

    // Every tool fits on the toolbar: nothing is pushed into its overflow menu.
    auto *bar = w.findChild<QToolBar *>(QStringLiteral("toolbar"));
    ASSERT_NE(bar, nullptr);
    const auto tools = bar->findChildren<QToolButton *>(QRegularExpression(QStringLiteral("^tool_")));
    EXPECT_GE(tools.size(), 13);
    for (QToolButton *tool : tools) {
        EXPECT_TRUE(tool->isVisible()) << tool->objectName().toStdString();
        EXPECT_TRUE(bar->rect().contains(tool->geometry())) << tool->objectName().toStdString();
        EXPECT_GE(tool->width(), tool->fontMetrics().horizontalAdvance(tool->text()))
            << tool->objectName().toStdString();
    }
    // With pages in the book, the object tools are on.
    EXPECT_TRUE(w.action(QStringLiteral("addLink"))->isEnabled());

    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.size() / shot.devicePixelRatio(), QSize(1280, 800));
    bw::test::saveScreenshot(shot, QStringLiteral("mainwindow"));
}

TEST(MainWindowPreview, ShowsThePreparedBookAndSendsOnlyWebAndMailLinksOut)
{
    BookWindow book(true);
    BWMainWindowController &w = *book.window;
    w.resize(1280, 800);
    w.show();
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // The preview's progress window really runs.
    ui.planModal(1, [](bw::ui::ModalWindow &window) { EXPECT_EQ(window.exec(), 1); });
    auto *preview = qobject_cast<BWWebPreviewView *>(w.placeView(BWMainWindowController::Place::Preview));
    ASSERT_NE(preview, nullptr);
    QSignalSpy loaded(preview->webView(), &QWebEngineView::loadFinished);

    w.previewClick();
    EXPECT_EQ(ui.modalWindows(), QStringList{QStringLiteral("BWFlashExport")});
    EXPECT_TRUE(QFileInfo(book.project->path() + QStringLiteral("/template/data/pages.xml")).isFile());
    EXPECT_TRUE(w.editor()->isPreviewMode());
    EXPECT_FALSE(w.editor()->isEditorMode());
    EXPECT_TRUE(w.isPreviewShown());
    EXPECT_FALSE(w.isNavigatorShown());
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); }));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_EQ(preview->url(), QUrl::fromLocalFile(book.project->path() + QStringLiteral("/template/index.html")));

    // Windows the book opens: web and mail addresses go to the browser, nothing else.
    for (const char *target : {"https://example.org/news", "file:///etc/passwd", "ftp://example.org/x"})
        preview->webView()->page()->runJavaScript(QStringLiteral("window.open('%1')").arg(QString::fromLatin1(target)));
    waitFor([&] { return !ui.openedUrls().isEmpty(); }, 10000);
    // The book's own page: another kind of address goes nowhere.
    // A web window opened after it is the next and last address handed over.
    preview->webView()->page()->runJavaScript(QStringLiteral("location.href = 'ssh://example.org/'"));
    preview->webView()->page()->runJavaScript(QStringLiteral("window.open('https://example.org/after')"));
    waitFor([&] { return ui.openedUrls().size() >= 2; }, 10000);
    EXPECT_EQ(ui.openedUrls(),
              (QStringList{QStringLiteral("https://example.org/news"), QStringLiteral("https://example.org/after")}));
    for (const auto &[url, allowed] : {std::pair{"http://a.example/", true}, std::pair{"HTTPS://a.example/", true},
                                       std::pair{"mailto:a@b.example", true}, std::pair{"file:///tmp/x", false},
                                       std::pair{"javascript:alert(1)", false}, std::pair{"data:text/html,x", false}})
        EXPECT_EQ(BWBrowserHandoffPage::mayLeaveForBrowser(QUrl(QString::fromLatin1(url))), allowed) << url;

    // Back to editing: the spread shows again and the preview is emptied.
    w.designClick();
    EXPECT_TRUE(w.editor()->isEditorMode());
    EXPECT_FALSE(w.isPreviewShown());
    EXPECT_TRUE(w.isNavigatorShown());
    EXPECT_TRUE(waitFor([&] { return preview->url() == QUrl(QStringLiteral("about:blank")); }, 10000));
}
