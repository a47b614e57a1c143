#pragma once
// The contents editor: the book's table of contents as a tree of labels and page
// numbers. A new entry, a double click or the edit command opens the selected label
// for typing a tenth of a second later. Non-modal; made once by the main window.

#include "editor/core/contentsmodel.h"
#include "platform/notifications.h"

#include <QWidget>

class QTreeView;
class QPushButton;

class BWContentEditor : public QWidget
{
    Q_OBJECT
public:
    explicit BWContentEditor(std::shared_ptr<BWProject> project, QWidget *parent = nullptr);
    ~BWContentEditor() override;

    QTreeView *contentView() const { return m_view; }
    BWContentTreeController *controller() const { return m_controller; }

    // The edit command: opens the selected label for typing.
    void edit();
    // Starts editing the selected row's label, its text selected; nothing without one.
    void enterEditMode();

private:
    // The view's current row when it is selected.
    QModelIndex selectedIndex() const;
    // Runs a command of the tree controller on the selection and selects what it made.
    void run(QModelIndex (BWContentTreeController::*command)(const QModelIndex &));

    BWContentTreeController *m_controller;
    QTreeView *m_view;
    bw::ObserverGuard m_observers;
    // The column a double click asked for, opened by the next delayed edit (else the label).
    int m_editColumn = 0;
};
