/*
 * Lists the pages through a model that the list view reorders, and previews the current one. A
 * change of the current row or a reset of the model leads to setPage(), which stores the page in
 * m_shown and calls showPicture(). That asks m_pictures for an image and leaves the preview empty
 * when there is none yet; pictureReady later calls it again.
 */
#include "pageorderwindow.h"

#include "model/page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPixmap>

BWPageOrder::BWPageOrder(std::shared_ptr<BWProject> project, BWEditorController *editor, QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(new BWPageOrderModel(this)), m_list(new QListView(this)),
      m_preview(new QLabel(this))
{
    setObjectName(QStringLiteral("BWPageOrder"));
    setWindowTitle(tr("Page Order"));
    m_model->setProject(std::move(project));
    m_model->setEditor(editor);

    m_list->setObjectName(QStringLiteral("pageList"));
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    m_list->setDragDropMode(QAbstractItemView::DragDrop);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setDragDropOverwriteMode(false);
    m_list->setMinimumWidth(160);

    m_preview->setObjectName(QStringLiteral("pageView"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumSize(280, 360);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setBackgroundRole(QPalette::Base);
    m_preview->setAutoFillBackground(true);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 0);
    layout->addWidget(m_preview, 1);

    // The selection model exists only once setModel() has run, so this connection has to come
    // after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { showSelected(); });
    connect(&m_pictures, &BWPagePictures::pictureReady, this, [this](const BWPage *page) {
        // Pictures arrive later, so one for a page that is no longer shown is passed over.
        if (page == m_shown.get())
            showPicture();
    });
    // Whenever the pages change the list reloads and the preview starts again at the first page.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { setPage(m_model->pageAt(0)); });
    // setProject() ran before the modelReset connection was made, so the first page is set by
    // hand.
    setPage(m_model->pageAt(0));
    resize(480, 440);
}

BWPageOrder::~BWPageOrder() = default;

void BWPageOrder::showSelected()
{
    const QModelIndex current = m_list->currentIndex();
    setPage(current.isValid() ? m_model->pageAt(current.row()) : nullptr);
}

void BWPageOrder::setPage(const BWPagePtr &page)
{
    m_shown = page;
    showPicture();
}

void BWPageOrder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showPicture();
}

void BWPageOrder::showPicture()
{
    // Leaves 8 points free on each side. At a ratio of 2, a room 280 wide asks for a picture 560
    // pixels wide.
    const QSize room = m_preview->contentsRect().size() - QSize(16, 16);
    const double ratio = devicePixelRatioF();
    const QImage picture =
        m_shown && room.isValid() ? m_pictures.picture(m_shown, int(room.width() * ratio)) : QImage();
    if (picture.isNull()) {
        m_preview->setPixmap({});
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(picture);
    // Only shrinks: at ratio 2 a room of 280 x 360 is 560 x 720 pixels, so a 560 x 840 picture
    // becomes 480 x 720, shown as 240 x 360 points.
    const QSize fit = picture.size().scaled(room * ratio, Qt::KeepAspectRatio);
    if (pixmap.width() > fit.width())
        pixmap = pixmap.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    m_preview->setPixmap(pixmap);
}
