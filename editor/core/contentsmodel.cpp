#include "contentsmodel.h"

#include "model/bookmark.h"
#include "model/project.h"
#include "platform/notifications.h"

#include <algorithm>

namespace {

BWContent *findParent(const std::vector<BWContentPtr> &list, const BWContent *node, BWContent *parent)
{
    for (const auto &child : list) {
        if (child.get() == node)
            return parent;
        if (BWContent *found = findParent(child->children(), node, child.get()))
            return found;
    }
    return nullptr;
}

} // namespace

BWContentTreeController::BWContentTreeController(QObject *parent) : QAbstractItemModel(parent) {}

BWContentTreeController::~BWContentTreeController() = default;

void BWContentTreeController::setProject(std::shared_ptr<BWProject> project)
{
    beginResetModel();
    m_project = std::move(project);
    // Changes made elsewhere (a page removed, a book read) reload the tree.
    m_reload.follow(this, m_project.get(), BWProject::List::Contents);
    endResetModel();
}

BWContent *BWContentTreeController::node(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this ? static_cast<BWContent *>(index.internalPointer()) : nullptr;
}

std::vector<BWContentPtr> *BWContentTreeController::childList(const QModelIndex &parent) const
{
    if (!m_project)
        return nullptr;
    if (BWContent *n = node(parent))
        return &n->children();
    return &m_project->contents();
}

BWContent *BWContentTreeController::parentOf(const BWContent *n) const
{
    return m_project ? findParent(m_project->contents(), n, nullptr) : nullptr;
}

int BWContentTreeController::rowOf(const BWContent *n) const
{
    const BWContent *parent = parentOf(n);
    const auto &list = parent ? parent->children() : m_project->contents();
    const auto it = std::find_if(list.begin(), list.end(), [n](const BWContentPtr &c) { return c.get() == n; });
    return it == list.end() ? -1 : int(it - list.begin());
}

QModelIndex BWContentTreeController::make(const QModelIndex &parent, int row)
{
    auto *list = childList(parent);
    if (!list)
        return {};
    row = std::clamp(row, 0, int(list->size()));
    m_reload.setPaused(true);
    emit m_project->listAboutToChange(BWProject::List::Contents);
    beginInsertRows(parent.siblingAtColumn(0), row, row);
    list->insert(list->begin() + row, std::make_shared<BWContent>());
    endInsertRows();
    emit m_project->listChanged(BWProject::List::Contents);
    m_reload.setPaused(false);
    m_project->setIsChanged(true);
    bw::NotificationCenter::defaultCenter().post(bw::notes::AddContent);
    return index(row, LabelColumn, parent.siblingAtColumn(0));
}

QModelIndex BWContentTreeController::add(const QModelIndex &selected)
{
    const QModelIndex parent = selected.isValid() ? selected.parent() : QModelIndex();
    return make(parent, rowCount(parent));
}

QModelIndex BWContentTreeController::addChild(const QModelIndex &selected)
{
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
    if (!node(index))
        return false;
    const QModelIndex parent = index.parent();
    auto *list = childList(parent);
    m_reload.setPaused(true);
    emit m_project->listAboutToChange(BWProject::List::Contents);
    beginRemoveRows(parent, index.row(), index.row());
    list->erase(list->begin() + index.row());
    endRemoveRows();
    emit m_project->listChanged(BWProject::List::Contents);
    m_reload.setPaused(false);
    m_project->setIsChanged(true);
    return true;
}

QModelIndex BWContentTreeController::index(int row, int column, const QModelIndex &parent) const
{
    const auto *list = childList(parent);
    if (!list || row < 0 || row >= int(list->size()) || column < 0 || column >= ColumnCount)
        return {};
    return createIndex(row, column, (*list)[size_t(row)].get());
}

QModelIndex BWContentTreeController::parent(const QModelIndex &child) const
{
    const BWContent *n = node(child);
    BWContent *p = n ? parentOf(n) : nullptr;
    return p ? createIndex(rowOf(p), 0, p) : QModelIndex();
}

int BWContentTreeController::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const auto *list = childList(parent);
    return list ? int(list->size()) : 0;
}

int BWContentTreeController::columnCount(const QModelIndex &) const
{
    return ColumnCount;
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
