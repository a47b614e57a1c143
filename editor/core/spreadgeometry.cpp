/*
 * Turns page, picture and pointer measurements into rectangles for the spread and what lies on it,
 * and handles the text of page numbers. The functions keep no state: what they need comes in as
 * arguments and the answer goes back by value. An object's fractions become a view frame,
 * resizing, nudging or clamping yields a new frame, and fractionsFromViewFrame turns a frame back
 * into fractions. Where a size is a divisor, empty sizes are answered before the division.
 */
#include "spreadgeometry.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cmath>

namespace bw::spread {

Layout layoutSpread(const QSizeF &firstPage, const QSizeF &area)
{
    const double bw = firstPage.width(), bh = firstPage.height();
    const double W = area.width(), H = area.height();
    if (bw <= 0 || bh <= 0 || W <= 0 || H <= 0)
        return {};
    // Two pages share the width, so the page's proportions are compared with half the area's. A
    // 100 x 200 page in 800 x 600 has 0.5 against 0.67: pw is 300 and the 600-wide spread starts
    // at x 100.
    if (bw / bh < (W / 2) / H) {
        // Height-limited: the pages are as high as the area, the spread centred across it.
        const double pw = bw / bh * H;
        return {QRectF((W - 2 * pw) / 2, 0, 2 * pw, H), QRectF(0, 0, 2 * pw, H)};
    }
    // Width-limited: the spread spans the width, at the top of the area.
    const double ph = bh / bw * W / 2;
    return {QRectF(0, H - ph, W, ph), QRectF(0, 0, W, ph)};
}

QSizeF videoFrameSize(const QSize &picture, const QSizeF &page, double width)
{
    if (picture.width() <= 0 || picture.height() <= 0 || page.width() <= 0 || page.height() <= 0)
        return {width, width};
    // The spread is two pages wide: a fraction of its width is twice that of a page's.
    double height = width * 2 * page.width() * picture.height() / (picture.width() * page.height());
    constexpr double kTallest = 0.9;
    if (height > kTallest) {
        // The width is scaled first, while height still holds the uncapped value. A 900 x 1600
        // picture on a 600 x 800 page at width 0.5 comes to 1.33 high, so the width shrinks to
        // 0.3375.
        width *= kTallest / height;
        height = kTallest;
    }
    return {width, height};
}

std::pair<QRectF, QRectF> bookmarkTabFrames(const QRectF &r)
{
    return {QRectF(r.x() - kBookmarkStripWidth, r.y(), kBookmarkStripWidth, r.height()),
            QRectF(r.x() + r.width(), r.y(), kBookmarkStripWidth, r.height())};
}

std::vector<QRectF> bookmarkTabRects(const std::vector<QSizeF> &titles, const QSizeF &strip, bool alignRight)
{
    std::vector<QRectF> tabs;
    tabs.reserve(titles.size());
    double y = std::trunc(strip.height());
    for (const QSizeF &title : titles) {
        const double tw = title.width(), th = title.height();
        const double x = alignRight ? strip.width() - th : 0;
        tabs.emplace_back(x, y - tw - 20, th, tw + 20);
        // The step is the tab's length plus the gap: in a strip 500 high, a title 60 long takes y
        // 420 to 500 and the next tab hangs from 400.
        y = std::trunc(y - (tw + 40));
        if (y < 0)
            y = std::trunc(strip.height());
    }
    return tabs;
}

QRectF handleFrame(int tag, const QSizeF &sprite, int s)
{
    const double W = sprite.width(), H = sprite.height();
    const int half = s / 2;
    QPointF at;
    switch (tag) {
    case 0:
        at = {0, H - s};
        break;
    case 1:
        at = {W / 2 - half, H - s};
        break;
    case 2:
        at = {W - s, H - s};
        break;
    case 3:
        at = {0, H / 2 - half};
        break;
    case 4:
        at = {W - s, H / 2 - half};
        break;
    case 5:
        at = {0, 0};
        break;
    case 6:
        at = {W / 2 - half, 0};
        break;
    case 7:
        at = {W - s, 0};
        break;
    default:
        return {};
    }
    return QRectF(at, QSizeF(s, s));
}

QRectF resizedByHandle(int tag, const QPointF &p, const QRectF &before, const QRectF &current, int s)
{
    const double m = 2.0 * s;
    const double bx = before.x(), by = before.y(), bw = before.width(), bh = before.height();
    double x = current.x(), y = current.y(), w = current.width(), h = current.height();
    // A corner tag is in one horizontal and one vertical group, so the two axes are worked out
    // independently; an axis the handle does not govern keeps its current values.
    const bool left = tag == 3 || tag == 0 || tag == 5;
    const bool right = tag == 4 || tag == 2 || tag == 7;
    const bool top = tag == 1 || tag == 0 || tag == 2;
    const bool bottom = tag == 6 || tag == 5 || tag == 7;
    if (left) {
        if (p.x() < bx + bw - m) {
            x = p.x();
            w = bx + bw - p.x();
        } else {
            // Past the crossing, the frame starts 2s inside the old right edge. With x 100, width
            // 200 and s 10, a pointer at 400 gives x 280 and width 120.
            x = bx + bw - m;
            w = p.x() - (bx + bw - m);
        }
    }
    if (right) {
        if (p.x() > bx + m) {
            w = p.x() - bx;
        } else {
            x = p.x() - m;
            w = bx - (p.x() - m) + m;
        }
    }
    if (top) {
        if (p.y() > by + m) {
            h = p.y() - by;
        } else {
            y = p.y() - m;
            h = by - (p.y() - m) + m;
        }
    }
    if (bottom) {
        if (p.y() < by + bh - m) {
            y = p.y();
            h = by + bh - p.y();
        } else {
            y = by + bh - m;
            h = p.y() - (by + bh - m);
        }
    }
    return QRectF(x, y, std::max(w, m), std::max(h, m));
}

QRectF viewFrameFromFractions(const QRectF &f, const QSizeF &bounds, double frameHeight)
{
    const double W = bounds.width(), H = bounds.height();
    // The fraction y counts down from the top edge, so the height is taken off to reach the bottom
    // edge. With H and frameHeight 600, y 0.1 and height 0.25 give 540 - 150 = 390; a larger
    // frameHeight shifts that up by the difference.
    return QRectF(f.x() * W, (1 - f.y()) * H + (frameHeight - H) - f.height() * H, f.width() * W, f.height() * H);
}

QRectF fractionsFromViewFrame(const QRectF &v, const QSizeF &bounds)
{
    const double W = bounds.width(), H = bounds.height();
    if (W <= 0 || H <= 0)
        return {};
    return QRectF(v.x() / W, (H - (v.y() + v.height())) / H, v.width() / W, v.height() / H);
}

QRectF nudged(const QRectF &frame, int dx, int dy, int dw, int dh)
{
    constexpr double kSmallest = 10;
    return QRectF(frame.x() + dx, frame.y() + dy, std::max(frame.width() + dw, kSmallest),
                  std::max(frame.height() + dh, kSmallest));
}

QRectF keptInside(const QRectF &frame, const QSizeF &bounds)
{
    // The size is clamped before the position, whose range depends on it. The inner max keeps the
    // upper limit from going below 0, since std::clamp requires ordered limits.
    const double w = std::clamp(frame.width(), 0.0, std::max(0.0, bounds.width()));
    const double h = std::clamp(frame.height(), 0.0, std::max(0.0, bounds.height()));
    const double x = std::clamp(frame.x(), 0.0, std::max(0.0, bounds.width() - w));
    const double y = std::clamp(frame.y(), 0.0, std::max(0.0, bounds.height() - h));
    return QRectF(x, y, w, h);
}

QRectF soundIconFrame(int index, bool rightPage, const QSizeF &document)
{
    const double x = (rightPage ? document.width() / 2 : 0) + double(index) * kSoundIconSize;
    return QRectF(x, document.height() - kSoundIconSize, kSoundIconSize, kSoundIconSize);
}

QRectF galleryScatterFrame(const QSizeF &view, const QSizeF &picture, int random1, int random2)
{
    const double W = view.width(), H = view.height();
    const double w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return {};
    const auto offset = [](double extent, int random) {
        const int range = int(0.3 * extent);
        if (range <= 0)
            return 0; // no room to scatter: centred
        // The remainder is taken before abs, so even the lowest int is handled. An extent of 400
        // gives 0 to 119 less 60, an offset from -60 to 59.
        return int(double(std::abs(random % range)) - 0.3 * extent * 0.5);
    };
    const int cx = int(offset(W, random1) + W * 0.5);
    const int cy = int(offset(H, random2) + H * 0.5);
    int vw, vh;
    if (w > h) {
        vw = int(W * 0.5);
        vh = int(vw * (h / w));
    } else {
        vh = int(H * 0.5);
        vw = int(vh * (w / h));
    }
    return QRectF(cx - vw / 2, cy - vh / 2, vw, vh);
}

QString currentPageText(int left, bool hasRightPage)
{
    if (left == 0)
        return QStringLiteral("1");
    if (!hasRightPage)
        return QString::number(left);
    return QStringLiteral("%1-%2").arg(left).arg(left + 1);
}

int leadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    // Capping after each digit keeps the product within long long however many digits follow, and
    // the negated value fits an int too.
    long long value = 0;
    for (; i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i)
        value = std::min<long long>(value * 10 + (t[i].unicode() - '0'), INT_MAX);
    return int(negative ? -value : value);
}

bool isPageNumberPartial(const QString &text)
{
    // all_of is true for empty text, so the field may be cleared.
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString pageNumberText(int value)
{
    return value <= 0 ? QString() : QString::number(value);
}

bool isDroppablePageFile(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

} // namespace bw::spread
