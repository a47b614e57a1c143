/*
 * Shows a project's bookmarks in a table where the title, page and colour can be changed and rows
 * added or removed. The list model holds the link to the project; the window only works on rows of
 * it, and a delegate gives the colour and page columns their own cells. Changes to the model's
 * data are passed to the editor controller, when there is one, to refresh its bookmarks. Adding
 * selects the new row first and opens its title a moment later, and closing the window first
 * commits a title still being typed.
 */
#include "bookmarkeditor.h"

#include "editor/core/editorcontroller.h"
#include "model/project.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The cells of the bookmark table: the colour shown as a button filled with it that
// picks another through the colour panel when clicked (or on Space), and the page
// number typed in a field that takes the book's page numbers only.
class BookmarkDelegate : public QStyledItemDelegate
{
public:
    BookmarkDelegate(BWBookmarkListModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != BWBookmarkListModel::ColorColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The cell is drawn first with text and icon removed, which leaves the background and
        // selection. Otherwise the model's colour decoration would show up beside the button.
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        item.text.clear();
        item.icon = {};
        item.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        if (option.state & QStyle::State_HasFocus)
            button.state |= QStyle::State_HasFocus;
        button.palette = option.palette;
        style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, widget);
        const QColor color = index.data(Qt::DecorationRole).value<QColor>();
        // In a 64 x 24 cell the button takes 58 x 20 and the colour field inside it 48 x 12.
        const QRect swatch = button.rect.adjusted(5, 4, -5, -4);
        // Without a valid colour only the empty button is drawn.
        if (color.isValid()) {
            painter->fillRect(swatch, color);
            painter->setPen(option.palette.color(QPalette::Shadow));
            // A one-pixel outline reaches one pixel beyond its rectangle to the right and below,
            // so it is shrunk to stay on the filled area.
            painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The column is sized to its contents, so this minimum of 64 keeps the button wide enough
        // to see and hit.
        return index.column() == BWBookmarkListModel::ColorColumn ? QSize(std::max(size.width(), 64), size.height())
                                                                  : size;
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (index.column() != BWBookmarkListModel::ColorColumn)
            return false;
        bool pick = false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Only a release inside the cell counts, so dragging off the cell before letting go
            // cancels the click.
            pick = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            pick = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        if (!pick)
            return false;
        // After the event has been handled: the panel runs its own event loop.
        const int row = index.row();
        // The model is the timer's context, so the call is dropped if the model is gone by then.
        // The row is captured as a number, because the index passed in must not be kept beyond
        // this call.
        QTimer::singleShot(0, m_model, [model = m_model, row] { model->chooseColor(row); });
        return true;
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != BWBookmarkListModel::PageColumn)
            return QStyledItemDelegate::createEditor(parent, option, index);
        // No load or store code is needed: the base delegate moves the data through the editor's
        // user property, which for a spin box is its value.
        auto *field = new QSpinBox(parent);
        field->setFrame(false);
        const BWProject *project = m_model->project();
        // The range stays valid without a project or with an empty one: 0 pages give 1 to 1, and
        // 24 pages give 1 to 24.
        field->setRange(1, std::max(1, project ? int(project->pages().size()) : 1));
        return field;
    }

private:
    static QRect buttonRect(const QRect &cell) { return cell.adjusted(3, 2, -3, -2); }

    BWBookmarkListModel *m_model;
};

} // namespace

BWBookmarkEditor::BWBookmarkEditor(std::shared_ptr<BWProject> project, BWEditorController *editor, QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(new BWBookmarkListModel(this)), m_editor(editor),
      m_table(new QTableView(this))
{
    setObjectName(QStringLiteral("BWBookmarkEditor"));
    setWindowTitle(tr("Bookmarks"));
    m_model->setProject(std::move(project));
    // Every edit shows at once in the tabs beside the spread (title, page and colour).
    if (m_editor)
        connect(m_model, &QAbstractItemModel::dataChanged, m_editor, &BWEditorController::updateBookmarks);

    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setModel(m_model);
    // The table does not take ownership of its delegate, so the parent passed here is what deletes
    // it.
    m_table->setItemDelegate(new BookmarkDelegate(m_model, m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Tab leaves the table for the buttons, in the order set at the end, and does not step through
    // the cells.
    m_table->setTabKeyNavigation(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionResizeMode(BWBookmarkListModel::TitleColumn, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(BWBookmarkListModel::PageColumn, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(BWBookmarkListModel::ColorColumn, QHeaderView::ResizeToContents);

    auto *addButton = new QPushButton(tr("Add"), this);
    addButton->setObjectName(QStringLiteral("add"));
    m_remove = new QPushButton(tr("Remove"), this);
    m_remove->setObjectName(QStringLiteral("remove"));
    connect(addButton, &QPushButton::clicked, this, &BWBookmarkEditor::add);
    connect(m_remove, &QPushButton::clicked, this, &BWBookmarkEditor::removeSelected);
    // Remove is enabled only while a row is selected. A model reset clears the selection without
    // selectionChanged, so the reset is connected as well.
    const auto refresh = [this] { m_remove->setEnabled(selectedRow() >= 0); };
    // The selection model exists only after setModel, and another setModel would replace it and
    // lose this connection.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, refresh);
    connect(m_model, &QAbstractItemModel::modelReset, this, refresh);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, refresh);
    refresh();

    auto *removeAction = new QAction(tr("Remove"), this);
    removeAction->setShortcuts({QKeySequence::Delete, Qt::Key_Backspace});
    // The shortcut works only while the table itself has the focus. In an open title field Delete
    // and Backspace therefore go on editing text and do not remove the bookmark.
    removeAction->setShortcutContext(Qt::WidgetShortcut);
    m_table->addAction(removeAction);
    connect(removeAction, &QAction::triggered, this, &BWBookmarkEditor::removeSelected);
    auto *newAction = new QAction(tr("Add"), this);
    newAction->setShortcut(QKeySequence::New);
    // Window context makes Add work wherever the focus is in this window; the action has to be
    // added to the window for that.
    newAction->setShortcutContext(Qt::WindowShortcut);
    addAction(newAction);
    connect(newAction, &QAction::triggered, this, &BWBookmarkEditor::add);
    auto *closeAction = new QAction(tr("Close"), this);
    closeAction->setShortcut(QKeySequence::Close);
    closeAction->setShortcutContext(Qt::WindowShortcut);
    addAction(closeAction);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addStretch(1);
    buttons->addWidget(m_remove);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    setTabOrder(m_table, addButton);
    setTabOrder(addButton, m_remove);
    resize(440, 360);
}

BWBookmarkEditor::~BWBookmarkEditor() = default;

int BWBookmarkEditor::selectedRow() const
{
    // Single selection allows one row at most, so the first is the answer; -1 means none.
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void BWBookmarkEditor::add()
{
    const int row = m_model->add();
    // A negative row means nothing was added, and the selection stays as it was.
    if (row < 0)
        return;
    m_table->setFocus();
    // Making the cell current also selects its row, which enterEditMode relies on: it looks up the
    // selected row when the timer fires and is not given the row number.
    m_table->setCurrentIndex(m_model->index(row, BWBookmarkListModel::TitleColumn));
    m_table->scrollTo(m_table->currentIndex());
    QTimer::singleShot(100, this, &BWBookmarkEditor::enterEditMode);
}

void BWBookmarkEditor::removeSelected()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_model->remove(row);
    // The selection moves to the row that took the removed one's place, or to the new last row.
    // Removing row 4 of 0 to 4 leaves four rows, so min(4, 3) selects row 3; removing row 1
    // selects row 1 again.
    if (m_model->rowCount() > 0)
        m_table->setCurrentIndex(m_model->index(std::min(row, m_model->rowCount() - 1), 0));
}

void BWBookmarkEditor::enterEditMode()
{
    // The selection may have changed or vanished during the delay, so it is checked again here.
    const int row = selectedRow();
    if (row >= 0)
        m_table->edit(m_model->index(row, BWBookmarkListModel::TitleColumn));
}

void BWBookmarkEditor::closeEvent(QCloseEvent *event)
{
    // A title still being typed is kept (and so reaches the tabs beside the spread).
    // (The view's editors are the visible widgets on its viewport.)
    for (QWidget *open : m_table->viewport()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The table answers commitData by writing the field's value to the model, whose
        // dataChanged then reaches the editor controller. This has to happen before the base class
        // handles the close.
        if (open->isVisible())
            emit m_table->itemDelegate()->commitData(open);
    }
    QWidget::closeEvent(event);
}
