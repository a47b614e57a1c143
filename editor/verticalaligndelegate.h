#pragma once
// A list or table cell whose text sits in the vertical middle of the row; a selected
// row on a dark background draws it in white.

#include <QStyledItemDelegate>

class BWVerticalAlignTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text colour of a cell: white for a selected row on a dark background, else normal.
    static QColor textColor(bool selected, const QColor &background, const QColor &normal);
};
