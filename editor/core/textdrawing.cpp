/*
 * Measures wrapped text and draws it centred in a rectangle, both through layOut, which breaks the
 * text and adds up the lines that fit. Drawing runs it twice with the same font and width, first
 * for the height and then to paint, so the line breaks agree and the centring holds.
 * titleRectForBounds takes a height already measured.
 */
#include "textdrawing.h"

#include <QPainter>
#include <QTextLayout>

#include <functional>
#include <limits>

namespace BWCenteredDrawing {

namespace {

// Lays the text out line by line in a box; each line that fits is handed to draw (when
// given) at its place. Answers the size used.
QSizeF layOut(const QString &text, const QFont &font, qreal width, qreal height,
              const std::function<void(const QTextLine &, qreal y)> &draw = {})
{
    if (text.isEmpty())
        return {0, 0};
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    // Just one empty piece goes: "a\n" is one line, while "a\n\n" keeps its blank second line.
    if (paragraphs.size() > 1 && paragraphs.last().isEmpty())
        paragraphs.removeLast(); // the extra line after a final break
    qreal usedWidth = 0;
    qreal usedHeight = 0;
    for (const QString &paragraph : std::as_const(paragraphs)) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool full = false;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The line's height is known once setLineWidth has run. The tolerance keeps a line
            // that fits exactly from being refused by rounding; a refused line ends the later
            // paragraphs too.
            if (usedHeight + line.height() > height + 1e-6) {
                full = true;
                break;
            }
            line.setPosition(QPointF(0, 0));
            if (draw)
                draw(line, usedHeight);
            usedHeight += line.height();
            usedWidth = std::max(usedWidth, std::min(width, line.naturalTextWidth()));
        }
        layout.endLayout();
        if (full)
            break;
    }
    return {usedWidth, usedHeight};
}

constexpr qreal kUnbounded = std::numeric_limits<float>::max();

} // namespace

QSizeF sizeForWidth(const QString &text, const QFont &font, qreal width, qreal height)
{
    return layOut(text, font, width, height);
}

qreal heightForWidth(const QString &text, const QFont &font, qreal width)
{
    return sizeForWidth(text, font, width, kUnbounded).height();
}

qreal widthForHeight(const QString &text, const QFont &font, qreal height)
{
    return sizeForWidth(text, font, kUnbounded, height).width();
}

void drawCenteredVerticallyInRect(QPainter &painter, const QString &text, const QFont &font, const QRectF &rect)
{
    const qreal textHeight = heightForWidth(text, font, rect.width());
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // Text taller than the rectangle overhangs both ends equally and is clipped: at y 10, height
    // 100 and text 140, drawing starts at -10.
    const QPointF origin(rect.x(), rect.y() + rect.height() * 0.5 - textHeight * 0.5);
    layOut(text, font, rect.width(), kUnbounded,
           [&](const QTextLine &line, qreal y) { line.draw(&painter, origin + QPointF(0, y)); });
    painter.restore();
}

QRectF titleRectForBounds(const QRectF &titleRect, const QRectF &bounds, qreal textHeight)
{
    if (textHeight >= titleRect.height())
        return titleRect;
    QRectF r = titleRect;
    // setY moves the top edge and leaves the bottom where it was, so the height must be set
    // afterwards.
    r.setY(bounds.y() + (bounds.height() - textHeight) * 0.5);
    r.setHeight(textHeight);
    return r;
}

} // namespace BWCenteredDrawing
