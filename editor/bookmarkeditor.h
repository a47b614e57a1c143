#pragma once
// The bookmark editor: the book's bookmarks as a table of titles, page numbers and
// colours, changed in the book at once. A new bookmark's title opens for typing a
// tenth of a second after it is added; a click on a colour picks another with the
// colour panel. Non-modal; made once by the main window and kept when closed.

#include "editor/core/bookmarksmodel.h"

#include <QWidget>

class BWEditorController;
class QPushButton;
class QTableView;

class BWBookmarkEditor : public QWidget
{
    Q_OBJECT
public:
    BWBookmarkEditor(std::shared_ptr<BWProject> project, BWEditorController *editor, QWidget *parent = nullptr);
    ~BWBookmarkEditor() override;

    QTableView *tableView() const { return m_table; }
    BWBookmarkListModel *model() const { return m_model; }

    // Adds a bookmark with the defaults, selects it and opens its title a tenth of a second later.
    void add();
    // Removes the selected bookmark.
    void removeSelected();
    // Starts editing the title of the selected row, its text selected; nothing without one.
    void enterEditMode();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The selected row, or -1.
    int selectedRow() const;

    BWBookmarkListModel *m_model;
    BWEditorController *m_editor;
    QTableView *m_table;
    QPushButton *m_remove;
};
