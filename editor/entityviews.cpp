/*
 * Shows the entities of a page as widgets on the spread and turns mouse work on them into changes
 * of the entity. The sprite widget does hit tests, drags and selection marks; its controller, with
 * a subclass for each kind, paints the content and owns the link to the entity. Frames named "up"
 * are measured from the bottom, widget geometry from the top, and flipped() converts between them.
 * A drag passes its new frame to the controller, which stores it as fractions of the spread and
 * then places the widget from the entity again. Sounds stay outside that path.
 */
#include "entityviews.h"

#include "editor/core/movieicons.h"
#include "editor/core/requests.h"
#include "editor/core/spreadgeometry.h"
#include "editor/core/videoposter.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

using bw::spread::flipped;

// Draws from a kept pixmap that is scaled anew when the size in device pixels or the screen ratio
// changes, so repeated paints at one size cost no scaling. A 100 by 50 target at ratio 2 needs a
// pixmap of 200 by 100.
void BWScaledPicture::draw(QPainter &painter, const QRectF &target) const
{
    if (m_picture.isNull() || target.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (target.size() * ratio).toSize();
    // A target smaller than half a device pixel rounds to nothing and leaves no size to scale to.
    if (pixels.isEmpty())
        return;
    if (m_scaled.size() != pixels || m_scaled.devicePixelRatio() != ratio) {
        // The picture is stretched to the target as given; a caller that wants its proportions
        // kept must pass a target of that shape, as drawFitted does.
        m_scaled = QPixmap::fromImage(m_picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    // The source rectangle counts the pixmap's own pixels, not logical ones, so it is the full
    // rect() whatever the ratio.
    painter.drawPixmap(target, m_scaled, QRectF(m_scaled.rect()));
}

namespace {

QImage readPicture(const QString &path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    // Applies the orientation stored in the picture's metadata, so photos taken sideways stand
    // upright. A file that cannot be read gives a null image, which the views take as a missing
    // picture.
    reader.setAutoTransform(true);
    return reader.read();
}

// The picture drawn whole, as large as fits, centred.
void drawFitted(QPainter &painter, const BWScaledPicture &picture, const QRectF &rect)
{
    if (picture.isNull() || rect.isEmpty())
        return;
    QSizeF size = picture.image().size();
    // Scales up as well as down: a 400 by 200 picture in a 100 by 100 box becomes 100 by 50, with
    // 25 left free above and below.
    size.scale(rect.size(), Qt::KeepAspectRatio);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                        size.height());
    picture.draw(painter, target);
}

// The mark of a kind of object whose picture is missing: a dim box with a glyph.
void drawStandIn(QPainter &painter, const QRectF &rect, const std::function<void(QPainter &, const QRectF &)> &glyph)
{
    painter.fillRect(rect, QColor(40, 40, 40, 150));
    // The glyph gets a centred square of half the shorter side: a 60 by 40 box gives a square of
    // 20.
    const double side = std::min(rect.width(), rect.height()) * 0.5;
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.setRenderHint(QPainter::Antialiasing);
    glyph(painter, box);
}

void drawPlayGlyph(QPainter &painter, const QRectF &box)
{
    QPainterPath triangle;
    // The left edge is set in by a fifth so the triangle looks centred: its centre of mass lies at
    // (0.2 + 0.2 + 1) / 3, about 0.47 of the width.
    triangle.moveTo(box.left() + box.width() * 0.2, box.top());
    triangle.lineTo(box.right(), box.center().y());
    triangle.lineTo(box.left() + box.width() * 0.2, box.bottom());
    triangle.closeSubpath();
    painter.fillPath(triangle, QColor(255, 255, 255, 220));
}

void drawSpeakerGlyph(QPainter &painter, const QRectF &box)
{
    QPainterPath speaker;
    const double w = box.width(), h = box.height();
    speaker.moveTo(box.left(), box.top() + h * 0.35);
    speaker.lineTo(box.left() + w * 0.3, box.top() + h * 0.35);
    speaker.lineTo(box.left() + w * 0.6, box.top() + h * 0.1);
    speaker.lineTo(box.left() + w * 0.6, box.top() + h * 0.9);
    speaker.lineTo(box.left() + w * 0.3, box.top() + h * 0.65);
    speaker.lineTo(box.left(), box.top() + h * 0.65);
    speaker.closeSubpath();
    painter.fillPath(speaker, Qt::white);
    painter.setPen(QPen(Qt::white, std::max(1.0, w * 0.08), Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree and run counter-clockwise from the right. Starting at
    // -50 and spanning 100 degrees, both waves open evenly to the right of the speaker.
    painter.drawArc(QRectF(box.left() + w * 0.45, box.top() + h * 0.25, w * 0.4, h * 0.5), -50 * 16, 100 * 16);
    painter.drawArc(QRectF(box.left() + w * 0.4, box.top() + h * 0.05, w * 0.6, h * 0.9), -50 * 16, 100 * 16);
}

} // namespace

// --- sprite view ---

BWSpriteView::BWSpriteView(BWEntityViewController *delegate, QWidget *parent) : QWidget(parent), m_delegate(delegate)
{
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over a handle before the press.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void BWSpriteView::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    // A selected sprite comes to the front so that overlapping neighbours do not cover its
    // handles. Deselecting leaves the stacking as it is.
    if (on)
        raise();
    update();
}

void BWSpriteView::setBtnSize(int size)
{
    m_btnSize = std::max(1, size);
    update();
}

// Painting and hit testing both use this rectangle, so the handle the user sees is the one that
// reacts. The flip uses the widget's own height because handles are laid out inside the widget.
QRect BWSpriteView::handleRect(int tag) const
{
    return flipped(bw::spread::handleFrame(tag, size(), m_btnSize), height()).toRect();
}

// Answers -1 where no handle is hit, which a press takes as a move of the whole sprite. Where
// handles overlap on a small sprite, the lowest tag wins.
int BWSpriteView::handleAt(const QPoint &point) const
{
    if (!m_selected)
        return -1;
    for (int tag = 0; tag < bw::spread::kHandleCount; ++tag)
        if (handleRect(tag).contains(point))
            return tag;
    return -1;
}

// Drags are measured in the parent's coordinates because the widget itself moves under the
// pointer; its own coordinates would shift with each step.
QPointF BWSpriteView::pointerUp(const QPointF &inParent) const
{
    return flipped(inParent, parentWidget() ? parentWidget()->height() : 0);
}

QRectF BWSpriteView::frameUp() const
{
    return m_delegate->viewFrame();
}

void BWSpriteView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_delegate->paint(painter, rect());
    if (!m_selected)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the one-pixel pen on pixel centres and keeps the line inside the
    // widget, where it is not clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    for (int tag = 0; tag < bw::spread::kHandleCount; ++tag)
        painter.drawRoundedRect(QRectF(handleRect(tag)).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

void BWSpriteView::updateCursor(const QPoint &point)
{
    // Indexed by handle tag, so the order must match handleFrame and there must be an entry for
    // each handle: tags 1 and 6 size vertically, 3 and 4 horizontally, the rest show a cross.
    static const Qt::CursorShape shapes[] = {Qt::CrossCursor,   Qt::SizeVerCursor, Qt::CrossCursor,   Qt::SizeHorCursor,
                                             Qt::SizeHorCursor, Qt::CrossCursor,   Qt::SizeVerCursor, Qt::CrossCursor};
    // During a drag the grabbed handle decides, so the cursor stays the same when the pointer runs
    // ahead of the handle.
    const int tag = m_dragging ? m_hot : handleAt(point);
    if (tag >= 0)
        setCursor(shapes[tag]);
    else if (m_dragging)
        setCursor(Qt::ClosedHandCursor);
    else
        unsetCursor();
}

void BWSpriteView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // the spread's context menu
        return;
    }
    m_last = pointerUp(mapToParent(event->position()));
    // The handle is looked up before mouseDown() selects the sprite, and an unselected sprite has
    // no handles. A first press on a corner therefore selects and moves; resizing takes a press on
    // a sprite already selected.
    m_hot = handleAt(event->position().toPoint());
    m_before = frameUp();
    m_dragging = true;
    updateCursor(event->position().toPoint());
    m_delegate->mouseDown();
    event->accept();
}

void BWSpriteView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        updateCursor(event->position().toPoint());
        return;
    }
    QPointF p = pointerUp(mapToParent(event->position()));
    if (m_hot >= 0) {
        if (!m_enableResize)
            return;
        // The pointer is held to the spread, so no side is dragged off it.
        const QWidget *document = parentWidget();
        p = QPointF(std::clamp(p.x(), 0.0, double(document->width())),
                    std::clamp(p.y(), 0.0, double(document->height())));
        // Resizing works from the frame at the press as well as the current one, which is why
        // m_before is kept unchanged through the drag.
        m_delegate->setViewFrame(bw::spread::resizedByHandle(m_hot, p, m_before, frameUp(), m_btnSize));
    } else {
        if (!m_enableMove)
            return;
        // Moving goes by steps: with the last pointer at x 100 and the new one at 107, the frame
        // shifts by 7. m_last must then follow, or the same distance would be added again.
        m_delegate->setViewFrame(frameUp().translated(p - m_last));
    }
    m_last = p;
}

void BWSpriteView::mouseReleaseEvent(QMouseEvent *event)
{
    m_hot = -1;
    m_dragging = false;
    // Comes after the drag state is cleared, since updateCursor() would otherwise keep the drag's
    // cursor instead of the one for the place under the pointer.
    updateCursor(event->position().toPoint());
}

void BWSpriteView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Ends any drag before the modal editor opens, so that later pointer moves are not taken for
    // dragging.
    m_dragging = false;
    m_hot = -1;
    m_delegate->mouseDoubleClick();
}

void BWSpriteView::enterEvent(QEnterEvent *)
{
    m_delegate->mouseOver();
}

void BWSpriteView::leaveEvent(QEvent *)
{
    m_delegate->mouseLeave();
}

// --- entity view controller ---

BWEntityViewController::BWEntityViewController(const BWEntityPtr &entity, QWidget *document)
    : m_entity(entity), m_view(new BWSpriteView(this, document))
{
    // A child added to a parent that is already visible stays hidden until it is shown.
    m_view->show();
}

bool BWEntityViewController::isSound() const
{
    return m_entity->kind() == BWEntity::Kind::Audio;
}

BWEntityViewController::~BWEntityViewController()
{
    // The widget is also a child of the document and may have been deleted with it; the pointer is
    // then null and the delete does nothing.
    delete m_view.data();
}

std::unique_ptr<BWEntityViewController> BWEntityViewController::create(const BWEntityPtr &entity, QWidget *document)
{
    if (!entity)
        return nullptr;
    // Stays null for a kind the switch does not handle, and the caller then gets no view.
    std::unique_ptr<BWEntityViewController> view;
    switch (entity->kind()) {
    case BWEntity::Kind::Link:
        view = std::make_unique<BWLinkEntityView>(entity, document);
        break;
    case BWEntity::Kind::Button:
        view = std::make_unique<BWButtonEntityView>(entity, document);
        break;
    case BWEntity::Kind::Video:
        view = std::make_unique<BWVideoEntityView>(entity, document);
        break;
    case BWEntity::Kind::Audio:
        view = std::make_unique<BWAudioEntityView>(entity, document);
        break;
    case BWEntity::Kind::Gallery:
        view = std::make_unique<BWGalleryEntityView>(entity, document);
        break;
    }
    if (!view)
        return nullptr;
    // The widget is placed before refresh() because the gallery scatters its pictures by the
    // widget's size. Both steps wait until the object is complete: a virtual call in the base
    // constructor would not reach the subclass.
    if (!view->isSound())
        view->placeFromEntity();
    view->refresh();
    return view;
}

void BWEntityViewController::setSelected(bool on)
{
    m_selected = on;
    if (m_view)
        m_view->setSelected(on);
}

QRectF BWEntityViewController::viewFrame() const
{
    if (!m_view || !m_view->parentWidget())
        return {};
    // A sound's place is not taken from its entity, so its frame is read back from wherever the
    // widget was put.
    if (isSound())
        return flipped(QRectF(m_view->geometry()), m_view->parentWidget()->height());
    return bw::spread::viewFrameFromFractions(m_entity->frame(), m_view->parentWidget()->size());
}

void BWEntityViewController::placeFromEntity()
{
    if (!m_view || !m_view->parentWidget())
        return;
    const QWidget *document = m_view->parentWidget();
    m_view->setGeometry(flipped(viewFrame(), document->height()).toRect());
}

// Takes a frame measured from the bottom, keeps it inside the spread and stores it as fractions.
// The next drag step reads the frame from the entity rather than from the widget's geometry, so
// rounding to whole pixels does not add up. The signal comes last, when entity and widget already
// agree.
void BWEntityViewController::setViewFrame(const QRectF &frameUp)
{
    if (!m_view || !m_view->parentWidget() || isSound())
        return;
    const QSizeF document = m_view->parentWidget()->size();
    const QRectF inside = bw::spread::keptInside(frameUp, document);
    m_entity->setFrame(bw::spread::fractionsFromViewFrame(inside, document));
    placeFromEntity();
    emit frameEdited(this);
}

void BWEntityViewController::mouseDown()
{
    // Selection comes before the signal, so whoever handles it finds this view already selected.
    setSelected(true);
    emit pressed(this);
}

void BWEntityViewController::mouseDoubleClick()
{
    runPropertyEditor(false);
}

void BWEntityViewController::runPropertyEditor(bool enableAction)
{
    BWPropertyEditor editor;
    editor.entity = m_entity;
    editor.enableAction = enableAction;
    bw::ui::current().runModal(editor);
    // The entity is read again however the editor was closed, without asking whether anything
    // changed.
    refresh();
    if (m_view)
        m_view->update();
}

// --- link ---

BWLinkEntityView::BWLinkEntityView(const BWEntityPtr &entity, QWidget *document)
    : BWEntityViewController(entity, document)
{}

void BWLinkEntityView::refresh()
{
    const auto link = std::static_pointer_cast<BWLink>(m_entity);
    m_color = link->outColor() ? link->outColor()->toQColor() : QColor(Qt::transparent);
    m_opacity = link->outOpacity();
    m_view->setToolTip(link->text());
}

void BWLinkEntityView::paint(QPainter &painter, const QRectF &rect)
{
    QColor fill = m_color;
    // The colour's own alpha and the link's opacity multiply: 0.5 and 0.4 give 0.2. The clamp
    // keeps the product in the range that setAlphaF accepts.
    fill.setAlphaF(float(std::clamp(fill.alphaF() * m_opacity, 0.0, 1.0)));
    painter.fillRect(rect, fill);
    // The outline keeps a see-through link findable while editing.
    QColor edge = m_color.isValid() && m_color.alpha() ? m_color : QColor(Qt::gray);
    edge.setAlpha(160);
    painter.setPen(QPen(edge, 1));
    painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
}

void BWLinkEntityView::mouseDoubleClick()
{
    runPropertyEditor(true);
}

// Swaps in the hover colour and opacity on the view alone. The entity is untouched, so
// mouseLeave() restores the normal look by reading it again.
void BWLinkEntityView::mouseOver()
{
    const auto link = std::static_pointer_cast<BWLink>(m_entity);
    m_color = link->overColor() ? link->overColor()->toQColor() : QColor(Qt::transparent);
    m_opacity = link->overOpacity();
    m_view->update();
}

void BWLinkEntityView::mouseLeave()
{
    refresh();
    m_view->update();
}

// --- button ---

BWButtonEntityView::BWButtonEntityView(const BWEntityPtr &entity, QWidget *document)
    : BWEntityViewController(entity, document)
{
    // An SWF icon shows the picture it carries once that is drawn.
    connect(&BWMovieIcons::shared(), &BWMovieIcons::pictureReady, this, [this](const QString &path) {
        // The signal is shared by all movie icons, so the path is compared with the button's
        // present icon; a picture for another button, or for an icon since replaced, is ignored.
        if (m_movieIcon && path == std::static_pointer_cast<BWButton>(m_entity)->iconPath()) {
            refresh();
            m_view->update();
        }
    });
}

void BWButtonEntityView::refresh()
{
    const auto button = std::static_pointer_cast<BWButton>(m_entity);
    const QString icon = button->iconPath();
    m_movieIcon = QFileInfo(icon).suffix().compare(QLatin1String("swf"), Qt::CaseInsensitive) == 0;
    m_icon = BWScaledPicture(m_movieIcon ? BWMovieIcons::shared().picture(icon) : readPicture(icon));
    m_view->setToolTip(button->text());
}

void BWButtonEntityView::paint(QPainter &painter, const QRectF &rect)
{
    if (!m_icon.isNull())
        drawFitted(painter, m_icon, rect);
    else
        drawStandIn(painter, rect, drawPlayGlyph);
}

void BWButtonEntityView::mouseDoubleClick()
{
    const auto button = std::static_pointer_cast<BWButton>(m_entity);
    runPropertyEditor(!button->noAction());
    // The editor may have changed what the icon depends on, so it is updated afterwards. The
    // second refresh is needed because the one in runPropertyEditor() ran before this update.
    button->updateIcon();
    refresh();
    m_view->update();
}

// --- video ---

BWVideoEntityView::BWVideoEntityView(const BWEntityPtr &entity, QWidget *document)
    : BWEntityViewController(entity, document)
{}

QString BWVideoEntityView::posterPath(const BWVideo &video)
{
    const auto project = BWShare::project();
    return project ? videoPosterPath(*project, video) : QString();
}

void BWVideoEntityView::refresh()
{
    m_preview = BWScaledPicture(readPicture(posterPath(*std::static_pointer_cast<BWVideo>(m_entity))));
}

void BWVideoEntityView::paint(QPainter &painter, const QRectF &rect)
{
    if (!m_preview.isNull()) {
        // The preview fills the whole frame even if that distorts it, whereas a button's icon
        // keeps its proportions.
        m_preview.draw(painter, rect);
        return;
    }
    drawStandIn(painter, rect, drawPlayGlyph);
}

// --- sound ---

BWAudioEntityView::BWAudioEntityView(const BWEntityPtr &entity, QWidget *document)
    : BWEntityViewController(entity, document)
{
    m_view->setBtnSize(5);
    // A sound can still be pressed and so selected, but its handles and drags change nothing.
    m_view->setEnableMove(false);
    m_view->setEnableResize(false);
    const QString file = std::static_pointer_cast<BWAudio>(entity)->audioFile();
    m_view->setToolTip(QFileInfo(file).fileName());
}

void BWAudioEntityView::paint(QPainter &painter, const QRectF &rect)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(30, 90, 160, 220));
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), 5, 5);
    // A fifth is cut from each side, leaving 60 percent for the glyph: 24 of a width of 40.
    const QRectF box =
        rect.adjusted(rect.width() * 0.2, rect.height() * 0.2, -rect.width() * 0.2, -rect.height() * 0.2);
    drawSpeakerGlyph(painter, box);
}

// --- gallery ---

BWGalleryEntityView::BWGalleryEntityView(const BWEntityPtr &entity, QWidget *document)
    : BWEntityViewController(entity, document)
{}

void BWGalleryEntityView::refresh()
{
    const auto gallery = std::static_pointer_cast<BWGallery>(m_entity);
    const auto &list = gallery->imageList();
    if (list.empty()) {
        m_imageFile = BWScaledPicture();
        m_subImages.clear();
        // Forgetting the last list makes pictures added later count as a change, so they are
        // loaded.
        m_lastImages.clear();
        return;
    }
    // The addresses serve for comparison alone and are not followed. Adding, removing or
    // reordering pictures changes the list; an ordinary refresh leaves it equal and keeps the
    // scatter where it was.
    std::vector<const void *> pictures;
    for (const auto &picture : list)
        pictures.push_back(picture.get());
    // The scatter is made again only when the list of pictures changed.
    if (pictures == m_lastImages)
        return;
    m_lastImages = pictures;
    m_imageFile = BWScaledPicture(readPicture(list.front()->fileName()));
    m_subImages.clear();
    // A widget without a size yet is treated as 100 by 100, which keeps the divisions below from
    // dividing by zero.
    const QSizeF view = m_view->size().isEmpty() ? QSizeF(100, 100) : QSizeF(m_view->size());
    auto *random = QRandomGenerator::global();
    // Starts at 1 because the first picture is the large one that fills the view.
    for (size_t i = 1; i < list.size(); ++i) {
        Scattered scattered;
        scattered.picture = BWScaledPicture(readPicture(list[i]->fileName()));
        const QRectF up = bw::spread::galleryScatterFrame(view, scattered.picture.image().size(),
                                                          int(random->bounded(1 << 30)), int(random->bounded(1 << 30)));
        const QRectF down = flipped(up, view.height());
        // Places are kept as fractions so the scatter scales with the view: x 50 in a view 200
        // wide is stored as 0.25 and painted at 100 when the view is 400 wide.
        scattered.place = QRectF(down.x() / view.width(), down.y() / view.height(), down.width() / view.width(),
                                 down.height() / view.height());
        m_subImages.push_back(std::move(scattered));
    }
}

void BWGalleryEntityView::paint(QPainter &painter, const QRectF &rect)
{
    if (m_imageFile.isNull()) {
        drawStandIn(painter, rect, [](QPainter &p, const QRectF &box) {
            p.setPen(QPen(Qt::white, std::max(1.0, box.width() * 0.06)));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(0, box.height() * 0.15, 0, -box.height() * 0.15));
        });
    } else {
        m_imageFile.draw(painter, rect);
    }
    // Painted in list order, so later pictures and their borders lie over earlier ones.
    for (const Scattered &s : m_subImages) {
        const QRectF place(rect.x() + s.place.x() * rect.width(), rect.y() + s.place.y() * rect.height(),
                           s.place.width() * rect.width(), s.place.height() * rect.height());
        s.picture.draw(painter, place);
        painter.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // The pen is 7 wide and centred on its line, so an inset of 3.5 keeps the white border
        // within the picture's place.
        painter.drawRect(place.adjusted(3.5, 3.5, -3.5, -3.5));
    }
}
