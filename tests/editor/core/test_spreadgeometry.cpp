// The spread's geometry against worked numbers: layout, handles, the edge rules of
// resizing, frames as fractions, nudging, sound icons, the gallery scatter and the
// navigator's texts.
#include "editor/core/spreadgeometry.h"

#include <gtest/gtest.h>

#include <climits>

using namespace bw::spread;

namespace {

void expectRect(const QRectF &actual, const QRectF &expected, double tolerance, const char *what)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << what;
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << what;
}

} // namespace

TEST(SpreadGeometry, LayoutCases)
{
    struct Case
    {
        const char *what;
        QSizeF page, area;
        QRectF spread, document;
    };
    const Case cases[] = {
        // A4 portrait in 1000 x 700: 0.707 < 0.714, height-limited, pages about 495 x 700, x about 5.
        {"A4 portrait, wide area", {595, 842}, {1000, 700}, {5.34, 0, 989.3, 700}, {0, 0, 989.3, 700}},
        // Landscape in a wide area: the full width, at the top (y-up: H - ph).
        {"landscape", {800, 600}, {1000, 700}, {0, 325, 1000, 375}, {0, 0, 1000, 375}},
        // Portrait in a tall narrow area: width-limited, at the top.
        {"portrait, tall area", {300, 400}, {600, 1000}, {0, 600, 600, 400}, {0, 0, 600, 400}},
        // Square pages exactly filling the area's half proportions: width-limited.
        {"square, exact", {500, 500}, {1000, 500}, {0, 0, 1000, 500}, {0, 0, 1000, 500}},
        // Just narrower than that: height-limited, centred.
        {"square-ish, narrower", {499, 500}, {1000, 500}, {1, 0, 998, 500}, {0, 0, 998, 500}},
    };
    for (const Case &c : cases) {
        const Layout layout = layoutSpread(c.page, c.area);
        expectRect(layout.spread, c.spread, 0.1, c.what);
        expectRect(layout.document, c.document, 0.1, c.what);
    }
    // Nothing to lay out without a page size or an area.
    for (const auto &[page, area] : {std::pair{QSizeF(0, 842), QSizeF(1000, 700)},
                                     {QSizeF(595, 842), QSizeF(0, 0)},
                                     {QSizeF(595, 0), QSizeF(10, 10)}}) {
        const Layout layout = layoutSpread(page, area);
        EXPECT_TRUE(layout.spread.isEmpty());
        EXPECT_TRUE(layout.document.isEmpty());
    }
}

TEST(SpreadGeometry, BookmarkTabsHugTheSpread)
{
    const auto [left, right] = bookmarkTabFrames(QRectF(105, 0, 990, 700));
    EXPECT_EQ(left, QRectF(5, 0, 100, 700));
    EXPECT_EQ(right, QRectF(1095, 0, 100, 700));
}

TEST(SpreadGeometry, BookmarkTabsRunDownTheStripAndStartAgainAtTheTop)
{
    // Titles of 60 x 18: tabs 80 long and 18 wide, 20 apart, from the top (y-up 700).
    const std::vector<QSizeF> titles(3, QSizeF(60, 18));
    const auto right = bookmarkTabRects(titles, QSizeF(100, 700.7), true);
    ASSERT_EQ(right.size(), 3u);
    EXPECT_EQ(right[0], QRectF(82, 620, 18, 80));
    EXPECT_EQ(right[1], QRectF(82, 520, 18, 80));
    EXPECT_EQ(right[2], QRectF(82, 420, 18, 80));
    // Against the left edge in the right strip.
    EXPECT_EQ(bookmarkTabRects(titles, QSizeF(100, 700), false)[1], QRectF(0, 520, 18, 80));

    // A strip 250 high holds two; the third would start below 0 and goes back to the top,
    // over the first. A long title makes a longer tab.
    const auto wrapped = bookmarkTabRects({{60, 18}, {120, 18}, {30, 18}}, QSizeF(100, 250), true);
    EXPECT_EQ(wrapped[0], QRectF(82, 170, 18, 80));
    EXPECT_EQ(wrapped[1], QRectF(82, 10, 18, 140));
    EXPECT_EQ(wrapped[2], QRectF(82, 200, 18, 50));
    EXPECT_TRUE(bookmarkTabRects({}, QSizeF(100, 700), true).empty());
}

TEST(SpreadGeometry, HandlesOfADefaultSprite)
{
    const QSizeF sprite(100, 50);
    const QPointF expected[kHandleCount] = {{0, 40}, {45, 40}, {90, 40}, {0, 20}, {90, 20}, {0, 0}, {45, 0}, {90, 0}};
    for (int tag = 0; tag < kHandleCount; ++tag)
        EXPECT_EQ(handleFrame(tag, sprite), QRectF(expected[tag], QSizeF(10, 10))) << tag;
    // A handle size of 5 halves to 2 (whole points).
    EXPECT_EQ(handleFrame(1, sprite, 5), QRectF(48, 45, 5, 5));
    EXPECT_TRUE(handleFrame(8, sprite).isNull());
}

TEST(SpreadGeometry, EdgeRulesOfTheHandles)
{
    struct Case
    {
        int tag;
        QPointF p;
        QRectF expected;
    };
    const QRectF before(10, 10, 100, 50); // right edge 110, top edge 60
    const Case cases[] = {
        {3, {150, 0}, {90, 10, 60, 50}},    // left dragged past the right: stops at 110 - 20, grows right
        {3, {0, 0}, {0, 10, 110, 50}},      // left edge out
        {3, {89, 0}, {89, 10, 21, 50}},     // just before the stop
        {4, {200, 0}, {10, 10, 190, 50}},   // right edge out
        {4, {25, 0}, {5, 10, 25, 50}},      // right dragged within 2s of the left: left edge moves to p - 20
        {1, {0, 100}, {10, 10, 100, 90}},   // top up
        {1, {0, 20}, {10, 0, 100, 30}},     // top dragged down near the bottom
        {6, {0, 0}, {10, 0, 100, 60}},      // bottom down
        {6, {0, 55}, {10, 40, 100, 20}},    // bottom past its stop (60 - 20), min height 20
        {0, {0, 100}, {0, 10, 110, 90}},    // top left
        {2, {200, 100}, {10, 10, 190, 90}}, // top right
        {5, {0, 0}, {0, 0, 110, 60}},       // bottom left
        {7, {200, 0}, {10, 0, 190, 60}},    // bottom right
    };
    for (const Case &c : cases)
        EXPECT_EQ(resizedByHandle(c.tag, c.p, before, before), c.expected)
            << c.tag << " to " << c.p.x() << "," << c.p.y();
    // Never below 2s across the whole range of pointer positions.
    for (int tag = 0; tag < kHandleCount; ++tag)
        for (double x = -50; x <= 250; x += 7)
            for (double y = -50; y <= 150; y += 7) {
                const QRectF r = resizedByHandle(tag, {x, y}, before, before);
                ASSERT_GE(r.width(), 20) << tag;
                ASSERT_GE(r.height(), 20) << tag;
            }
}

TEST(SpreadGeometry, FramesAsFractionsBothWays)
{
    const QSizeF document(1000, 500);
    EXPECT_EQ(viewFrameFromFractions(QRectF(0.25, 0.1, 0.5, 0.2), document), QRectF(250, 350, 500, 100));
    // Moved to y = 300 the object's top lies at (500 - 400) / 500 of the height.
    const QRectF back = fractionsFromViewFrame(QRectF(250, 300, 500, 100), document);
    expectRect(back, QRectF(0.25, 0.2, 0.5, 0.2), 1e-12, "moved");
    // A frame taller than the bounds shifts by the difference.
    EXPECT_EQ(viewFrameFromFractions(QRectF(0, 0, 0.5, 0.5), document, 600), QRectF(0, 350, 500, 250));
    // Round trip on an odd size.
    const QSizeF odd(989, 667);
    const QRectF f(0.123, 0.456, 0.2, 0.1);
    expectRect(fractionsFromViewFrame(viewFrameFromFractions(f, odd), odd), f, 1e-12, "round trip");
    // Empty bounds give the zero frame, never a division by zero.
    EXPECT_EQ(fractionsFromViewFrame(QRectF(1, 2, 3, 4), QSizeF(0, 0)), QRectF());
}

TEST(SpreadGeometry, NudgesAndKeepingInside)
{
    const QRectF frame(100, 100, 10, 10);
    EXPECT_EQ(nudged(frame, 1, 0, 0, 0), QRectF(101, 100, 10, 10));
    EXPECT_EQ(nudged(frame, 0, -1, 0, 0), QRectF(100, 99, 10, 10));
    EXPECT_EQ(nudged(frame, 0, 0, -1, 0), QRectF(100, 100, 10, 10));             // narrower stays 10 wide
    EXPECT_EQ(nudged(frame, 0, 1, 0, -1), QRectF(100, 101, 10, 10));             // shorter: no lower than 10
    EXPECT_EQ(nudged(QRectF(0, 0, 30, 30), 0, -1, 0, 1), QRectF(0, -1, 30, 31)); // taller keeps the top at 30

    const QSizeF bounds(1000, 500);
    EXPECT_EQ(keptInside(QRectF(-20, 10, 100, 50), bounds), QRectF(0, 10, 100, 50));
    EXPECT_EQ(keptInside(QRectF(950, 480, 100, 50), bounds), QRectF(900, 450, 100, 50));
    EXPECT_EQ(keptInside(QRectF(-5, -5, 2000, 900), bounds), QRectF(0, 0, 1000, 500));
    EXPECT_EQ(keptInside(QRectF(10, 10, 100, 50), bounds), QRectF(10, 10, 100, 50));
}

TEST(SpreadGeometry, SoundIconsAlongTheTop)
{
    const QSizeF document(1000, 600);
    EXPECT_EQ(soundIconFrame(0, false, document), QRectF(0, 568, 32, 32));
    EXPECT_EQ(soundIconFrame(2, false, document), QRectF(64, 568, 32, 32));
    EXPECT_EQ(soundIconFrame(0, true, document), QRectF(500, 568, 32, 32));
    EXPECT_EQ(soundIconFrame(1, true, document), QRectF(532, 568, 32, 32));
}

TEST(SpreadGeometry, GalleryScatter)
{
    // 200 x 100 view: ranges 60 and 30, offsets from -30 / -15 up.
    EXPECT_EQ(galleryScatterFrame({200, 100}, {400, 300}, 0, 0), QRectF(20, -2, 100, 75));
    EXPECT_EQ(galleryScatterFrame({200, 100}, {400, 300}, 59, 29), QRectF(79, 27, 100, 75));
    // A portrait picture takes half the height.
    EXPECT_EQ(galleryScatterFrame({200, 100}, {300, 600}, 30, 15), QRectF(88, 25, 25, 50));
    // A view under 4 points across has no scatter range: centred, no division by zero.
    EXPECT_EQ(galleryScatterFrame({3, 3}, {10, 10}, 12345, 678), QRectF(1, 1, 1, 1));
    // Nothing for a picture without a size.
    EXPECT_TRUE(galleryScatterFrame({200, 100}, {0, 10}, 1, 1).isNull());
    // Any random numbers stay within about 15 % around the centre.
    for (int r = -1000; r <= 1000; r += 37) {
        const QRectF f = galleryScatterFrame({200, 100}, {400, 300}, r, r * 7);
        EXPECT_GE(f.center().x(), 100 - 31);
        EXPECT_LE(f.center().x(), 100 + 31);
        EXPECT_GE(f.center().y(), 50 - 16);
        EXPECT_LE(f.center().y(), 50 + 16);
    }
}

TEST(SpreadGeometry, FlippingToScreenCoordinates)
{
    EXPECT_EQ(flipped(QRectF(250, 350, 500, 100), 500), QRectF(250, 50, 500, 100));
    EXPECT_EQ(flipped(flipped(QRectF(1, 2, 3, 4), 10), 10), QRectF(1, 2, 3, 4));
    EXPECT_EQ(flipped(QPointF(5, 0), 500), QPointF(5, 500));
}

TEST(SpreadGeometry, NavigatorTexts)
{
    EXPECT_EQ(currentPageText(0, true), QStringLiteral("1"));
    EXPECT_EQ(currentPageText(4, true), QStringLiteral("4-5"));
    EXPECT_EQ(currentPageText(6, false), QStringLiteral("6")); // the last spread without a right page

    const std::pair<const char *, int> numbers[] = {
        {"12", 12}, {" 7abc", 7}, {"", 0}, {"goto page...", 0}, {"-3", -3}, {"+4", 4}, {"99999999999", INT_MAX}};
    for (const auto &[text, value] : numbers)
        EXPECT_EQ(leadingNumber(QString::fromLatin1(text)), value) << text;

    EXPECT_TRUE(isPageNumberPartial(QStringLiteral("")));
    EXPECT_TRUE(isPageNumberPartial(QStringLiteral("0123")));
    for (const char *bad : {"1a", "x", " 1", "-1", "1.5"})
        EXPECT_FALSE(isPageNumberPartial(QString::fromLatin1(bad))) << bad;

    EXPECT_EQ(pageNumberText(0), QString());
    EXPECT_EQ(pageNumberText(-2), QString());
    EXPECT_EQ(pageNumberText(12), QStringLiteral("12"));
}

TEST(SpreadGeometry, DroppedFiles)
{
    for (const char *yes : {"/a/X.PDF", "/a/b.pdf", "b.Pdf"})
        EXPECT_TRUE(isDroppablePageFile(QString::fromLatin1(yes))) << yes;
    for (const char *no : {"/a/b.png", "/a/pdf", "/a/b.pdf.txt", "/a/b", ""})
        EXPECT_FALSE(isDroppablePageFile(QString::fromLatin1(no))) << no;
}
