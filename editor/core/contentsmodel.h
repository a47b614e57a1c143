#pragma once
// The book's table of contents as a two-column tree (label, page number) with the
// add, add-child, insert and insert-child commands of the contents editor. Every
// command that makes a node posts "AddContent", so that the editor opens the new
// node's label for typing.

#include "editor/core/listreload.h"
#include "editor/core/recordtree.h"
#include "model/bookmark.h"
#include "model/records.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class BWContentTreeController : public BWRecordTreeModel<BWContent>
{
    Q_OBJECT
public:
    enum Column { LabelColumn = 0, PageColumn = 1, ColumnCount = 2 };

    explicit BWContentTreeController(QObject *parent = nullptr);
    ~BWContentTreeController() override;

    // The book shown (none: no rows). Follows the project's contents list from then on.
    void setProject(std::shared_ptr<BWProject> project);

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

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    NodeList *topList() const override;
    // Every change of the tree is announced as a change of the project's contents list;
    // the tree does not reload itself for its own change.
    void recordsAboutToChange() override;
    void recordsChanged() override;
    // Makes a node at that place of the parent's children, posts "AddContent" and answers its index.
    QModelIndex make(const QModelIndex &parent, int row);

    std::shared_ptr<BWProject> m_project;
    BWListReload m_reload{[this] { beginResetModel(); }, [this] { endResetModel(); }};
};
