// The main window offscreen: its title, menus and shortcuts, the modes and the
// refusal of an empty book.
#include "editor/core/editorcontroller.h"
#include "editor/core/recentdocuments.h"
#include "editor/editorwindows.h"
#include "editor/mainwindow.h"
#include "editor/verticalaligndelegate.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <QAction>
#include <QFileInfo>
#include <QToolButton>
#include <QUrl>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Each test builds its own main window around an empty project. The project is announced through
// BWShare for the window's lifetime, so two of these must not overlap: the first to be destroyed
// would set the shared project to null under the other.
struct Window
{
    std::shared_ptr<BWProject> project = std::make_shared<BWProject>();
    std::unique_ptr<BWMainWindowController> window;
    Window()
    {
        // The shared project is set before the window is built, so anything that asks BWShare
        // during construction already finds this book.
        BWShare::setProject(project);
        window = std::make_unique<BWMainWindowController>(project);
    }
    ~Window()
    {
        // The window goes while BWShare still holds the project. The other order would run its
        // teardown with a null shared project.
        window.reset();
        BWShare::setProject(nullptr);
    }
};

} // namespace

TEST(MainWindow, TitleMenusAndStandardShortcuts)
{
    Window w;
    // The document title is the bare text, while the widget's title ends in "[*]", the placeholder
    // where Qt draws its unsaved-changes mark when isWindowModified() is true. windowTitle()
    // returns the placeholder itself.
    EXPECT_EQ(w.window->windowTitleForDocument(), QStringLiteral("Bramwick - Untitle Project"));
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Bramwick - Untitle Project[*]"));
    EXPECT_FALSE(w.window->isWindowModified());
    QStringList menus;
    // Menu texts may hold "&" to mark their access keys. text() returns a copy, so stripping it
    // leaves the menus alone.
    for (QAction *a : w.window->menuBar()->actions())
        menus << a->text().remove(QLatin1Char('&'));
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Insert", "Page", "Book", "Help"}));
    // Commands are paired with Qt's standard keys, not with literal sequences, because the keys
    // behind Save As or Quit differ between platforms.
    const std::pair<const char *, QKeySequence::StandardKey> shortcuts[] = {
        {"newDocument", QKeySequence::New},
        {"loadDocument", QKeySequence::Open},
        {"saveDocument", QKeySequence::Save},
        {"saveAsDocument", QKeySequence::SaveAs},
        {"copyEntity", QKeySequence::Copy},
        {"pasteEntity", QKeySequence::Paste},
        {"removeSelectedEntity", QKeySequence::Delete},
        {"quit", QKeySequence::Quit},
    };
    for (const auto &[name, key] : shortcuts) {
        QAction *a = w.window->action(QString::fromLatin1(name));
        // A missing action must stop the test here, since the next line dereferences it.
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->shortcut(), QKeySequence(key)) << name;
    }
    // Together the two bounds pin the minimum width to exactly 800.
    EXPECT_LE(w.window->minimumSize().width(), 800);
    EXPECT_GE(w.window->minimumSize().width(), 800);
}

TEST(MainWindow, PreviewAndPublishRefuseAnEmptyBook)
{
    Window w;
    bw::ui::ScriptedUi ui;
    // From here the alerts and windows of the editor go to the script. The scope is declared after
    // ui, so it is destroyed before the object it refers to.
    bw::ui::CurrentScope scope(ui);
    w.window->previewClick();
    w.window->publishClick();
    // One alert for each refused command: a second alert from either, or a silent refusal, changes
    // the count.
    ASSERT_EQ(ui.alerts().size(), 2);
    for (const bw::ui::Alert &alert : ui.alerts()) {
        EXPECT_EQ(
            alert.messageText,
            QStringLiteral("This book is empty now. \nPlease click \"Add PDF\" button to load PDF or images first."));
        EXPECT_EQ(alert.defaultButton, QStringLiteral("OK"));
    }
    EXPECT_TRUE(w.window->editor()->isEditorMode());
    EXPECT_FALSE(w.window->editor()->isPreviewMode());
    EXPECT_FALSE(w.window->isPreviewShown());
    EXPECT_FALSE(w.window->isPublishPanelShown());
    EXPECT_TRUE(ui.modalWindows().isEmpty());
}

TEST(VerticalAlignCell, SelectedRowsOnDarkBackgroundsDrawWhiteText)
{
    const QColor normal(30, 30, 30);
    // White needs both conditions, a selected row and a dark background. The three cases are
    // selected on dark (20, 40, 80), selected on light (220, 230, 250) and unselected on dark; the
    // last two keep the normal colour.
    EXPECT_EQ(BWVerticalAlignTextDelegate::textColor(true, QColor(20, 40, 80), normal), QColor(Qt::white));
    EXPECT_EQ(BWVerticalAlignTextDelegate::textColor(true, QColor(220, 230, 250), normal), normal);
    EXPECT_EQ(BWVerticalAlignTextDelegate::textColor(false, QColor(20, 40, 80), normal), normal);
}

namespace {

// A book of picture pages in the window.
void addPages(BWProject &project, BWEditorController &editor, int count)
{
    // One picture file serves for all the pages, as each addImage call appends a page of its own.
    // Adding pages also marks the book changed, which the title test relies on.
    const QString png = makeTempFolder(QStringLiteral("pages")) + QStringLiteral("/p.png");
    makePicture(png, QSize(200, 300), Qt::green);
    for (int i = 0; i < count; ++i)
        project.addImage(png);
    editor.gotoPage(0);
}

} // namespace

TEST(MainWindow, ClosingAChangedBookAsksFirst)
{
    Window w;
    addPages(*w.project, *w.window->editor(), 2);
    // Set explicitly, so the question on closing does not depend on how addPages marks the book.
    w.project->setIsChanged(true);
    w.window->show();
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // An answer has to be planned before close(), which asks its question and acts on the reply
    // before it returns.
    ui.planAlert(bw::ui::AlertAlternate); // Cancel
    EXPECT_FALSE(w.window->close());
    EXPECT_TRUE(w.window->isVisible());
    ui.planAlert(bw::ui::AlertDefault); // Yes, then the save panel is cancelled: nothing closes
    // The book has no file yet, so saving must ask for a path. A cancelled panel has to abandon
    // the close as well, or the changes would be lost after the user said Yes.
    ui.planSave(std::nullopt);
    EXPECT_FALSE(w.window->close());
    EXPECT_TRUE(w.window->isVisible());
    ui.planAlert(bw::ui::AlertOther); // No
    EXPECT_TRUE(w.window->close());
    // One question for each of the three attempts: a refused close does not silence the next one.
    EXPECT_EQ(ui.alerts().size(), 3);
    EXPECT_EQ(ui.alerts().at(0).messageText,
              QStringLiteral("The project  has changed. \nDo you want to save the changes?"));
    EXPECT_EQ(w.project->pages().size(), 2u); // quitting saves nothing and clears nothing
}

TEST(MainWindow, LoadingOverlayFollowsThePdfImportWithoutLettingEventsIn)
{
    Window w;
    w.window->show();
    const QString pdf = makeTempFolder(QStringLiteral("pdf")) + QStringLiteral("/big.pdf");
    QList<QPair<QSizeF, QString>> pages;
    for (int i = 0; i < 6; ++i)
        pages.append({QSizeF(300, 400), QStringLiteral("page %1").arg(i + 1)});
    ASSERT_TRUE(makePdf(pdf, pages));

    // Collects the progress values in the order they are announced.
    QList<int> shown;
    // Starts true and is only ever ANDed, so a single notification with the overlay hidden leaves
    // it false for good.
    bool overlayWhileLoading = true;
    // Declared after the variables its lambda captures by reference, so it is destroyed before
    // them.
    bw::ObserverGuard observers;
    observers.add(bw::notes::ShowLoadingProgress, nullptr, [&](const bw::Notification &) {
        // The window's own observer ran first: the overlay shows the value already.
        overlayWhileLoading = overlayWhileLoading && w.window->isLoadingShown();
        shown << w.window->loadingProgress();
    });
    bool eventRan = false;
    // A tripwire: a zero timer fires as soon as the event loop runs, so any event processing
    // during the import would set the flag.
    QTimer::singleShot(0, [&eventRan] { eventRan = true; });
    w.window->editor()->addPDFFile(pdf);
    EXPECT_FALSE(eventRan); // the import never re-entered the event loop
    // Without at least one value the overlay flag would still be true and the order check would
    // pass on an empty list.
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(overlayWhileLoading);
    // Progress may repeat a value but not fall back: 10, 10, 50 would pass and 50, 10 would fail.
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    // The import has to leave the overlay hidden and its value back at 0, ready for the next one.
    EXPECT_FALSE(w.window->isLoadingShown());
    EXPECT_EQ(w.window->loadingProgress(), 0);
    EXPECT_EQ(w.project->pages().size(), 6u);
    EXPECT_TRUE(w.window->action(QStringLiteral("addLink"))->isEnabled());
}

TEST(MainWindow, ArrowAndDeleteKeysOnTheSpread)
{
    Window w;
    BWEditorController &editor = *w.window->editor();
    addPages(*w.project, editor, 5);
    w.window->show();
    QWidget *spread = w.window->placeView(BWMainWindowController::Place::SpreadView);
    ASSERT_NE(spread, nullptr);
    spread->setFocus();
    QTest::keyClick(spread, Qt::Key_Right);
    QTest::keyClick(spread, Qt::Key_Right);
    // Each Right key moves a whole spread, two pages, so the left index goes from 0 to 2 to 4, and
    // Left brings it back to 2.
    EXPECT_EQ(editor.leftPageIndex(), 4);
    QTest::keyClick(spread, Qt::Key_Left);
    EXPECT_EQ(editor.leftPageIndex(), 2);

    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // Answers the link's property page with 1, the result that keeps the new object.
    ui.planModal(1);
    editor.addLink();
    ASSERT_EQ(w.project->links().size(), 1u);
    editor.setSelectedEntity(w.project->links().at(0));
    QTest::keyClick(spread, Qt::Key_Delete);
    EXPECT_TRUE(w.project->links().empty());
    // Deleting must also drop the selection, or the editor would go on pointing at a link the book
    // no longer has.
    EXPECT_EQ(editor.selectedEntity(), nullptr);
}

// Every tool keeps its icon and short label whatever its state, and is on exactly when its
// menu command is, as the book, the spread and the selection change (no menu opened).
TEST(MainWindow, ToolsKeepTheirLookAndFollowTheirCommands)
{
    bw::editor::installEditorWindows();
    Window w;
    BWEditorController &editor = *w.window->editor();
    w.window->show();
    // A tool button is found by its object name, "tool_" followed by the name of its action.
    const auto tool = [&](const char *name) {
        return w.window->findChild<QToolButton *>(QStringLiteral("tool_") + QString::fromLatin1(name));
    };
    const char *tools[] = {"addPDF",        "addVideo",     "addLink",     "addButton",    "addGallery",
                           "addAudio",      "addPicture",   "designClick", "previewClick", "publishClick",
                           "bookmarkClick", "contentClick", "settingClick"};
    // The labels are read once, with the book still empty, and every later call of states()
    // compares against them.
    QMap<QString, QString> labels;
    for (const char *name : tools) {
        ASSERT_NE(tool(name), nullptr) << name;
        labels.insert(QString::fromLatin1(name), tool(name)->text());
    }
    // The state of each command that changes with the book, in the order below.
    const auto states = [&] {
        // One digit for each command in list order, 1 for enabled. "000010000" therefore means
        // that only the fifth, switchPDF, is on.
        QString out;
        for (const char *name : {"addLink", "bookmarkClick", "contentClick", "pageOrder", "switchPDF", "copyEntity",
                                 "removeLeftPage", "removeRightPage", "designClick"})
            out += w.window->action(QString::fromLatin1(name))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        // Each call also checks all the tools, so every state below tests their look as well.
        // These are EXPECT checks because gtest's ASSERT macros need a function returning void.
        for (const char *name : tools) {
            EXPECT_FALSE(tool(name)->icon().isNull()) << name;
            EXPECT_EQ(tool(name)->text(), labels.value(QString::fromLatin1(name))) << name;
            EXPECT_EQ(tool(name)->isEnabled(), w.window->action(QString::fromLatin1(name))->isEnabled()) << name;
        }
        return out;
    };
    EXPECT_EQ(states(), QStringLiteral("000010000")) << "empty book";
    addPages(*w.project, editor, 3);
    EXPECT_EQ(states(), QStringLiteral("111110010")) << "pages added: the cover alone on the right";
    // With three pages the first spread holds only the cover, and the next holds pages two and
    // three, so removeLeftPage turns on too.
    editor.nextPage();
    EXPECT_EQ(states(), QStringLiteral("111110110")) << "a spread of two pages";
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    ui.planModal(1);
    editor.addLink();
    editor.setSelectedEntity(w.project->links().at(0));
    EXPECT_EQ(states(), QStringLiteral("111111110")) << "an object selected";
    editor.setSelectedEntity(nullptr);
    w.window->publishClick();
    // Editing commands go off, while bookmarks, contents, page order and the way back to design
    // stay on.
    EXPECT_EQ(states(), QStringLiteral("011100001")) << "the publish panel";
    w.window->designClick();
    // The book has unsaved pages, so closeDocument will ask, and the answer must be waiting.
    ui.planAlert(bw::ui::AlertOther); // No, do not save
    editor.closeDocument();
    EXPECT_EQ(states(), QStringLiteral("000010000")) << "closed";
    // The checks above compare each label only with its own first reading; this one ties a label
    // to a fixed text.
    EXPECT_EQ(labels.value(QStringLiteral("addPDF")), QStringLiteral("Add PDF"));
}

// The title carries the desktop's mark of unsaved changes exactly while the book is changed.
TEST(MainWindow, TitleMarksUnsavedChanges)
{
    Window w;
    EXPECT_FALSE(w.window->isWindowModified());
    addPages(*w.project, *w.window->editor(), 1);
    EXPECT_TRUE(w.window->isWindowModified());
    const QString folder = makeTempFolder(QStringLiteral("title"));
    ASSERT_TRUE(w.project->saveDocument(folder + QStringLiteral("/Harbour.bwp"), true));
    EXPECT_FALSE(w.window->isWindowModified());
    // The only page is the cover, which sits on the right, so this is the call that removes it and
    // marks the saved book changed again.
    w.window->editor()->removeRightPage();
    EXPECT_TRUE(w.window->isWindowModified());
}

// Help hands the browser the manual that ships beside the program.
TEST(MainWindow, HelpOpensTheShippedManual)
{
    Window w;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    QAction *help = w.window->action(QStringLiteral("help"));
    ASSERT_TRUE(help->isEnabled());
    help->trigger();
    const QString manual = buildPath(QStringLiteral("resources/manual/index.html"));
    // The address alone could match with no manual there, so the file itself is checked too.
    ASSERT_TRUE(QFileInfo(manual).isFile());
    // The script records the address instead of starting a browser.
    EXPECT_EQ(ui.openedUrls(), QStringList{QUrl::fromLocalFile(manual).toString()});
}

TEST(MainWindow, RecentFilesMenuListsBooksThenClear)
{
    Window w;
    // The list is reached through static calls and belongs to no window, so entries noted earlier
    // would otherwise show up here.
    BWRecentDocuments::clear();
    BWRecentDocuments::note(QStringLiteral("/books/One.bwp"));
    BWRecentDocuments::note(QStringLiteral("/books/Two.bwp"));
    w.window->updateRecentFiles();
    QStringList items;
    for (QAction *a : w.window->recentFilesMenu()->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The latest book noted comes first, and "Clear" stays last behind its separator.
    EXPECT_EQ(items, (QStringList{"/books/Two.bwp", "/books/One.bwp", "-", "Clear"}));
    // The command must empty both the stored list and the menu that is already built.
    w.window->recentFilesMenu()->actions().last()->trigger();
    EXPECT_TRUE(BWRecentDocuments::list().isEmpty());
    EXPECT_EQ(w.window->recentFilesMenu()->actions().size(), 2); // the separator and "Clear"
}

namespace {

// A publish panel as another part of the editor would plug it in.
class TestPanel : public QWidget
{
    Q_OBJECT
public:
    // Counters, so the test can tell one call from none or several.
    int refreshed = 0;
    int committed = 0;
public slots:
    // The window cannot name this local type, so it can reach the two slots only through Qt's
    // meta-object. Their names and the Q_OBJECT macro must stay as they are.
    void refreshEntries() { ++refreshed; }
    void commitEntries() { ++committed; }
};

} // namespace

TEST(MainWindow, PlacesTakeTheViewsOfOtherPartsAndFollowTheBook)
{
    TestPanel *panel = nullptr;
    QWidget *welcome = nullptr;
    // The factories are registered before the window exists, because it calls them to fill its
    // places. They capture the local pointers by reference to hand the created views back to the
    // test.
    BWMainWindowController::setViewFactory(BWMainWindowController::Place::PublishPanel,
                                           [&panel](BWMainWindowController &) { return panel = new TestPanel; });
    BWMainWindowController::setViewFactory(BWMainWindowController::Place::Welcome,
                                           [&welcome](BWMainWindowController &) {
                                               welcome = new QWidget;
                                               welcome->setMinimumSize(300, 200);
                                               return welcome;
                                           });
    {
        Window w;
        // The welcome view depends on this setting of the book, so it is turned on before the
        // window shows.
        w.project->config()->setShowWelcome(true);
        w.window->show();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(w.window->placeView(BWMainWindowController::Place::PublishPanel), panel);
        EXPECT_EQ(w.window->placeView(BWMainWindowController::Place::Welcome), welcome);

        // "Publish" from anywhere shows the panel, refreshed; going back to editing stores its entries.
        addPages(*w.project, *w.window->editor(), 2);
        // Publishing refuses an empty book, hence the pages first. The checks follow directly, so
        // the notification has to take effect before post() returns.
        bw::NotificationCenter::defaultCenter().post(bw::notes::Publish);
        EXPECT_TRUE(w.window->isPublishPanelShown());
        EXPECT_EQ(panel->refreshed, 1);
        EXPECT_FALSE(w.window->editor()->isEditorMode());
        w.window->designClick();
        EXPECT_FALSE(w.window->isPublishPanelShown());
        EXPECT_EQ(panel->committed, 1);
        EXPECT_TRUE(w.window->isNavigatorShown());

        // The welcome view goes with a changed book and comes back when the book is closed.
        bw::NotificationCenter::defaultCenter().post(bw::notes::DocumentChange);
        EXPECT_FALSE(w.window->isWelcomeShown());
        // Clearing the changed flag lets closeDocument go ahead without its question, for which
        // this test has no scripted answer.
        w.project->setIsChanged(false);
        w.window->editor()->closeDocument();
        EXPECT_TRUE(w.window->isWelcomeShown());
        EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Bramwick - Untitle Project[*]"));

        // A view set later replaces the one in its place.
        auto *navigator = new QWidget;
        w.window->setPlaceView(BWMainWindowController::Place::Navigator, navigator);
        EXPECT_EQ(w.window->placeView(BWMainWindowController::Place::Navigator), navigator);
    }
    // The factories are static and outlive the window. Left in place, they would be called for the
    // next test's window with references to locals that are gone.
    BWMainWindowController::setViewFactory(BWMainWindowController::Place::PublishPanel, {});
    BWMainWindowController::setViewFactory(BWMainWindowController::Place::Welcome, {});
}

#include "test_mainwindow.moc"
