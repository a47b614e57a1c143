#pragma once
// The book's bookmarks as a table (title, page number, colour) for the bookmark editor.
// Every change is made to the project's list at once and announced as a change of
// the bookmarks, so the tabs beside the spread follow it; changes made elsewhere (a
// page removed, a book read, the page order changed) reload the table.

#include "editor/core/listreload.h"
#include "model/records.h"

#include <QAbstractTableModel>

#include <memory>

class BWBookmarkListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { TitleColumn = 0, PageColumn = 1, ColorColumn = 2, ColumnCount = 3 };

    explicit BWBookmarkListModel(QObject *parent = nullptr);
    ~BWBookmarkListModel() override;

    // The book shown (none: no rows). Follows the project's bookmark list from then on.
    void setProject(std::shared_ptr<BWProject> project);
    BWProject *project() const { return m_project.get(); }

    // The bookmark of a row, or nullptr.
    BWBookmarkPtr bookmarkAt(int row) const;

    // Appends a new bookmark with the defaults and answers its row; -1 without a book.
    int add();
    // Removes the bookmark of a row; false when there is none.
    bool remove(int row);
    // Gives the bookmark of a row that colour; false when there is none.
    bool setColor(int row, const QColor &color);
    // Asks for a colour with the colour panel, starting at the row's colour, and gives
    // it to the bookmark; false when the row has none or the panel was cancelled.
    bool chooseColor(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    // The colour column answers the colour under Qt::DecorationRole and Qt::EditRole
    // (an invalid colour for a bookmark without one) and its name as text.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A title as typed; a page number between 1 and the number of pages.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Runs a change of the list or of one bookmark between the announcements of the
    // bookmark list, without the table reloading itself.
    template<class Change>
    void announce(Change &&change);

    std::shared_ptr<BWProject> m_project;
    BWListReload m_reload{[this] { beginResetModel(); }, [this] { endResetModel(); }};
};
