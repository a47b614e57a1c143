#pragma once
// The book's pages as a one-column list that is reordered by dragging rows. A drop
// moves the dragged pages, in the order they had, to just before the page at the
// drop row (or to the end), between the project's page-order bracket, so that page
// objects, bookmarks, contents and go-to-page actions keep their pages and are
// renumbered afterwards.

#include "editor/core/listreload.h"
#include "model/records.h"

#include <QAbstractListModel>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class BWEditorController;

class BWPageOrderModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The drag data's type: the dragged rows and the list they come from.
    static QString mimeType() { return QStringLiteral("application/x-bramwick-page"); }

    explicit BWPageOrderModel(QObject *parent = nullptr);
    ~BWPageOrderModel() override;

    // The book shown (none: no rows). Follows the project's page list from then on.
    void setProject(std::shared_ptr<BWProject> project);
    BWProject *project() const { return m_project.get(); }
    // Asked to show its current spread again after a drop; may be none.
    void setEditor(BWEditorController *editor) { m_editor = editor; }

    // The page of a row, or nullptr.
    BWPagePtr pageAt(int row) const;

    // Moves the pages at the rows (each inside the book, no row twice) to just before
    // the page at `row`, or to the end when `row` is the number of pages. When the
    // page at `row` is itself moved, the group goes before the next page that is not
    // moved, or to the end. False, and nothing changed, for rows outside the book.
    static bool movePages(BWProject &project, std::vector<int> rows, int row);
    // Whether a drop of those rows at that row is taken: not a single row onto itself,
    // and every row inside the book.
    bool canMove(const std::vector<int> &rows, int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

private:
    // The rows of drag data made by this list; none for anything else.
    std::optional<std::vector<int>> rowsOf(const QMimeData *data) const;
    // The row a drop lands on: the row dropped on, the row dropped before, or the end.
    int dropRow(int row, const QModelIndex &parent) const;

    std::shared_ptr<BWProject> m_project;
    BWEditorController *m_editor = nullptr;
    BWListReload m_reload{[this] { beginResetModel(); }, [this] { endResetModel(); }};
    const QUuid m_id = QUuid::createUuid();
};
