/*
 * Shows the editor's two-page spread and turns mouse, keys and dropped files into calls on the
 * editor controller. Pages, objects, selection and zoom live in the controller: its signals
 * refresh the widgets here, and input goes back through its setters. A scroll area holds one
 * document widget, which carries two page widgets and the object views. updatePageFrame sizes the
 * document, and the document's resize event runs layoutDocument to place what is on it. At zoom 1
 * the spread fits the view; at zoom 2 the document is twice that size and scrolls.
 */
#include "spreadview.h"

#include "editor/core/editorcontroller.h"
#include "editor/core/spreadgeometry.h"
#include "editor/entityviews.h"
#include "model/entity.h"
#include "model/page.h"
#include "model/project.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

using bw::spread::flipped;

// The scroll area's document: the two pages and the objects' views above them. Presses
// on the pages and the keys go to the spread view.
class BWSpreadDocument : public QWidget
{
public:
    BWSpreadDocument(BWPageView *spread, QWidget *parent) : QWidget(parent), m_spread(spread)
    {
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("spreadDocument"));
    }

protected:
    void resizeEvent(QResizeEvent *) override { m_spread->layoutDocument(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            // Qt passes an ignored press on to the parent widget.
            event->ignore();
            return;
        }
        m_spread->pagePressed(event->position().toPoint(), false);
    }
    // Qt sends a plain press before the double click, so pagePressed has already run once with
    // false when this arrives.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        m_spread->pagePressed(event->position().toPoint(), true);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_spread->keyPressed(event))
            return;
        // Other keys go to the spread view (where the window handles them) before the
        // scroll area could take the arrows.
        event->ignore();
        QCoreApplication::sendEvent(m_spread, event);
    }

private:
    BWPageView *m_spread;
};

// --- one page ---

BWPDFEntityView::BWPDFEntityView(BWPagePictures *pictures, QWidget *parent) : QWidget(parent), m_pictures(pictures)
{
    // Presses go through to the document view, which handles the pages.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BWPDFEntityView::setPage(const BWPagePtr &page)
{
    // Compares pointers, so setting the same page again costs no repaint.
    if (page == m_page)
        return;
    m_page = page;
    update();
}

void BWPDFEntityView::setFoldShown(bool on)
{
    m_fold = on;
    update();
}

// The picture width is rounded up: a page 301 wide at a pixel ratio of 1.5 asks for 452, so the
// request never falls short of the shown width. A side without a page paints nothing and the
// document's background shows there.
void BWPDFEntityView::paintEvent(QPaintEvent *)
{
    if (!m_page)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The picture as wide as the page is shown, in device pixels: sharp when magnified.
    const QImage picture = m_pictures->picture(m_page, int(std::ceil(width() * devicePixelRatioF())));
    // A null picture leaves the white sheet; pictureReady brings the repaint that tries again.
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(rect()), picture);
    }
    if (m_fold) {
        // The fold shadow fades out over 12 pixels at either zoom, as it does not scale with the
        // page.
        QLinearGradient shade(0, 0, 12, 0);
        shade.setColorAt(0, QColor(0, 0, 0, 60));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(QRect(0, 0, 12, height()), shade);
    }
}

// --- the spread ---

BWPageView::BWPageView(BWEditorController *editor, QWidget *parent) : QWidget(parent), m_editor(editor), m_pictures(8)
{
    setObjectName(QStringLiteral("spreadView"));
    setMinimumSize(200, 150);
    setAcceptDrops(true);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // updatePageFrame sets the document's size itself; a resizable widget would be stretched to
    // the viewport instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_document = new BWSpreadDocument(this, m_scroll);
    m_leftPage = new BWPDFEntityView(&m_pictures, m_document);
    m_rightPage = new BWPDFEntityView(&m_pictures, m_document);
    m_scroll->setWidget(m_document);
    // Focus given to this view lands on the document, which is where the keys are handled.
    setFocusProxy(m_document);

    // A picture can arrive for a page drawn ahead or already turned away from; only a view that
    // shows the page now repaints. The pointer is just compared, not followed.
    connect(&m_pictures, &BWPagePictures::pictureReady, this, [this](const BWPage *page) {
        for (BWPDFEntityView *view : {m_leftPage, m_rightPage})
            if (view->page().get() == page)
                view->update();
    });
    connect(editor, &BWEditorController::spreadChanged, this, &BWPageView::spreadChanged);
    connect(editor, &BWEditorController::entitysChanged, this, &BWPageView::setEntitys);
    connect(editor, &BWEditorController::selectedEntityChanged, this, &BWPageView::followSelection);
    connect(editor, &BWEditorController::zoomChanged, this, &BWPageView::zoomChanged);
    // A new object on the spread becomes the selected one.
    m_observers.add(bw::notes::AddEntity, nullptr, [this](const bw::Notification &note) {
        // Without views there is nothing to mark, and the editor's selection is left alone. A new
        // object can be found below only once setEntitys has made its view.
        if (m_views.empty())
            return;
        for (const auto &view : m_views)
            if (view->entity().get() == note.object) {
                select(view.get());
                return;
            }
        // The added object has no view here, so the selection is cleared.
        select(nullptr);
    });
    // The signals report later changes only, so the state the editor already has is taken over by
    // hand, pages before objects.
    spreadChanged();
    setEntitys();
}

// Notifications stop first, so none can reach the callback while the views go. The views end
// before the document widget they were created on, which QWidget's destructor deletes later as a
// child.
BWPageView::~BWPageView()
{
    m_observers.reset();
    m_selectedView = nullptr;
    m_views.clear();
}

QWidget *BWPageView::documentView() const
{
    return m_document;
}

// The pointers stay owned by m_views and hold only until setEntitys drops the view.
std::vector<BWEntityViewController *> BWPageView::entityViews() const
{
    std::vector<BWEntityViewController *> views;
    for (const auto &view : m_views)
        views.push_back(view.get());
    return views;
}

// Null is an allowed argument: followSelection passes it on when nothing is selected and expects
// null back.
BWEntityViewController *BWPageView::viewOf(const BWEntity *entity) const
{
    for (const auto &view : m_views)
        if (view->entity().get() == entity)
            return view.get();
    return nullptr;
}

// No project and a project without pages both give an invalid size, so updatePageFrame has one
// empty case to deal with.
QSizeF BWPageView::firstPageSize() const
{
    const BWProject *project = m_editor->project();
    if (!project || project->pages().empty())
        return {};
    return project->pages().front()->displayBox().size();
}

void BWPageView::spreadChanged()
{
    m_leftPage->setPage(m_editor->leftPage());
    m_rightPage->setPage(m_editor->rightPage());
    m_rightPage->setFoldShown(m_editor->leftPage() && m_editor->rightPage());
    // The pages of the neighbouring spreads are drawn ahead, so turning shows them at once.
    if (const BWProject *project = m_editor->project()) {
        const auto &pages = project->pages();
        // With left at 4, the list positions asked for are 5, 6, 1 and 2, leaving out 3 and 4.
        // With left at 0, only 1 and 2 can pass the range test.
        const int left = m_editor->leftPageIndex();
        // Dividing by the zoom gives the page's unmagnified width: 600 at zoom 2 counts as 300,
        // times the device pixel ratio.
        const int width = int(std::ceil(m_rightPage->width() / m_zoom * devicePixelRatioF()));
        for (int index : {left + 1, left + 2, left - 3, left - 2})
            if (index >= 0 && index < int(pages.size()))
                m_pictures.prefetch(pages[size_t(index)], width);
    }
    updatePageFrame();
}

// The strips are held in QPointers, so one deleted elsewhere reads as null. A single strip is
// enough to reserve the margin on both sides.
void BWPageView::setBookmarkViews(QWidget *left, QWidget *right)
{
    m_leftBookmark = left;
    m_rightBookmark = right;
    updatePageFrame();
}

void BWPageView::updatePageFrame()
{
    // With tab strips the spread is laid out between them.
    const double margin = m_leftBookmark || m_rightBookmark ? bw::spread::kBookmarkStripWidth : 0;
    // A view narrower than two strips gives a width of 0, not a negative one.
    const QSizeF area(std::max(0.0, width() - 2 * margin), height());
    const bw::spread::Layout layout = bw::spread::layoutSpread(firstPageSize(), area);
    // paintEvent takes the hidden scroll area as its sign to show the message about missing pages.
    m_scroll->setVisible(!layout.document.isEmpty());
    if (layout.document.isEmpty()) {
        placeBookmarkViews();
        update();
        return;
    }
    // Magnified, the scroll area covers the whole view, margins included, and a 400 by 300
    // document becomes 800 by 600. The resize reaches layoutDocument only if the size really
    // changes.
    if (m_zoom == 2) {
        m_scroll->setGeometry(rect());
        m_document->resize((layout.document.size() * 2).toSize());
    } else {
        // The layout was computed for the area between the strips, so its frame is turned to
        // y-down and then moved right by the left margin.
        m_scroll->setGeometry(flipped(layout.spread, height()).translated(margin, 0).toRect());
        m_document->resize(layout.document.size().toSize());
    }
    placeBookmarkViews();
    update();
}

void BWPageView::placeBookmarkViews()
{
    // isVisibleTo ignores whether the window itself is shown yet, so the strips get their places
    // before that too.
    const bool shown = m_zoom == 1 && m_scroll->isVisibleTo(this);
    for (QWidget *strip : {m_leftBookmark.data(), m_rightBookmark.data()}) {
        // A strip without a parent has no coordinates to be placed in.
        if (!strip || !strip->parentWidget())
            continue;
        if (!shown) {
            strip->setGeometry(QRect()); // no room, and nothing over a magnified page
            continue;
        }
        // The spread's rectangle in the strip's parent; the strips only move sideways
        // from it, so the turn between y-up and y-down changes nothing here.
        QWidget *parent = strip->parentWidget();
        // The strip's parent may be this view or an ancestor, so the position is mapped through
        // global coordinates.
        const QRect document(parent->mapFromGlobal(m_scroll->mapToGlobal(QPoint(0, 0))), m_scroll->size());
        const auto [left, right] = bw::spread::bookmarkTabFrames(QRectF(document));
        strip->setGeometry((strip == m_leftBookmark ? left : right).toRect());
        strip->raise();
    }
}

void BWPageView::layoutDocument()
{
    const int w = m_document->width(), h = m_document->height();
    // The right page takes the odd pixel: a width of 801 splits into 400 and 401, with no gap
    // between them.
    m_leftPage->setGeometry(0, 0, w / 2, h);
    m_rightPage->setGeometry(w / 2, 0, w - w / 2, h);
    for (const auto &view : m_views)
        if (!view->isSound())
            view->placeFromEntity();
    placeSounds();
}

// Sound icons are numbered per side in the order of m_views. With the left page at 4, sounds on
// pages 4, 5 and 4 get left 0, right 0 and left 1. A page number other than the left one counts as
// right.
void BWPageView::placeSounds()
{
    int left = 0, right = 0;
    for (const auto &view : m_views) {
        if (!view->isSound())
            continue;
        const bool onRight = view->entity()->pageNumber() != m_editor->leftPageIndex();
        const QRectF up = bw::spread::soundIconFrame(onRight ? right++ : left++, onRight, m_document->size());
        view->view()->setGeometry(flipped(up, m_document->height()).toRect());
    }
}

// Views are matched by their object and carried over, so an object that stays keeps its view and
// its connections; the others are created and connected here.
void BWPageView::setEntitys()
{
    std::vector<std::unique_ptr<BWEntityViewController>> views;
    for (const BWEntityPtr &entity : m_editor->entitys()) {
        // A view already carried over leaves a null pointer in the old list, hence the test. For
        // the same reason viewOf must not run before the lists are exchanged.
        const auto reused = std::find_if(m_views.begin(), m_views.end(),
                                         [&](const auto &view) { return view && view->entity() == entity; });
        if (reused != m_views.end()) {
            views.push_back(std::move(*reused));
            continue;
        }
        auto view = BWEntityViewController::create(entity, m_document);
        if (!view)
            continue; // a kind without a view shows nothing
        connect(view.get(), &BWEntityViewController::pressed, this, [this](BWEntityViewController *pressed) {
            select(pressed);
            // With the focus on the document, the arrow keys act on the pressed object straight
            // away.
            m_document->setFocus(Qt::MouseFocusReason);
        });
        connect(view.get(), &BWEntityViewController::frameEdited, this, [this] {
            if (BWProject *project = m_editor->project())
                project->setIsChanged(true);
        });
        views.push_back(std::move(view));
    }
    m_views = std::move(views); // the views of objects that left the spread go with the old list
    if (!viewOf(m_selectedView ? m_selectedView->entity().get() : nullptr))
        m_selectedView = nullptr;
    // New views need placing even when the document keeps its size and sends no resize event.
    layoutDocument();
    followSelection();
    // A changed object list ends a magnification even if the spread stays the same.
    m_editor->setZoomLeftPage(false);
    m_editor->setZoomRightPage(false);
}

void BWPageView::select(BWEntityViewController *selected)
{
    for (const auto &view : m_views)
        view->setSelected(view.get() == selected);
    m_selectedView = selected;
    // While this flag is set, followSelection ignores the editor's signal, as the views are
    // already marked.
    m_following = true;
    m_editor->setSelectedEntity(selected ? selected->entity() : nullptr);
    m_following = false;
}

// Takes the editor's selection over without writing it back, so no loop arises. If the selected
// object has no view here, no view is marked and the keys do nothing, while the editor keeps its
// selection.
void BWPageView::followSelection()
{
    if (m_following)
        return;
    BWEntityViewController *selected = viewOf(m_editor->selectedEntity().get());
    for (const auto &view : m_views)
        view->setSelected(view.get() == selected);
    m_selectedView = selected;
}

void BWPageView::zoomChanged()
{
    const bool left = m_editor->zoomLeftPage(), right = m_editor->zoomRightPage();
    const Qt::ScrollBarPolicy bars = left || right ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    m_scroll->setHorizontalScrollBarPolicy(bars);
    m_scroll->setVerticalScrollBarPolicy(bars);
    m_zoom = left || right ? 2 : 1;
    // The document needs its new size first, because a scroll bar clamps a value to its current
    // range.
    updatePageFrame();
    if (m_zoom == 2) {
        // The top of the magnified page shows.
        m_scroll->horizontalScrollBar()->setValue(left ? 0 : m_document->width() / 2);
        m_scroll->verticalScrollBar()->setValue(0);
    }
}

void BWPageView::resizeEvent(QResizeEvent *)
{
    // A new size of the page area ends any magnification.
    m_editor->setZoomLeftPage(false);
    m_editor->setZoomRightPage(false);
    // Called directly, so the new size is laid out whether or not the setters led to zoomChanged.
    updatePageFrame();
}

// Strips that belong to an ancestor do not move along with this view, so they are placed again.
void BWPageView::moveEvent(QMoveEvent *)
{
    placeBookmarkViews();
}

void BWPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
    if (!m_scroll->isVisible()) {
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("This book has no pages yet."));
        return;
    }
    if (m_zoom != 1)
        return;
    // A soft shadow under the pages that are there.
    const QRect spread = m_scroll->geometry();
    // The shadow covers only the half that has a page. For a spread at 100 and 600 wide, a lone
    // left page gives 100 to 399, as QRect's right edge is inclusive, and a lone right page starts
    // at 400.
    const int half = spread.width() / 2;
    QRect shown = spread;
    if (!m_editor->leftPage())
        shown.setLeft(spread.left() + half);
    if (!m_editor->rightPage())
        shown.setRight(spread.left() + half - 1);
    // Four faint rectangles, each a pixel further down and right, overlap: next to the page all
    // four add up, at the outer rim only one remains, which makes the edge soft.
    if (m_editor->leftPage() || m_editor->rightPage())
        for (int i = 1; i <= 4; ++i)
            painter.fillRect(shown.translated(i, i), QColor(0, 0, 0, 18));
}

// A press beside the objects clears the selection; only a double click on a side that has a page
// goes on to the zoom. While a page is magnified, a double click on either page ends that.
void BWPageView::pagePressed(const QPoint &at, bool doubleClick)
{
    select(nullptr);
    m_document->setFocus(Qt::MouseFocusReason);
    BWPDFEntityView *page = m_leftPage->geometry().contains(at) ? m_leftPage : m_rightPage;
    if (!page->page() || !doubleClick)
        return;
    if (m_editor->zoomLeftPage())
        m_editor->setZoomLeftPage(false);
    else if (m_editor->zoomRightPage())
        m_editor->setZoomRightPage(false);
    else if (page == m_leftPage)
        m_editor->setZoomLeftPage(true);
    else
        m_editor->setZoomRightPage(true);
}

// Returns true when the key was used; on false the document passes it on to this view and its
// parents.
bool BWPageView::keyPressed(QKeyEvent *event)
{
    if (!m_selectedView)
        return false;
    // Arrows on the number pad, and on macOS the ordinary ones, carry the keypad flag, which must
    // not count as a modifier.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods == Qt::ShiftModifier;
    if (mods != Qt::NoModifier && !shift)
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
        shift ? decreaseSelectedWidth() : moveSelectedLeft();
        return true;
    case Qt::Key_Right:
        shift ? increaseSelectedWidth() : moveSelectedRight();
        return true;
    case Qt::Key_Up:
        // The height steps also move y, which counts upwards: a frame at y 50 and height 20 goes
        // to y 49 and height 21, so its top stays at 70.
        shift ? increaseSelectedHeight() : moveSelectedUp();
        return true;
    case Qt::Key_Down:
        shift ? decreaseSelectedHeight() : moveSelectedDown();
        return true;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (shift)
            return false;
        m_editor->removeSelectedEntity();
        return true;
    default:
        return false;
    }
}

void BWPageView::adjustEntity(BWEntityViewController *view, int dx, int dy, int dw, int dh)
{
    // A sound's place comes from its order in placeSounds. keyPressed still reports the arrows as
    // used for a sound.
    if (!view || view->isSound())
        return;
    view->setViewFrame(bw::spread::nudged(view->viewFrame(), dx, dy, dw, dh));
}

namespace {

// Returns the first local file that qualifies and passes over the rest; an empty string means
// there is none.
QString droppedPdf(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl &url : data->urls())
        if (url.isLocalFile() && bw::spread::isDroppablePageFile(url.toLocalFile()))
            return url.toLocalFile();
    return {};
}

} // namespace

void BWPageView::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends moves and the drop only after the enter event is accepted, so the same test runs
    // here.
    dragMoveEvent(event);
}

void BWPageView::dragMoveEvent(QDragMoveEvent *event)
{
    if (droppedPdf(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    // Copy is forced so that the source does not treat the drop as a move and remove its file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void BWPageView::dropEvent(QDropEvent *event)
{
    const QString pdf = droppedPdf(event->mimeData());
    if (pdf.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_editor->addPDFFile(pdf);
}
