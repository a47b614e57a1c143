#pragma once
// The issues library as an outline with its commands (add, add a sub-issue,
// remove, sample), used on the settings window's page and in the library editor,
// which saves the settings when it closes.

#include "editor/core/issuesmodel.h"

#include <QDialog>
#include <QWidget>

class BWArchiveLibraryEditor;
class QTreeView;

class BWIssuesEditor : public QWidget
{
    Q_OBJECT
public:
    explicit BWIssuesEditor(QWidget *parent = nullptr);

    BWIssuesModel *model() const { return m_model; }
    QTreeView *view() const { return m_view; }
    void setConfig(BWProjectConfigPtr config);

private:
    void edit(const QModelIndex &index);

    BWIssuesModel *m_model = nullptr;
    QTreeView *m_view = nullptr;
};

class BWLibraryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BWLibraryDialog(BWArchiveLibraryEditor &request, QWidget *parent = nullptr);

    BWIssuesEditor *issues() const { return m_issues; }
    void done(int result) override;

    // Runs the library editor for the request; answers 1.
    static int present(BWArchiveLibraryEditor &request);

private:
    BWArchiveLibraryEditor &m_request;
    BWIssuesEditor *m_issues = nullptr;
};
