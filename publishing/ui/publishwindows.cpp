/*
 * Supplies the modal dialogs of publishing: progress, result, the app builder offer and the PDF
 * password. installWindows() registers a presenter for each of the matching objects; a presenter
 * builds the dialog on the stack, runs it and returns its code. The dialogs work on the object
 * passed in by reference, so it must outlive them, as it does during a presenter call. Buttons
 * call back into that object, and in the progress and password dialogs its state decides when and
 * with what code the window closes.
 */
#include "publishwindows.h"

#include "model/share.h"
#include "platform/ui.h"
#include "platform/ui/windowparent.h"
#include "publishing/publishprogress.h"
#include "publishing/publishresult.h"
#include "publishing/vectorexport.h"
#include "upload/ui/ftpwindows.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both parts are escaped, so an ampersand or angle bracket in a folder name shows as typed and a
// quote cannot end the href attribute.
QString linkText(const QString &href, const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(href.toHtmlEscaped(), text.toHtmlEscaped());
}

// A link that opens its address with the desktop, selectable, eliding nothing: long paths wrap.
QLabel *makeLink(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setWordWrap(true);
    // The label emits linkActivated instead of opening the address itself, which sends every click
    // through the current ui object. The label is also the context, so the connection ends with
    // it.
    QObject::connect(label, &QLabel::linkActivated, label, [](const QString &url) { bw::ui::current().openUrl(url); });
    return label;
}

} // namespace

namespace bw::publishui {

// Each BWPublishPanel calls this on construction, so it may run more than once. The presenters
// below capture nothing and carry no state from one registration to the next.
void installWindows()
{
    bw::uploadui::installWindows();
    BWPublishProgress::setPresenter([](BWPublishProgress &progress) {
        BWPublishProgressWindow window(progress, bw::ui::activeParent());
        // The window exists and is connected before the run starts, so it hears the run's signals
        // from the first one on.
        progress.start();
        return window.exec();
    });
    BWPublishResult::setPresenter([](BWPublishResult &result) {
        BWPublishResultWindow window(result, bw::ui::activeParent());
        return window.exec();
    });
    BWMoxelby::setPresenter([](BWMoxelby &offer) {
        BWMoxelbyWindow window(offer, bw::ui::activeParent());
        return window.exec();
    });
    BWPDFPasswordInput::setPresenter([](BWPDFPasswordInput &input) {
        BWPDFPasswordWindow window(input, bw::ui::activeParent());
        return window.exec();
    });
}

} // namespace bw::publishui

// ---- progress -----------------------------------------------------------------------------

BWPublishProgressWindow::BWPublishProgressWindow(BWPublishProgress &progress, QWidget *parent)
    : QDialog(parent), m_progress(progress), m_info(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(tr("Cancel"), this))
{
    setObjectName(progress.windowName());
    setWindowTitle(tr("Publishing"));
    setModal(true);
    // Status and percentage are read once here because the signals connected below report only
    // later changes.
    m_info->setText(progress.info().isEmpty() ? tr("Preparing...") : progress.info());
    m_info->setMinimumWidth(360);
    m_info->setObjectName(QStringLiteral("status"));
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setRange(0, 100);
    m_bar->setValue(progress.progress());
    // Push buttons in a dialog are auto-default, so without this Enter could press Cancel and stop
    // the run.
    m_cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(m_info);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(&progress, &BWPublishProgress::infoChanged, m_info, &QLabel::setText);
    connect(&progress, &BWPublishProgress::progressChanged, m_bar, &QProgressBar::setValue);
    // The cancelling state is shown when the run reports it, not on the click, so a cancel that
    // came through reject() looks the same.
    connect(&progress, &BWPublishProgress::cancellingChanged, this, [this](bool cancelling) {
        m_cancel->setEnabled(!cancelling);
        if (cancelling)
            m_info->setText(tr("Cancelling..."));
    });
    connect(m_cancel, &QPushButton::clicked, &progress, &BWPublishProgress::cancel);
    connect(&progress, &BWPublishProgress::ended, this, [this](int code) { done(code); });
    // A run that has already ended will not emit ended for this window. done() is queued because a
    // call before exec() would be lost and exec() would then wait without end; queued, it runs
    // inside the loop of exec().
    if (progress.hasEnded())
        QMetaObject::invokeMethod(
            this, [this] { done(m_progress.code()); }, Qt::QueuedConnection);
}

// Esc and the title bar's close button arrive here. During the run they only ask for a cancel, and
// the window stays until ended calls done(). After the end it closes with the run's own code, not
// the fixed 0 of QDialog::reject().
void BWPublishProgressWindow::reject()
{
    if (m_progress.hasEnded()) {
        done(m_progress.code());
        return;
    }
    m_progress.cancel();
}

// ---- result -------------------------------------------------------------------------------

BWPublishResultWindow::BWPublishResultWindow(BWPublishResult &result, QWidget *parent)
    : QDialog(parent), m_publishPathLink(makeLink(this)), m_offlinePathLink(makeLink(this)),
      m_offlineTitle(new QLabel(tr("Offline files:"), this)), m_open(new QPushButton(tr("&Open Book"), this)),
      m_show(new QPushButton(tr("&Show in Folder"), this)), m_eBook(new QPushButton(tr("Show &E-book"), this)),
      m_upload(new QPushButton(tr("&Upload..."), this)), m_app(new QPushButton(tr("Create &App..."), this)),
      m_notices(new QLabel(this))
{
    m_notices->setObjectName(QStringLiteral("notices"));
    m_notices->setTextFormat(Qt::PlainText);
    m_notices->setWordWrap(true);
    setObjectName(result.windowName());
    setWindowTitle(tr("Publication Finished"));

    auto *heading = new QLabel(tr("Your publication \"%1\" has been published.").arg(result.bookName()), this);
    // The book name is free text. The label's default format would guess, and could render a name
    // containing tags as rich text.
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setWordWrap(true);

    // The link opens the URL, while the visible text is the path with the platform's separators:
    // on Windows, C:/Books/A is shown with backslashes.
    m_publishPathLink->setText(linkText(result.publishPathUrl(), QDir::toNativeSeparators(result.publishPath())));
    m_offlinePathLink->setText(linkText(result.offlinePathUrl(), QDir::toNativeSeparators(result.offlinePath())));
    auto *form = new QFormLayout;
    form->addRow(tr("Book folder:"), m_publishPathLink);
    form->addRow(m_offlineTitle, m_offlinePathLink);
    const bool offline = result.showOffline();
    // Both cells of the form row are hidden together, otherwise the title would stand there
    // without its link.
    m_offlineTitle->setVisible(offline);
    m_offlinePathLink->setVisible(offline);

    // What was not made, and why.
    m_notices->setText(result.notices().join(QLatin1Char('\n')));
    m_notices->setVisible(!result.notices().isEmpty());

    // Showing and enabling are separate: when showEBook() is true but eBookFile() is empty, the
    // button is visible but cannot be pressed.
    m_eBook->setVisible(result.showEBook());
    m_eBook->setEnabled(!result.eBookFile().isEmpty());

    auto *row = new QHBoxLayout;
    for (QPushButton *button : {m_open, m_show, m_eBook, m_upload, m_app}) {
        // Keeps Enter from making one of these actions the dialog's default. Space still presses
        // the button that has the focus.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    row->addStretch(1);

    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected, yet the window answers 1.
    connect(close, &QDialogButtonBox::rejected, this, [this] { done(1); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addWidget(m_notices);
    layout->addLayout(row);
    layout->addWidget(close);
    setMinimumWidth(560);

    // None of these connections closes the window, so several actions can be used one after
    // another.
    connect(m_open, &QPushButton::clicked, &result, &BWPublishResult::preview);
    connect(m_show, &QPushButton::clicked, &result, &BWPublishResult::openInFinder);
    connect(m_eBook, &QPushButton::clicked, &result, &BWPublishResult::openEBookFolder);
    connect(m_upload, &QPushButton::clicked, &result, &BWPublishResult::upload);
    connect(m_app, &QPushButton::clicked, &result, &BWPublishResult::createApp);
    m_open->setFocus();
}

// ---- the app builder offer ------------------------------------------------------------------

BWMoxelbyWindow::BWMoxelbyWindow(BWMoxelby &offer, QWidget *parent)
    : QDialog(parent), m_download(new QPushButton(tr("&Download"), this)), m_help(new QPushButton(tr("&Help"), this))
{
    setObjectName(offer.windowName());
    setWindowTitle(QStringLiteral("Moxelby"));
    auto *text = new QLabel(tr("Moxelby is not installed.\n\nMoxelby makes an app for phones and tablets of a book "
                               "published with mobile support. Download it, then press Create App again."),
                            this);
    text->setWordWrap(true);
    // Without an address there is nothing to open, so the button stays visible but disabled. Help
    // follows the same rule.
    m_download->setEnabled(!BWMoxelby::downloadUrl().isEmpty());
    m_help->setEnabled(!BWMoxelby::helpUrl().isEmpty());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Buttons with the action or help role emit neither accepted nor rejected, so pressing them
    // leaves the window open. Close ends it with 0.
    buttons->addButton(m_download, QDialogButtonBox::ActionRole);
    buttons->addButton(m_help, QDialogButtonBox::HelpRole);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(0); });
    connect(m_download, &QPushButton::clicked, this, [&offer] { offer.downloadClick(); });
    connect(m_help, &QPushButton::clicked, this, [&offer] { offer.helpClick(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->addWidget(text);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// ---- the password of a protected PDF ---------------------------------------------------------

BWPDFPasswordWindow::BWPDFPasswordWindow(BWPDFPasswordInput &input, QWidget *parent)
    : QDialog(parent), m_input(input), m_password(new QLineEdit(this)), m_ok(new QPushButton(tr("OK"), this)),
      m_cancel(new QPushButton(tr("Cancel"), this))
{
    setObjectName(input.windowName());
    setWindowTitle(tr("Password"));
    auto *text = new QLabel(tr("The PDF file \"%1\" is protected by a password.").arg(input.pdfFile()), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    m_password->setEchoMode(QLineEdit::Password);
    // Starts from the password the input object already holds, shown masked like typed text.
    m_password->setText(input.password());
    auto *label = new QLabel(tr("&Password:"), this);
    label->setBuddy(m_password);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(label, m_password);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    // Both roles lead to the overrides below, so the input object is told before the window
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &BWPDFPasswordWindow::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BWPDFPasswordWindow::reject);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(380);
    m_password->setFocus();
}

// The password is stored before ok() so that ok() can work with it. If the input is not closed
// afterwards, the window stays open with the text kept and the focus back in the field for another
// try. QDialog::accept() is not called, as it would close at once with a fixed code.
void BWPDFPasswordWindow::accept()
{
    m_input.setPassword(m_password->text());
    m_input.ok();
    if (m_input.isClosed())
        done(m_input.windowWillClose());
    else
        m_password->setFocus();
}

// Unlike accept(), this closes in every case. cancel() comes first, so the code from
// windowWillClose() is read after the input has been cancelled.
void BWPDFPasswordWindow::reject()
{
    m_input.cancel();
    done(m_input.windowWillClose());
}
