/*
 * Shows a project configuration's issues as an editable tree with a title and an address for each
 * item. The model keeps no items of its own: topList gives the base class the list inside the
 * configuration, so inserting, removing and editing act on that list directly. Whatever replaces
 * the list or the configuration as a whole has to do so within a model reset.
 */
#include "issuesmodel.h"

#include "editor/core/requests.h"
#include "model/project.h"

#include <algorithm>

BWIssuesModel::BWIssuesModel(QObject *parent) : BWRecordTreeModel(ColumnCount, parent)
{}

void BWIssuesModel::setConfig(BWProjectConfigPtr config)
{
    // Indexes refer to items of the old configuration, so the views must drop them all before the
    // pointer changes.
    beginResetModel();
    m_config = std::move(config);
    endResetModel();
}

QString BWIssuesModel::sampleSite()
{
    return QStringLiteral("https://www.example.com/issues");
}

BWIssuesModel::NodeList *BWIssuesModel::topList() const
{
    return m_config ? &m_config->issues() : nullptr;
}

QModelIndex BWIssuesModel::add(const QModelIndex &selected)
{
    // The new item goes to the end of the selected item's level, not right behind it; without a
    // selection it goes to the end of the top level.
    const QModelIndex parent = selected.isValid() ? selected.parent() : QModelIndex();
    return insertNode(parent, rowCount(parent));
}

QModelIndex BWIssuesModel::addChild(const QModelIndex &selected)
{
    // Children belong to column 0 by Qt's custom, so they are counted there even when the address
    // cell is selected.
    return insertNode(selected, rowCount(selected.siblingAtColumn(0)));
}

bool BWIssuesModel::remove(const QModelIndex &index)
{
    return removeNode(index);
}

void BWIssuesModel::showSample()
{
    if (!m_config)
        return;
    const QString site = sampleSite();
    const char *const months[] = {"January %1", "Febuary %1", "March %1"};
    std::vector<BWIssuesItemPtr> years;
    for (int year = 2008; year <= 2010; ++year) {
        auto node = std::make_shared<BWIssuesItem>();
        node->setTitle(QString::number(year));
        node->setPageURL(QStringLiteral("%1/%2").arg(site).arg(year));
        for (int month = 1; month <= 3; ++month) {
            auto child = std::make_shared<BWIssuesItem>();
            child->setTitle(QString::fromLatin1(months[month - 1]).arg(year));
            // Both %2 marks take the year and the month is padded to two digits, so February 2009
            // ends in "2009/2009-02".
            child->setPageURL(QStringLiteral("%1/%2/%2-%3").arg(site).arg(year).arg(month, 2, 10, QLatin1Char('0')));
            node->children().push_back(child);
        }
        years.push_back(node);
    }
    // The tree is complete before the reset starts. It replaces the issues entered so far instead
    // of adding to them.
    beginResetModel();
    m_config->setIssues(std::move(years));
    endResetModel();
}

QVariant BWIssuesModel::data(const QModelIndex &index, int role) const
{
    const BWIssuesItem *n = node(index);
    if (!n || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return index.column() == TitleColumn ? n->title() : n->pageURL();
}

bool BWIssuesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    BWIssuesItem *n = node(index);
    // Only the edit role writes; false tells the view that nothing was changed.
    if (!n || role != Qt::EditRole)
        return false;
    if (index.column() == TitleColumn)
        n->setTitle(value.toString());
    else
        n->setPageURL(value.toString());
    emit dataChanged(index, index);
    return true;
}

QVariant BWIssuesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == TitleColumn ? tr("Title") : tr("Address");
}

Qt::ItemFlags BWIssuesModel::flags(const QModelIndex &index) const
{
    if (!node(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

void libraryEditorWillClose(BWArchiveLibraryEditor &editor)
{
    // An editor without a project has nothing to save, so closing it does nothing here.
    if (editor.project)
        editor.project->saveConfigOrAlert();
}
