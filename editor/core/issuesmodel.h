#pragma once
// The issues library of a book's settings as a two-column tree (title, address):
// nodes are added, retitled and removed through it and change the settings' tree
// at once. The settings window and the library editor both show it.

#include "editor/core/recordtree.h"
#include "model/projectconfig.h"

class BWArchiveLibraryEditor;

class BWIssuesModel : public BWRecordTreeModel<BWIssuesItem>
{
    Q_OBJECT
public:
    enum Column { TitleColumn = 0, AddressColumn = 1, ColumnCount = 2 };

    explicit BWIssuesModel(QObject *parent = nullptr);

    // The settings shown (none: no rows).
    void setConfig(BWProjectConfigPtr config);
    BWProjectConfigPtr config() const { return m_config; }

    // A new node after the last sibling of the selected one (at the top level without one).
    QModelIndex add(const QModelIndex &selected);
    // A new last child of the selected node (a top-level node without one).
    QModelIndex addChild(const QModelIndex &selected);
    // Removes the node and its children; false without one.
    bool remove(const QModelIndex &index);
    // Replaces the whole library with the sample: the years 2008 to 2010, each with
    // three months, every node with an address on the sample site.
    void showSample();

    // The placeholder site of the sample's addresses.
    static QString sampleSite();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    NodeList *topList() const override;

    BWProjectConfigPtr m_config;
};

// The issues library editor closes: the project saves its settings (the global copy
// and, for a book with a folder, its own copy).
void libraryEditorWillClose(BWArchiveLibraryEditor &editor);
