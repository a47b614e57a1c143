#pragma once
// What the property pages of the page objects and of the actions share: their base, the
// small controls more than one of them shows, and the pages themselves by kind (the
// object pages in objectpages.cpp, the action pages in actionpages.cpp, the video pages in
// videopages.cpp). The property editor (propertyeditor.h) picks a page by switching over
// the object's or the action's kind.

#include "editor/core/propertyeditor.h"
#include "editor/formcontrols.h"
#include "model/records.h"
#include "platform/color.h"

#include <QWidget>

#include <optional>

class QLineEdit;
class QProgressBar;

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

namespace bw::editor::pages {
// The pages of the page objects.
BWPropertyViewController *link(bw::props::Session &session);
BWPropertyViewController *button(bw::props::Session &session);
BWPropertyViewController *audio(bw::props::Session &session);
BWPropertyViewController *gallery(bw::props::Session &session);
BWPropertyViewController *video(bw::props::Session &session);
// The pages of the actions.
BWPropertyViewController *weblink(bw::props::Session &session);
BWPropertyViewController *gotoPage(bw::props::Session &session);
BWPropertyViewController *email(bw::props::Session &session);
BWPropertyViewController *playAudio(bw::props::Session &session);
BWPropertyViewController *playVideo(bw::props::Session &session);
BWPropertyViewController *openImage(bw::props::Session &session);
BWPropertyViewController *displayMessage(bw::props::Session &session);
} // namespace bw::editor::pages
