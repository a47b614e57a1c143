// The page-order window, the contents editor, the bookmark editor and the bookmark tabs
// offscreen over a 12-page book: the list and its preview, a drop, labels and titles
// opened for typing a tenth of a second after an entry is made, colours from the colour
// panel, tabs that follow the bookmarks, turn green under the pointer and show their page
// when clicked (pictures of the windows when BW_SCREENSHOT_DIR names a folder).
#include "editor/bookmarkeditor.h"
#include "editor/bookmarkview.h"
#include "editor/contentseditor.h"
#include "editor/core/editortesting.h"
#include "editor/editorwindows.h"
#include "editor/mainwindow.h"
#include "editor/pageorderwindow.h"
#include "editor/spreadview.h"
#include "model/bookmark.h"
#include "model/page.h"
#include "model/projectconfig.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// The line editor open in the view, or nullptr.
QLineEdit *openEditor(QAbstractItemView *view)
{
    for (QLineEdit *editor : view->viewport()->findChildren<QLineEdit *>())
        if (editor->isVisible())
            return editor;
    return nullptr;
}

BWBookmarkPtr bookmark(BWProject &project, const QString &title, int page, const QColor &color)
{
    auto b = std::make_shared<BWBookmark>();
    b->setTitle(title);
    b->setPageNumber(page);
    b->setColor(bw::Color::fromQColor(color));
    project.bookmarks().push_back(b);
    return b;
}

} // namespace

TEST(PageOrderWindow, ListsThePagesShowsTheSelectedOneAndFollowsADrop)
{
    EditorBook book;
    book.addPictures(12);
    book.editor.gotoPage(6);
    BWPageOrder window(book.project, &book.editor);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QListView *list = window.pageList();
    ASSERT_EQ(list->model()->rowCount(), 12);
    EXPECT_EQ(list->model()->index(11, 0).data().toString(), QStringLiteral("Page: 12"));
    EXPECT_EQ(window.shownPage(), book.project->pageAt(0));
    // The picture is drawn off the main thread and follows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.pageView()->pixmap().isNull(); }, 5000));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_EQ(window.shownPage(), book.project->pageAt(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.pageView()->pixmap().isNull(); }, 5000));
    saveScreenshot(window.grab().toImage(), QStringLiteral("pageorder"));

    // Pages 3 and 4 dropped onto the first row; the spread stays where it was.
    const BWPagePtr third = book.project->pageAt(2);
    std::unique_ptr<QMimeData> data(window.model()->mimeData({window.model()->index(2), window.model()->index(3)}));
    ASSERT_TRUE(window.model()->dropMimeData(data.get(), Qt::MoveAction, -1, 0, window.model()->index(0)));
    EXPECT_EQ(book.project->pageAt(0), third);
    EXPECT_EQ(third->pageNumber(), 1);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), QStringLiteral("Page: 1"));
    EXPECT_EQ(window.shownPage(), third);
    EXPECT_EQ(book.editor.leftPageIndex(), 6);
    EXPECT_EQ(book.editor.leftPage(), book.project->pageAt(5));
}

TEST(PageOrderWindow, EmptyBookShowsNoRowsAndNoPreview)
{
    EditorBook book;
    BWPageOrder window(book.project, &book.editor);
    EXPECT_EQ(window.pageList()->model()->rowCount(), 0);
    EXPECT_EQ(window.shownPage(), nullptr);
    EXPECT_TRUE(window.pageView()->pixmap().isNull());
}

TEST(ContentEditor, NewEntriesAndDoubleClicksOpenTheLabelAfterATenthOfASecond)
{
    EditorBook book;
    book.addPictures(12);
    for (const char *label : {"Cover", "Chapter 1", "Chapter 2"}) {
        auto node = std::make_shared<BWContent>();
        node->setLabel(QString::fromLatin1(label));
        node->setPageNumber(1 + 4 * int(book.project->contents().size()));
        book.project->contents().push_back(node);
    }
    BWContentEditor window(book.project);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTreeView *view = window.contentView();
    ASSERT_EQ(view->model()->rowCount(), 3);

    // Without a selection the edit command opens nothing.
    window.edit();
    // The label opens a tenth of a second after the command: twice that shows nothing came.
    QTest::qWait(200);
    EXPECT_EQ(openEditor(view), nullptr);

    view->setCurrentIndex(view->model()->index(1, 0));
    window.findChild<QPushButton *>(QStringLiteral("addChild"))->click();
    const QModelIndex child = view->model()->index(0, 0, view->model()->index(1, 0));
    ASSERT_TRUE(child.isValid());
    EXPECT_EQ(view->currentIndex(), child);
    EXPECT_EQ(openEditor(view), nullptr); // not yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return openEditor(view) != nullptr; }, 1000));
    QLineEdit *editor = openEditor(view);
    EXPECT_EQ(editor->text(), QStringLiteral("New content"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("New content"));
    QTest::keyClicks(editor, QStringLiteral("Section 1.1"));
    EXPECT_EQ(editor->text(), QStringLiteral("Section 1.1"));
    QTest::keyClick(editor, Qt::Key_Return);
    const auto label = [&] { return book.project->contents()[1]->children().at(0)->label(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return label() == QStringLiteral("Section 1.1"); }, 1000))
        << label().toStdString();
    saveScreenshot(window.grab().toImage(), QStringLiteral("contents"));

    // A double click opens the row's label the same way.
    const QRect row = view->visualRect(view->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return openEditor(view) != nullptr; }, 1000));
    EXPECT_EQ(openEditor(view)->text(), QStringLiteral("Chapter 2"));
    QTest::keyClick(openEditor(view), Qt::Key_Escape);

    // A double click on the Page cell opens the page number, not the label.
    const QRect page = view->visualRect(view->model()->index(0, BWContentTreeController::PageColumn));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, page.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, page.center());
    const auto pageEditor = [&] { return view->viewport()->findChild<QSpinBox *>(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageEditor() != nullptr && pageEditor()->isVisible(); }, 1000));
    EXPECT_EQ(pageEditor()->value(), 1);
    EXPECT_EQ(openEditor(view)->parent(), pageEditor()); // the spin box's own field, no label editor
}

TEST(BookmarkEditor, NewTitleOpensAfterATenthOfASecondAndColoursComeFromThePanel)
{
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    EditorBook book;
    book.addPictures(12);
    bookmark(*book.project, QStringLiteral("Cover"), 1, QColor(240, 200, 60));
    bookmark(*book.project, QStringLiteral("Chapter 1: The long road"), 3, QColor(120, 180, 240));
    book.editor.gotoPage(4);
    BWBookmarkEditor window(book.project, &book.editor);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView *table = window.tableView();
    ASSERT_EQ(table->model()->rowCount(), 2);
    auto *remove = window.findChild<QPushButton *>(QStringLiteral("remove"));
    EXPECT_FALSE(remove->isEnabled());

    window.findChild<QPushButton *>(QStringLiteral("add"))->click();
    ASSERT_EQ(book.project->bookmarks().size(), 3u);
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(openEditor(table), nullptr); // not yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return openEditor(table) != nullptr; }, 1000));
    QLineEdit *editor = openEditor(table);
    EXPECT_EQ(editor->text(), QStringLiteral("test"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("test"));
    QTest::keyClicks(editor, QStringLiteral("Index"));
    QTest::keyClick(editor, Qt::Key_Return); // taken once the key has been handled
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return book.project->bookmarks().at(2)->title() == QStringLiteral("Index"); }, 1000));
    // Page 1 is before spread 4: the new tab is on the left at once.
    ASSERT_EQ(book.editor.leftBookmarks().size(), 3u);
    EXPECT_EQ(book.editor.leftBookmarks().back()->title(), QStringLiteral("Index"));

    // A double click on a page number opens it for typing; the book's pages only.
    const QModelIndex page = table->model()->index(2, BWBookmarkListModel::PageColumn);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(page).center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(page).center());
    QSpinBox *field = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (field = table->viewport()->findChild<QSpinBox *>()) != nullptr; }, 1000));
    EXPECT_EQ(field->minimum(), 1);
    EXPECT_EQ(field->maximum(), 12);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("11"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return book.project->bookmarks().at(2)->pageNumber() == 11; }, 1000));
    EXPECT_EQ(book.editor.rightBookmarks().size(), 1u);

    // A click on a colour runs the colour panel; the colour goes to the bookmark.
    ui.planColor(QColor(255, 0, 0));
    const QModelIndex colour = table->model()->index(1, BWBookmarkListModel::ColorColumn);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(colour).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.colorPanels().size() == 1; }, 1000));
    EXPECT_EQ(ui.colorPanels().at(0), QColor(120, 180, 240));
    EXPECT_EQ(book.project->bookmarks().at(1)->color()->hexString(), QStringLiteral("#ff0000"));
    // Space on the colour cell does the same; a cancelled panel keeps the colour.
    ui.planColor(std::nullopt);
    table->setCurrentIndex(colour);
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.colorPanels().size() == 2; }, 1000));
    EXPECT_EQ(book.project->bookmarks().at(1)->color()->hexString(), QStringLiteral("#ff0000"));
    table->setCurrentIndex(table->model()->index(0, 0));
    saveScreenshot(window.grab().toImage(), QStringLiteral("bookmarks"));

    // Nothing in the table is clipped at the window's size.
    for (int column = 0; column < table->model()->columnCount(); ++column)
        EXPECT_LE(table->horizontalHeader()->sectionViewportPosition(column) + table->columnWidth(column),
                  table->viewport()->width());

    // Remove takes the selected bookmark out of the book and the tabs.
    table->setCurrentIndex(table->model()->index(0, 0));
    remove->click();
    EXPECT_EQ(book.project->bookmarks().size(), 2u);
    EXPECT_EQ(book.project->bookmarks().at(0)->title(), QStringLiteral("Chapter 1: The long road"));
    EXPECT_EQ(book.editor.leftBookmarks().size(), 1u);

    // A title being typed when the window closes is kept.
    table->setCurrentIndex(table->model()->index(0, 0));
    table->edit(table->currentIndex());
    ASSERT_NE(openEditor(table), nullptr);
    openEditor(table)->setText(QStringLiteral("Chapter 1"));
    window.close();
    EXPECT_EQ(book.project->bookmarks().at(0)->title(), QStringLiteral("Chapter 1"));
    EXPECT_EQ(book.editor.leftBookmarks().at(0)->title(), QStringLiteral("Chapter 1"));
}

TEST(BookmarkTabs, FollowTheBookmarksHugTheSpreadAndGoToTheirPage)
{
    bw::editor::installEditorWindows();
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    EditorBook book;
    book.addPictures(12);
    bookmark(*book.project, QStringLiteral("Cover"), 1, QColor(240, 200, 60));
    bookmark(*book.project, QStringLiteral("Contents"), 2, QColor(120, 180, 240));
    bookmark(*book.project, QStringLiteral("Chapter 1"), 7, QColor(240, 120, 120));
    bookmark(*book.project, QStringLiteral("Index"), 12, QColor(150, 220, 150));
    BWShare::setProject(book.project);
    book.project->config()->setShowWelcome(false);
    BWMainWindowController window(book.project);
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    BWEditorController *editor = window.editor();
    editor->gotoPage(4);
    auto *spread = qobject_cast<BWPageView *>(window.placeView(BWMainWindowController::Place::SpreadView));
    auto *left = qobject_cast<BWBookmarkView *>(window.placeView(BWMainWindowController::Place::LeftBookmarks));
    auto *right = qobject_cast<BWBookmarkView *>(window.placeView(BWMainWindowController::Place::RightBookmarks));
    ASSERT_TRUE(spread && left && right);
    QApplication::processEvents();

    // Pages 1 and 2 are before spread 4, pages 7 and 12 after it.
    ASSERT_EQ(left->entitys().size(), 2u);
    ASSERT_EQ(right->entitys().size(), 2u);
    EXPECT_EQ(left->entitys()[0].bookmark->title(), QStringLiteral("Cover"));
    EXPECT_EQ(right->entitys()[1].bookmark->title(), QStringLiteral("Index"));
    // The strips are 100 wide, against the spread's outer edges, as high as the spread.
    const QWidget *document = spread->documentView();
    const QRect leftStrip(left->mapTo(left->window(), QPoint(0, 0)), left->size());
    const QRect rightStrip(right->mapTo(right->window(), QPoint(0, 0)), right->size());
    const QRect spreadInWindow(document->mapTo(document->window(), QPoint(0, 0)), document->size());
    EXPECT_EQ(leftStrip, QRect(spreadInWindow.left() - 100, spreadInWindow.top(), 100, spreadInWindow.height()));
    EXPECT_EQ(rightStrip, QRect(spreadInWindow.right() + 1, spreadInWindow.top(), 100, spreadInWindow.height()));
    EXPECT_TRUE(left->isVisible());
    // Left tabs against the strip's right edge, right tabs against its left edge, from the top.
    const QRectF cover = left->entitys()[0].rect;
    EXPECT_EQ(cover.right(), 100);
    EXPECT_EQ(cover.top(), 0);
    EXPECT_EQ(right->entitys()[0].rect.left(), 0);
    // Each tab is its title's width plus 20 long, and the next starts 20 below it.
    const QFontMetricsF metrics(BWBookmarkView::tabFont());
    EXPECT_DOUBLE_EQ(cover.height(), metrics.horizontalAdvance(QStringLiteral("Cover")) + 20);
    EXPECT_NEAR(left->entitys()[1].rect.top(), cover.bottom() + 20, 1.0);

    // The pointer over a tab paints it green; leaving the strip restores its colour.
    const QPoint onCover = cover.center().toPoint();
    QTest::mouseMove(left, onCover);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->entitys()[0].hot; }, 1000));
    EXPECT_EQ(left->grab().toImage().pixelColor(onCover.x() * left->devicePixelRatio(),
                                                (cover.top() + 4) * left->devicePixelRatio()),
              QColor(0, 255, 0));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(left, &leave);
    EXPECT_FALSE(left->entitys()[0].hot);
    EXPECT_EQ(left->grab().toImage().pixelColor(onCover.x() * left->devicePixelRatio(),
                                                (cover.top() + 4) * left->devicePixelRatio()),
              QColor(240, 200, 60));
    saveScreenshot(window.grab().toImage(), QStringLiteral("bookmark-tabs"));

    // A click on a tab shows its page; a click beside the tabs does nothing.
    QTest::mouseClick(right, Qt::LeftButton, {}, right->entitys()[0].rect.center().toPoint());
    EXPECT_EQ(editor->leftPageIndex(), 6);
    QTest::mouseClick(right, Qt::LeftButton, {}, QPoint(90, 5));
    EXPECT_EQ(editor->leftPageIndex(), 6);
    // The tabs follow the spread: from spread 8 on Chapter 1 (page 7) is on the left.
    editor->nextPage();
    ASSERT_EQ(left->entitys().size(), 3u);
    EXPECT_EQ(left->entitys()[2].bookmark->title(), QStringLiteral("Chapter 1"));

    // From the keyboard: Tab reaches a strip with tabs, the arrows, Home and End choose a
    // tab (framed), Return shows its page. Other keys go on to the window.
    EXPECT_EQ(left->focusPolicy(), Qt::TabFocus);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    left->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return left->hasFocus(); }, 1000));
    EXPECT_EQ(left->currentIndex(), 0);
    QTest::keyClick(left, Qt::Key_End);
    EXPECT_EQ(left->currentIndex(), 2);
    QTest::keyClick(left, Qt::Key_Down);
    EXPECT_EQ(left->currentIndex(), 2);
    QTest::keyClick(left, Qt::Key_Up);
    EXPECT_EQ(left->currentIndex(), 1);
    const QRectF contents = left->entitys()[1].rect;
    const QImage framed = left->grab().toImage();
    EXPECT_EQ(framed.pixelColor(int((contents.left() + 1.5) * left->devicePixelRatio()),
                                int(contents.center().y() * left->devicePixelRatio())),
              left->palette().color(QPalette::Highlight));
    saveScreenshot(window.grab().toImage(), QStringLiteral("bookmark-tabs-keyboard"));
    QTest::keyClick(left, Qt::Key_Return);
    const auto shows = [&](int number) {
        return (editor->leftPage() && editor->leftPage()->pageNumber() == number)
               || (editor->rightPage() && editor->rightPage()->pageNumber() == number);
    };
    EXPECT_TRUE(shows(2));
    editor->nextPage();
    editor->nextPage();
    editor->nextPage();
    ASSERT_EQ(left->entitys().size(), 3u);
    EXPECT_FALSE(shows(2));

    // While a page is magnified the strips take no room.
    editor->setZoomRightPage(true);
    EXPECT_TRUE(left->parentWidget()->geometry().isEmpty());
    EXPECT_TRUE(right->parentWidget()->geometry().isEmpty());
    editor->setZoomRightPage(false);
    EXPECT_EQ(right->parentWidget()->width(), 100);

    // The bookmark editor is made once and changes the tabs at once.
    window.action(QStringLiteral("bookmarkClick"))->trigger();
    auto *bookmarks =
        qobject_cast<BWBookmarkEditor *>(window.sideWindow(BWMainWindowController::SideWindow::Bookmarks));
    ASSERT_NE(bookmarks, nullptr);
    EXPECT_TRUE(bookmarks->isVisible());
    bookmarks->model()->setData(bookmarks->model()->index(0, BWBookmarkListModel::TitleColumn),
                                QStringLiteral("Front"));
    EXPECT_EQ(left->entitys()[0].bookmark->title(), QStringLiteral("Front"));
    // ...laid out again for the new title while the editor is still open.
    EXPECT_DOUBLE_EQ(left->entitys()[0].rect.height(), metrics.horizontalAdvance(QStringLiteral("Front")) + 20);
    bookmarks->close();
    window.action(QStringLiteral("bookmarkClick"))->trigger();
    EXPECT_EQ(window.sideWindow(BWMainWindowController::SideWindow::Bookmarks), bookmarks);
    EXPECT_TRUE(bookmarks->isVisible());
    bookmarks->close();
    BWShare::setProject(nullptr);
}
