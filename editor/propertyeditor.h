#pragma once
// The modal property editor of one page object. Its pages are found by name in one
// string-keyed registry: "<object class>PropertyView" for the object's own page and
// "<action class>View" for the page of its action; a name without a page means no page.
// The action editor sits above the property page when the object's action is edited,
// and the OK and Cancel row below them when the editor was asked for it. Cancel (or
// Escape) puts the object back as it was; closing through the title bar keeps what the
// pages changed once they all accept their input.

#include "editor/core/propertyeditor.h"
#include "editor/formcontrols.h"
#include "model/records.h"
#include "platform/color.h"

#include <QDialog>
#include <QPointer>
#include <QToolButton>

#include <functional>
#include <optional>

class BWPropertyEditor;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;

// The base of every property page and action page: the object it edits, the title it
// asks for and the check of its input before the editor may close.
class BWPropertyViewController : public QWidget
{
    Q_OBJECT
public:
    explicit BWPropertyViewController(bw::props::Session &session, QWidget *parent = nullptr);

    BWEntityPtr entity() const { return m_session.entity(); }
    bw::props::Session &session() const { return m_session; }
    // The window title the page asks for.
    virtual QString getTitle() const { return tr("Properties"); }
    // Checks the input; a failure has shown its alert and put the focus into its field.
    virtual bool validateInput() { return true; }
    // Puts the keyboard focus where the page wants it first.
    virtual void becomeFirstResponder() {}

signals:
    // The page asks the editor to confirm as its OK button would (after a check it started).
    void okRequested();

protected:
    // Shows the problem's one-button alert and focuses its field; true when there is none.
    bool passes(const bw::props::Check &check);

private:
    bw::props::Session &m_session;
};

// The pages, by name.
class BWPropertyPages
{
public:
    using Factory = std::function<BWPropertyViewController *(bw::props::Session &)>;
    static void add(const QString &name, Factory factory);
    template<class Page>
    static void add(const QString &name)
    {
        add(name, [](bw::props::Session &session) -> BWPropertyViewController * { return new Page(session); });
    }
    static bool contains(const QString &name);
    // A new page of that name over the session, or nullptr when none is registered.
    static BWPropertyViewController *make(const QString &name, bw::props::Session &session);
    static QStringList names();
};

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

// A stored colour as the colour button shows it (none: no colour).
inline std::optional<QColor> shownColor(const std::optional<bw::Color> &color)
{
    return color ? std::optional<QColor>(color->toQColor()) : std::nullopt;
}

// The hidden busy bar shown while a video id is checked.
QProgressBar *checkingIndicator(const QString &name);
// The field of the web video key (application-wide, kept in the credential store), shown
// as dots; a change is saved when the field is left.
QLineEdit *webVideoKeyInput();

// A video file probed and, where the probe asks for it, converted into the assets in the
// conversion window.
struct BWProbedVideo
{
    // Why the file is no video that can be played ("" when it is one): then nothing else
    // was done.
    QString problem;
    // The frame size the probe found (0 when no video could be read).
    quint32 width = 0;
    quint32 height = 0;
    // The conversion window ran, and closed with 1 (converted).
    bool convertRan = false;
    bool converted = false;
    // The name the conversion settled on, which may be a free one ("1_<name>.mp4"); it holds
    // no file after a failed or abandoned conversion.
    QString convertedFile;
};
// Probes source and converts it when it needs it (never a file that is no video that
// can be played); session, when given, keeps the files
// the conversion writes as copies made during its opening.
BWProbedVideo probeAndConvertVideo(QWidget *parent, const QString &source, bw::props::Session *session = nullptr);

namespace bw::editor {
// Registers the pages and the presenter of BWPropertyEditor.
void installPropertyEditor();
// The pages of the objects and of the actions (propertypages.cpp, actionpages.cpp).
void registerPropertyPages();
void registerActionPages();
void registerVideoPages();
} // namespace bw::editor
