#pragma once
// The book's table of contents as a two-column tree (label, page number) with the
// add, add-child, insert and insert-child commands of the contents editor. Every
// command that makes a node posts "AddContent", so that the editor opens the new
// node's label for typing.

#include "editor/core/listreload.h"
#include "model/records.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class BWContentTreeController : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { LabelColumn = 0, PageColumn = 1, ColumnCount = 2 };

    explicit BWContentTreeController(QObject *parent = nullptr);
    ~BWContentTreeController() override;

    // The book shown (none: no rows). Follows the project's contents list from then on.
    void setProject(std::shared_ptr<BWProject> project);

    // The node of an index, or nullptr.
    BWContent *node(const QModelIndex &index) const;

    // A new node after the last sibling of the selected one (at the top level without one).
    QModelIndex add(const QModelIndex &selected);
    // A new last child of the selected node (a top-level node without one).
    QModelIndex addChild(const QModelIndex &selected);
    // A new node just before the selected one (first at the top level without one).
    QModelIndex insert(const QModelIndex &selected);
    // A new first child of the selected node (a first top-level node without one).
    QModelIndex insertChild(const QModelIndex &selected);
    // Removes the node and its children; false without one.
    bool remove(const QModelIndex &index);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // The list holding the node's children: the top level for an invalid index.
    std::vector<BWContentPtr> *childList(const QModelIndex &parent) const;
    // Makes a node at that place of the parent's children, posts "AddContent" and answers its index.
    QModelIndex make(const QModelIndex &parent, int row);
    // The node holding that node among its children, nullptr for a top-level node.
    BWContent *parentOf(const BWContent *node) const;
    // The row of a node among its parent's children.
    int rowOf(const BWContent *node) const;

    std::shared_ptr<BWProject> m_project;
    BWListReload m_reload{[this] { beginResetModel(); }, [this] { endResetModel(); }};
};
