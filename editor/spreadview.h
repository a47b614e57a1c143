#pragma once
// The editing surface: the shown two-page spread of the editor, kept in the proportions
// of the book's first page inside the page area, its pages drawn from pictures made off
// the main thread, one view per page object above them, sound icons lined up along the
// top of their page. A double click magnifies one page; the selected object is moved,
// resized and nudged here; a PDF dropped on it adds its pages. Given the two bookmark
// tab strips, it keeps room for them beside the spread and places them against its
// outer edges.

#include "editor/core/pagepictures.h"
#include "model/records.h"
#include "platform/notifications.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class BWEditorController;
class BWEntityViewController;
class BWPageView;
class QScrollArea;

// One page of the spread, drawn from its picture (white until the picture is ready).
class BWPDFEntityView : public QWidget
{
    Q_OBJECT
public:
    BWPDFEntityView(BWPagePictures *pictures, QWidget *parent);
    BWPagePtr page() const { return m_page; }
    void setPage(const BWPagePtr &page);
    // Draws the fold along this page's left edge (the right page of a full spread).
    void setFoldShown(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BWPagePictures *m_pictures;
    BWPagePtr m_page;
    bool m_fold = false;
};

class BWPageView : public QWidget
{
    Q_OBJECT
public:
    explicit BWPageView(BWEditorController *editor, QWidget *parent = nullptr);
    ~BWPageView() override;

    int zoom() const { return m_zoom; }
    // The document view (both pages and every object view on it) and the two pages.
    QWidget *documentView() const;
    BWPDFEntityView *leftPageView() const { return m_leftPage; }
    BWPDFEntityView *rightPageView() const { return m_rightPage; }
    // The views of the shown spread's objects, in the editor's order.
    std::vector<BWEntityViewController *> entityViews() const;
    BWEntityViewController *viewOf(const BWEntity *entity) const;
    BWEntityViewController *selectedView() const { return m_selectedView; }
    BWPagePictures &pictures() { return m_pictures; }

    // Lays the spread out in the page area again (ends no magnification).
    void updatePageFrame();

    // The bookmark tab strips (not owned; any widgets whose parent is this view or one
    // of its ancestors): from now on the spread leaves a strip's width free on each side
    // and the strips hug its outer edges; while a page is magnified they take no room.
    Q_INVOKABLE void setBookmarkViews(QWidget *left, QWidget *right);

    // Nudging the selected object by a point.
    void moveSelectedRight() { adjustSelected(1, 0, 0, 0); }
    void moveSelectedLeft() { adjustSelected(-1, 0, 0, 0); }
    void moveSelectedDown() { adjustSelected(0, -1, 0, 0); }
    void moveSelectedUp() { adjustSelected(0, 1, 0, 0); }
    void increaseSelectedWidth() { adjustSelected(0, 0, 1, 0); }
    void decreaseSelectedWidth() { adjustSelected(0, 0, -1, 0); }
    void increaseSelectedHeight() { adjustSelected(0, -1, 0, 1); }
    void decreaseSelectedHeight() { adjustSelected(0, 1, 0, -1); }
    // Moves and sizes an object's view by whole points (y up); sounds stay where they are.
    void adjustEntity(BWEntityViewController *view, int dx, int dy, int dw, int dh);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class BWSpreadDocument;
    void spreadChanged();
    void setEntitys();
    void select(BWEntityViewController *view);
    void followSelection();
    void zoomChanged();
    void layoutDocument();
    void placeSounds();
    void placeBookmarkViews();
    void adjustSelected(int dx, int dy, int dw, int dh) { adjustEntity(m_selectedView, dx, dy, dw, dh); }
    // The document view's mouse and keys.
    void pagePressed(const QPoint &at, bool doubleClick);
    bool keyPressed(QKeyEvent *event);
    QSizeF firstPageSize() const;

    BWEditorController *m_editor;
    BWPagePictures m_pictures;
    QScrollArea *m_scroll;
    QWidget *m_document;
    BWPDFEntityView *m_leftPage;
    BWPDFEntityView *m_rightPage;
    std::vector<std::unique_ptr<BWEntityViewController>> m_views;
    BWEntityViewController *m_selectedView = nullptr;
    QPointer<QWidget> m_leftBookmark;
    QPointer<QWidget> m_rightBookmark;
    int m_zoom = 1;
    bool m_following = false;
    bw::ObserverGuard m_observers;
};
