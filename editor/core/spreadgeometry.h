#pragma once
// The spread's geometry, widget-free. Every rectangle here is in view points with
// the origin at the bottom left and y growing upward ("top" is the larger y); the
// widgets turn them into Qt's y-down with flipped(). Object frames are fractions of
// the spread: x and width of its width, y (from the top edge) and height of its height.

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <utility>
#include <vector>

namespace bw::spread {

// Where the spread goes in the page area W x H, for a book whose first page is bw x bh.
struct Layout
{
    QRectF spread;   // the spread view's frame in the page area
    QRectF document; // the document view's frame in the spread view
};
// Height-limited when the page is narrower than half the area's proportions: pages as
// high as the area, centred across it. Otherwise the spread spans the area's width at its
// top. An empty page or area gives an empty layout.
Layout layoutSpread(const QSizeF &firstPage, const QSizeF &area);

// The width of a bookmark tab strip.
constexpr double kBookmarkStripWidth = 100;
// The bookmark tab strips (left, right), 100 points wide, hugging the spread's outer edges;
// the argument is the document view's rectangle in the tabs' superview.
std::pair<QRectF, QRectF> bookmarkTabFrames(const QRectF &document);

// The tabs of a bookmark strip of that size, one per title of that size (width along the
// text, height across it), in order. Each tab runs down from the current height, as long
// as its title plus 20 and as wide as the title is high, against the strip's right edge
// (alignRight) or its left edge; the next starts 20 below it, and back at the top once
// that is below 0.
std::vector<QRectF> bookmarkTabRects(const std::vector<QSizeF> &titles, const QSizeF &strip, bool alignRight);

// The default handle size of a sprite, in points.
constexpr int kHandleSize = 10;
// Handle tags: 0 top left, 1 top middle, 2 top right, 3 middle left, 4 middle right,
// 5 bottom left, 6 bottom middle, 7 bottom right.
constexpr int kHandleCount = 8;
// The frame of a handle of size s inside a sprite of that size.
QRectF handleFrame(int tag, const QSizeF &sprite, int s = kHandleSize);
// The frame after dragging handle `tag` to the pointer p, from the frame at mouse-down
// `before` and the current one; a side dragged across its opposite stops 2s from it and
// the frame grows the other way; width and height are at least 2s.
QRectF resizedByHandle(int tag, const QPointF &p, const QRectF &before, const QRectF &current, int s = kHandleSize);

// An object's fractions placed in a document view of those bounds (Hf its frame height).
QRectF viewFrameFromFractions(const QRectF &fractions, const QSizeF &bounds, double frameHeight);
inline QRectF viewFrameFromFractions(const QRectF &fractions, const QSizeF &bounds)
{
    return viewFrameFromFractions(fractions, bounds, bounds.height());
}
// A view's frame turned back into fractions of the document view; empty bounds give
// the zero frame.
QRectF fractionsFromViewFrame(const QRectF &view, const QSizeF &bounds);

// A frame moved and sized by whole points, width and height each at least 10.
QRectF nudged(const QRectF &frame, int dx, int dy, int dw, int dh);
// The frame moved (and shrunk when larger) so that it lies within the bounds.
QRectF keptInside(const QRectF &frame, const QSizeF &bounds);

// The size, in fractions of the spread's width and the page's height, of a video's frame
// `width` wide that shows a picture of that size with its own shape on pages of that
// size; no taller than 0.9 of the page (then narrower). Without a picture or page size,
// the size asked for, square in fractions.
QSizeF videoFrameSize(const QSize &picture, const QSizeF &page, double width);

// The 32 x 32 place of the n-th sound icon of its page along the top of the document.
constexpr int kSoundIconSize = 32;
QRectF soundIconFrame(int index, bool rightPage, const QSizeF &document);

// A scattered gallery picture of size `picture` inside a gallery view W x H, from two
// pseudo-random numbers: half the view's size, centred within about 15 % of it around
// the centre. A view too small for a range keeps that offset at 0.
QRectF galleryScatterFrame(const QSizeF &view, const QSizeF &picture, int random1, int random2);

// A y-up rectangle inside a container of that height, in Qt's y-down coordinates (and back:
// the turn is its own inverse).
inline QRectF flipped(const QRectF &r, double containerHeight)
{
    return QRectF(r.x(), containerHeight - r.y() - r.height(), r.width(), r.height());
}
inline QPointF flipped(const QPointF &p, double containerHeight)
{
    return QPointF(p.x(), containerHeight - p.y());
}

// The navigator's text of the shown pages: "1" for the first spread, "L-L+1" else, or
// just "L" when the last spread has no right page.
QString currentPageText(int leftPageIndex, bool hasRightPage);
// The leading number of a text (0 when it has none).
int leadingNumber(const QString &text);
// Whether a partial text may stand in the page-number field: digits only.
bool isPageNumberPartial(const QString &text);
// The page-number field's text for a value: empty for 0 or less.
QString pageNumberText(int value);

// Whether a dropped file adds pages: a PDF, the extension in any letter case.
bool isDroppablePageFile(const QString &path);

} // namespace bw::spread
