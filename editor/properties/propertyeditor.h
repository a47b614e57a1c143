#pragma once
// The modal property editor of one page object: the page of the object's kind, with the
// action editor above it when the object's action is edited (the page of the action's
// kind), and the OK and Cancel row below them when the editor was asked for it. Cancel (or
// Escape) puts the object back as it was; closing through the title bar keeps what the
// pages changed once they all accept their input.

#include "editor/properties/propertypage.h"

#include <QDialog>
#include <QPointer>

class BWPropertyEditor;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QVBoxLayout;

// The chooser of the action kind and the page of the current action.
class BWActionEditor : public BWPropertyViewController
{
    Q_OBJECT
public:
    explicit BWActionEditor(bw::props::Session &session, QWidget *parent = nullptr);
    QComboBox *actionList() const { return m_actionList; }
    // The current action page, or nullptr.
    BWPropertyViewController *actionView() const { return m_actionView; }
    bool validateInput() override;

signals:
    // Another action page is shown (or none).
    void actionChanged();

private:
    void kindChanged(int index);

    QComboBox *m_actionList;
    QFrame *m_contentView;
    QVBoxLayout *m_contentLayout;
    QPointer<BWPropertyViewController> m_actionView;
};

// The editor's window over a request.
class BWPropertyEditorDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BWPropertyEditorDialog(BWPropertyEditor &request, QWidget *parent = nullptr);
    ~BWPropertyEditorDialog() override;

    BWPropertyViewController *propertyView() const { return m_propertyView; }
    BWActionEditor *actionView() const { return m_actionView; }
    QDialogButtonBox *buttons() const { return m_buttons; }
    bw::props::Session &session() { return m_session; }
    // The buttons of the OK row (also without the row: OK validates and closes with 1).
    void ok();
    void cancel();
    // Closes through the title bar: validates first when input is still to be checked.
    void closeWindow() { close(); }

    // Runs the window for a request; the presenter of BWPropertyEditor.
    static int present(BWPropertyEditor &request);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    bool validatePages();
    void relayout();

    bw::props::Session m_session;
    bool m_enableAction;
    bool m_checkInput = true;
    int m_retCode = 0;
    BWPropertyViewController *m_propertyView = nullptr;
    BWActionEditor *m_actionView = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

namespace bw::editor {
// Makes the window the presenter of BWPropertyEditor.
void installPropertyEditor();
} // namespace bw::editor
