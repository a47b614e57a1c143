#pragma once
// The shared form of the editor's trees over lists of records that hold their
// children (contents, issues): one model row per record, the record itself as the
// index's pointer, the parent found by searching from the top list.

#include <QAbstractItemModel>

#include <algorithm>
#include <memory>
#include <vector>

template<class Node>
class BWRecordTreeModel : public QAbstractItemModel
{
public:
    using NodeList = std::vector<std::shared_ptr<Node>>;

    // The record of an index of this model, or nullptr.
    Node *node(const QModelIndex &index) const
    {
        return index.isValid() && index.model() == this ? static_cast<Node *>(index.internalPointer()) : nullptr;
    }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override
    {
        const NodeList *list = childList(parent);
        if (!list || row < 0 || row >= int(list->size()) || column < 0 || column >= m_columns)
            return {};
        return this->createIndex(row, column, (*list)[size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        const Node *n = node(child);
        Node *p = n ? parentOf(n) : nullptr;
        return p ? this->createIndex(rowOf(p), 0, p) : QModelIndex();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        if (parent.isValid() && parent.column() != 0)
            return 0;
        const NodeList *list = childList(parent);
        return list ? int(list->size()) : 0;
    }
    int columnCount(const QModelIndex & = {}) const override { return m_columns; }

protected:
    BWRecordTreeModel(int columns, QObject *parent) : QAbstractItemModel(parent), m_columns(columns) {}

    // The top-level records; nullptr when there is nothing to show.
    virtual NodeList *topList() const = 0;

    // The list holding the node's children: the top list for an invalid index.
    NodeList *childList(const QModelIndex &parent) const
    {
        if (Node *n = node(parent))
            return &n->children();
        return topList();
    }
    // Called just before and just after insertNode or removeNode changes a list (the
    // model's own row signals come in between); a tree that others follow announces
    // its change here.
    virtual void recordsAboutToChange() {}
    virtual void recordsChanged() {}

    // Makes a new record at that place (clamped) of the parent's children; its index,
    // or an invalid one when there is no such list.
    QModelIndex insertNode(const QModelIndex &parent, int row)
    {
        NodeList *list = childList(parent);
        if (!list)
            return {};
        row = std::clamp(row, 0, int(list->size()));
        const QModelIndex first = parent.siblingAtColumn(0);
        recordsAboutToChange();
        this->beginInsertRows(first, row, row);
        list->insert(list->begin() + row, std::make_shared<Node>());
        this->endInsertRows();
        recordsChanged();
        return index(row, 0, first);
    }
    // Removes the record and its children; false without one.
    bool removeNode(const QModelIndex &index)
    {
        if (!node(index))
            return false;
        const QModelIndex parent = index.parent();
        NodeList *list = childList(parent);
        recordsAboutToChange();
        this->beginRemoveRows(parent, index.row(), index.row());
        list->erase(list->begin() + index.row());
        this->endRemoveRows();
        recordsChanged();
        return true;
    }

    // The record holding that record among its children, nullptr for a top-level one.
    Node *parentOf(const Node *n) const
    {
        const NodeList *top = topList();
        return top ? findParent(*top, n, nullptr) : nullptr;
    }
    // The row of a record among its parent's children, -1 when it is not in the tree.
    int rowOf(const Node *n) const
    {
        const Node *parent = parentOf(n);
        const NodeList *list = parent ? &parent->children() : topList();
        if (!list)
            return -1;
        const auto it = std::find_if(list->begin(), list->end(), [n](const auto &c) { return c.get() == n; });
        return it == list->end() ? -1 : int(it - list->begin());
    }

private:
    static Node *findParent(const NodeList &list, const Node *node, Node *parent)
    {
        for (const auto &child : list) {
            if (child.get() == node)
                return parent;
            if (Node *found = findParent(child->children(), node, child.get()))
                return found;
        }
        return nullptr;
    }

    int m_columns;
};
