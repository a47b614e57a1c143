/*
 * Shows a modal window that edits an object and, if allowed, its action. installPropertyEditor()
 * registers present(), which builds the dialog from a request, runs it and returns 1 when it was
 * accepted and 0 otherwise. The action editor and the object's page share the dialog's session. OK
 * and the pages' okRequested signals lead to ok(), which ends the dialog only if the pages accept
 * their input, while cancel() also cancels the session.
 */
#include "editor/properties/propertyeditor.h"

#include "editor/core/requests.h"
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
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The page of an object's kind, named as the kind's page is.
BWPropertyViewController *objectPage(const BWEntity &entity, bw::props::Session &session)
{
    namespace pages = bw::editor::pages;
    BWPropertyViewController *page = nullptr;
    switch (entity.kind()) {
    case BWEntity::Kind::Link:
        page = pages::link(session);
        break;
    case BWEntity::Kind::Button:
        page = pages::button(session);
        break;
    case BWEntity::Kind::Video:
        page = pages::video(session);
        break;
    case BWEntity::Kind::Audio:
        page = pages::audio(session);
        break;
    case BWEntity::Kind::Gallery:
        page = pages::gallery(session);
        break;
    }
    if (page)
        page->setObjectName(bw::props::propertyPageName(entity));
    return page;
}

// The page of the action kind in row index of the kinds' list.
BWPropertyViewController *actionPage(int index, bw::props::Session &session)
{
    namespace pages = bw::editor::pages;
    const std::optional<BWAction::Kind> kind = BWAction::kindOfAction(index);
    if (!kind)
        return nullptr;
    BWPropertyViewController *page = nullptr;
    switch (*kind) {
    case BWAction::Kind::Weblink:
        page = pages::weblink(session);
        break;
    case BWAction::Kind::GotoPage:
        page = pages::gotoPage(session);
        break;
    case BWAction::Kind::Email:
        page = pages::email(session);
        break;
    case BWAction::Kind::PlayAudio:
        page = pages::playAudio(session);
        break;
    case BWAction::Kind::PlayVideo:
        page = pages::playVideo(session);
        break;
    case BWAction::Kind::OpenImage:
        page = pages::openImage(session);
        break;
    case BWAction::Kind::DisplayMessage:
        page = pages::displayMessage(session);
        break;
    }
    // The page is used without a test, so a new action kind needs its own case above.
    page->setObjectName(bw::props::actionPageName(index));
    return page;
}

} // namespace

// --- action editor ---

BWActionEditor::BWActionEditor(bw::props::Session &session, QWidget *parent) : BWPropertyViewController(session, parent)
{
    setObjectName(QStringLiteral("BWActionEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new QFormLayout;
    m_actionList = new QComboBox;
    m_actionList->setObjectName(QStringLiteral("actionList"));
    // Items are added in index order, so a row of the list is also the index that kindOfAction()
    // and actionPageName() take.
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
    // The signal is not connected yet, so kindChanged() is called directly below. Relying on the
    // signal would miss row 0, which became current with the first item and sends no change.
    m_actionList->setCurrentIndex(kind);
    kindChanged(kind);
    session.setUpdateAction(true);
    connect(m_actionList, &QComboBox::currentIndexChanged, this, &BWActionEditor::kindChanged);
}

void BWActionEditor::kindChanged(int index)
{
    // A null action means there is no page to show, so the frame is hidden. Otherwise the session
    // already has the new kind when actionPage() builds the page from it.
    if (session().chooseKind(index).isNull()) {
        m_contentView->hide();
        emit actionChanged();
        return;
    }
    // Deleting the old page also takes it out of the layout. On the first call the pointer is
    // null, and deleting null does nothing.
    delete m_actionView.data();
    m_actionView = actionPage(index, session());
    // Passing the signal on lets the dialog connect once to this editor, although its pages come
    // and go.
    connect(m_actionView, &BWPropertyViewController::okRequested, this, &BWPropertyViewController::okRequested);
    m_contentLayout->addWidget(m_actionView);
    m_contentView->show();
    // Sent last, so that relayout() measures the window with the new page already shown.
    emit actionChanged();
}

bool BWActionEditor::validateInput()
{
    return m_actionView ? m_actionView->validateInput() : true;
}

// --- the window ---

BWPropertyEditorDialog::BWPropertyEditorDialog(BWPropertyEditor &request, QWidget *parent)
    : QDialog(parent), m_session(request.entity), m_enableAction(request.enableAction)
{
    setObjectName(QStringLiteral("BWPropertyEditor"));
    setWindowTitle(tr("Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    if (request.entity) {
        // The action editor is made also when actions are off; it is then hidden.
        m_actionView = new BWActionEditor(m_session, this);
        m_actionView->setVisible(m_enableAction);
        layout->addWidget(m_actionView);
        connect(m_actionView, &BWActionEditor::actionChanged, this, &BWPropertyEditorDialog::relayout);
        connect(m_actionView, &BWPropertyViewController::okRequested, this, &BWPropertyEditorDialog::ok);
        m_propertyView = objectPage(*request.entity, m_session);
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
    // The focus goes to the object's page, although the action list stands above it.
    if (m_propertyView)
        m_propertyView->becomeFirstResponder();
}

bool BWPropertyEditorDialog::validatePages()
{
    // A hidden action editor is not asked. If the action's page refuses, the object's page is not
    // asked either, so nothing it would save is saved.
    if (m_enableAction && m_actionView && !m_actionView->validateInput())
        return false;
    return !m_propertyView || m_propertyView->validateInput();
}

void BWPropertyEditorDialog::ok()
{
    if (!validatePages())
        return;
    // Cleared before done(), so that a close event does not check the input a second time.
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
    // QDialog calls this for the Escape key, which therefore acts like the Cancel button.
    cancel();
}

void BWPropertyEditorDialog::closeEvent(QCloseEvent *event)
{
    // Input that fails keeps the window open. QDialog::closeEvent() is not called, because it
    // would go through reject() to cancel().
    if (m_checkInput && !validatePages()) {
        event->ignore();
        return;
    }
    event->accept();
    if (const auto project = BWShare::project())
        project->setIsChanged(true);
    done(m_retCode);
}

int BWPropertyEditorDialog::present(BWPropertyEditor &request)
{
    BWPropertyEditorDialog dialog(request, QApplication::activeWindow());
    // The dialog lives on the stack, so its pages are gone once the result is returned.
    return dialog.exec() == 1 ? 1 : 0;
}

namespace bw::editor {

// Must run before the first request is to be shown by this window.
void installPropertyEditor()
{
    BWPropertyEditor::presenter() = &BWPropertyEditorDialog::present;
}

} // namespace bw::editor
