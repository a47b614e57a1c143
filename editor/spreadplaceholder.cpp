/*
 * Draws the editor's current spread as two page pictures side by side, scaled to fit the widget.
 * paintEvent takes the places from leftPageRect and rightPageRect and the images from pictureOf,
 * which saves a page to a temporary file once and then answers from m_pictures. A change of spread
 * empties that cache.
 */
#include "spreadplaceholder.h"

#include "editor/core/editorcontroller.h"
#include "model/page.h"

#include <QPainter>

namespace {
constexpr int kMargin = 24;
}

BWSpreadPlaceholder::BWSpreadPlaceholder(BWEditorController *editor, QWidget *parent)
    : QWidget(parent), m_editor(editor)
{
    setMinimumSize(200, 150);
    setFocusPolicy(Qt::StrongFocus);
    // Pages come and go with the spread: its pictures are made again for each.
    connect(editor, &BWEditorController::spreadChanged, this, [this] {
        // The cache is keyed by page address, so entries must not outlive their spread.
        m_pictures.clear();
        update();
    });
    connect(editor, &BWEditorController::entitysChanged, this, qOverload<>(&QWidget::update));
}

// The first page with a positive width and height sets the size for both, left before right. The
// fallback is positive too, so leftPageRect does not divide by zero.
QSizeF BWSpreadPlaceholder::pageSize() const
{
    for (const auto &page : {m_editor->leftPage(), m_editor->rightPage()})
        if (page && page->bounds().width() > 0 && page->bounds().height() > 0)
            return page->bounds().size();
    return {595, 842};
}

QRect BWSpreadPlaceholder::leftPageRect() const
{
    const QSizeF page = pageSize();
    const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Two page widths must fit across. In an 848 x 648 widget the area is 800 x 600; a 400 x 500
    // page gives min(1, 1.2) = 1, so the left page lies at (24, 74) and the right one at (424,
    // 74).
    const double scale = std::min(area.width() / (2 * page.width()), area.height() / page.height());
    const QSizeF size(page.width() * scale, page.height() * scale);
    const QPointF topLeft(area.center().x() - size.width(), area.center().y() - size.height() / 2);
    return QRectF(topLeft, size).toRect();
}

QRect BWSpreadPlaceholder::rightPageRect() const
{
    const QRect left = leftPageRect();
    return left.translated(left.width(), 0);
}

QImage BWSpreadPlaceholder::pictureOf(const BWPage *page)
{
    if (!page)
        return {};
    if (const auto it = m_pictures.constFind(page); it != m_pictures.constEnd())
        return *it;
    QImage picture;
    // The count of cached pictures numbers the file, so names differ within a spread; after a
    // clear they start at 0 again and old files are overwritten.
    const QString file = m_cache.path() + QStringLiteral("/%1.jpg").arg(m_pictures.size());
    if (m_cache.isValid() && page->saveImage(file, BWPage::Medium))
        picture.load(file);
    // A failed save is cached as a null image too, so it is not tried again at each repaint; the
    // page is then drawn white.
    m_pictures.insert(page, picture);
    return picture;
}

void BWSpreadPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Mid));
    const auto drawPage = [&](const BWPage *page, const QRect &r) {
        if (!page)
            return;
        p.fillRect(r.translated(3, 3), QColor(0, 0, 0, 60));
        const QImage picture = pictureOf(page);
        if (picture.isNull())
            p.fillRect(r, Qt::white);
        else
            p.drawImage(r, picture);
    };
    drawPage(m_editor->leftPage().get(), leftPageRect());
    drawPage(m_editor->rightPage().get(), rightPageRect());
    // Drawn after both pages, which would otherwise cover the line.
    if (m_editor->leftPage() && m_editor->rightPage()) {
        // The fold between the two pages.
        const QRect right = rightPageRect();
        p.setPen(QColor(0, 0, 0, 40));
        p.drawLine(right.topLeft(), right.bottomLeft());
    }
    if (!m_editor->leftPage() && !m_editor->rightPage()) {
        p.setPen(palette().color(QPalette::Light));
        p.drawText(rect(), Qt::AlignCenter, tr("This book has no pages yet."));
    }
}
