// The bookmark table: new bookmarks with their defaults, titles, page numbers and
// colours changed in the book at once, the tabs' lists of the shown spread following
// every change, and the table following a new page order.
#include "editortesting.h"

#include "editor/core/bookmarksmodel.h"
#include "editor/core/pageordermodel.h"
#include "model/bookmark.h"
#include "model/page.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

QStringList titles(const std::vector<BWBookmarkPtr> &list)
{
    return texts(list, &BWBookmark::title);
}

struct BookmarkBook : EditorBook
{
    BWBookmarkListModel model;
    explicit BookmarkBook(int pages)
    {
        addPictures(pages);
        model.setProject(project);
    }
    // A bookmark made through the table with that title and page.
    BWBookmarkPtr make(const QString &title, int page)
    {
        const int row = model.add();
        model.setData(model.index(row, BWBookmarkListModel::TitleColumn), title);
        model.setData(model.index(row, BWBookmarkListModel::PageColumn), page);
        return model.bookmarkAt(row);
    }
};

} // namespace

TEST(Bookmarks, AddEditAndRemoveChangeTheBookAndTheTabsAtOnce)
{
    BookmarkBook book(12);
    book.editor.gotoPage(4); // spread 4: pages 4 and 5
    int tabChanges = 0;
    QObject::connect(&book.editor, &BWEditorController::bookmarksChanged, [&] { ++tabChanges; });

    const int row = book.model.add();
    ASSERT_EQ(row, 0);
    const BWBookmarkPtr first = book.project->bookmarks().at(0);
    EXPECT_EQ(first->title(), QStringLiteral("test"));
    EXPECT_EQ(first->pageNumber(), 1);
    EXPECT_EQ(first->color()->toQColor(), QColor(Qt::yellow));
    EXPECT_EQ(book.model.index(0, BWBookmarkListModel::TitleColumn).data().toString(), QStringLiteral("test"));
    EXPECT_EQ(book.model.index(0, BWBookmarkListModel::ColorColumn).data(Qt::DecorationRole).value<QColor>(),
              QColor(Qt::yellow));
    EXPECT_TRUE(book.project->isChanged());
    EXPECT_GE(tabChanges, 1);
    // Page 1 is before spread 4: its tab is on the left.
    EXPECT_EQ(titles(book.editor.leftBookmarks()), QStringList{"test"});

    EXPECT_TRUE(book.model.setData(book.model.index(0, BWBookmarkListModel::TitleColumn), QStringLiteral("Intro")));
    EXPECT_EQ(titles(book.editor.leftBookmarks()), QStringList{"Intro"});
    book.make(QStringLiteral("Chapter 2"), 5);
    book.make(QStringLiteral("Spread's own"), 4);
    // A bookmark up to the spread's left page is on the left, any later one on the right.
    EXPECT_EQ(titles(book.editor.leftBookmarks()), (QStringList{"Intro", "Spread's own"}));
    EXPECT_EQ(titles(book.editor.rightBookmarks()), QStringList{"Chapter 2"});

    // Page numbers outside the book are refused; the number stays.
    for (const QVariant &bad : {QVariant(0), QVariant(13), QVariant(-2), QVariant(QStringLiteral("five"))})
        EXPECT_FALSE(book.model.setData(book.model.index(1, BWBookmarkListModel::PageColumn), bad))
            << bad.toString().toStdString();
    EXPECT_EQ(book.project->bookmarks().at(1)->pageNumber(), 5);
    EXPECT_TRUE(book.model.setData(book.model.index(1, BWBookmarkListModel::PageColumn), 12));
    EXPECT_EQ(titles(book.editor.rightBookmarks()), QStringList{"Chapter 2"});
    EXPECT_TRUE(book.model.setData(book.model.index(1, BWBookmarkListModel::PageColumn), 2));
    EXPECT_EQ(titles(book.editor.leftBookmarks()), (QStringList{"Intro", "Chapter 2", "Spread's own"}));

    EXPECT_TRUE(book.model.remove(0));
    EXPECT_FALSE(book.model.remove(5));
    EXPECT_EQ(titles(book.project->bookmarks()), (QStringList{"Chapter 2", "Spread's own"}));
    EXPECT_EQ(titles(book.editor.leftBookmarks()), (QStringList{"Chapter 2", "Spread's own"}));
    EXPECT_EQ(book.model.rowCount(), 2);
}

TEST(Bookmarks, ColourFromThePanelCancelKeepsIt)
{
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BookmarkBook book(4);
    const BWBookmarkPtr bookmark = book.make(QStringLiteral("Red"), 2);

    ui.planColor(std::nullopt);
    EXPECT_FALSE(book.model.chooseColor(0));
    EXPECT_EQ(bookmark->color()->toQColor(), QColor(Qt::yellow));
    ui.planColor(QColor(255, 0, 0));
    EXPECT_TRUE(book.model.chooseColor(0));
    EXPECT_EQ(bookmark->color()->hexString(), QStringLiteral("#ff0000"));
    // The panel starts at the bookmark's colour.
    ASSERT_EQ(ui.colorPanels().size(), 2);
    EXPECT_EQ(ui.colorPanels().at(0), QColor(Qt::yellow));
    EXPECT_FALSE(book.model.chooseColor(3)); // no such row: no panel
    EXPECT_EQ(ui.colorPanels().size(), 2);

    // A bookmark read without a colour shows none.
    bookmark->setColor(std::nullopt);
    EXPECT_FALSE(
        book.model.index(0, BWBookmarkListModel::ColorColumn).data(Qt::DecorationRole).value<QColor>().isValid());
    EXPECT_EQ(book.model.index(0, BWBookmarkListModel::ColorColumn).data().toString(), QStringLiteral("None"));
}

TEST(Bookmarks, TableAndTabsFollowANewPageOrderAndRemovedPages)
{
    BookmarkBook book(6);
    const BWBookmarkPtr onFive = book.make(QStringLiteral("Five"), 5);
    book.editor.gotoPage(2);
    EXPECT_EQ(titles(book.editor.rightBookmarks()), QStringList{"Five"});

    // Page 5 dropped onto the second row becomes page 2.
    BWPageOrderModel pages;
    pages.setProject(book.project);
    pages.setEditor(&book.editor);
    std::unique_ptr<QMimeData> data(pages.mimeData({pages.index(4)}));
    int resets = 0;
    QObject::connect(&book.model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    ASSERT_TRUE(pages.dropMimeData(data.get(), Qt::MoveAction, -1, 0, pages.index(1)));
    EXPECT_EQ(onFive->pageNumber(), 2);
    EXPECT_GE(resets, 1);
    EXPECT_EQ(book.model.index(0, BWBookmarkListModel::PageColumn).data().toInt(), 2);
    EXPECT_EQ(titles(book.editor.leftBookmarks()), QStringList{"Five"});

    // Removing its page removes the bookmark from the table.
    book.project->beginUpdatePageOrder();
    book.project->removePage(book.project->pageAt(1));
    book.project->endUpdatePageOrder();
    EXPECT_EQ(book.model.rowCount(), 0);
    EXPECT_TRUE(book.editor.leftBookmarks().empty());
}
