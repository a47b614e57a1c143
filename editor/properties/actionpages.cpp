// The pages of the actions of links and buttons: each edits the action of the editor's
// object in place; the checks and hints are those of editor/core/propertyeditor.h.
#include "editor/properties/propertypage.h"

#include "editor/core/filepanel.h"
#include "editor/core/videoidcheck.h"
#include "platform/ui.h"
#include "model/action.h"
#include "model/entity.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>

namespace props = bw::props;

namespace {

// Gives the entity's own action as its concrete type, not a copy, so setters called on it edit the
// entity's object at once. The result is null when the action is of another type, and the pages
// below use it without a test: a page may be made only for an entity whose action is of the page's
// kind.
template<class Action>
std::shared_ptr<Action> actionOf(const props::Session &session)
{
    return std::dynamic_pointer_cast<Action>(session.entity()->action());
}

// Makes a field with no parent; adding it to a form layout hands it over to the page. The object
// name is also how a Problem names a field, as openFile() of the video page does with "fileInput".
QLineEdit *namedField(const char *name, const QString &text)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(QString::fromLatin1(name));
    field->setMinimumWidth(320);
    return field;
}

// --- web link ---

class BWWeblinkActionView : public BWPropertyViewController
{
public:
    explicit BWWeblinkActionView(props::Session &session)
        : BWPropertyViewController(session), m_action(actionOf<BWWeblinkAction>(session))
    {
        auto *form = new QFormLayout(this);
        auto *url = namedField("urlInput", m_action->linkURL());
        // Connected after the field is filled, so opening the page writes nothing. Each edit then
        // goes into the action at once, before any check.
        connect(url, &QLineEdit::textChanged, this, [this](const QString &t) { m_action->setLinkURL(t); });
        form->addRow(tr("&Address:"), url);
        m_targetList = new QComboBox;
        m_targetList->setObjectName(QStringLiteral("targetList"));
        m_targetList->addItems({tr("A new window"), tr("The same window")});
        if (const auto item = props::targetItem(m_action->target()))
            m_targetList->setCurrentIndex(*item);
        form->addRow(tr("&Open in:"), m_targetList);
    }
    bool validateInput() override
    {
        // The check reads the action, which already holds the typed address. The target is
        // different: it is taken from the list only here, after a good check.
        if (!passes(props::checkAction(*m_action)))
            return false;
        m_action->setTarget(props::targetValue(m_targetList->currentIndex()));
        return true;
    }

private:
    std::shared_ptr<BWWeblinkAction> m_action;
    QComboBox *m_targetList;
};

// --- go to page ---

class BWGotoPageActionView : public BWPropertyViewController
{
public:
    explicit BWGotoPageActionView(props::Session &session) : BWPropertyViewController(session)
    {
        // The lambda below holds the shared pointer by value, which keeps the action alive for as
        // long as the connection, without a member.
        const auto action = actionOf<BWGotoPageAction>(session);
        auto *form = new QFormLayout(this);
        auto *page = new QSpinBox;
        page->setObjectName(QStringLiteral("pageNumber"));
        page->setRange(1, 99999);
        // Page numbers start at 1: a stored 0 shows as 1. The connection comes after this, so
        // showing the value does not change the action.
        page->setValue(std::max(1, action->pageNumber()));
        connect(page, &QSpinBox::valueChanged, this, [action](int n) { action->setPageNumber(n); });
        form->addRow(tr("&Page number:"), page);
    }
};

// --- e-mail ---

class BWEmailActionView : public BWPropertyViewController
{
public:
    explicit BWEmailActionView(props::Session &session)
        : BWPropertyViewController(session), m_action(actionOf<BWEmailAction>(session))
    {
        auto *form = new QFormLayout(this);
        auto *email = namedField("email", m_action->email());
        connect(email, &QLineEdit::textChanged, this, [this](const QString &t) { m_action->setEmail(t); });
        form->addRow(tr("&E-mail address:"), email);
    }
    bool validateInput() override { return passes(props::checkAction(*m_action)); }

private:
    std::shared_ptr<BWEmailAction> m_action;
};

// --- sound and picture: a local file or an address ---

class BWMediaActionView : public BWPropertyViewController
{
public:
    // sources: the items of the source list; item 0 is a local file, item 1 an address,
    // item 2 (when there is one) a web video id.
    BWMediaActionView(props::Session &session, const BWActionPtr &action, const QStringList &sources)
        : BWPropertyViewController(session), m_action(action)
    {
        m_form = new QFormLayout(this);
        m_typeView = new QComboBox;
        m_typeView->setObjectName(QStringLiteral("typeView"));
        m_typeView->addItems(sources);
        // Turns the action's type into an item. With three sources a web video id gives item 2;
        // with two, whatever is not a local file gives item 1, as there is no item 2 to select.
        const int type = action->type();
        m_typeView->setCurrentIndex(type == BWAction::AssetFile                             ? 0
                                    : (type == BWAction::WebAddress || sources.size() == 2) ? 1
                                                                                            : 2);
        // Connected after the first selection: a call from there would reach m_hint before it is
        // made. The type is set first, because the hint is worked out from the action, and
        // sourceChanged() comes last so that an override sees the new type.
        connect(m_typeView, &QComboBox::currentIndexChanged, this, [this](int item) {
            m_action->setType(item == 0                                 ? BWAction::AssetFile
                              : (item == 1 || m_typeView->count() == 2) ? BWAction::WebAddress
                                                                        : BWAction::WebVideoId);
            m_hint->setText(props::sourceExplainText(*m_action));
            sourceChanged();
        });
        m_form->addRow(tr("&Source:"), m_typeView);
        // Left empty here; each derived page fills it through bindUrl(), since the action classes
        // keep their address under different names.
        m_fileInput = namedField("fileInput", QString());
        auto *browse = new QToolButton;
        browse->setObjectName(QStringLiteral("openFile"));
        connect(browse, &QToolButton::clicked, this, [this] { openFile(); });
        m_form->addRow(tr("&File or address:"), fileRow(m_fileInput, browse));
        m_hint = new QLabel(props::sourceExplainText(*action));
        m_hint->setObjectName(QStringLiteral("sourceExplainText"));
        m_hint->setWordWrap(true);
        m_hint->setMinimumWidth(320);
        m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_form->addRow(QString(), m_hint);
    }
    bool validateInput() override { return passes(props::checkAction(*m_action)); }

protected:
    // Shows the action's path or address and writes edits back through set.
    void bindUrl(const QString &url, std::function<void(const QString &)> set)
    {
        m_fileInput->setText(url);
        // textEdited comes only from the user's typing, not from setText(). Code that puts a path
        // into the field must therefore also set it in the action, and in the video page filling
        // the field does not run the lambda that drops the converted file.
        connect(m_fileInput, &QLineEdit::textEdited, this, [set](const QString &t) { set(t); });
    }
    virtual void openFile() = 0;
    // Runs after the new type is in the action, for a page that keeps something depending on the
    // source.
    virtual void sourceChanged() {}

    BWActionPtr m_action;
    QFormLayout *m_form;
    QComboBox *m_typeView;
    QLineEdit *m_fileInput;
    QLabel *m_hint;
};

// The sound page. m_audio and the base's m_action point to the same action, once as its concrete
// type and once as the common one.
class BWPlayAudioActionView : public BWMediaActionView
{
public:
    explicit BWPlayAudioActionView(props::Session &session)
        : BWMediaActionView(session, session.entity()->action(), {tr("Local file"), tr("Address on the web")}),
          m_audio(actionOf<BWPlayAudioAction>(session))
    {
        bindUrl(m_audio->audioURL(), [audio = m_audio](const QString &t) { audio->setAudioURL(t); });
    }

private:
    // The sound is copied into the assets folder at once.
    void openFile() override
    {
        const auto path = BWFilePanel::openFile(BWFilePanel::soundTypes(), tr("Choose a Sound"));
        if (!path)
            return;
        // The action keeps the chosen path as its address, while the assets path takes what
        // importFile() answers.
        m_audio->setAudioURL(*path);
        m_audio->setAssetsPath(session().importFile(*path));
        m_fileInput->setText(*path);
    }
    std::shared_ptr<BWPlayAudioAction> m_audio;
};

// The picture page. Choosing a file only notes its path; the import waits for validateInput(), so
// a picture that is replaced or refused before then is not copied.
class BWOpenImageActionView : public BWMediaActionView
{
public:
    explicit BWOpenImageActionView(props::Session &session)
        : BWMediaActionView(session, session.entity()->action(), {tr("Local file"), tr("Address on the web")}),
          m_image(actionOf<BWOpenImageAction>(session))
    {
        bindUrl(m_image->imageURL(), [image = m_image](const QString &t) { image->setImageURL(t); });
        auto *colour = new BWColorButton;
        colour->setObjectName(QStringLiteral("selectWindowColor"));
        colour->setColor(shownColor(m_image->windowColor()));
        connect(colour, &BWColorButton::colorChosen, this,
                [image = m_image](const QColor &c) { image->setWindowColor(bw::Color::fromQColor(c)); });
        m_form->addRow(tr("&Window colour:"), colour);
    }
    // A local picture is copied into the assets folder on every good check; the action then names the copy.
    bool validateInput() override
    {
        // The base check comes first, so that nothing is imported for an action that is refused.
        if (!BWMediaActionView::validateInput())
            return false;
        if (m_image->type() == BWAction::AssetFile) {
            // Both the assets path and the address take the copy's path, and the field shows it. A
            // further check thus imports from the copy, not from the file first chosen.
            const QString copy = session().importFile(m_image->imageURL());
            m_image->setAssetsPath(copy);
            m_image->setImageURL(copy);
            m_fileInput->setText(copy);
        }
        return true;
    }

private:
    void openFile() override
    {
        const auto path = BWFilePanel::openFile(BWFilePanel::pictureTypes(), tr("Choose a Picture"));
        if (!path)
            return;
        m_image->setImageURL(*path);
        m_fileInput->setText(*path);
    }
    std::shared_ptr<BWOpenImageAction> m_image;
};

// --- video: a local file (converted and copied into the assets), an address or a web video id ---

class BWPlayVideoActionView : public BWMediaActionView
{
public:
    explicit BWPlayVideoActionView(props::Session &session)
        : BWMediaActionView(session, session.entity()->action(),
                            {tr("Local file"), tr("Address on the web"), tr("YouTube video ID")}),
          m_video(actionOf<BWPlayVideoAction>(session))
    {
        bindUrl(m_video->videoURL(), [this](const QString &t) {
            m_video->setVideoURL(t);
            m_video->setConvertedFile(QString()); // the conversion was of the file chosen before
            m_confirmation.forget();              // another id is checked again
        });
        auto *progress = checkingIndicator(QStringLiteral("checkingProgress"));
        m_form->addRow(QString(), progress);
        m_form->addRow(tr("YouTube data &key:"), webVideoKeyInput());
        // The indicator follows what the confirmation reports about its checking. closeRequested
        // is passed on to okRequested, so the confirmation can ask for OK by itself.
        connect(&m_confirmation, &props::VideoIdConfirmation::checkingChanged, progress, &QWidget::setVisible);
        connect(&m_confirmation, &props::VideoIdConfirmation::closeRequested, this,
                &BWPropertyViewController::okRequested);
    }
    // An id goes through m_confirmation instead of the plain check; files and addresses take the
    // base's route.
    bool validateInput() override
    {
        if (m_video->type() != BWAction::WebVideoId)
            return BWMediaActionView::validateInput();
        return m_confirmation.confirmBeforeClosing(m_video->videoURL());
    }

private:
    // An answer about an id must not outlive a change of source: going to a file and back starts
    // the check afresh.
    void sourceChanged() override { m_confirmation.forget(); }
    // The file is probed, converted in the conversion window when it needs it, and
    // copied into the assets folder; the action takes the file's size. A file that is no
    // video that can be played is refused with the reason.
    void openFile() override
    {
        const auto path = BWFilePanel::openVideoFiles();
        if (!path)
            return;
        const BWProbedVideo probed = probeAndConvertVideo(this, *path, &session());
        // Nothing of a file that cannot be played goes into the book or its assets.
        if (!probed.problem.isEmpty()) {
            // The answer of passes() is not needed: the method leaves either way, before any
            // setter or import has run.
            passes(props::Problem{QStringLiteral("Please select a valid video file"), QStringLiteral("fileInput"),
                                  probed.problem});
            return;
        }
        if (probed.converted) {
            m_video->setVideoURL(*path);
            m_video->setConvertedFile(probed.convertedFile);
        }
        m_video->setWidth(probed.width);
        m_video->setHeight(probed.height);
        m_video->setAssetsPath(session().importFile(*path));
        m_fileInput->setText(m_video->videoURL());
    }
    std::shared_ptr<BWPlayVideoAction> m_video;
    props::VideoIdConfirmation m_confirmation;
};

// --- message ---

class BWDisplayMessageActionView : public BWPropertyViewController
{
public:
    // Builds a page in which every control writes to the action as it changes, so there is nothing
    // to gather in validateInput() and it is not overridden. The lambdas share the action by
    // value.
    explicit BWDisplayMessageActionView(props::Session &session) : BWPropertyViewController(session)
    {
        const auto action = actionOf<BWDisplayMessageAction>(session);
        auto *form = new QFormLayout(this);
        auto *text = new QPlainTextEdit(action->message());
        text->setObjectName(QStringLiteral("textView"));
        text->setTabChangesFocus(true);
        text->setMinimumSize(320, 90);
        // textChanged carries no text, so the lambda reads the whole field each time.
        connect(text, &QPlainTextEdit::textChanged, this, [action, text] { action->setMessage(text->toPlainText()); });
        form->addRow(tr("&Message:"), text);

        // Makes one size box. Values are held to 50 to 4000 pixels: a stored 20 shows as 50. The
        // signals are connected after the boxes are filled, so that correction alone does not
        // reach the action.
        auto size = [](const char *name, unsigned value) {
            auto *box = new QSpinBox;
            box->setObjectName(QString::fromLatin1(name));
            box->setRange(50, 4000);
            box->setSuffix(tr(" px"));
            box->setValue(int(value));
            return box;
        };
        auto *width = size("popupWidth", action->popupWidth());
        auto *height = size("popupHeight", action->popupHeight());
        // The row's one label stands for both boxes, so each gets a name of its own for screen
        // readers.
        width->setAccessibleName(tr("Window width"));
        height->setAccessibleName(tr("Window height"));
        // The box's lower limit of 50 keeps the value positive, so the cast to unsigned loses
        // nothing.
        connect(width, &QSpinBox::valueChanged, this, [action](int v) { action->setPopupWidth(unsigned(v)); });
        connect(height, &QSpinBox::valueChanged, this, [action](int v) { action->setPopupHeight(unsigned(v)); });
        auto *sizeRow = new QWidget;
        auto *sizeBox = new QHBoxLayout(sizeRow);
        sizeBox->setContentsMargins(0, 0, 0, 0);
        sizeBox->addWidget(width);
        sizeBox->addWidget(new QLabel(QStringLiteral("\u00d7")));
        sizeBox->addWidget(height);
        sizeBox->addStretch(1);
        form->addRow(tr("Window &size:"), sizeRow);

        auto *colour = new BWColorButton;
        colour->setObjectName(QStringLiteral("selectWindowColor"));
        colour->setColor(shownColor(action->windowColor()));
        connect(colour, &BWColorButton::colorChosen, this,
                [action](const QColor &c) { action->setWindowColor(bw::Color::fromQColor(c)); });
        form->addRow(tr("&Window colour:"), colour);
        auto *hover = new QCheckBox(tr("Show while the &pointer is over the object"));
        hover->setObjectName(QStringLiteral("hover"));
        hover->setChecked(action->hover());
        connect(hover, &QCheckBox::toggled, this, [action](bool on) { action->setHover(on); });
        form->addRow(QString(), hover);
    }
};

} // namespace

namespace bw::editor::pages {

// The functions from here on each build the page for one kind of action; the entity's action must
// already be of that kind, because the constructors use it at once. Each call makes a new page and
// keeps no hold on it.
BWPropertyViewController *weblink(props::Session &session)
{
    return new BWWeblinkActionView(session);
}

BWPropertyViewController *gotoPage(props::Session &session)
{
    return new BWGotoPageActionView(session);
}

BWPropertyViewController *email(props::Session &session)
{
    return new BWEmailActionView(session);
}

BWPropertyViewController *playAudio(props::Session &session)
{
    return new BWPlayAudioActionView(session);
}

BWPropertyViewController *playVideo(props::Session &session)
{
    return new BWPlayVideoActionView(session);
}

BWPropertyViewController *openImage(props::Session &session)
{
    return new BWOpenImageActionView(session);
}

BWPropertyViewController *displayMessage(props::Session &session)
{
    return new BWDisplayMessageActionView(session);
}

} // namespace bw::editor::pages
