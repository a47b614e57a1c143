#pragma once
// The theme dialogs: the theme edit window (the full preview; OK copies the picked
// icons into the theme), the theme import dialog (a zip file chosen and installed)
// and the question with a text field that asks for a theme name.

#include "editor/core/themeedit.h"

#include <QDialog>

class BWThemeEditView;
class QLineEdit;

class BWThemeEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BWThemeEditDialog(BWThemeEditWindow &request, QWidget *parent = nullptr);
    BWThemeEditView *preview() const { return m_preview; }
    // Runs the window for the request; answers its ret.
    static int present(BWThemeEditWindow &request);

private:
    BWThemeEditWindow &m_request;
    BWThemeEditView *m_preview = nullptr;
};

class BWThemeImportDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BWThemeImportDialog(BWThemeImport &request, QWidget *parent = nullptr);
    QLineEdit *fileField() const { return m_file; }
    // Runs the dialog for the request; answers its ret.
    static int present(BWThemeImport &request);

private:
    BWThemeImport &m_request;
    QLineEdit *m_file = nullptr;
};

namespace bw::editor {
// Answers a BWInputDialog with a text field under its prompt, OK and Cancel.
int presentInput(BWInputDialog &request);
} // namespace bw::editor
