/*
 * Runs three modal dialogs, each on a request object that belongs to the caller. A dialog fills
 * its widgets from the request and writes the outcome back into that same object. The two theme
 * dialogs keep a reference to the request, which must therefore outlive them, and their present()
 * answers the request's ret instead of the dialog code from exec(). The question with a text field
 * has no class of its own and answers 1 or 0.
 */
#include "themewindows.h"

#include "editor/themeeditview.h"
#include "model/project.h"
#include "model/share.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BWThemeEditDialog::BWThemeEditDialog(BWThemeEditWindow &request, QWidget *parent) : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("BWThemeEditWindow"));
    setWindowTitle(tr("Theme Icons"));
    const BWThemePtr theme = request.editor.theme();
    auto *intro = new QLabel(tr("Click a button to replace its icon by a PNG file of your own. "
                                "The theme changes when you click OK."));
    intro->setWordWrap(true);
    m_preview = new BWThemeEditView(theme, false);
    if (const auto project = BWShare::project())
        m_preview->setConfig(project->config());
    // The preview works on the request's own picks.
    m_preview->editor() = request.editor;
    // Comes after the config and the picks are set, so that the reload has both to work from.
    m_preview->reload();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The picks go back before ok(), which runs on the request: in the other order it would
        // work with the editor as it stood before the dialog.
        m_request.editor = m_preview->editor();
        m_request.ok();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        m_request.ret = 0;
        reject();
    });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_preview, 1);
    layout->addWidget(buttons);
}

int BWThemeEditDialog::present(BWThemeEditWindow &request)
{
    BWThemeEditDialog dialog(request, QApplication::activeWindow());
    dialog.exec();
    return request.ret;
}

BWThemeImportDialog::BWThemeImportDialog(BWThemeImport &request, QWidget *parent) : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("BWThemeImport"));
    setWindowTitle(tr("Import Theme"));
    auto *label = new QLabel(tr("Theme &file:"));
    m_file = new QLineEdit(request.file);
    m_file->setObjectName(QStringLiteral("file"));
    m_file->setReadOnly(true);
    m_file->setPlaceholderText(tr("A theme packed as a zip file"));
    auto *choose = new QPushButton(tr("&Choose..."));
    choose->setObjectName(QStringLiteral("selectFile"));
    // The field is read-only, so the label's shortcut leads to the button that can change the
    // file.
    label->setBuddy(choose);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_file, 1);
    row->addWidget(choose);

    auto *buttons = new QDialogButtonBox;
    // A button in the help role sets off neither accepted nor rejected, so a click on it leaves
    // the dialog open.
    auto *more = buttons->addButton(tr("&More Themes..."), QDialogButtonBox::HelpRole);
    auto *import = buttons->addButton(tr("&Import"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    more->setObjectName(QStringLiteral("moreThemes"));
    import->setObjectName(QStringLiteral("import"));
    import->setDefault(true);
    connect(choose, &QPushButton::clicked, this, [this] {
        if (m_request.selectFile())
            m_file->setText(m_request.file);
    });
    connect(more, &QPushButton::clicked, this, [this] { m_request.moreThemes(); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // When import() answers false the dialog stays open, and the user can choose another file
        // or cancel.
        if (m_request.import())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(520, 120);
}

int BWThemeImportDialog::present(BWThemeImport &request)
{
    BWThemeImportDialog dialog(request, QApplication::activeWindow());
    dialog.exec();
    return request.ret;
}

namespace bw::editor {

// Takes the text over only on OK. Cancel and Escape answer 0 and leave request.text as it was; an
// empty field confirmed with OK answers 1, so a caller that needs a name has to check for it.
int presentInput(BWInputDialog &request)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("BWInputDialog"));
    dialog.setWindowTitle(BWShare::productName());
    dialog.setLabelText(request.prompt);
    dialog.setTextValue(request.text);
    dialog.setOkButtonText(QObject::tr("OK"));
    dialog.setCancelButtonText(QObject::tr("Cancel"));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    request.text = dialog.textValue();
    return 1;
}

} // namespace bw::editor
