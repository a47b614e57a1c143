/*
 * Serves the project's bookmark list as a flat table without a copy of its own: rows are positions
 * in m_project->bookmarks(), looked up afresh when asked for. Edits are checked first and then run
 * through announce(), which tells the project's listeners while holding back this model's own
 * reload. Because that reload is held, the edits report themselves to the views by row signals or
 * dataChanged. List changes from elsewhere reach the table through m_reload as a full reset.
 */
#include "bookmarksmodel.h"

#include "model/bookmark.h"
#include "model/project.h"
#include "platform/ui.h"

#include <QColor>

BWBookmarkListModel::BWBookmarkListModel(QObject *parent) : QAbstractTableModel(parent)
{}

BWBookmarkListModel::~BWBookmarkListModel() = default;

void BWBookmarkListModel::setProject(std::shared_ptr<BWProject> project)
{
    beginResetModel();
    m_project = std::move(project);
    m_reload.follow(this, m_project.get(), BWProject::List::Bookmarks);
    endResetModel();
}

// The row test that the other methods lean on: a row outside the list or a missing project gives
// null, so an answer that is not null also proves that m_project is set.
BWBookmarkPtr BWBookmarkListModel::bookmarkAt(int row) const
{
    if (!m_project || row < 0 || row >= int(m_project->bookmarks().size()))
        return nullptr;
    return m_project->bookmarks()[size_t(row)];
}

template<class Change>
void BWBookmarkListModel::announce(Change &&change)
{
    // m_reload follows this same list; unpaused it would reset the model in the middle of a row
    // change. A project must be set before this is called.
    m_reload.setPaused(true);
    emit m_project->listAboutToChange(BWProject::List::Bookmarks);
    change();
    emit m_project->listChanged(BWProject::List::Bookmarks);
    m_reload.setPaused(false);
    m_project->setIsChanged(true);
}

int BWBookmarkListModel::add()
{
    if (!m_project)
        return -1;
    const int row = rowCount();
    announce([&] {
        // Views need the begin call before the vector changes. Appending to 3 bookmarks announces
        // row 3 and answers 3.
        beginInsertRows({}, row, row);
        m_project->bookmarks().push_back(std::make_shared<BWBookmark>());
        endInsertRows();
    });
    return row;
}

bool BWBookmarkListModel::remove(int row)
{
    if (!bookmarkAt(row))
        return false;
    announce([&] {
        beginRemoveRows({}, row, row);
        m_project->bookmarks().erase(m_project->bookmarks().begin() + row);
        endRemoveRows();
    });
    return true;
}

bool BWBookmarkListModel::setColor(int row, const QColor &color)
{
    const BWBookmarkPtr bookmark = bookmarkAt(row);
    if (!bookmark || !color.isValid())
        return false;
    announce([&] { bookmark->setColor(bw::Color::fromQColor(color)); });
    emit dataChanged(index(row, ColorColumn), index(row, ColorColumn));
    return true;
}

bool BWBookmarkListModel::chooseColor(int row)
{
    const BWBookmarkPtr bookmark = bookmarkAt(row);
    if (!bookmark)
        return false;
    const auto current = bookmark->color();
    // A bookmark without a colour starts the panel at yellow. The held pointer keeps the bookmark
    // alive meanwhile; if its row then holds another one, the choice is dropped.
    const auto chosen = bw::ui::current().runColorPanel(current ? current->toQColor() : QColor(Qt::yellow));
    // The list may have changed while the panel was up.
    return chosen && bookmarkAt(row) == bookmark && setColor(row, *chosen);
}

int BWBookmarkListModel::rowCount(const QModelIndex &parent) const
{
    // A table cell has no children, so a valid parent counts no rows.
    return parent.isValid() || !m_project ? 0 : int(m_project->bookmarks().size());
}

int BWBookmarkListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BWBookmarkListModel::data(const QModelIndex &index, int role) const
{
    const BWBookmarkPtr bookmark = index.isValid() ? bookmarkAt(index.row()) : nullptr;
    if (!bookmark)
        return {};
    switch (index.column()) {
    case TitleColumn:
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(bookmark->title()) : QVariant();
    case PageColumn:
        if (role == Qt::TextAlignmentRole)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(bookmark->pageNumber()) : QVariant();
    case ColorColumn: {
        const QColor color = bookmark->color() ? bookmark->color()->toQColor() : QColor();
        if (role == Qt::DecorationRole || role == Qt::EditRole)
            return color;
        // The text is the colour's hex form, such as #ffff00 for yellow.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole)
            return color.isValid() ? color.name() : tr("None");
        return {};
    }
    default:
        return {};
    }
}

bool BWBookmarkListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const BWBookmarkPtr bookmark = index.isValid() ? bookmarkAt(index.row()) : nullptr;
    if (!bookmark || role != Qt::EditRole)
        return false;
    switch (index.column()) {
    case TitleColumn:
        announce([&] { bookmark->setTitle(value.toString()); });
        break;
    case PageColumn: {
        bool ok = false;
        // With 12 pages the numbers 1 to 12 pass; a book without pages still takes 1. The refusal
        // comes before announce(), so a bad number does not mark the book as changed.
        const int number = value.toInt(&ok);
        // A bookmark points at a page of the book.
        if (!ok || number < 1 || number > std::max(1, int(m_project->pages().size())))
            return false;
        announce([&] { bookmark->setPageNumber(number); });
        break;
    }
    case ColorColumn:
        // setColor() checks the value and emits dataChanged itself, so this case returns at once
        // instead of going on to the shared emit below.
        return setColor(index.row(), value.value<QColor>());
    default:
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

QVariant BWBookmarkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TitleColumn:
        return tr("Title");
    case PageColumn:
        return tr("Page");
    case ColorColumn:
        return tr("Colour");
    default:
        return {};
    }
}

Qt::ItemFlags BWBookmarkListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !bookmarkAt(index.row()))
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // The colour is chosen with the colour panel, not typed.
    return index.column() == ColorColumn ? flags : flags | Qt::ItemIsEditable;
}
