/*
 * Builds the whole view once in the constructor and afterwards rebuilds just the list of recent
 * books. Clicks on the first actions and on the books go to the editor controller, except for
 * publishing, which is posted as a notification; the links go to the current ui. updateRecent()
 * runs at the end of the constructor, on DocumentChange notifications and whenever the view is
 * shown, and it relies on the stretch that ends the recent layout. The editor and the project are
 * plain pointers used without a null check, so both must be there as long as the view is.
 */
#include "welcomeview.h"

#include "editor/core/editorcontroller.h"
#include "editor/core/welcome.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Takes the icon by its name in the desktop's icon theme, and the style's standard icon where the
// theme has none of that name.
QIcon themeIcon(const char *name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Width that a recent book's path is shortened to (the full path is its tool tip).
constexpr int kRecentTextWidth = 360;

} // namespace

BWWelcomeView::BWWelcomeView(BWEditorController *editor, BWProject *project, QWidget *parent)
    : QFrame(parent), m_editor(editor), m_project(project)
{
    setObjectName(QStringLiteral("welcomeView"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 18);
    layout->setSpacing(14);

    auto *title = new QLabel(tr("Welcome to %1").arg(BWShare::productName()), this);
    title->setObjectName(QStringLiteral("welcomeTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *columns = new QGridLayout;
    columns->setHorizontalSpacing(36);
    columns->setVerticalSpacing(6);
    layout->addLayout(columns);

    // The first actions.
    columns->addWidget(heading(tr("Start"), this), 0, 0);
    auto *start = new QVBoxLayout;
    start->setSpacing(4);
    QPushButton *newProject =
        makeButton(QStringLiteral("newProject"), tr("New Book"), themeIcon("document-new", QStyle::SP_FileIcon));
    QPushButton *openProject = makeButton(QStringLiteral("openProject"), tr("Open Book..."),
                                          themeIcon("document-open", QStyle::SP_DialogOpenButton));
    QPushButton *addPDF = makeButton(QStringLiteral("step1AddPDF"), tr("Add PDF..."),
                                     themeIcon("list-add", QStyle::SP_FileDialogNewFolder));
    QPushButton *publish =
        makeButton(QStringLiteral("step2Publish"), tr("Publish"), themeIcon("document-send", QStyle::SP_ArrowUp));
    for (QPushButton *button : {newProject, openProject, addPDF, publish})
        start->addWidget(button);
    start->addStretch();
    columns->addLayout(start, 1, 0);
    // With the editor as context, these connections end when either the button or the editor is
    // destroyed.
    connect(newProject, &QPushButton::clicked, m_editor, [this] { m_editor->newDocument(); });
    connect(openProject, &QPushButton::clicked, m_editor, [this] { m_editor->loadDocument(); });
    connect(addPDF, &QPushButton::clicked, m_editor, [this] { m_editor->addPDF(); });
    // Nothing is called directly here: what happens depends on who observes Publish.
    connect(publish, &QPushButton::clicked, this,
            [] { bw::NotificationCenter::defaultCenter().post(bw::notes::Publish); });

    // The recent books.
    columns->addWidget(heading(tr("Recent Books"), this), 0, 1);
    auto *recentBox = new QWidget(this);
    recentBox->setObjectName(QStringLiteral("recentFiles"));
    m_recentLayout = new QVBoxLayout(recentBox);
    m_recentLayout->setContentsMargins(0, 0, 0, 0);
    m_recentLayout->setSpacing(2);
    m_noRecent = new QLabel(tr("No books opened yet."), recentBox);
    m_noRecent->setObjectName(QStringLiteral("noRecentFiles"));
    m_noRecent->setEnabled(false);
    m_recentLayout->addWidget(m_noRecent);
    // Has to stay the last item: updateRecent() inserts each book just before it, which keeps the
    // books at the top.
    m_recentLayout->addStretch();
    recentBox->setMinimumWidth(300);
    columns->addWidget(recentBox, 1, 1);
    columns->setColumnStretch(1, 1);

    // The help links (hidden when the bundle names no address), the version and the switch.
    auto *links = new QHBoxLayout;
    links->setSpacing(12);
    QPushButton *gettingStarted = makeButton(QStringLiteral("gettingStarted"), tr("Getting Started..."),
                                             themeIcon("help-contents", QStyle::SP_DialogHelpButton));
    // Before the first book is opened it is the one thing to look at first.
    if (BWWelcome::showGettingStarted()) {
        QFont bold = gettingStarted->font();
        bold.setBold(true);
        gettingStarted->setFont(bold);
    }
    connect(gettingStarted, &QPushButton::clicked, m_editor, [this] { BWWelcome::runGettingStarted(*m_editor); });
    links->addWidget(gettingStarted);
    links->addWidget(makeLink(QStringLiteral("openHelp"), tr("User Manual"), BWWelcome::manualAddress()));
    links->addWidget(makeLink(QStringLiteral("stepByStep"), tr("Tutorials"), BWWelcome::tutorialsAddress()));
    QPushButton *info =
        makeLink(QStringLiteral("moreInfomationButton"), tr("More Information"), BWWelcome::webSiteAddress());
    info->setIcon(themeIcon("help-about", QStyle::SP_MessageBoxInformation));
    links->addWidget(info);
    links->addStretch();
    layout->addLayout(links);

    auto *bottom = new QHBoxLayout;
    m_neverShow = new QCheckBox(tr("Don't show the Welcome Screen again"), this);
    m_neverShow->setObjectName(QStringLiteral("neverShow"));
    // The box says the opposite of the setting, so showWelcome() true leaves it clear. It is set
    // before toggled is connected, so this first value is not written back to the project.
    m_neverShow->setChecked(!m_project->config()->showWelcome());
    connect(m_neverShow, &QCheckBox::toggled, this,
            [this](bool checked) { BWWelcome::setNeverShow(*m_project, checked); });
    bottom->addWidget(m_neverShow);
    bottom->addStretch();
    auto *version = new QLabel(BWWelcome::versionTitle(), this);
    version->setObjectName(QStringLiteral("versionButton"));
    version->setEnabled(false);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(version);
    layout->addLayout(bottom);

    m_observers.add(bw::notes::DocumentChange, nullptr, [this](const bw::Notification &) { updateRecent(); });
    updateRecent();
}

QPushButton *BWWelcomeView::makeButton(const QString &name, const QString &text, const QIcon &icon)
{
    auto *button = new QPushButton(icon, text, this);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 8px; }"));
    return button;
}

// An empty address gives a hidden button rather than none, so callers can place the result or set
// its icon without a check. The click uses a copy of the address taken here.
QPushButton *BWWelcomeView::makeLink(const QString &name, const QString &text, const QString &address)
{
    QPushButton *button = makeButton(name, text, QIcon());
    button->setToolTip(address);
    button->setVisible(!address.isEmpty());
    connect(button, &QPushButton::clicked, this, [address] { bw::ui::current().openUrl(address); });
    return button;
}

void BWWelcomeView::updateRecent()
{
    // The old buttons go later: the click on one of them may be what led here.
    for (QPushButton *button : std::as_const(m_recentFiles)) {
        // Deletion waits for the event loop, so the old buttons leave the layout and the screen
        // now; otherwise they would stand beside the new ones and count in the insert position
        // below.
        m_recentLayout->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    // Cleared at once, so that recentButtons() and the next rebuild do not meet buttons that are
    // about to be deleted.
    m_recentFiles.clear();
    const QList<BWWelcome::Recent> books = BWWelcome::recentBooks();
    m_noRecent->setVisible(books.isEmpty());
    const QIcon doc = themeIcon("x-office-document", QStyle::SP_FileIcon);
    for (const BWWelcome::Recent &book : books) {
        // Made without text first, because shortening the path needs the font metrics of the
        // button itself.
        QPushButton *button = makeButton(QStringLiteral("recentFile"), QString(), doc);
        button->setText(button->fontMetrics().elidedText(book.path, Qt::ElideMiddle, kRecentTextWidth));
        // Keeps the full path on the button, since its text may be shortened.
        button->setProperty("path", book.path);
        if (book.missing) {
            // A book that is gone stays listed, greyed, so that it is never opened.
            button->setEnabled(false);
            button->setToolTip(tr("%1\nThis book no longer exists.").arg(book.path));
        } else {
            button->setToolTip(book.path);
            // The click works on a copy of the path, as book refers to an entry of a list that is
            // gone by then.
            const QString path = book.path;
            connect(button, &QPushButton::clicked, m_editor, [this, path] { m_editor->loadDocumentWithPath(path); });
        }
        // With the label and the stretch alone the count is 2, so the first book goes in at 1; the
        // count is then 3 and the second goes in at 2. The books keep the order of the list.
        m_recentLayout->insertWidget(m_recentLayout->count() - 1, button);
        m_recentFiles.append(button);
    }
}

void BWWelcomeView::showEvent(QShowEvent *event)
{
    updateRecent();
    // Without the blocker, setChecked() would emit toggled on a change and the setting just read
    // would be written straight back.
    const QSignalBlocker block(m_neverShow);
    m_neverShow->setChecked(!m_project->config()->showWelcome());
    QFrame::showEvent(event);
}
