/*
 * Draws a cell in two steps: the style paints everything except the text, then the text is painted
 * here at the height that centres it.
 */
#include "verticalaligndelegate.h"

#include "editor/core/textdrawing.h"

#include <QApplication>
#include <QPainter>

// A lightness of exactly 0.5 counts as light. A selected row on #204080 has (32 + 128) / 510,
// about 0.31, and gets white.
QColor BWVerticalAlignTextDelegate::textColor(bool selected, const QColor &background, const QColor &normal)
{
    return selected && background.lightnessF() < 0.5 ? QColor(Qt::white) : normal;
}

void BWVerticalAlignTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Without this the style would draw the text as well, under the one painted below.
    opt.text.clear();
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRectF titleRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const QSizeF size = BWCenteredDrawing::sizeForWidth(text, opt.font, titleRect.width(), titleRect.height());
    const QRectF place = BWCenteredDrawing::titleRectForBounds(titleRect, opt.rect, size.height());
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor background = selected ? opt.palette.color(QPalette::Highlight) : opt.palette.color(QPalette::Base);
    painter->save();
    painter->setPen(textColor(selected, background, opt.palette.color(QPalette::Text)));
    // Text taller than the cell is cut off here instead of running into the next row.
    painter->setClipRect(titleRect);
    painter->drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    painter->restore();
}
