#pragma once
// A strip of bookmark tabs beside the spread: the bookmarks of one side of the shown
// spread as coloured vertical tabs with their titles running downwards, against the
// spread's edge. The tab under the pointer turns green; a click on a tab shows its page.
// From the keyboard the strip takes focus with Tab when it has tabs: the arrow keys, Home
// and End choose a tab (framed), Return or Space shows its page.

#include "model/records.h"

#include <QFont>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class BWEditorController;

class BWBookmarkView : public QWidget
{
    Q_OBJECT
public:
    // Which of the editor's bookmark lists the strip shows: the left one sits left of
    // the spread with its tabs against its right edge, the right one the other way.
    enum class Side { Left, Right };

    // One tab: its rectangle in this widget's coordinates, whether the pointer is over
    // it, and its bookmark.
    struct Entity
    {
        QRectF rect;
        bool hot = false;
        BWBookmarkPtr bookmark;
    };

    BWBookmarkView(BWEditorController *editor, Side side, QWidget *parent = nullptr);

    // The bookmarks shown; the tabs are laid out again, none of them hot.
    void setItems(std::vector<BWBookmarkPtr> items);
    const std::vector<BWBookmarkPtr> &items() const { return m_items; }
    const std::vector<Entity> &entitys() const { return m_entitys; }
    // 1: tabs against the right edge, 0: against the left edge.
    unsigned textAlign() const { return m_textAlign; }
    void setTextAlign(unsigned align);
    // Lays the tabs out for the widget's size and the bookmarks' titles.
    void updateEntitys();
    // The tab at a point (the first in order), or nullptr.
    const Entity *entityAt(const QPointF &point) const;
    // The font of the titles.
    static QFont tabFont();
    // The tab chosen from the keyboard (-1 without tabs).
    int currentIndex() const { return m_current; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    // Marks the tabs under the pointer hot and the others not; none without a pointer.
    void setHot(const std::optional<QPointF> &point);

    BWEditorController *m_editor;
    Side m_side;
    std::vector<BWBookmarkPtr> m_items;
    std::vector<Entity> m_entitys;
    unsigned m_textAlign = 1;
    int m_current = -1;
};
