/*
 * Shows the dialogs of an FTP upload, each built over an object that holds the data and makes the
 * decisions. installWindows() stores a function in each object's presenter(), and that function
 * runs the matching dialog modally and returns a result code. Inside a dialog, clicks and typing
 * go to the object, and the object's signals bring back new contents, focus requests and the order
 * to close. The windows keep references to their objects, so an object has to outlive its window.
 * Text fields report through textEdited, which stays silent when the program sets the text, so
 * refilling a form does not write back to the object.
 */
#include "ftpwindows.h"

#include "platform/ui.h"
#include "platform/ui/windowparent.h"
#include "upload/ftpaccounts.h"
#include "upload/ftpfolderselect.h"
#include "upload/ftpuploadprogress.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A dialog shown over its object until it asks to close; answers the code it closed with.
template<class Window, class Model>
int present(Model &model)
{
    // The window lives on the stack and exec() runs its own event loop, so the call returns after
    // the dialog has closed. Leaving the function destroys the window, its child widgets and the
    // connections that depend on them, while the model stays with the caller.
    Window window(model, bw::ui::activeParent());
    return window.exec();
}

// Ties a label to its field so that the letter after the ampersand in the text moves the focus
// there. QFormLayout makes that tie itself for a text label beside a single widget, but not when
// the row's field is a layout, as in the server and folder rows.
QLabel *buddyLabel(const QString &text, QWidget *field, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

// A field for a password: never shown in the clear, never copied out.
QLineEdit *passwordField(QWidget *parent)
{
    // Any echo mode other than Normal makes QLineEdit refuse copy and cut. The hints ask on-screen
    // keyboards and input methods to hide the text, not to store it and not to offer predictions
    // from it.
    auto *field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    return field;
}

// The margins and spacing are set in one place so that all the dialogs here look alike.
void applyMargins(QVBoxLayout *layout)
{
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(12);
}

// Links neighbours in pairs: for a, b, c it calls setTabOrder(a, b) and then setTabOrder(b, c).
// The first widget has no predecessor and is just remembered. The widgets must already belong to
// the same window, since setTabOrder() does not link across windows.
void chainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// The desktop's icon theme comes first; the widget style's folder icon stands in where the theme
// has none. The style belongs to QApplication, so an application object must exist before this is
// called.
QIcon folderIcon()
{
    return QIcon::fromTheme(QStringLiteral("folder"), QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}

} // namespace

namespace bw::uploadui {

// Assigns through the reference that each presenter() returns, so this has to run before the first
// object asks for its window. A second call would just store the same functions again.
void installWindows()
{
    BWFTPUpload::presenter() = [](BWFTPUpload &upload) { return present<BWFTPUploadWindow>(upload); };
    // Here, and for the new-folder and progress dialogs, the code from exec() is dropped and the
    // object's own resultCode() is the answer. The way the window was closed therefore does not
    // decide the result. The other three presenters pass on the dialog's own code.
    BWFTPHostEdit::presenter() = [](BWFTPHostEdit &editor) {
        present<BWFTPHostEditWindow>(editor);
        return editor.resultCode();
    };
    BWFTPFolderSelect::presenter() = [](BWFTPFolderSelect &browser) {
        return present<BWFTPFolderSelectWindow>(browser);
    };
    BWFTPCreateFolder::presenter() = [](BWFTPCreateFolder &dialog) {
        present<BWFTPCreateFolderWindow>(dialog);
        return dialog.resultCode();
    };
    BWFTPUploadProgress::presenter() = [](BWFTPUploadProgress &progress) {
        present<BWFTPUploadProgressWindow>(progress);
        return progress.resultCode();
    };
    BWFTPUploadResult::presenter() = [](BWFTPUploadResult &result) { return present<BWFTPUploadResultWindow>(result); };
}

} // namespace bw::uploadui

// ---- account window ---------------------------------------------------------------------------

BWFTPUploadWindow::BWFTPUploadWindow(BWFTPUpload &upload, QWidget *parent)
    : QDialog(parent), m_model(upload), m_hostList(new QComboBox(this)), m_hostIP(new QLineEdit(this)),
      m_hostPort(new QLineEdit(this)), m_userName(new QLineEdit(this)), m_password(passwordField(this)),
      m_hostName(new QLineEdit(this)), m_remoteFolder(new QLineEdit(this)), m_add(new QPushButton(tr("&Add..."), this)),
      m_edit(new QPushButton(tr("&Edit..."), this)), m_remove(new QPushButton(tr("Re&move"), this)),
      m_browse(new QPushButton(tr("&Browse..."), this)), m_upload(new QPushButton(tr("&Upload"), this))
{
    setObjectName(upload.windowName());
    setWindowTitle(tr("FTP Upload"));

    m_hostList->setObjectName(QStringLiteral("hostList"));
    // The width follows the 20 characters set below and not the longest account name, so one long
    // name cannot stretch the window.
    m_hostList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_hostList->setMinimumContentsLength(20);
    // The validator stops letters and numbers such as 70000 while typing. An empty field or a lone
    // 0 counts as unfinished input and still reaches the model through textEdited, so the model
    // must cope with both.
    m_hostPort->setValidator(new QIntValidator(1, 65535, m_hostPort));
    // Room for seven digits plus 16 pixels for the frame, although a port has five digits at most.
    m_hostPort->setMaximumWidth(m_hostPort->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 16);
    m_hostName->setPlaceholderText(tr("www.example.com"));

    auto *accountRow = new QHBoxLayout;
    accountRow->addWidget(m_hostList, 1);
    accountRow->addWidget(m_add);
    accountRow->addWidget(m_edit);
    accountRow->addWidget(m_remove);

    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(m_hostIP, 1);
    serverRow->addWidget(buddyLabel(tr("P&ort:"), m_hostPort, this));
    serverRow->addWidget(m_hostPort);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_remoteFolder, 1);
    folderRow->addWidget(m_browse);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(buddyLabel(tr("A&ccount:"), m_hostList, this), accountRow);
    form->addRow(buddyLabel(tr("&Server:"), m_hostIP, this), serverRow);
    form->addRow(buddyLabel(tr("User &name:"), m_userName, this), m_userName);
    form->addRow(buddyLabel(tr("&Password:"), m_password, this), m_password);
    form->addRow(buddyLabel(tr("&Web address:"), m_hostName, this), m_hostName);
    form->addRow(buddyLabel(tr("Remote &folder:"), m_remoteFolder, this), folderRow);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Close);
    // The accept role just places the button; the box's accepted signal is not connected. A click
    // goes to startUpload(), and the window stays open until the model emits closeRequested.
    buttons->addButton(m_upload, QDialogButtonBox::AcceptRole);
    m_upload->setDefault(true);
    // Without a publish path there is nothing to send. This is decided once, when the window is
    // built, and not again while it is open.
    m_upload->setEnabled(!upload.publishPath().isEmpty());
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    applyMargins(layout);
    auto *heading = new QLabel(tr("Upload the book \"%1\" to a web site by FTP.").arg(upload.bookName()), this);
    // Plain text keeps a book name that contains angle brackets from being read as markup.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(520);

    // In a dialog, an auto-default button becomes the default when it gets the focus. Turning this
    // off keeps Upload as the button that Enter presses.
    for (QPushButton *button : {m_add, m_edit, m_remove, m_browse})
        button->setAutoDefault(false);
    chainTabOrder({m_hostList, m_add, m_edit, m_remove, m_hostIP, m_hostPort, m_userName, m_password, m_hostName,
                   m_remoteFolder, m_browse});

    using Field = BWFTPUpload::Field;
    // Pairs each edit with the model field it feeds. showSelection() reads the same six fields
    // back, so a new field has to be added in both places.
    const QList<QPair<QLineEdit *, Field>> fields = {
        {m_hostIP, Field::Address},    {m_hostPort, Field::Port},       {m_userName, Field::UserName},
        {m_password, Field::Password}, {m_hostName, Field::WebAddress}, {m_remoteFolder, Field::RemoteFolder}};
    for (const auto &[edit, field] : fields) {
        // The field is copied into the lambda because the loop variable refers into a local list
        // that is gone once the constructor returns. textEdited, unlike textChanged, does not fire
        // for the setText() calls in showSelection().
        connect(edit, &QLineEdit::textEdited, this,
                [this, which = field](const QString &text) { m_model.setField(which, text); });
    }
    // This signal also fires when the program changes the list. With the third account selected,
    // clear() reports -1 and the first addItem() reports 0; without the m_filling test, refilling
    // would move the model's selection to the first account.
    connect(m_hostList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            m_model.selectHost(index);
    });
    connect(m_add, &QPushButton::clicked, &upload, &BWFTPUpload::addHost);
    connect(m_edit, &QPushButton::clicked, &upload, &BWFTPUpload::edit);
    connect(m_remove, &QPushButton::clicked, &upload, &BWFTPUpload::removeHost);
    connect(m_browse, &QPushButton::clicked, &upload, &BWFTPUpload::selectFolder);
    connect(m_upload, &QPushButton::clicked, &upload, &BWFTPUpload::startUpload);
    // A changed set of accounts rebuilds the whole list, while a changed selection just refreshes
    // the index and the fields.
    connect(&upload, &BWFTPUpload::hostsChanged, this, &BWFTPUploadWindow::fillList);
    connect(&upload, &BWFTPUpload::selectionChanged, this, &BWFTPUploadWindow::showSelection);
    connect(&upload, &BWFTPUpload::closeRequested, this, [this] { done(1); });

    fillList();
    m_hostList->setFocus();
}

// Rebuilds the list in the order of hosts(), so that a row number equals the index selectHost()
// and selectedIndex() use. The combo box must therefore stay unsorted. It ends with
// showSelection() because clearing and refilling has lost the current row.
void BWFTPUploadWindow::fillList()
{
    m_filling = true;
    m_hostList->clear();
    for (const BWFTPHostPtr &host : m_model.hosts())
        m_hostList->addItem(host->name());
    m_filling = false;
    showSelection();
}

// Copies the model's state into the widgets. m_filling covers just the index change, since the
// text fields do not report program changes. An index of -1 leaves no account chosen. With no
// accounts, Edit, Remove and the list are disabled, while Add stays available to create the first
// one.
void BWFTPUploadWindow::showSelection()
{
    m_filling = true;
    m_hostList->setCurrentIndex(m_model.selectedIndex());
    m_filling = false;
    using Field = BWFTPUpload::Field;
    m_hostIP->setText(m_model.field(Field::Address));
    m_hostPort->setText(m_model.field(Field::Port));
    m_userName->setText(m_model.field(Field::UserName));
    m_password->setText(m_model.field(Field::Password));
    m_hostName->setText(m_model.field(Field::WebAddress));
    m_remoteFolder->setText(m_model.field(Field::RemoteFolder));
    const bool hasHosts = !m_model.hosts().empty();
    m_edit->setEnabled(hasHosts);
    m_remove->setEnabled(hasHosts);
    m_hostList->setEnabled(hasHosts);
}

// ---- account editor ---------------------------------------------------------------------------

BWFTPHostEditWindow::BWFTPHostEditWindow(BWFTPHostEdit &editor, QWidget *parent)
    : QDialog(parent), m_label(new QLineEdit(this)), m_hostAddress(new QLineEdit(this)), m_port(new QSpinBox(this)),
      m_userName(new QLineEdit(this)), m_password(passwordField(this)), m_url(new QLineEdit(this)),
      m_remoteFolder(new QLineEdit(this)), m_browse(new QPushButton(tr("&Browse..."), this)),
      m_ok(new QPushButton(tr("OK"), this))
{
    setObjectName(editor.windowName());
    setWindowTitle(editor.title());
    // Fetched once: the fields are filled from this account, and each lambda below holds its own
    // copy of the pointer, so the edits go to the account that was current when the window opened.
    const BWFTPHostPtr host = editor.host();

    m_label->setText(host->name());
    m_hostAddress->setText(host->address());
    m_hostAddress->setPlaceholderText(tr("ftp.example.com"));
    // The range has to come before the value. A QSpinBox starts with a maximum of 99, so setting
    // port 2121 first would leave 99 in the field.
    m_port->setRange(1, 65535);
    m_port->setValue(host->port());
    m_userName->setText(host->userName());
    m_password->setText(host->password());
    m_url->setText(host->url());
    m_url->setPlaceholderText(tr("www.example.com"));
    m_remoteFolder->setText(host->remoteFolder());

    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(m_hostAddress, 1);
    serverRow->addWidget(buddyLabel(tr("P&ort:"), m_port, this));
    serverRow->addWidget(m_port);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_remoteFolder, 1);
    folderRow->addWidget(m_browse);
    m_browse->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(buddyLabel(tr("&Name:"), m_label, this), m_label);
    form->addRow(buddyLabel(tr("&Server:"), m_hostAddress, this), serverRow);
    form->addRow(buddyLabel(tr("User na&me:"), m_userName, this), m_userName);
    form->addRow(buddyLabel(tr("&Password:"), m_password, this), m_password);
    form->addRow(buddyLabel(tr("&Web address:"), m_url, this), m_url);
    form->addRow(buddyLabel(tr("Remote &folder:"), m_remoteFolder, this), folderRow);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_ok->setDefault(true);
    // Cancel closes the dialog directly, without a call to the editor. The window keeps no copy of
    // the values the account had when it opened.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    applyMargins(layout);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(480);
    chainTabOrder({m_label, m_hostAddress, m_port, m_userName, m_password, m_url, m_remoteFolder, m_browse});

    // The fields change the account as they are typed.
    connect(m_label, &QLineEdit::textEdited, this, [host](const QString &t) { host->setName(t); });
    connect(m_hostAddress, &QLineEdit::textEdited, this, [host](const QString &t) { host->setAddress(t); });
    // valueChanged fires for program changes too, unlike textEdited. Connecting it after
    // setValue() keeps the initial filling from being written back to the account.
    connect(m_port, &QSpinBox::valueChanged, this, [host](int port) { host->setPort(port); });
    connect(m_userName, &QLineEdit::textEdited, this, [host](const QString &t) { host->setUserName(t); });
    connect(m_password, &QLineEdit::textEdited, this, [host](const QString &t) { host->setPassword(t); });
    connect(m_url, &QLineEdit::textEdited, this, [host](const QString &t) { host->setUrl(t); });
    connect(m_remoteFolder, &QLineEdit::textEdited, this, [host](const QString &t) { host->setRemoteFolder(t); });

    // OK does not close the dialog by itself. The editor decides, and answers with closeRequested
    // or with a request to put the focus on the name or the address.
    connect(m_ok, &QPushButton::clicked, &editor, &BWFTPHostEdit::ok);
    // No signal tells this window about a newly chosen folder, so the field is read again from the
    // account once selectFolder() has returned. The setText() call does not trigger the textEdited
    // handler above.
    connect(m_browse, &QPushButton::clicked, this, [this, &editor, host] {
        editor.selectFolder();
        m_remoteFolder->setText(host->remoteFolder());
    });
    connect(&editor, &BWFTPHostEdit::focusName, m_label, [this] { m_label->setFocus(); });
    connect(&editor, &BWFTPHostEdit::focusAddress, m_hostAddress, [this] { m_hostAddress->setFocus(); });
    connect(&editor, &BWFTPHostEdit::closeRequested, this, [this](int code) { done(code); });
    m_label->setFocus();
}

// ---- remote folder browser --------------------------------------------------------------------

BWFTPFolderSelectWindow::BWFTPFolderSelectWindow(BWFTPFolderSelect &browser, QWidget *parent)
    : QDialog(parent), m_browser(browser), m_path(new QLabel(this)), m_status(new QLabel(this)),
      m_list(new QListWidget(this)), m_back(new QPushButton(tr("&Back"), this)),
      m_newFolder(new QPushButton(tr("&New Folder..."), this)), m_done(new QPushButton(tr("Done"), this))
{
    setObjectName(browser.windowName());
    setWindowTitle(tr("Choose Remote Folder"));
    // The path is made of names from the server, so it is shown literally and not read as markup.
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);
    QFont pathFont = m_path->font();
    pathFont.setBold(true);
    m_path->setFont(pathFont);
    m_status->setTextFormat(Qt::PlainText);
    m_back->setIcon(QIcon::fromTheme(QStringLiteral("go-up"), style()->standardIcon(QStyle::SP_FileDialogToParent)));
    m_back->setToolTip(tr("Go to the enclosing folder (Alt+Up)"));
    m_list->setObjectName(QStringLiteral("hostList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view measure one row and reuse the size, which keeps folders with many entries
    // quick to lay out.
    m_list->setUniformItemSizes(true);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_back);
    pathRow->addWidget(m_path, 1);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_newFolder, QDialogButtonBox::ActionRole);
    buttons->addButton(m_done, QDialogButtonBox::AcceptRole);
    m_done->setDefault(true);
    m_back->setAutoDefault(false);
    m_newFolder->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    applyMargins(layout);
    layout->addLayout(pathRow);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_status);
    layout->addWidget(buttons);
    setMinimumSize(420, 360);
    chainTabOrder({m_list, m_back, m_newFolder, m_done});

    auto *up = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this);
    connect(up, &QShortcut::activated, &browser, &BWFTPFolderSelect::back);
    connect(m_back, &QPushButton::clicked, &browser, &BWFTPFolderSelect::back);
    connect(m_newFolder, &QPushButton::clicked, &browser, &BWFTPFolderSelect::newFolder);
    // The row is passed on as the index into the browser's items(). That holds as long as
    // fillList() adds one row per item in the same order and the list is not sorted.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { m_browser.enterFolder(m_list->row(item)); });
    connect(&browser, &BWFTPFolderSelect::itemsChanged, this, &BWFTPFolderSelectWindow::fillList);
    connect(&browser, &BWFTPFolderSelect::pathChanged, m_path, &QLabel::setText);
    // Switches the window between waiting and ready. Back gets a second test because the root has
    // no parent: with "/" and canChange true, the list and New Folder are on and Back is off; with
    // "/books" all three are on. Back is worked out here and not on pathChanged, so path() must be
    // up to date when the signal arrives. The list takes the focus again because a disabled widget
    // loses it.
    const auto enable = [this](bool canChange) {
        for (QWidget *w : std::initializer_list<QWidget *>{m_list, m_back, m_newFolder})
            w->setEnabled(canChange);
        m_back->setEnabled(canChange && m_browser.path() != QLatin1String("/"));
        m_status->setText(canChange ? QString() : tr("Loading..."));
        if (canChange)
            m_list->setFocus();
    };
    connect(&browser, &BWFTPFolderSelect::canChangeFolderChanged, this, enable);
    // An empty path means that no folder is known yet; pathChanged replaces the text later.
    m_path->setText(browser.path().isEmpty() ? tr("Connecting...") : browser.path());
    // The browser may have made progress before the connections above existed, so its present
    // items and state are fetched once by hand.
    fillList();
    enable(browser.canChangeFolder());
}

// clear() deletes the old rows, and the list widget takes ownership of each new one. An empty
// folder simply leaves the list blank.
void BWFTPFolderSelectWindow::fillList()
{
    m_list->clear();
    for (const bw::ftp::RemoteFile &item : m_browser.items())
        m_list->addItem(new QListWidgetItem(folderIcon(), item.name));
}

// ---- new-folder dialog ------------------------------------------------------------------------

BWFTPCreateFolderWindow::BWFTPCreateFolderWindow(BWFTPCreateFolder &dialog, QWidget *parent)
    : QDialog(parent), m_input(new QLineEdit(this)), m_ok(new QPushButton(tr("OK"), this))
{
    setObjectName(dialog.windowName());
    setWindowTitle(tr("New Folder"));
    m_input->setText(dialog.input());
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(buddyLabel(tr("Folder &name:"), m_input, this), m_input);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_ok->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    applyMargins(layout);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);

    connect(m_input, &QLineEdit::textEdited, this, [&dialog](const QString &text) { dialog.setInput(text); });
    // OK and Cancel both go to the object, which closes the window through closeRequested. That
    // lets it keep the dialog open and ask for the input again instead.
    connect(m_ok, &QPushButton::clicked, &dialog, &BWFTPCreateFolder::ok);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &BWFTPCreateFolder::cancel);
    // Selecting the whole name lets the next keystroke replace it.
    connect(&dialog, &BWFTPCreateFolder::focusInput, this, [this] {
        m_input->setFocus();
        m_input->selectAll();
    });
    connect(&dialog, &BWFTPCreateFolder::closeRequested, this, [this](int code) { done(code); });
    m_input->setFocus();
}

// ---- upload progress --------------------------------------------------------------------------

BWFTPUploadProgressWindow::BWFTPUploadProgressWindow(BWFTPUploadProgress &progress, QWidget *parent)
    : QDialog(parent), m_progress(progress), m_info(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_start(new QPushButton(tr("&Start"), this)), m_abort(new QPushButton(tr("&Abort"), this)),
      m_cancel(new QPushButton(tr("Cancel"), this))
{
    setObjectName(progress.windowName());
    setWindowTitle(tr("Uploading"));
    // Both values are filled in by a single arg() call. With two chained calls, a book name
    // containing "%2" would have the address inserted into it.
    auto *heading = new QLabel(tr("Uploading \"%1\" to %2").arg(progress.bookName(), progress.host()->address()), this);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setObjectName(QStringLiteral("uploadingInfo"));
    m_info->setMinimumWidth(360);
    m_bar->setRange(0, 100);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_abort);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    // With no default and no auto-default button, Enter presses nothing, so a stray key neither
    // starts nor stops the upload.
    for (QPushButton *button : {m_start, m_abort, m_cancel})
        button->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    applyMargins(layout);
    layout->addWidget(heading);
    layout->addWidget(m_info);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setMinimumWidth(440);

    // Reads the whole display from the object each time, so one changed signal is enough for text,
    // bar and buttons. The bar's range is 0 to 100, and QProgressBar ignores a value outside it.
    const auto show = [this] {
        m_info->setText(m_progress.uploadingInfo());
        m_bar->setValue(m_progress.progress());
        m_start->setEnabled(m_progress.startEnabled());
        m_abort->setEnabled(m_progress.abortEnabled());
    };
    show();
    connect(&progress, &BWFTPUploadProgress::changed, this, show);
    connect(m_start, &QPushButton::clicked, &progress, &BWFTPUploadProgress::startUpload);
    connect(m_abort, &QPushButton::clicked, &progress, &BWFTPUploadProgress::abort);
    connect(m_cancel, &QPushButton::clicked, &progress, &BWFTPUploadProgress::canacel);
    // A closeRequested sent before this line is missed, which is why finished() is tested next.
    // That close is queued because exec() has not started yet: a done() called here would come
    // before the dialog is shown, whereas the queued one runs inside exec()'s event loop.
    connect(&progress, &BWFTPUploadProgress::closeRequested, this, [this](int code) { done(code); });
    // An upload that ended before the window showed closes it at once.
    if (progress.finished())
        QMetaObject::invokeMethod(
            this, [this] { done(m_progress.resultCode()); }, Qt::QueuedConnection);
}

// Does not call QDialog::reject(), so the window stays open until the object emits closeRequested.
// The closing itself goes through done(), which does not come back here.
void BWFTPUploadProgressWindow::reject()
{
    m_progress.canacel();
}

// ---- upload result ----------------------------------------------------------------------------

BWFTPUploadResultWindow::BWFTPUploadResultWindow(BWFTPUploadResult &result, QWidget *parent)
    : QDialog(parent), m_urlLink(new QLabel(this)), m_bookTitle(new QLabel(result.bookTitle(), this)),
      m_remoteFolder(new QLabel(result.remoteFolder(), this)), m_view(new QPushButton(tr("&View Online"), this)),
      m_copy(new QPushButton(tr("&Copy Address"), this))
{
    setObjectName(result.windowName());
    setWindowTitle(tr("Upload Finished"));

    QFont strong = font();
    strong.setBold(true);
    strong.setPointSize(16);
    for (QLabel *label : {m_bookTitle, m_remoteFolder}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(strong);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    const QString url = result.url();
    m_urlLink->setObjectName(QStringLiteral("urlLink"));
    // The address is shown as a link, so it is escaped for both the attribute and the visible
    // text; a quote or an ampersand in it would otherwise break the markup. Filling both places in
    // one arg() call also keeps a sequence such as "%2F" in the address from being taken for a
    // place marker.
    m_urlLink->setTextFormat(Qt::RichText);
    m_urlLink->setTextInteractionFlags(Qt::TextBrowserInteraction);
    m_urlLink->setText(url.isEmpty()
                           ? tr("<i>No web address is set for this account.</i>")
                           : QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), url.toHtmlEscaped()));
    // QLabel does not open links itself unless told to, so a click on the link arrives here and
    // takes the same path as View Online.
    connect(m_urlLink, &QLabel::linkActivated, &result, [&result] { result.viewOnline(); });

    auto *heading = new QLabel(tr("The book has been uploaded."), this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(tr("Book:"), m_bookTitle);
    form->addRow(tr("Remote folder:"), m_remoteFolder);
    form->addRow(tr("Web address:"), m_urlLink);

    // Without an address there is no page to open; the link label shows a note in its place.
    m_view->setEnabled(!url.isEmpty());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(m_view, QDialogButtonBox::ActionRole);
    buttons->addButton(m_copy, QDialogButtonBox::ActionRole);
    m_view->setDefault(true);
    // The Close button has the reject role, so its click arrives as rejected and ends the dialog
    // with 1. Escape goes through QDialog::reject() instead and gives 0.
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(1); });
    connect(m_view, &QPushButton::clicked, &result, &BWFTPUploadResult::viewOnline);
    connect(m_copy, &QPushButton::clicked, &result, &BWFTPUploadResult::copyToClipboard);

    auto *layout = new QVBoxLayout(this);
    applyMargins(layout);
    layout->addWidget(heading);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(520);
}
