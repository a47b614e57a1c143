/*
 * Puts an issues tree with its command buttons into a widget, and wraps that widget in a modal
 * dialog. The buttons pass the tree's current index to the model, and the index that comes back
 * from an addition is opened for editing at once. The dialog hands the project's configuration to
 * the widget and runs its closing step in done(), which every way of closing passes through.
 */
#include "librarywindow.h"

#include "editor/core/requests.h"
#include "model/project.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

BWIssuesEditor::BWIssuesEditor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("issuesView"));
    m_model = new BWIssuesModel(this);
    m_view = new QTreeView;
    m_view->setModel(m_model);
    // A name can be edited by a double click, the platform's edit key, or a click on a row already
    // selected.
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::SelectedClicked);
    m_view->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->header()->resizeSection(BWIssuesModel::TitleColumn, 200);
    m_view->header()->setStretchLastSection(true);

    const auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    QPushButton *add = button(tr("&Add Issue"), "add");
    QPushButton *addChild = button(tr("Add &Sub-Issue"), "addChild");
    QPushButton *remove = button(tr("&Remove"), "remove");
    QPushButton *sample = button(tr("Show Sa&mple"), "issuesShowSample");
    // With nothing selected the current index is invalid, and the model is given that too.
    connect(add, &QPushButton::clicked, this, [this] { edit(m_model->add(m_view->currentIndex())); });
    connect(addChild, &QPushButton::clicked, this, [this] { edit(m_model->addChild(m_view->currentIndex())); });
    connect(remove, &QPushButton::clicked, this, [this] { m_model->remove(m_view->currentIndex()); });
    connect(sample, &QPushButton::clicked, this, [this] {
        m_model->showSample();
        m_view->expandAll();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(addChild);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(sample);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
}

void BWIssuesEditor::setConfig(BWProjectConfigPtr config)
{
    m_model->setConfig(std::move(config));
    // A tree view starts with its branches collapsed, so they are opened after the model has its
    // data.
    m_view->expandAll();
}

void BWIssuesEditor::edit(const QModelIndex &index)
{
    // An invalid index means there is no new row to edit.
    if (!index.isValid())
        return;
    // The parent is opened first, so that the row is on view when its editor appears.
    m_view->expand(index.parent());
    m_view->setCurrentIndex(index);
    m_view->edit(index);
}

BWLibraryDialog::BWLibraryDialog(BWArchiveLibraryEditor &request, QWidget *parent) : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("BWArchiveLibraryEditor"));
    setWindowTitle(tr("Issues Library"));
    m_issues = new BWIssuesEditor;
    if (request.project)
        m_issues->setConfig(request.project->config());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role; here it ends the dialog as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_issues, 1);
    layout->addWidget(buttons);
    resize(620, 420);
}

void BWLibraryDialog::done(int result)
{
    // accept(), reject() and the title bar's close button all end in done(), so the closing step
    // runs before exec() returns.
    libraryEditorWillClose(m_request);
    QDialog::done(result);
}

int BWLibraryDialog::present(BWArchiveLibraryEditor &request)
{
    BWLibraryDialog dialog(request, QApplication::activeWindow());
    dialog.exec();
    return 1;
}
