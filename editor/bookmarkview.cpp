/*
 * Lays out, paints and serves one side's bookmark tabs. The editor's bookmarksChanged signal leads
 * through refresh() and setItems() to updateEntitys(), which rebuilds m_entitys from the titles
 * and the widget's size. Painting, hit testing and the keyboard all read that one list, so a
 * change of items, alignment or size has to go through updateEntitys(). Pointer and keyboard keep
 * separate marks, the hot flag of a tab and m_current, and both end in the editor's gotoPage().
 */
#include "bookmarkview.h"

#include "editor/core/editorcontroller.h"
#include "editor/core/spreadgeometry.h"
#include "model/bookmark.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

BWBookmarkView::BWBookmarkView(BWEditorController *editor, Side side, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_side(side)
{
    setObjectName(side == Side::Left ? QStringLiteral("leftBookmarkView") : QStringLiteral("rightBookmarkView"));
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // The alignment is in place before refresh() lays out the first bookmarks; the layout started
    // here still runs on an empty list.
    setTextAlign(side == Side::Left ? 1 : 0);
    connect(editor, &BWEditorController::bookmarksChanged, this, &BWBookmarkView::refresh);
    refresh();
}

void BWBookmarkView::refresh()
{
    setItems(m_side == Side::Left ? m_editor->leftBookmarks() : m_editor->rightBookmarks());
}

QFont BWBookmarkView::tabFont()
{
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
    return font;
}

QSize BWBookmarkView::sizeHint() const
{
    return QSize(100, 200);
}

void BWBookmarkView::setItems(std::vector<BWBookmarkPtr> items)
{
    m_items = std::move(items);
    updateEntitys();
}

void BWBookmarkView::setTextAlign(unsigned align)
{
    m_textAlign = align;
    updateEntitys();
}

void BWBookmarkView::updateEntitys()
{
    // Measured with the font that paintEvent() uses; another one would make the tabs too short or
    // too long for their titles.
    const QFontMetricsF metrics(tabFont());
    std::vector<QSizeF> titles;
    titles.reserve(m_items.size());
    for (const auto &bookmark : m_items)
        titles.emplace_back(metrics.horizontalAdvance(bookmark->title()), metrics.height());
    const auto rects = bw::spread::bookmarkTabRects(titles, size(), m_textAlign == 1);
    m_entitys.clear();
    for (size_t i = 0; i < m_items.size(); ++i)
        m_entitys.push_back({bw::spread::flipped(rects[i], height()), false, m_items[i]});
    // The keyboard's tab stays where it was as far as the new tabs reach.
    const int count = int(m_entitys.size());
    // With 3 tabs a current tab of 4 becomes 2, and the initial -1 becomes 0. The empty case is
    // split off because clamp() needs a lower bound that is not above the upper one.
    m_current = count == 0 ? -1 : std::clamp(m_current, 0, count - 1);
    setFocusPolicy(count == 0 ? Qt::NoFocus : Qt::TabFocus);
    // The new tabs start out not hot, so the old tab's hint and hand cursor go too; the next
    // pointer move sets them again.
    setToolTip({});
    unsetCursor();
    update();
}

const BWBookmarkView::Entity *BWBookmarkView::entityAt(const QPointF &point) const
{
    for (const Entity &entity : m_entitys)
        if (entity.rect.contains(point))
            return &entity;
    return nullptr;
}

void BWBookmarkView::paintEvent(QPaintEvent *)
{
    if (m_entitys.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(tabFont());
    painter.setPen(Qt::black);
    for (const Entity &entity : m_entitys) {
        const QRectF &r = entity.rect;
        painter.save();
        // The title runs downwards, its top towards the strip's right side.
        painter.translate(r.x() + r.width(), r.y());
        // After the turn x runs down the tab and y runs from its right edge to its left, so width
        // and height change places: a tab 20 wide and 100 high is filled as 100 by 20, with its
        // title between 10 and 90.
        painter.rotate(90);
        const QRectF tab(0, 0, r.height(), r.width());
        const auto color = entity.bookmark->color();
        if (entity.hot)
            painter.fillRect(tab, QColor(0, 255, 0));
        else if (color)
            painter.fillRect(tab, color->toQColor());
        painter.drawText(QRectF(10, 0, r.height() - 20, r.width()), Qt::AlignLeft | Qt::AlignVCenter,
                         entity.bookmark->title());
        painter.restore();
    }
    if (hasFocus() && m_current >= 0) {
        // A ring in the highlight colour with a white one inside: seen on any tab colour.
        const QRectF &r = m_entitys[size_t(m_current)].rect;
        painter.setBrush(Qt::NoBrush);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The 2 pixel pen centred 1 inside the edge covers 0 to 2 and the white line centred at
        // 2.5 covers 2 to 3, so the two touch without overlapping.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(r.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(r.adjusted(2.5, 2.5, -2.5, -2.5));
    }
}

void BWBookmarkView::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_entitys.size());
    if (count == 0 || m_current < 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    int next = m_current;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        next = std::max(0, m_current - 1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        next = std::min(count - 1, m_current + 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        m_editor->gotoPage(m_entitys[size_t(m_current)].bookmark->pageNumber());
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (next != m_current) {
        m_current = next;
        update();
    }
}

void BWBookmarkView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void BWBookmarkView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void BWBookmarkView::resizeEvent(QResizeEvent *)
{
    updateEntitys();
}

void BWBookmarkView::setHot(const std::optional<QPointF> &point)
{
    const Entity *over = point ? entityAt(*point) : nullptr;
    bool changed = false;
    for (Entity &entity : m_entitys) {
        const bool hot = point && entity.rect.contains(*point);
        changed = changed || hot != entity.hot;
        entity.hot = hot;
    }
    // The same hot flags mean the same first tab under the pointer, so hint and cursor still fit
    // and no repaint is needed.
    if (!changed)
        return;
    if (over) {
        setToolTip(tr("%1 (page %2)").arg(over->bookmark->title()).arg(over->bookmark->pageNumber()));
        setCursor(Qt::PointingHandCursor);
    } else {
        setToolTip({});
        unsetCursor();
    }
    update();
}

void BWBookmarkView::mouseMoveEvent(QMouseEvent *event)
{
    setHot(event->position());
}

void BWBookmarkView::leaveEvent(QEvent *)
{
    setHot(std::nullopt);
}

void BWBookmarkView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The page number is read before gotoPage() runs. The pointer leads into m_entitys, which a
    // change of the bookmarks rebuilds, so it must not be used after the call.
    if (const Entity *entity = entityAt(event->position()))
        m_editor->gotoPage(entity->bookmark->pageNumber());
}
