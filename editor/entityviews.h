#pragma once
// How a page object shows on the spread. BWSpriteView is the widget of every object: it
// is moved by dragging and resized by eight square handles shown while it is selected.
// BWEntityViewController keeps the object's frame (fractions of the spread) and the
// widget's place in the spread's document view in step, and carries the selection; one
// subclass per kind of object draws its look and opens its property editor on a double
// click. The geometry is that of editor/core/spreadgeometry.h (y-up), turned into Qt's
// y-down here.

#include "model/records.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class BWEntityViewController;

// A picture an object's view shows, with the copy of it scaled to the size it was last
// drawn at: the full picture is scaled once for each new size, not on every paint.
class BWScaledPicture
{
public:
    BWScaledPicture() = default;
    explicit BWScaledPicture(QImage picture) : m_picture(std::move(picture)) {}
    const QImage &image() const { return m_picture; }
    bool isNull() const { return m_picture.isNull(); }
    // Draws the picture stretched over target, smoothly.
    void draw(QPainter &painter, const QRectF &target) const;
    // The copy last drawn (null before the first draw), in device pixels.
    const QPixmap &scaled() const { return m_scaled; }

private:
    QImage m_picture;
    mutable QPixmap m_scaled;
};

class BWSpriteView : public QWidget
{
    Q_OBJECT
public:
    BWSpriteView(BWEntityViewController *delegate, QWidget *parent);

    bool isSelected() const { return m_selected; }
    void setSelected(bool on);
    void setEnableMove(bool on) { m_enableMove = on; }
    void setEnableResize(bool on) { m_enableResize = on; }
    int btnSize() const { return m_btnSize; }
    void setBtnSize(int size);
    // The handle under a point of this widget (y-down), -1 for none; only a selected
    // sprite shows its handles.
    int handleAt(const QPoint &point) const;
    // A handle's rectangle in this widget (y-down).
    QRect handleRect(int tag) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QPointF pointerUp(const QPointF &inParent) const; // the pointer, y-up in the document
    QRectF frameUp() const;                           // this widget's frame, y-up in the document
    void updateCursor(const QPoint &point);

    BWEntityViewController *m_delegate;
    bool m_selected = false;
    bool m_enableMove = true;
    bool m_enableResize = true;
    int m_btnSize = 10;
    int m_hot = -1;
    bool m_dragging = false;
    QPointF m_last;
    QRectF m_before;
};

class BWEntityViewController : public QObject
{
    Q_OBJECT
public:
    ~BWEntityViewController() override;

    // The view of an object's kind ("<class>EntityView"), made over the document view;
    // nullptr for an object of a kind that has none.
    static std::unique_ptr<BWEntityViewController> create(const BWEntityPtr &entity, QWidget *document);

    BWEntityPtr entity() const { return m_entity; }
    BWSpriteView *view() const { return m_view; }
    virtual QString className() const = 0;
    bool isSound() const;

    bool selected() const { return m_selected; }
    void setSelected(bool on);

    // Places the view from the object's frame in the document view.
    void placeFromEntity();
    // Gives the view a frame (y-up, document points) and writes it back to the object as
    // fractions of the spread; the frame is first kept inside the spread.
    void setViewFrame(const QRectF &frameUp);
    // The view's frame, y-up in document points.
    QRectF viewFrame() const;

    // What the view shows, drawn in its whole rectangle.
    virtual void paint(QPainter &painter, const QRectF &rect) = 0;
    // The mouse over the view: a press selects it, a double click opens the property editor.
    virtual void mouseDown();
    virtual void mouseDoubleClick();
    virtual void mouseOver() {}
    virtual void mouseLeave() {}
    // Reads what the object shows again (after its property editor).
    virtual void refresh() {}

signals:
    // A press on the view: the spread makes it the selected one.
    void pressed(BWEntityViewController *view);
    // The object's frame was changed through the view.
    void frameEdited(BWEntityViewController *view);

protected:
    BWEntityViewController(const BWEntityPtr &entity, QWidget *document);
    // Opens the property editor for the object, with or without its action.
    void runPropertyEditor(bool enableAction);

    BWEntityPtr m_entity;
    QPointer<BWSpriteView> m_view;
    bool m_selected = false;
};

class BWLinkEntityView : public BWEntityViewController
{
    Q_OBJECT
public:
    BWLinkEntityView(const BWEntityPtr &entity, QWidget *document);
    QString className() const override { return QStringLiteral("BWLinkEntityView"); }
    QColor color() const { return m_color; }
    double opacity() const { return m_opacity; }
    void paint(QPainter &painter, const QRectF &rect) override;
    void mouseDoubleClick() override;
    void mouseOver() override;
    void mouseLeave() override;
    void refresh() override;

private:
    QColor m_color;
    double m_opacity = 0;
};

class BWButtonEntityView : public BWEntityViewController
{
    Q_OBJECT
public:
    BWButtonEntityView(const BWEntityPtr &entity, QWidget *document);
    QString className() const override { return QStringLiteral("BWButtonEntityView"); }
    QImage iconImage() const { return m_icon.image(); }
    const BWScaledPicture &icon() const { return m_icon; }
    bool isMovieIcon() const { return m_movieIcon; }
    void paint(QPainter &painter, const QRectF &rect) override;
    void mouseDoubleClick() override;
    void refresh() override;

private:
    BWScaledPicture m_icon;
    bool m_movieIcon = false;
};

class BWVideoEntityView : public BWEntityViewController
{
    Q_OBJECT
public:
    BWVideoEntityView(const BWEntityPtr &entity, QWidget *document);
    QString className() const override { return QStringLiteral("BWVideoEntityView"); }
    QImage previewImage() const { return m_preview.image(); }
    // The poster file the view shows for the video (empty without a video file).
    static QString posterPath(const BWVideo &video);
    void paint(QPainter &painter, const QRectF &rect) override;
    void refresh() override;

private:
    BWScaledPicture m_preview;
};

class BWAudioEntityView : public BWEntityViewController
{
    Q_OBJECT
public:
    BWAudioEntityView(const BWEntityPtr &entity, QWidget *document);
    QString className() const override { return QStringLiteral("BWAudioEntityView"); }
    void paint(QPainter &painter, const QRectF &rect) override;
};

class BWGalleryEntityView : public BWEntityViewController
{
    Q_OBJECT
public:
    BWGalleryEntityView(const BWEntityPtr &entity, QWidget *document);
    QString className() const override { return QStringLiteral("BWGalleryEntityView"); }
    QImage imageFile() const { return m_imageFile.image(); }
    // The further pictures scattered over the first: picture and place as fractions of the view.
    struct Scattered
    {
        BWScaledPicture picture;
        QRectF place;
    };
    const std::vector<Scattered> &subImages() const { return m_subImages; }
    void paint(QPainter &painter, const QRectF &rect) override;
    void refresh() override;

private:
    BWScaledPicture m_imageFile;
    std::vector<Scattered> m_subImages;
    std::vector<const void *> m_lastImages; // the pictures of the last rebuild
};
