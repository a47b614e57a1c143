// The contents tree: where add, add-child, insert and insert-child put a new entry,
// that each announces it, and editing labels and page numbers.
#include "editortesting.h"

#include "editor/core/contentsmodel.h"
#include "model/bookmark.h"

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// The top-level list and an entry's children have the same type, so this one helper checks the
// order at both levels.
QStringList labels(const std::vector<BWContentPtr> &list)
{
    return texts(list, &BWContent::label);
}

} // namespace

TEST(Contents, CommandsPlaceNewEntriesAndAnnounceEach)
{
    EditorBook book;
    book.addPictures(4);
    BWContentTreeController tree;
    tree.setProject(book.project);
    int announced = 0;
    bw::ObserverGuard guard;
    // The callback holds a reference to announced, which is declared before guard and so outlives
    // it.
    guard.add(bw::notes::AddContent, nullptr, [&](const bw::Notification &) { ++announced; });

    // An invalid index stands for the top level, so this works on a tree that has no row yet.
    const QModelIndex first = tree.add({});
    ASSERT_TRUE(first.isValid());
    tree.setData(first, QStringLiteral("A"));
    tree.setData(tree.add(first), QStringLiteral("B"));
    // Row 1 is B at this moment. The new entry takes that row and B moves down to row 2.
    tree.setData(tree.insert(tree.index(1, 0)), QStringLiteral("before B"));
    EXPECT_EQ(labels(book.project->contents()), (QStringList{"A", "before B", "B"}));

    const QModelIndex child = tree.addChild(first);
    EXPECT_EQ(child.parent(), first);
    tree.setData(child, QStringLiteral("A.1"));
    // insertChild goes to the front where addChild went to the end, so A.0 lands before A.1. The
    // index first still fits because no row was put above A.
    const QModelIndex firstChild = tree.insertChild(first);
    tree.setData(firstChild, QStringLiteral("A.0"));
    EXPECT_EQ(labels(book.project->contents()[0]->children()), (QStringList{"A.0", "A.1"}));
    // A sibling added beside a child stays among the children.
    tree.setData(tree.add(firstChild), QStringLiteral("A.2"));
    EXPECT_EQ(labels(book.project->contents()[0]->children()), (QStringList{"A.0", "A.1", "A.2"}));
    EXPECT_EQ(tree.rowCount(first), 3);
    EXPECT_EQ(tree.index(2, 0, first).data().toString(), QStringLiteral("A.2"));
    // Three top-level entries and three children make six. The setData calls in between add
    // nothing to the count.
    EXPECT_EQ(announced, 6);
    EXPECT_TRUE(book.project->isChanged());

    // The index is asked for afresh, and A goes together with its three children. The count of six
    // below shows that a removal does not raise the add notification.
    EXPECT_TRUE(tree.remove(tree.index(0, 0)));
    EXPECT_EQ(labels(book.project->contents()), (QStringList{"before B", "B"}));
    EXPECT_FALSE(tree.remove({}));
    EXPECT_EQ(announced, 6);
}

TEST(Contents, PageNumbersStayInsideTheBook)
{
    EditorBook book;
    book.addPictures(4);
    BWContentTreeController tree;
    tree.setProject(book.project);
    const QModelIndex page = tree.add({}).siblingAtColumn(BWContentTreeController::PageColumn);
    EXPECT_EQ(page.data().toInt(), 1);
    EXPECT_TRUE(tree.setData(page, 4));
    // With four pages the range is 1 to 4, so 0, 5 and -1 fall outside it and "x" is no number. A
    // refused value leaves the 4 set before.
    for (const QVariant &bad : {QVariant(0), QVariant(5), QVariant(-1), QVariant(QStringLiteral("x"))})
        EXPECT_FALSE(tree.setData(page, bad));
    EXPECT_EQ(book.project->contents()[0]->pageNumber(), 4);
}

TEST(Contents, TreeFollowsChangesMadeElsewhere)
{
    EditorBook book;
    book.addPictures(2);
    BWContentTreeController tree;
    tree.setProject(book.project);
    auto node = std::make_shared<BWContent>();
    node->setPageNumber(2);
    node->children().push_back(std::make_shared<BWContent>());
    book.project->contents().push_back(node);
    // The entry was pushed straight into the project's list, past the tree, so this call is what
    // lets the tree learn of it.
    book.project->listChanged(BWProject::List::Contents);
    ASSERT_EQ(tree.rowCount(), 1);
    EXPECT_EQ(tree.rowCount(tree.index(0, 0)), 1);
    // A new page order is shown at once: page 2 moved to the front, the tree reloads.
    int resets = 0;
    QObject::connect(&tree, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    book.project->beginUpdatePageOrder();
    std::swap(book.project->pages()[0], book.project->pages()[1]);
    // The entry stays with its page, not with its number: the page that was second is now first,
    // so the column shows 1 instead of 2. The whole reorder costs one reset.
    book.project->endUpdatePageOrder();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(tree.index(0, BWContentTreeController::PageColumn).data().toInt(), 1);
    // Removing its page removes the entry.
    book.project->removePage(book.project->pages().front());
    EXPECT_EQ(tree.rowCount(), 0);
}
