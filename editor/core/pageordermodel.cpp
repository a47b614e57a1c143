/*
 * Shows the project's pages as rows and carries out a drag as one move within the project's list.
 * mimeData() packs the dragged rows with this model's id, rowsOf() unpacks them, dropRow() settles
 * the target row, and canDropMimeData() checks all three before dropMimeData() calls movePages().
 * The rows themselves are refreshed by m_reload, which resets the model around the list signals
 * that movePages() emits.
 */
#include "pageordermodel.h"

#include "editor/core/editorcontroller.h"
#include "model/page.h"
#include "model/project.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>

BWPageOrderModel::BWPageOrderModel(QObject *parent) : QAbstractListModel(parent)
{}

BWPageOrderModel::~BWPageOrderModel() = default;

void BWPageOrderModel::setProject(std::shared_ptr<BWProject> project)
{
    beginResetModel();
    m_project = std::move(project);
    // Inside the reset, so the rows and the signals followed change over to the new project
    // together.
    m_reload.follow(this, m_project.get(), BWProject::List::Pages);
    endResetModel();
}

BWPagePtr BWPageOrderModel::pageAt(int row) const
{
    return m_project ? m_project->pageAt(row) : nullptr;
}

bool BWPageOrderModel::movePages(BWProject &project, std::vector<int> rows, int row)
{
    auto &pages = project.pages();
    const int count = int(pages.size());
    // Sorting keeps the pages in book order whatever order they were selected in. The checks below
    // rely on it too: only the first and last row need a range test, duplicates lie side by side,
    // and binary_search() works.
    std::sort(rows.begin(), rows.end());
    if (rows.empty() || rows.front() < 0 || rows.back() >= count || row < 0 || row > count
        || std::adjacent_find(rows.begin(), rows.end()) != rows.end())
        return false;

    // The target, taken before anything moves: the first page from the drop row on
    // that is not itself moved; none puts the group at the end.
    BWPagePtr target;
    for (int r = row; r < count && !target; ++r)
        if (!std::binary_search(rows.begin(), rows.end(), r))
            target = pages[size_t(r)];
    // These pointers keep the pages alive while they are out of the list.
    std::vector<BWPagePtr> moved;
    for (const int r : rows)
        moved.push_back(pages[size_t(r)]);

    // The bracket closes whatever happens between, so no page is lost or doubled.
    struct Bracket
    {
        BWProject &project;
        explicit Bracket(BWProject &p) : project(p) { project.beginUpdatePageOrder(); }
        ~Bracket() { project.endUpdatePageOrder(); }
    } bracket(project);
    // Must come before the list is touched: models following it begin their reset here and end it
    // at listChanged().
    emit project.listAboutToChange(BWProject::List::Pages);
    for (const auto &page : moved)
        pages.erase(std::find(pages.begin(), pages.end(), page));
    for (const auto &page : moved) {
        // Looked up again for each page, because inserting may invalidate iterators. Going in
        // before the same target keeps the group's order: with A B C D E, rows 1 and 3 dropped at
        // row 2, the target is C; A C E remains, then B gives A B C E and D gives A B D C E.
        const auto at = target ? std::find(pages.begin(), pages.end(), target) : pages.end();
        pages.insert(at, page);
    }
    project.setIsChanged(true);
    emit project.listChanged(BWProject::List::Pages);
    return true;
}

bool BWPageOrderModel::canMove(const std::vector<int> &rows, int row) const
{
    const int count = rowCount();
    if (rows.empty() || row < 0 || row > count)
        return false;
    if (std::any_of(rows.begin(), rows.end(), [count](int r) { return r < 0 || r >= count; }))
        return false;
    return !(rows.size() == 1 && rows.front() == row);
}

int BWPageOrderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_project ? 0 : int(m_project->pages().size());
}

QVariant BWPageOrderModel::data(const QModelIndex &index, int role) const
{
    const auto page = index.isValid() ? pageAt(index.row()) : nullptr;
    if (!page || role != Qt::DisplayRole)
        return {};
    return tr("Page: %1").arg(page->pageNumber());
}

Qt::ItemFlags BWPageOrderModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the space between and below the rows; without this flag the
    // view would take drops only on a page.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions BWPageOrderModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions BWPageOrderModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

QStringList BWPageOrderModel::mimeTypes() const
{
    return {mimeType()};
}

QMimeData *BWPageOrderModel::mimeData(const QModelIndexList &indexes) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    QList<int> rows;
    // Each row goes in once, since movePages() refuses a list with duplicates.
    for (const auto &index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    // Row numbers mean nothing in another list, so the id goes with them. rowsOf() has to read the
    // two in this same order.
    out << m_id << rows;
    auto *data = new QMimeData;
    data->setData(mimeType(), bytes);
    return data;
}

std::optional<std::vector<int>> BWPageOrderModel::rowsOf(const QMimeData *data) const
{
    if (!data || !data->hasFormat(mimeType()))
        return std::nullopt;
    QDataStream in(data->data(mimeType()));
    QUuid id;
    QList<int> rows;
    in >> id >> rows;
    if (in.status() != QDataStream::Ok || id != m_id)
        return std::nullopt;
    return std::vector<int>(rows.begin(), rows.end());
}

// A view passes a valid parent for a drop on a row, and row -1 without a parent for a drop on
// empty space. In a book of 10 pages a drop on row 4 gives 4, and one below the last row gives 10,
// the end.
int BWPageOrderModel::dropRow(int row, const QModelIndex &parent) const
{
    if (parent.isValid())
        return parent.row();
    return row < 0 ? rowCount() : row;
}

bool BWPageOrderModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int,
                                       const QModelIndex &parent) const
{
    const auto rows = rowsOf(data);
    return action == Qt::MoveAction && rows && canMove(*rows, dropRow(row, parent));
}

bool BWPageOrderModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                    const QModelIndex &parent)
{
    // Passing this check also means that rowsOf() returns a value, which the dereference below
    // depends on.
    if (!canDropMimeData(data, action, row, column, parent) || !m_project)
        return false;
    if (!movePages(*m_project, *rowsOf(data), dropRow(row, parent)))
        return false;
    if (m_editor)
        m_editor->gotoPage(m_editor->leftPageIndex());
    return true; // rows are never removed through the model, so the view's move ends here
}
