#pragma once
// Measuring text laid out in a box and drawing it centred vertically, for cells
// and labels that put a text in the middle of a rectangle. Text is laid out without
// hyphenation, broken at words, lines at paragraph breaks.

#include "model/stringext.h"

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace BWCenteredDrawing {

// The size the text takes in a box of that width and height: the widest line laid out
// and the height of the lines that fit. An empty text measures (0, 0); the empty
// line after a final line break is not counted.
QSizeF sizeForWidth(const QString &text, const QFont &font, qreal width, qreal height);
// The height for that width, with no limit on the height.
qreal heightForWidth(const QString &text, const QFont &font, qreal width);
// The width for that height, with no limit on the width (each paragraph on one line).
qreal widthForHeight(const QString &text, const QFont &font, qreal height);
// Draws the text across the rectangle's width, centred vertically and clipped to it.
void drawCenteredVerticallyInRect(QPainter &painter, const QString &text, const QFont &font, const QRectF &rect);

// Where a cell draws a text of that height: in the vertical middle of bounds when it is
// lower than the title rectangle, else in the title rectangle as it is.
QRectF titleRectForBounds(const QRectF &titleRect, const QRectF &bounds, qreal textHeight);

} // namespace BWCenteredDrawing
