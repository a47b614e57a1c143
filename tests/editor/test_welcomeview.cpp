// The welcome view and the about window offscreen: the recent books, the links,
// the switch, the main window's welcome place.
#include "editor/aboutwindow.h"
#include "editor/core/editorcontroller.h"
#include "editor/core/recentdocuments.h"
#include "editor/core/requests.h"
#include "editor/editorwindows.h"
#include "editor/mainwindow.h"
#include "editor/welcomeview.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/notifications.h"
#include "platform/ui.h"

#include "support/bundletesting.h"
#include "support/testenv.h"
#include "editor/core/recenttesting.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Saves a grab of the widget when BW_SCREENSHOT_DIR names a folder.
struct ViewFixture
{
    // The project is declared before the editor, so the editor is destroyed first. The destructor
    // body runs before either goes, so BWShare has let go of the project by then.
    std::shared_ptr<BWProject> project = std::make_shared<BWProject>();
    BWEditorController editor;
    ViewFixture()
    {
        // BWShare is shared by the whole program, so the destructor sets it back to null and the
        // next test does not meet this project.
        BWShare::setProject(project);
        editor.setProject(project);
        // The switch test relies on this: with the setting on, its "neverShow" box starts
        // unchecked.
        project->config()->setShowWelcome(true);
    }
    ~ViewFixture() { BWShare::setProject(nullptr); }
};

// Looks a button up by its object name, at any depth below the view, and answers null when there
// is none. The about window test uses that null to show a link was never made; callers that use
// the result directly need the button to exist.
QPushButton *button(QWidget &view, const char *name)
{
    return view.findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

TEST(WelcomeView, ListsAtMostTenRecentBooksAndNeverOpensAGoneOne)
{
    ViewFixture f;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // The counts stand for an empty list, one below the limit and one above it: 12 noted books
    // give min(12, 10) = 10 buttons.
    for (int count : {0, 3, 12}) {
        // The books are noted before the view is built, so it starts with them. The returned paths
        // are in the order the buttons should have, since noted[i] is compared with button i
        // below.
        const QStringList noted = noteRecentBooks(count);
        BWWelcomeView view(&f.editor, f.project.get());
        view.resize(view.sizeHint());
        view.show();
        // Visibility and the y positions compared below need a view that is really shown and laid
        // out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QList<QPushButton *> recent = view.recentButtons();
        // This must stop the test on a mismatch, because the loop below uses the button index to
        // read from the noted paths.
        ASSERT_EQ(recent.size(), std::min(count, 10)) << count;
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("noRecentFiles"))->isVisible(), count == 0);
        for (int i = 0; i < recent.size(); ++i) {
            EXPECT_EQ(recent[i]->property("path").toString(), noted[i]);
            EXPECT_TRUE(recent[i]->isVisible());
            // A book missing on disk keeps its place in the list but its button is disabled.
            EXPECT_EQ(recent[i]->isEnabled(), QFileInfo::exists(noted[i])) << noted[i].toStdString();
            if (i > 0) { // each one below the one before
                EXPECT_GT(recent[i]->y(), recent[i - 1]->y());
            }
            // Only the disabled buttons are clicked. The scripted ui would record an alert or an
            // open panel if such a click got through, and both lists are checked after the loop.
            if (!recent[i]->isEnabled())
                QTest::mouseClick(recent[i], Qt::LeftButton);
        }
        saveScreenshot(view.grab().toImage(), QStringLiteral("welcome-%1").arg(count));
    }
    // Clicking the gone books asked nothing and opened nothing.
    EXPECT_TRUE(ui.alerts().isEmpty());
    EXPECT_TRUE(ui.openPanels().isEmpty());
    // The recent list outlives the view, so it is emptied for the tests that follow.
    BWRecentDocuments::clear();
}

TEST(WelcomeView, RebuildsTheListWhenTheBookChanges)
{
    ViewFixture f;
    noteRecentBooks(2);
    BWWelcomeView view(&f.editor, f.project.get());
    ASSERT_EQ(view.recentButtons().size(), 2);
    // The view is not told about these three extra books until the notification is posted.
    noteRecentBooks(5);
    bw::NotificationCenter::defaultCenter().post(bw::notes::DocumentChange);
    // No event loop runs between the post and this check, so the rebuild has to happen inside
    // post(). Five, not seven, also shows that the old buttons are no longer counted.
    EXPECT_EQ(view.recentButtons().size(), 5);
    BWRecentDocuments::clear();
}

TEST(WelcomeView, LinksHiddenWithoutAddressesAndOpenedInTheBrowserWithThem)
{
    ViewFixture f;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    { // This build's bundle names no web site; the manual ships with it.
        BWWelcomeView view(&f.editor, f.project.get());
        // Children of a window that is not shown are never visible, so without this call the
        // checks for hidden links would pass for the wrong reason.
        view.show();
        for (const char *name : {"stepByStep", "moreInfomationButton"})
            EXPECT_FALSE(button(view, name)->isVisible()) << name;
        EXPECT_TRUE(button(view, "openHelp")->isVisible());
    }

    {
        // The scope opens before the view is built and closes after it is destroyed, so this view
        // sees the web address for its whole life and the one above never did.
        BundleScope bundle("com.bramwick", "<key>BWWebSite</key><string>https://www.example.org</string>\n");
        BWWelcomeView view(&f.editor, f.project.get());
        view.show();
        for (const char *name : {"openHelp", "stepByStep", "moreInfomationButton"}) {
            ASSERT_TRUE(button(view, name)->isVisible()) << name;
            QTest::mouseClick(button(view, name), Qt::LeftButton);
        }
    }
    // The addresses come in click order: the help button adds the manual's path to the site, the
    // next adds the tutorials page, and the last opens the site itself. With a site named, help
    // goes to the online manual.
    EXPECT_EQ(ui.openedUrls(), (QStringList{"https://www.example.org/onlinemanual/index.html",
                                            "https://www.example.org/tutorials.html", "https://www.example.org"}));
}

TEST(WelcomeView, TurningItOffShowsHowToTurnItOnAgain)
{
    ViewFixture f;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWWelcomeView view(&f.editor, f.project.get());
    view.show();
    auto *neverShow = view.findChild<QCheckBox *>(QStringLiteral("neverShow"));
    ASSERT_FALSE(neverShow->isChecked());
    // The click lands 6 pixels from the left edge at half height, on the box itself. The middle of
    // a check box stretched wider than its label may not react.
    QTest::mouseClick(neverShow, Qt::LeftButton, {}, QPoint(6, neverShow->height() / 2));
    // The box and the setting are opposites: checking "never show" turns showWelcome off.
    EXPECT_FALSE(f.project->config()->showWelcome());
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts()[0].messageText,
              QStringLiteral(
                  "To turn the Welcome Screen on, please choose \"Show Welcome Screen\" from \"Settings\" menu item."));
    // The click turned the setting off, so it is put back on and saved.
    f.project->config()->setShowWelcome(true);
    f.project->saveConfig();
}

TEST(WelcomeView, FillsTheMainWindowsWelcomePlaceAndHidesWhenABookOpens)
{
    // This comes before the window is built, as the factories it installs fill the window's
    // places.
    bw::editor::installEditorWindows();
    noteRecentBooks(3);
    auto project = std::make_shared<BWProject>();
    project->config()->setShowWelcome(true);
    BWShare::setProject(project);
    {
        BWMainWindowController window(project);
        window.resize(1280, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The cast gives null if the place holds some other kind of view, which the next line
        // catches.
        auto *view = qobject_cast<BWWelcomeView *>(window.placeView(BWMainWindowController::Place::Welcome));
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(window.isWelcomeShown());
        EXPECT_EQ(view->recentButtons().size(), 3);
        // Nothing clipped: the view fits the window.
        EXPECT_LE(view->width(), 1280);
        EXPECT_GE(view->width(), view->minimumSizeHint().width());
        saveScreenshot(window.grab().toImage(), QStringLiteral("welcome-window"));
        // The same notification that rebuilds the list in a lone view makes the main window leave
        // its welcome place.
        bw::NotificationCenter::defaultCenter().post(bw::notes::DocumentChange);
        EXPECT_FALSE(window.isWelcomeShown());
    }
    // What installEditorWindows() set goes back, for the tests run after this one in the same program.
    BWShare::setProject(nullptr);
    // An empty factory takes the installed one away. The window is already destroyed here, having
    // ended with the block above.
    for (auto place : {BWMainWindowController::Place::Welcome, BWMainWindowController::Place::SpreadView,
                       BWMainWindowController::Place::Navigator})
        BWMainWindowController::setViewFactory(place, {});
    for (auto kind : {BWMainWindowController::SideWindow::PageOrder, BWMainWindowController::SideWindow::Contents,
                      BWMainWindowController::SideWindow::PageText})
        BWMainWindowController::setSideWindowFactory(kind, {});
    // Each presenter() returns a reference to the stored callback, so assigning an empty value
    // clears it.
    BWAbout::presenter() = {};
    BWAddAudio::presenter() = {};
    BWGettingStarted::presenter() = {};
    BWNewDocument::presenter() = {};
    BWSwitchPDF::presenter() = {};
    BWGotoPageRequest::presenter() = {};
    bw::ui::setCurrent(nullptr);
    BWRecentDocuments::clear();
}

TEST(AboutWindow, ShowsTheNameVersionAndOnlyTheLinksThatExist)
{
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWAbout texts;
    // Only the web site is filled in; the mail address is left as BWAbout makes it.
    texts.webSite = QStringLiteral("https://www.example.org");
    BWAboutWindow window(texts);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("About Bramwick"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("softwareName"))->text(), QStringLiteral("Bramwick for Linux"));
    EXPECT_TRUE(window.findChild<QLabel *>(QStringLiteral("version"))->text().startsWith(QStringLiteral("Version :")));
    // The mail button is not created at all, unlike the welcome view's links, which exist but are
    // hidden.
    EXPECT_EQ(button(window, "email"), nullptr);
    ASSERT_NE(button(window, "websit"), nullptr);
    QTest::mouseClick(button(window, "websit"), Qt::LeftButton);
    EXPECT_EQ(ui.openedUrls(), QStringList{QStringLiteral("https://www.example.org")});
    saveScreenshot(window.grab().toImage(), QStringLiteral("about"));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}
