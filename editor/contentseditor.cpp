/*
 * Shows the contents tree and turns several requests into one delayed edit. A double click, the
 * Return action and newly made nodes meet in the AddContent notification; its observer focuses the
 * tree and starts a timer of 100 ms that ends in enterEditMode(). m_editColumn carries the clicked
 * column across that delay. The buttons go to the tree controller, and run() selects what was made
 * so that the delayed edit finds it.
 */
#include "contentseditor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

BWContentEditor::BWContentEditor(std::shared_ptr<BWProject> project, QWidget *parent)
    : QWidget(parent, Qt::Window), m_controller(new BWContentTreeController(this)), m_view(new QTreeView(this))
{
    setObjectName(QStringLiteral("BWContentEditor"));
    setWindowTitle(tr("Contents"));
    m_controller->setProject(std::move(project));

    m_view->setObjectName(QStringLiteral("contentView"));
    m_view->setModel(m_controller);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double click is left out of the triggers because the handler below opens the cell itself.
    m_view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(BWContentTreeController::LabelColumn, QHeaderView::Stretch);
    m_view->header()->setSectionResizeMode(BWContentTreeController::PageColumn, QHeaderView::ResizeToContents);
    // A double click opens the cell it was on: the page number on the Page column, else the label.
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        m_editColumn = index.column();
        bw::NotificationCenter::defaultCenter().post(bw::notes::AddContent);
    });

    auto *addButton = new QPushButton(tr("Add"), this);
    auto *childButton = new QPushButton(tr("Add Child"), this);
    auto *removeButton = new QPushButton(tr("Remove"), this);
    addButton->setObjectName(QStringLiteral("add"));
    childButton->setObjectName(QStringLiteral("addChild"));
    removeButton->setObjectName(QStringLiteral("remove"));
    connect(addButton, &QPushButton::clicked, this, [this] { run(&BWContentTreeController::add); });
    connect(childButton, &QPushButton::clicked, this, [this] { run(&BWContentTreeController::addChild); });
    connect(removeButton, &QPushButton::clicked, this, [this] { m_controller->remove(selectedIndex()); });
    const auto refresh = [this, childButton, removeButton] {
        const bool selected = selectedIndex().isValid();
        childButton->setEnabled(selected);
        removeButton->setEnabled(selected);
    };
    // setModel() gives the view a new selection model, so this connection must come after it. A
    // model reset drops the selection without selectionChanged, hence the second connection to
    // modelReset.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, refresh);
    connect(m_controller, &QAbstractItemModel::modelReset, this, refresh);
    refresh();

    auto *editAction = new QAction(tr("Edit"), this);
    editAction->setShortcut(Qt::Key_Return);
    // Only the tree itself answers Return; while a cell's line editor has the focus, the key stays
    // with that editor.
    editAction->setShortcutContext(Qt::WidgetShortcut);
    m_view->addAction(editAction);
    connect(editAction, &QAction::triggered, this, &BWContentEditor::edit);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(childButton);
    buttons->addStretch(1);
    buttons->addWidget(removeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    setTabOrder(m_view, addButton);
    setTabOrder(addButton, childButton);
    setTabOrder(childButton, removeButton);

    // A new node (from here or from any other sender) opens its label for typing.
    m_observers.add(bw::notes::AddContent, nullptr, [this](const bw::Notification &) {
        m_view->setFocus();
        // With this object as its context, the timer does not fire into a destroyed editor.
        QTimer::singleShot(100, this, &BWContentEditor::enterEditMode);
    });
    resize(420, 480);
}

BWContentEditor::~BWContentEditor()
{
    m_observers.reset();
}

QModelIndex BWContentEditor::selectedIndex() const
{
    // The current row can be unselected, so both are asked. Column 0 is answered even when the
    // page number was clicked.
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() && m_view->selectionModel()->isSelected(current) ? current.siblingAtColumn(0)
                                                                              : QModelIndex();
}

void BWContentEditor::edit()
{
    bw::NotificationCenter::defaultCenter().post(bw::notes::AddContent);
}

void BWContentEditor::enterEditMode()
{
    // The column is taken and reset even when nothing is selected: after a double click on a page
    // number, the next edit opens column 0 again.
    const int column = std::exchange(m_editColumn, 0);
    if (const QModelIndex index = selectedIndex(); index.isValid())
        m_view->edit(index.siblingAtColumn(column));
}

void BWContentEditor::run(QModelIndex (BWContentTreeController::*command)(const QModelIndex &))
{
    // The new node is selected before "AddContent" is answered a tenth of a second later.
    const QModelIndex made = (m_controller->*command)(selectedIndex());
    if (!made.isValid())
        return;
    // A child of a collapsed node would stay out of sight. For a top-level node the parent is
    // invalid and expand() does nothing.
    m_view->expand(made.parent());
    m_view->setCurrentIndex(made);
}
