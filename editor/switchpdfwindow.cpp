/*
 * Builds the dialog that edits a BWSwitchPDF request in place. The check boxes write straight into
 * it, the choose button has the request pick a file, and Switch sets ret to 1. present runs the
 * dialog modally and returns ret, so after a cancel ret is what it was before, while options and
 * file changed meanwhile stay changed. The window holds the request by reference, so the request
 * must outlive it.
 */
#include "switchpdfwindow.h"

#include "editor/core/requests.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BWSwitchPDFWindow::BWSwitchPDFWindow(BWSwitchPDF &request, QWidget *parent) : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("BWSwitchPDF"));
    setWindowTitle(tr("Switch PDF"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 14);
    layout->setSpacing(10);
    auto *intro = new QLabel(tr("The pages of the book are replaced by the pages of another PDF. Buttons, videos, "
                                "sounds, galleries and bookmarks stay on their page numbers."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto *fileRow = new QHBoxLayout;
    auto *fileLabel = new QLabel(tr("&PDF file:"), this);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("file"));
    m_file->setReadOnly(true);
    m_file->setPlaceholderText(tr("No file chosen"));
    auto *choose = new QPushButton(tr("&Choose..."), this);
    choose->setObjectName(QStringLiteral("selectFile"));
    // With auto-default off, Enter goes to the Switch button even while this button has the focus.
    choose->setAutoDefault(false);
    // The field is read-only, so the label's shortcut leads to the button instead.
    fileLabel->setBuddy(choose);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(choose);
    layout->addLayout(fileRow);

    auto *links = new QCheckBox(tr("Replace the book's &links with the links of the PDF"), this);
    links->setObjectName(QStringLiteral("importLinks"));
    // The boxes take their state before the toggled signals are connected, so filling them writes
    // nothing back.
    links->setChecked(m_request.importLinks);
    auto *content = new QCheckBox(tr("Replace the book's c&ontents with the outline of the PDF"), this);
    content->setObjectName(QStringLiteral("importContent"));
    content->setChecked(m_request.importContent);
    auto *options = new QVBoxLayout;
    options->setSpacing(4);
    options->addWidget(links);
    options->addWidget(content);
    layout->addLayout(options);
    layout->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_switch = buttons->addButton(tr("&Switch"), QDialogButtonBox::AcceptRole);
    m_switch->setObjectName(QStringLiteral("doSwitch"));
    m_switch->setDefault(true);
    layout->addWidget(buttons);

    connect(choose, &QPushButton::clicked, this, [this] {
        m_request.selectFile();
        updateFile();
    });
    connect(links, &QCheckBox::toggled, this, [this](bool on) { m_request.importLinks = on; });
    connect(content, &QCheckBox::toggled, this, [this](bool on) { m_request.importContent = on; });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Set before accept, which ends the exec call in present.
        m_request.ret = 1;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(480);
    // Shows a file the request may already carry and sets the Switch button to match.
    updateFile();
    choose->setFocus();
}

void BWSwitchPDFWindow::updateFile()
{
    m_file->setText(QDir::toNativeSeparators(m_request.file));
    // Puts the start of a long path in view rather than its end.
    m_file->setCursorPosition(0);
    m_file->setToolTip(m_request.file);
    // Switching needs a PDF to switch to.
    m_switch->setEnabled(!m_request.file.isEmpty());
}

int BWSwitchPDFWindow::present(BWSwitchPDF &request)
{
    BWSwitchPDFWindow window(request, QApplication::activeWindow());
    window.exec();
    return request.ret;
}
