/*
 * Edits a new-book request in place: the typed name and the chosen path go straight into the
 * caller's BWNewDocument, and updateFolder() then shows the resulting folder. accept() lets the
 * dialog close only when the request's ok() agrees. present() runs the dialog modally and answers
 * with the request's retCode, not with the dialog's own result. The request is held by reference,
 * so it must outlive the window.
 */
#include "newdocumentwindow.h"

#include "editor/core/nameformatter.h"
#include "editor/core/requests.h"
#include "editor/formcontrols.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BWNewDocumentWindow::BWNewDocumentWindow(BWNewDocument &request, QWidget *parent) : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("BWNewDocument"));
    setWindowTitle(tr("New Book"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_name = new QLineEdit(m_request.bookName, this);
    m_name->setObjectName(QStringLiteral("bookName"));
    m_name->setValidator(new BWAscStringFormatter(m_name));
    m_name->setPlaceholderText(tr("Letters, digits, spaces, - and _"));
    form->addRow(tr("Book &name:"), m_name);

    m_path = new QLineEdit(m_request.path, this);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setReadOnly(true);
    // Shows the start of a long path rather than its end.
    m_path->setCursorPosition(0);
    auto *choose = new QPushButton(tr("&Choose..."), this);
    choose->setObjectName(QStringLiteral("selectPath"));
    choose->setAutoDefault(false);
    auto *whereLabel = new QLabel(tr("&Location:"), this);
    // The path field is read-only, so the label's shortcut key leads to the button that can change
    // it.
    whereLabel->setBuddy(choose);
    form->addRow(whereLabel, buttonRow(m_path, choose));
    m_folder = new QLabel(this);
    m_folder->setObjectName(QStringLiteral("bookFolder"));
    m_folder->setEnabled(false);
    m_folder->setTextFormat(Qt::PlainText);
    // A long folder is shortened to the width there is; the full one is its tool tip.
    m_folder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A minimum of 1 overrides the width the text asks for; otherwise a long text would keep the
    // dialog from being made narrower. 0 would count as not set.
    m_folder->setMinimumWidth(1);
    // Keeps the row one line high while the label is empty.
    m_folder->setMinimumHeight(m_folder->fontMetrics().height());
    m_folder->installEventFilter(this);
    form->addRow(QString(), m_folder);
    layout->addLayout(form);
    layout->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    connect(buttons, &QDialogButtonBox::accepted, this, &BWNewDocumentWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_request.bookName = text;
        updateFolder();
    });
    connect(choose, &QPushButton::clicked, this, [this] {
        if (m_request.selectPath()) {
            m_path->setText(m_request.path);
            m_path->setCursorPosition(0);
            updateFolder();
        }
    });
    updateFolder();
    setMinimumWidth(460);
    m_name->setFocus();
}

void BWNewDocumentWindow::updateFolder()
{
    // A name of blanks alone counts as no name: the label and its tool tip are then empty.
    const QString folder = m_request.bookName.trimmed().isEmpty() ? QString() : m_request.bookFolder();
    m_folder->setToolTip(folder);
    m_folder->setText(folder.isEmpty() ? QString()
                                       : m_folder->fontMetrics().elidedText(tr("The book is made in %1").arg(folder),
                                                                            Qt::ElideMiddle, m_folder->width()));
}

bool BWNewDocumentWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The text is shortened to the label's width, so it is made anew from the full folder when
    // that width changes; the first call, in the constructor, comes before the layout has set it.
    if (watched == m_folder && event->type() == QEvent::Resize)
        updateFolder();
    return QDialog::eventFilter(watched, event);
}

void BWNewDocumentWindow::accept()
{
    if (!m_request.ok()) { // a name refused, or replacing a book declined: back to the name
        m_name->setFocus();
        return;
    }
    QDialog::accept();
}

int BWNewDocumentWindow::present(BWNewDocument &request)
{
    BWNewDocumentWindow window(request, QApplication::activeWindow());
    window.exec();
    return request.retCode;
}
