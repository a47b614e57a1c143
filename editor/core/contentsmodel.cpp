/*
 * Edits the book's table of contents as a tree of labels and page numbers, working straight on the
 * project's own list. The four commands that make nodes work out a parent and a row and hand them
 * to make(), which inserts the node and posts the notification. Insertions and removals are
 * announced through recordsAboutToChange() and recordsChanged(), with the tree's own reload paused
 * in between. Cell edits in setData() bypass that pair: they mark the book changed and emit
 * dataChanged().
 */
#include "contentsmodel.h"

#include "model/bookmark.h"
#include "model/project.h"
#include "platform/notifications.h"

#include <algorithm>

BWContentTreeController::BWContentTreeController(QObject *parent) : BWRecordTreeModel(ColumnCount, parent)
{}

BWContentTreeController::~BWContentTreeController() = default;

void BWContentTreeController::setProject(std::shared_ptr<BWProject> project)
{
    beginResetModel();
    m_project = std::move(project);
    // Changes made elsewhere (a page removed, a book read) reload the tree.
    m_reload.follow(this, m_project.get(), BWProject::List::Contents);
    endResetModel();
}

BWContentTreeController::NodeList *BWContentTreeController::topList() const
{
    return m_project ? &m_project->contents() : nullptr;
}

void BWContentTreeController::recordsAboutToChange()
{
    // Paused before the signal goes out, because this model follows the same list and would
    // otherwise reset itself in the middle of its own change.
    m_reload.setPaused(true);
    emit m_project->listAboutToChange(BWProject::List::Contents);
}

void BWContentTreeController::recordsChanged()
{
    // Still paused here, or the model would answer its own signal with a full reload; only
    // afterwards may it follow outside changes again.
    emit m_project->listChanged(BWProject::List::Contents);
    m_reload.setPaused(false);
    m_project->setIsChanged(true);
}

QModelIndex BWContentTreeController::make(const QModelIndex &parent, int row)
{
    const QModelIndex made = insertNode(parent, row);
    if (made.isValid())
        bw::NotificationCenter::defaultCenter().post(bw::notes::AddContent);
    return made;
}

QModelIndex BWContentTreeController::add(const QModelIndex &selected)
{
    const QModelIndex parent = selected.isValid() ? selected.parent() : QModelIndex();
    // Appends to the selected node's siblings: with three top-level nodes and the first selected,
    // the new one gets row 3.
    return make(parent, rowCount(parent));
}

QModelIndex BWContentTreeController::addChild(const QModelIndex &selected)
{
    // Children hang on column 0, so a selection in the page column is moved there before they are
    // counted.
    return make(selected, rowCount(selected.siblingAtColumn(0)));
}

QModelIndex BWContentTreeController::insert(const QModelIndex &selected)
{
    return make(selected.isValid() ? selected.parent() : QModelIndex(), selected.isValid() ? selected.row() : 0);
}

QModelIndex BWContentTreeController::insertChild(const QModelIndex &selected)
{
    return make(selected, 0);
}

bool BWContentTreeController::remove(const QModelIndex &index)
{
    return removeNode(index);
}

QVariant BWContentTreeController::data(const QModelIndex &index, int role) const
{
    const BWContent *n = node(index);
    if (!n || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return index.column() == LabelColumn ? QVariant(n->label()) : QVariant(n->pageNumber());
}

bool BWContentTreeController::setData(const QModelIndex &index, const QVariant &value, int role)
{
    BWContent *n = node(index);
    if (!n || role != Qt::EditRole)
        return false;
    if (index.column() == LabelColumn) {
        n->setLabel(value.toString());
    } else {
        // Text that is no number, 0 and a page past the end are refused and leave the node as it
        // was. A book of 12 pages takes 1 to 12; a book without pages still takes 1.
        bool ok = false;
        const int number = value.toInt(&ok);
        // A contents entry points at a page of the book.
        if (!ok || number < 1 || number > std::max(1, int(m_project->pages().size())))
            return false;
        n->setPageNumber(number);
    }
    m_project->setIsChanged(true);
    emit dataChanged(index, index);
    return true;
}

QVariant BWContentTreeController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == LabelColumn ? tr("Label") : tr("Page");
}

Qt::ItemFlags BWContentTreeController::flags(const QModelIndex &index) const
{
    if (!node(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}
