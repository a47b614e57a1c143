/*
 * Runs the modal editing of one page object and keeps the registry that maps page names to the
 * factories of their pages. The dialog looks up the object's page by name, puts the action editor
 * above it and hands both the same session, so they edit the same object. An action page's
 * okRequested travels through the action editor to the dialog's ok(), which validates before it
 * closes. Pages have to be registered before a dialog is built, since a name that is not found
 * leaves it without pages.
 */
#include "propertyeditor.h"

#include "editor/core/requests.h"
#include "import/ui/videoconvert.h"
#include "import/videoimport.h"
#include "model/action.h"
#include "model/entity.h"
#include "model/globalconfig.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHash>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

// --- pages ---

BWPropertyViewController::BWPropertyViewController(bw::props::Session &session, QWidget *parent)
    : QWidget(parent), m_session(session)
{}

bool BWPropertyViewController::passes(const bw::props::Check &check)
{
    if (!check)
        return true;
    bw::ui::showAlert(check->message, check->informative);
    if (auto *field = findChild<QWidget *>(check->field)) {
        field->setFocus(Qt::OtherFocusReason);
        // Line edits also get their text selected, so that typing replaces the rejected input.
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->selectAll();
    }
    return false;
}

namespace {

QHash<QString, BWPropertyPages::Factory> &registry()
{
    // Built on the first call, so a registration works however early it runs.
    static QHash<QString, BWPropertyPages::Factory> pages;
    return pages;
}

} // namespace

void BWPropertyPages::add(const QString &name, Factory factory)
{
    // A name added twice keeps the later factory.
    registry().insert(name, std::move(factory));
}

bool BWPropertyPages::contains(const QString &name)
{
    // The empty name is refused here because the dialog passes it when the request has no entity.
    return !name.isEmpty() && registry().contains(name);
}

BWPropertyViewController *BWPropertyPages::make(const QString &name, bw::props::Session &session)
{
    // An unknown name gives nullptr; the dialog asks contains() first and then uses the page
    // without a null check.
    const auto it = registry().constFind(name);
    return it == registry().constEnd() ? nullptr : (*it)(session);
}

QStringList BWPropertyPages::names()
{
    return registry().keys();
}

// --- action editor ---

BWActionEditor::BWActionEditor(bw::props::Session &session, QWidget *parent) : BWPropertyViewController(session, parent)
{
    setObjectName(QStringLiteral("BWActionEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    m_actionList = new QComboBox;
    m_actionList->setObjectName(QStringLiteral("actionList"));
    // Added in the order of the action kinds, so a row's index is the kind that kindChanged()
    // receives.
    for (int i = 0; i < BWAction::numberOfActions(); ++i)
        m_actionList->addItem(BWAction::displayNameOfAction(i));
    form->addRow(session.typeTitle() + QLatin1Char(':'), m_actionList);
    layout->addLayout(form);
    m_contentView = new QFrame;
    m_contentView->setFrameShape(QFrame::StyledPanel);
    m_contentView->setObjectName(QStringLiteral("contentView"));
    m_contentLayout = new QVBoxLayout(m_contentView);
    m_contentView->hide();
    layout->addWidget(m_contentView);

    // The kind of the object's own action is selected first, without replacing the action.
    session.setUpdateAction(false);
    const int kind = session.initialKind();
    m_actionList->setCurrentIndex(kind);
    // Called by hand because the list is connected further down; with the connection made earlier,
    // selecting the kind could build the first page twice.
    kindChanged(kind);
    session.setUpdateAction(true);
    connect(m_actionList, &QComboBox::currentIndexChanged, this, &BWActionEditor::kindChanged);
}

void BWActionEditor::kindChanged(int index)
{
    const QString page = session().chooseKind(index, &BWPropertyPages::contains);
    if (page.isNull()) {
        m_contentView->hide();
        emit actionChanged();
        return;
    }
    // The old page goes before the new one is made, so the frame does not hold two. On the first
    // call the pointer is null and the delete does nothing.
    delete m_actionView.data();
    m_actionView = BWPropertyPages::make(page, session());
    m_actionView->setObjectName(page);
    connect(m_actionView, &BWPropertyViewController::okRequested, this, &BWPropertyViewController::okRequested);
    m_contentLayout->addWidget(m_actionView);
    m_contentView->show();
    emit actionChanged();
}

bool BWActionEditor::validateInput()
{
    // Without an action page there is nothing to refuse.
    return m_actionView ? m_actionView->validateInput() : true;
}

// --- the window ---

BWPropertyEditorDialog::BWPropertyEditorDialog(BWPropertyEditor &request, QWidget *parent)
    : QDialog(parent), m_session(request.entity), m_enableAction(request.enableAction)
{
    setObjectName(QStringLiteral("BWPropertyEditor"));
    setWindowTitle(tr("Properties"));
    auto *layout = new QVBoxLayout(this);
    // Ties the window to the layout's size hint, so it grows and shrinks with the action page and
    // cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const QString pageName = request.entity ? bw::props::propertyPageName(*request.entity) : QString();
    if (BWPropertyPages::contains(pageName)) {
        // The action editor is made also when actions are off; it is then hidden.
        m_actionView = new BWActionEditor(m_session, this);
        m_actionView->setVisible(m_enableAction);
        layout->addWidget(m_actionView);
        // The action editor has built its first page by now, so relayout() runs for later changes
        // of kind.
        connect(m_actionView, &BWActionEditor::actionChanged, this, &BWPropertyEditorDialog::relayout);
        connect(m_actionView, &BWPropertyViewController::okRequested, this, &BWPropertyEditorDialog::ok);
        m_propertyView = BWPropertyPages::make(pageName, m_session);
        m_propertyView->setObjectName(pageName);
        connect(m_propertyView, &BWPropertyViewController::okRequested, this, &BWPropertyEditorDialog::ok);
        setWindowTitle(m_propertyView->getTitle());
        layout->addWidget(m_propertyView, 1);
    }
    if (request.showOKButton) {
        m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        connect(m_buttons, &QDialogButtonBox::accepted, this, &BWPropertyEditorDialog::ok);
        connect(m_buttons, &QDialogButtonBox::rejected, this, &BWPropertyEditorDialog::cancel);
        layout->addWidget(m_buttons);
    }
}

BWPropertyEditorDialog::~BWPropertyEditorDialog() = default;

void BWPropertyEditorDialog::relayout()
{
    // Inner layouts first, so the window takes the new page's size at once.
    if (m_actionView && m_actionView->layout())
        m_actionView->layout()->activate();
    if (QLayout *l = layout())
        l->activate();
    adjustSize();
}

void BWPropertyEditorDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus starts in the object's page, although the action editor stands above it.
    if (m_propertyView)
        m_propertyView->becomeFirstResponder();
}

bool BWPropertyEditorDialog::validatePages()
{
    // The action page is checked first and its failure ends the check, so the object's page does
    // not add a second alert. A hidden action editor is skipped, as the user could not correct its
    // input.
    if (m_enableAction && m_actionView && !m_actionView->validateInput())
        return false;
    return !m_propertyView || m_propertyView->validateInput();
}

void BWPropertyEditorDialog::ok()
{
    if (!validatePages())
        return;
    // Cleared so that a close event arriving after this does not validate the pages again.
    m_checkInput = false;
    m_retCode = 1;
    done(1);
}

void BWPropertyEditorDialog::cancel()
{
    m_checkInput = false;
    m_session.cancel();
    done(0);
}

void BWPropertyEditorDialog::reject()
{
    // QDialog calls this for Escape, which therefore undoes the edits just as the Cancel button
    // does.
    cancel();
}

void BWPropertyEditorDialog::closeEvent(QCloseEvent *event)
{
    // QDialog::closeEvent() is left out on purpose of the result: it would call reject() and so
    // undo the edits that closing through the title bar keeps.
    if (m_checkInput && !validatePages()) {
        event->ignore();
        return;
    }
    event->accept();
    // An accepted close marks the project as changed without comparing values; there may be no
    // project.
    if (const auto project = BWShare::project())
        project->setIsChanged(true);
    // Still 0 unless ok() has run, so closing through the title bar keeps the edits but reports 0
    // to the caller.
    done(m_retCode);
}

int BWPropertyEditorDialog::present(BWPropertyEditor &request)
{
    BWPropertyEditorDialog dialog(request, QApplication::activeWindow());
    return dialog.exec() == 1 ? 1 : 0;
}

// --- small controls ---

QProgressBar *checkingIndicator(const QString &name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(name);
    // An empty range makes Qt draw a moving busy bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    bar->setAccessibleName(QObject::tr("Checking the video ID"));
    bar->hide();
    return bar;
}

QLineEdit *webVideoKeyInput()
{
    auto *field = new QLineEdit(BWGlobalConfig::getInstance()->webVideoKey());
    field->setObjectName(QStringLiteral("webVideoKey"));
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(QObject::tr("none set: needed to check an ID"));
    field->setAccessibleName(QObject::tr("YouTube data key"));
    // Runs on Return and when the focus leaves the field, so the key is stored at once and does
    // not wait for the dialog's OK.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field] {
        const BWGlobalConfigPtr config = BWGlobalConfig::getInstance();
        if (field->text().trimmed() == config->webVideoKey())
            return;
        config->setWebVideoKey(field->text());
        config->save();
    });
    return field;
}

// --- shared steps of the video pages ---

BWProbedVideo probeAndConvertVideo(QWidget *parent, const QString &source, bw::props::Session *session)
{
    BWProbedVideo result;
    BWVideoImport probe;
    probe.setSource(source);
    result.problem = probe.problem();
    // A file with a problem ends here, with the size still 0 and convertRan false.
    if (!result.problem.isEmpty())
        return result;
    if (probe.isNeedConvert()) {
        BWVideoConvert window(parent);
        window.setSourceFile(source);
        int code = 0;
        const auto run = [&] { code = bw::ui::current().runModal(window); };
        // With a session the window runs inside its tracking of the videos folder; both ways call
        // the same lambda, so code is filled alike.
        if (session)
            session->trackNewFiles(BWProject::currentAssetsPath(QStringLiteral("videos")), run);
        else
            run();
        result.convertRan = true;
        result.converted = code == 1;
        // Read after the run, because the conversion may settle on another name, and while the
        // window still exists.
        result.convertedFile = window.import()->dest();
    }
    result.width = probe.width();
    result.height = probe.height();
    return result;
}

namespace bw::editor {

void installPropertyEditor()
{
    // The pages are registered before the presenter is set, so the first request already finds
    // them.
    registerPropertyPages();
    registerActionPages();
    registerVideoPages();
    BWPropertyEditor::presenter() = &BWPropertyEditorDialog::present;
}

} // namespace bw::editor
