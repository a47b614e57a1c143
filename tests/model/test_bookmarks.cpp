// Bookmarks and contents nodes: new records, the bookmark copy, archives with their
// missing-key fallbacks, and contents built from a PDF outline.
#include "model/bookmark.h"

#include "entity_testing.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace bw;
using namespace bw::archive;
using bw::test::PageObjectTest;

namespace {

BWOutlineEntry entry(const char *label, std::optional<int> pageIndex, std::vector<BWOutlineEntry> children = {})
{
    BWOutlineEntry e;
    e.label = QString::fromUtf8(label);
    // The flag separates two cases that both end up with index -1: nullopt means the entry has no
    // destination, while an explicit -1 means it has one whose page is not in the document. They
    // lead to different page numbers.
    e.hasDestination = pageIndex.has_value();
    e.destinationPageIndex = pageIndex.value_or(-1);
    e.children = std::move(children);
    return e;
}

// The tree as "label:page(children...)" for comparing shapes at a glance.
QString shape(const BWContent &node)
{
    // The text is built depth first, with each child adding its own shape in stored order. A leaf
    // gets no parentheses, so a node with two leaves reads like "Part A:2(A.1:3 A.2:4)", and a
    // change of order or depth changes the string.
    QString s = node.label() + QLatin1Char(':') + QString::number(node.pageNumber());
    if (!node.children().empty()) {
        QStringList parts;
        for (const auto &child : node.children())
            parts << shape(*child);
        s += QLatin1Char('(') + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return s;
}

} // namespace

TEST(Bookmarks, NewAndCopied)
{
    BWBookmark bookmark;
    EXPECT_EQ(bookmark.color(), Color::calibratedRGB(1, 1, 0));
    EXPECT_EQ(bookmark.title(), QStringLiteral("test"));
    EXPECT_EQ(bookmark.pageNumber(), 1);
    EXPECT_EQ(bookmark.page(), nullptr);

    bookmark.setColor(Color::calibratedRGB(0, 0.5, 1));
    bookmark.setTitle(QStringLiteral("Chapter 2"));
    bookmark.setPageNumber(17);
    // Only the colour is carried over. The copy's title and page number are those of a new
    // bookmark, so a caller that wants them has to set them afterwards.
    const auto copy = bookmark.copy();
    EXPECT_EQ(copy->color(), Color::calibratedRGB(0, 0.5, 1));
    EXPECT_EQ(copy->title(), QStringLiteral("test")) << "the title is not copied";
    EXPECT_EQ(copy->pageNumber(), 1) << "nor the page number";

    const BWContent node;
    EXPECT_EQ(node.label(), QStringLiteral("New content"));
    EXPECT_EQ(node.pageNumber(), 1);
    EXPECT_TRUE(node.children().empty());
}

TEST(Bookmarks, PageReferencesDoNotKeepPagesAlive)
{
    BWBookmark bookmark;
    BWContent node;
    auto page = std::make_shared<BWPage>();
    bookmark.setPage(page);
    node.setPage(page);
    EXPECT_EQ(bookmark.page(), page);
    EXPECT_EQ(node.page(), page);
    // The test's pointer is the only owner, so resetting it destroys the page. Both references
    // must then read as null and not point at freed memory.
    page.reset();
    EXPECT_EQ(bookmark.page(), nullptr);
    EXPECT_EQ(node.page(), nullptr);
}

TEST(BookmarkArchive, ReadsBackFieldForField)
{
    auto bookmark = std::make_shared<BWBookmark>();
    bookmark->setColor(Color::calibratedRGB(0.1, 0.2, 0.3, 0.5));
    bookmark->setTitle(QStringLiteral("Kapitel «3»"));
    bookmark->setPageNumber(12);
    const QByteArray xml = bw::test::archiveOf(bookmark);
    EXPECT_TRUE(bw::test::storedClassChains(xml).contains(
        QStringList{QStringLiteral("BWBookmark"), QStringLiteral("NSObject")}));
    const auto bookmark2 = bw::test::unarchive<BWBookmark>(xml);
    ASSERT_TRUE(bookmark2);
    EXPECT_EQ(bookmark2->color(), bookmark->color());
    EXPECT_EQ(bookmark2->title(), bookmark->title());
    EXPECT_EQ(bookmark2->pageNumber(), 12);

    // A bookmark without a colour must read back without one and not turn into the yellow of a new
    // bookmark.
    bookmark->setColor(std::nullopt);
    EXPECT_EQ(bw::test::roundTrip<BWBookmark>(bookmark)->color(), std::nullopt);

    // A tree of nodes keeps its shape and order.
    auto root = BWContent::withOutline(
        entry("Book", 0, {entry("Part A", 1, {entry("A.1", 2), entry("A.2", 3)}), entry("Part B", 5)}), 0);
    const QByteArray tree = bw::test::archiveOf(root);
    EXPECT_TRUE(bw::test::storedClassChains(tree).contains(
        QStringList{QStringLiteral("BWContent"), QStringLiteral("NSObject")}));
    const auto root2 = bw::test::unarchive<BWContent>(tree);
    ASSERT_TRUE(root2);
    EXPECT_EQ(shape(*root2), QStringLiteral("Book:1(Part A:2(A.1:3 A.2:4) Part B:6)"));
}

TEST(BookmarkArchive, MissingKeysTakeTheirFallbacks)
{
    const auto bookmark =
        bw::test::unarchive<BWBookmark>(bw::test::archiveOf(bw::test::partial(QStringLiteral("BWBookmark"))));
    ASSERT_TRUE(bookmark);
    // None of the three fallbacks equals the value of a new bookmark: no colour instead of yellow,
    // a null title instead of "test" and 0 instead of 1.
    EXPECT_EQ(bookmark->color(), std::nullopt);
    EXPECT_TRUE(bookmark->title().isNull());
    EXPECT_EQ(bookmark->pageNumber(), 0);

    const auto node =
        bw::test::unarchive<BWContent>(bw::test::archiveOf(bw::test::partial(QStringLiteral("BWContent"))));
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->children().empty());
    EXPECT_EQ(node->pageNumber(), 0);
    EXPECT_TRUE(node->label().isNull());
}

TEST_F(PageObjectTest, ABookmarkReadWithoutItsPageGoesToTheFirstPage)
{
    addPages(4);
    const auto bookmark = bw::test::unarchive<BWBookmark>(
        bw::test::archiveOf(bw::test::partial(QStringLiteral("BWBookmark"), [](KeyedArchiver &c) {
            c.encodeString(QStringLiteral("title"), QStringLiteral("Start"));
        })));
    ASSERT_TRUE(bookmark);
    // The bookmark was read without a page number and so has 0. It must be in the project's list
    // before the update begins, where 0 is taken as the first page.
    project->bookmarks().push_back(bookmark);
    const auto first = project->pages()[0];

    project->beginUpdatePageOrder();
    EXPECT_EQ(bookmark->page(), first);
    // Rotating by one moves the first page from index 0 to index 3 of four, so the bookmark that
    // follows it ends with number 4.
    std::rotate(project->pages().begin(), project->pages().begin() + 1, project->pages().end());
    project->endUpdatePageOrder();
    EXPECT_EQ(bookmark->pageNumber(), 4);
}

TEST(ContentsFromOutline, PageNumbersCountFromTheBase)
{
    struct Case
    {
        const char *what;
        std::optional<int> pageIndex; // nullopt: no destination; -1: a page not in the document
        int base;
        int expected;
    };
    // The number is base plus index plus 1, so index 2 on base 4 gives 7. A page not in the
    // document has index -1, which gives just the base: 0 for the first PDF and 10 for a later
    // one. Without a destination the answer is 1 whatever the base.
    const Case cases[] = {
        {"third page of a PDF added to a book of 4 pages", 2, 4, 7},
        {"first page of the first PDF", 0, 0, 1},
        {"a page not in the document, first PDF", -1, 0, 0},
        {"a page not in the document, later PDF", -1, 10, 10},
        {"no destination, first PDF", std::nullopt, 0, 1},
        {"no destination, later PDF", std::nullopt, 10, 1},
    };
    for (const Case &c : cases) {
        const auto node = BWContent::withOutline(entry("Entry", c.pageIndex), c.base);
        EXPECT_EQ(node->pageNumber(), c.expected) << c.what;
        EXPECT_EQ(node->label(), QStringLiteral("Entry")) << c.what;
    }
}

TEST(ContentsFromOutline, NestedEntriesGiveATreeOfTheSameShape)
{
    // The base of 2 applies at every level: Intro is 4 + 2 + 1 = 7 and Deep is 0 + 2 + 1 = 3.
    // Later comes before Earlier on purpose, so sorting the children by page would show.
    const auto node = BWContent::withOutline(
        entry("Intro", 4, {entry("Later", 9), entry("Earlier", 1, {entry("Deep", 0)}), entry("Loose", std::nullopt)}),
        2);
    EXPECT_EQ(shape(*node), QStringLiteral("Intro:7(Later:12 Earlier:4(Deep:3) Loose:1)"))
        << "children keep the outline's order";
}
