// Reordering the book's pages by dropping rows of the page list: where the dragged
// pages land, which drops are refused, and that everything bound to a page follows it.
#include "editortesting.h"

#include "editor/core/pageordermodel.h"
#include "model/action.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/page.h"

#include <QMimeData>

#include <functional>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// The book's pages named by the numbers they had when the book was made.
std::vector<int> order(const BWProject &project, const std::map<const BWPage *, int> &names)
{
    std::vector<int> result;
    for (const auto &page : project.pages())
        result.push_back(names.at(page.get()));
    return result;
}

struct PageOrderBook : EditorBook
{
    BWPageOrderModel model;
    std::map<const BWPage *, int> names;
    explicit PageOrderBook(int pages)
    {
        addPictures(pages);
        for (int i = 0; i < pages; ++i)
            names[project->pages()[size_t(i)].get()] = i + 1;
        model.setProject(project);
        model.setEditor(&editor);
    }
    std::unique_ptr<QMimeData> drag(const std::vector<int> &pageNumbers) const
    {
        QModelIndexList indexes;
        for (const int n : pageNumbers)
            indexes << model.index(n - 1);
        return std::unique_ptr<QMimeData>(model.mimeData(indexes));
    }
};

} // namespace

TEST(PageOrder, DropsOntoRowsBetweenRowsAndAfterTheLast)
{
    struct Case
    {
        const char *name;
        std::vector<int> dragged; // page numbers
        int row;                  // the row dropped on; 6 is after the last row
        bool accepted;
        std::vector<int> after;
    };
    const std::vector<int> same{1, 2, 3, 4, 5, 6};
    const Case cases[] = {
        {"one page onto its own row", {5}, 4, false, same},
        {"one page onto the next row", {5}, 5, true, same},
        {"one page onto the second row", {5}, 1, true, {1, 5, 2, 3, 4, 6}},
        {"one page after the last row", {2}, 6, true, {1, 3, 4, 5, 6, 2}},
        {"two pages onto the first row", {2, 4}, 0, true, {2, 4, 1, 3, 5, 6}},
        {"two pages after the last row keep their order", {4, 2}, 6, true, {1, 3, 5, 6, 2, 4}},
        {"onto a dragged row: before the next page not dragged", {2, 4}, 3, true, {1, 3, 2, 4, 5, 6}},
        {"onto a dragged row with none after: at the end", {3, 6}, 5, true, {1, 2, 4, 5, 3, 6}},
        {"a run onto its own first row", {1, 2, 3}, 0, true, same},
        {"the last page onto the first row", {6}, 0, true, {6, 1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageOrderBook book(6);
        const auto data = book.drag(c.dragged);
        // Dropping onto a row: the row is the parent; the view asks first, then drops.
        const QModelIndex on = c.row < 6 ? book.model.index(c.row) : QModelIndex();
        EXPECT_EQ(book.model.canDropMimeData(data.get(), Qt::MoveAction, -1, 0, on), c.accepted);
        EXPECT_EQ(book.model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, on), c.accepted);
        EXPECT_EQ(order(*book.project, book.names), c.after);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(book.project->pages()[size_t(i)]->pageNumber(), i + 1);
            EXPECT_EQ(book.model.index(i).data().toString(), QStringLiteral("Page: %1").arg(i + 1));
        }
    }
}

TEST(PageOrder, DropBetweenRowsLandsBeforeTheRowBelow)
{
    PageOrderBook book(6);
    const auto data = book.drag({6});
    ASSERT_TRUE(book.model.dropMimeData(data.get(), Qt::MoveAction, 2, 0, {}));
    EXPECT_EQ(order(*book.project, book.names), (std::vector<int>{1, 2, 6, 3, 4, 5}));
    EXPECT_TRUE(book.project->isChanged());
}

TEST(PageOrder, RefusesDropsFromElsewhereAndRowsOutsideTheBook)
{
    PageOrderBook book(6);
    PageOrderBook other(6);
    const std::vector<int> same{1, 2, 3, 4, 5, 6};

    // Another list's rows, text and damaged data are not taken.
    const auto foreign = other.drag({2});
    EXPECT_FALSE(book.model.canDropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_FALSE(book.model.dropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
    QMimeData text;
    text.setText(QStringLiteral("1"));
    EXPECT_FALSE(book.model.dropMimeData(&text, Qt::MoveAction, 0, 0, {}));
    QMimeData damaged;
    damaged.setData(BWPageOrderModel::mimeType(), QByteArray("\x01\x02", 2));
    EXPECT_FALSE(book.model.dropMimeData(&damaged, Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(order(*book.project, book.names), same);

    // Rows of a book that has since become shorter.
    const auto stale = book.drag({6});
    book.project->removePage(book.project->pages().back());
    EXPECT_FALSE(book.model.dropMimeData(stale.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(book.model.rowCount(), 5);

    // Straight calls with rows outside the book change nothing.
    for (const auto &[rows, row] :
         {std::pair{std::vector<int>{}, 0}, std::pair{std::vector<int>{-1}, 0}, std::pair{std::vector<int>{5}, 0},
          std::pair{std::vector<int>{1}, 6}, std::pair{std::vector<int>{1, 1}, 0}, std::pair{std::vector<int>{1}, -1}})
        EXPECT_FALSE(BWPageOrderModel::movePages(*book.project, rows, row));
    EXPECT_EQ(order(*book.project, book.names), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(PageOrder, ObjectsBookmarksContentsAndGotoActionsFollowTheirPages)
{
    PageOrderBook book(6);
    auto &project = *book.project;
    // On page 5 (a right page): a link that goes to page 5, a bookmark, a contents entry with a child on page 6.
    auto link = std::make_shared<BWLink>();
    link->setPageNumber(4);
    link->setFrame(QRectF(0.6, 0.1, 0.2, 0.1));
    auto go = std::make_shared<BWGotoPageAction>();
    go->setPageNumber(5);
    link->setAction(go);
    project.addEntity(link);
    auto bookmark = std::make_shared<BWBookmark>();
    bookmark->setPageNumber(5);
    project.bookmarks().push_back(bookmark);
    auto content = std::make_shared<BWContent>();
    content->setPageNumber(5);
    auto child = std::make_shared<BWContent>();
    child->setPageNumber(6);
    content->children().push_back(child);
    project.contents().push_back(content);

    const auto data = book.drag({5, 6});
    ASSERT_TRUE(book.model.dropMimeData(data.get(), Qt::MoveAction, -1, 0, book.model.index(1)));
    EXPECT_EQ(order(project, book.names), (std::vector<int>{1, 5, 6, 2, 3, 4}));
    // Page 5 is now the second page, a left page: the link moves to the left half.
    EXPECT_EQ(link->pageNumber(), 2);
    EXPECT_NEAR(link->frame().x(), 0.1, 1e-6);
    EXPECT_EQ(go->pageNumber(), 2);
    EXPECT_EQ(bookmark->pageNumber(), 2);
    EXPECT_EQ(content->pageNumber(), 2);
    EXPECT_EQ(child->pageNumber(), 3);
    // The action lets go of its page once the order is settled.
    EXPECT_EQ(go->page(), nullptr);
}

TEST(PageOrder, ListFollowsThePagesAndAnEmptyBookHasNoRows)
{
    PageOrderBook empty(0);
    EXPECT_EQ(empty.model.rowCount(), 0);
    EXPECT_EQ(empty.model.pageAt(0), nullptr);

    PageOrderBook book(3);
    int resets = 0;
    QObject::connect(&book.model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    book.addPictures(1);
    EXPECT_EQ(book.model.rowCount(), 4);
    EXPECT_EQ(book.model.index(3).data().toString(), QStringLiteral("Page: 4"));
    book.project->removePage(book.project->pages().front());
    EXPECT_EQ(book.model.rowCount(), 3);
    EXPECT_GE(resets, 2);
}

TEST(PageOrder, GotoPageActionsFollowTheirPagesThroughEveryChangeOfOrder)
{
    // Six pages; go-to-page actions on links, a button and a video, one copied to the
    // clipboard and deleted from the book, one pasted; targets inside, at the edges of
    // and beyond the book.
    struct Case
    {
        const char *name;
        std::function<void(PageOrderBook &)> change;
        // The targets' new numbers, in the order of `targets` below.
        std::vector<int> after;
    };
    const std::vector<int> targets{5, 2, 6, 1, 9, -3, 0};
    const auto drop = [](std::vector<int> pages, int row) {
        return [pages, row](PageOrderBook &book) {
            const auto data = book.drag(pages);
            ASSERT_TRUE(book.model.dropMimeData(data.get(), Qt::MoveAction, row, 0, {}));
        };
    };
    const auto removeSpreadPage = [](int page) {
        return [page](PageOrderBook &book) {
            book.editor.gotoPage(page - page % 2);
            if (page % 2 == 0)
                book.editor.removeLeftPage();
            else
                book.editor.removeRightPage();
        };
    };
    const Case cases[] = {
        {"page 5 to the front", drop({5}, 0), {1, 3, 6, 2, 9, -3, 2}},
        {"pages 1 and 2 to the end", drop({1, 2}, 6), {3, 6, 4, 5, 9, -3, 5}},
        {"page 6 between 1 and 2", drop({6}, 1), {6, 3, 2, 1, 9, -3, 1}},
        // A removed page's actions keep their number, which now names the page after it.
        {"page 2 removed", removeSpreadPage(2), {4, 2, 5, 1, 9, -3, 1}},
        {"page 5 removed", removeSpreadPage(5), {5, 2, 5, 1, 9, -3, 1}},
        {"the last page removed", removeSpreadPage(6), {5, 2, 6, 1, 9, -3, 1}},
        // A new PDF takes the place of every page: numbers stay, also beyond its end.
        {"the PDF switched for a shorter one",
         [](PageOrderBook &book) {
             const QString pdf = makeTempFolder(QStringLiteral("switch")) + QStringLiteral("/short.pdf");
             ASSERT_TRUE(makePdf(pdf, {{QSizeF(300, 400), QStringLiteral("a")},
                                       {QSizeF(300, 400), QStringLiteral("b")},
                                       {QSizeF(300, 400), QStringLiteral("c")}}));
             book.project->switchPDF(pdf, false, false);
             ASSERT_EQ(book.pageCount(), 3);
             // And then its last page to the front.
             const auto data = book.drag({3});
             ASSERT_TRUE(book.model.dropMimeData(data.get(), Qt::MoveAction, 0, 0, {}));
         },
         {5, 3, 6, 2, 9, -3, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageOrderBook book(6);
        bw::ui::ScriptedUi ui;
        bw::ui::CurrentScope scope(ui);
        std::vector<std::shared_ptr<BWGotoPageAction>> actions;
        const auto gotoAction = [&actions](int target) {
            auto go = std::make_shared<BWGotoPageAction>();
            go->setPageNumber(target);
            actions.push_back(go);
            return go;
        };
        // On page 3 (right page of the second spread) and on page 4.
        for (size_t i = 0; i < 4; ++i) {
            auto link = std::make_shared<BWLink>();
            link->setPageNumber(2);
            link->setFrame(QRectF(i % 2 ? 0.1 : 0.6, 0.1 * double(i), 0.2, 0.05));
            link->setAction(gotoAction(targets[i]));
            book.project->addEntity(link);
        }
        auto button = std::make_shared<BWButton>();
        button->setPageNumber(4);
        button->setFrame(QRectF(0.1, 0.1, 0.1, 0.1));
        button->setAction(gotoAction(targets[4]));
        book.project->addEntity(button);
        auto video = std::make_shared<BWVideo>();
        video->setAction(gotoAction(targets[5]));
        book.project->addEntity(video);
        // Copied to the clipboard, then deleted from the book: the clipboard's copy follows
        // on its own, and so does a copy pasted from it.
        auto copied = std::make_shared<BWLink>();
        copied->setAction(gotoAction(targets[6]));
        book.project->addEntity(copied);
        book.editor.updateEntitys();
        book.editor.setSelectedEntity(copied);
        book.editor.copyEntity();
        book.editor.removeEntity(copied);
        book.editor.pasteEntity();
        ASSERT_EQ(book.project->links().size(), 5u);
        const auto pasted = std::dynamic_pointer_cast<BWGotoPageAction>(book.project->links().back()->action());
        ASSERT_TRUE(pasted);
        ASSERT_NE(pasted, actions.back());

        c.change(book);
        std::vector<int> numbers;
        for (const auto &go : actions) {
            numbers.push_back(go->pageNumber());
            EXPECT_EQ(go->page(), nullptr) << "no page is held once the order is settled";
        }
        EXPECT_EQ(numbers, c.after);
        EXPECT_EQ(pasted->pageNumber(), c.after.back()) << "the pasted copy follows like the clipboard's";
        const auto onClipboard = std::dynamic_pointer_cast<BWGotoPageAction>(BWShare::copyEntity()->action());
        EXPECT_EQ(onClipboard, actions.back());
    }
    BWShare::setCopyEntity(nullptr);
}
