// Moving through the spreads and where new objects land.
#include "editortesting.h"

#include "model/page.h"

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

enum class Go { Next, Prev, First, End, To };

struct NavigationCase
{
    int pages;
    int startAt; // the spread shown first
    Go go;
    int n;    // the page for Go::To
    int left; // the spread shown afterwards
};

QString describe(const NavigationCase &c)
{
    return QStringLiteral("%1 pages, from spread %2, command %3 (%4)")
        .arg(c.pages)
        .arg(c.startAt)
        .arg(int(c.go))
        .arg(c.n);
}

} // namespace

TEST(EditorNavigation, SpreadRuleAcrossBookSizes)
{
    const NavigationCase cases[] = {
        // An empty book stays on the first spread; go to page 1 shows it.
        {0, 0, Go::Next, 0, 0},
        {0, 0, Go::Prev, 0, 0},
        {0, 0, Go::End, 0, 0},
        {0, 0, Go::To, 1, 0},
        // One page ignores go to page 2 (2 > 1).
        {1, 0, Go::To, 2, 0},
        // Two pages: next shows page 2 alone on the left; last page does not move; go to page 2 shows it.
        {2, 0, Go::Next, 0, 2},
        {2, 0, Go::End, 0, 0},
        {2, 0, Go::To, 2, 2},
        {2, 2, Go::Next, 0, 2},
        // Five pages: last shows spread 4; six pages: spread 6.
        {5, 0, Go::End, 0, 4},
        {6, 0, Go::End, 0, 6},
        // Go to page 7 with six pages shows spread 6; with five pages it is ignored.
        {6, 0, Go::To, 7, 6},
        {5, 2, Go::To, 7, 2},
        // Negative pages are ignored; page 0 shows the first spread.
        {6, 4, Go::To, -1, 4},
        {6, 4, Go::To, -2, 4},
        {6, 4, Go::To, 0, 0},
        {6, 4, Go::Prev, 0, 2},
        {6, 4, Go::First, 0, 0},
    };
    for (const NavigationCase &c : cases) {
        EditorBook book;
        book.addPictures(c.pages);
        book.editor.gotoPage(c.startAt);
        switch (c.go) {
        case Go::Next:
            book.editor.nextPage();
            break;
        case Go::Prev:
            book.editor.prevPage();
            break;
        case Go::First:
            book.editor.firstPage();
            break;
        case Go::End:
            book.editor.endPage();
            break;
        case Go::To:
            book.editor.gotoPage(c.n);
            break;
        }
        EXPECT_EQ(book.editor.leftPageIndex(), c.left) << describe(c).toStdString();
        // The two pages are those of the spread rule.
        const int left = book.editor.leftPageIndex();
        EXPECT_EQ(book.editor.leftPage(), book.project->pageAt(left - 1)) << describe(c).toStdString();
        EXPECT_EQ(book.editor.rightPage(), book.project->pageAt(left)) << describe(c).toStdString();
    }
}

TEST(EditorNavigation, NewObjectsAreStaggeredAndRestartOnEachSpread)
{
    EditorBook book;
    book.addPictures(4);
    // The first spread shows the cover alone on the right: objects land on it.
    QPointF at = book.editor.nextAddPosition();
    EXPECT_FLOAT_EQ(float(at.x()), 0.51f);
    EXPECT_FLOAT_EQ(float(at.y()), 0.01f);
    at = book.editor.nextAddPosition();
    EXPECT_FLOAT_EQ(float(at.x()), 0.52f);
    EXPECT_FLOAT_EQ(float(at.y()), 0.02f);
    for (int i = 3; i <= 100; ++i)
        at = book.editor.nextAddPosition();
    EXPECT_LT(at.y(), 1.0);
    EXPECT_GT(at.y(), 0.99);
    at = book.editor.nextAddPosition(); // the 101st passes 1.0: both restart
    EXPECT_EQ(at, QPointF(0.5, 0.0));

    // Any spread change restarts the staggering; elsewhere there is no shift.
    book.editor.nextPage();
    at = book.editor.nextAddPosition();
    EXPECT_FLOAT_EQ(float(at.x()), 0.01f);
    EXPECT_FLOAT_EQ(float(at.y()), 0.01f);
}
