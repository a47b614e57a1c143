#include "mainwindow.h"

#include "editor/core/commandstates.h"
#include "editor/core/editorcontroller.h"
#include "editor/core/recentdocuments.h"
#include "editor/core/requests.h"
#include "editor/core/welcome.h"
#include "editor/previewview.h"
#include "editor/spreadplaceholder.h"
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/ui.h"
#include "publishing/ui/flashexportwindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Place = BWMainWindowController::Place;
using SideWindow = BWMainWindowController::SideWindow;

// The table is a static inside a function, so it exists from the first call, even when that comes
// from another file's static initialisation.
QHash<Place, BWMainWindowController::ViewFactory> &viewFactories()
{
    static QHash<Place, BWMainWindowController::ViewFactory> factories;
    return factories;
}

// Unlike the place factories, which are read while the window is built, these are looked up when a
// side window is first asked for.
QHash<SideWindow, BWMainWindowController::ViewFactory> &sideFactories()
{
    static QHash<SideWindow, BWMainWindowController::ViewFactory> factories;
    return factories;
}

const QString kEmptyBook =
    QStringLiteral("This book is empty now. \nPlease click \"Add PDF\" button to load PDF or images first.");

// A toolbar picture of the desktop's theme, else of the style; one that has no picture at
// the toolbar's size is drawn up to it, so that every tool's label sits on one line.
QIcon themeIcon(const char *name, QStyle::StandardPixmap fallback)
{
    constexpr int kSize = 32;
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(fallback);
    const QSize actual = icon.actualSize(QSize(kSize, kSize));
    // One full side is enough: a 32 by 20 picture is taken as it is, while a 16 by 16 one goes on
    // to be scaled to 32 by 32.
    if (actual.width() >= kSize || actual.height() >= kSize)
        return icon;
    const QPixmap small = icon.pixmap(actual);
    return QIcon(small.scaled(kSize, kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A slot of the window's layout that holds one place's view.
QWidget *makeHolder(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

// The bar below the spread until the full navigator is installed: first, previous,
// the shown pages, next, last.
class SimpleNavigator : public QWidget
{
public:
    SimpleNavigator(BWEditorController *editor, QWidget *parent) : QWidget(parent), m_editor(editor)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 4, 6, 4);
        // Adds one button that calls the given controller method directly. The buttons appear in
        // the order of the calls, with the label added between them.
        const auto button = [this, layout](QStyle::StandardPixmap icon, const QString &tip,
                                           void (BWEditorController::*go)()) {
            auto *b = new QToolButton(this);
            b->setIcon(style()->standardIcon(icon));
            b->setToolTip(tip);
            b->setAutoRaise(true);
            connect(b, &QToolButton::clicked, m_editor, go);
            layout->addWidget(b);
        };
        button(QStyle::SP_MediaSkipBackward, tr("First Page"), &BWEditorController::firstPage);
        button(QStyle::SP_MediaSeekBackward, tr("Previous Pages"), &BWEditorController::prevPage);
        m_label = new QLabel(this);
        // Room is kept for four-digit page numbers, so that the buttons do not shift as the
        // numbers grow.
        m_label->setMinimumWidth(m_label->fontMetrics().horizontalAdvance(QStringLiteral("Pages 0000-0000 of 0000")));
        m_label->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_label);
        button(QStyle::SP_MediaSeekForward, tr("Next Pages"), &BWEditorController::nextPage);
        button(QStyle::SP_MediaSkipForward, tr("Last Page"), &BWEditorController::endPage);
        connect(editor, &BWEditorController::spreadChanged, this, &SimpleNavigator::refresh);
        // No signal has come yet for the spread already showing, so the label is filled once by
        // hand.
        refresh();
    }

private:
    void refresh()
    {
        // Without a project the count is 0. A left index of 4 with both pages present and 10 pages
        // in all reads "Pages 4-5 of 10"; an index of 0 with only a right page shows just 1.
        const int count = m_editor->project() ? int(m_editor->project()->pages().size()) : 0;
        const int left = m_editor->leftPageIndex();
        QStringList shown;
        if (m_editor->leftPage())
            shown << QString::number(left);
        if (m_editor->rightPage())
            shown << QString::number(left + 1);
        m_label->setText(shown.isEmpty() ? tr("No pages")
                                         : tr("Pages %1 of %2").arg(shown.join(QLatin1Char('-'))).arg(count));
    }

    BWEditorController *m_editor;
    QLabel *m_label = nullptr;
};

QLabel *makeNotice(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

void BWMainWindowController::setViewFactory(Place place, ViewFactory factory)
{
    // A second factory for the same place replaces the first. It has to be registered before a
    // window is constructed, because buildPlaces() reads the table once; windows already built
    // keep their views.
    viewFactories().insert(place, std::move(factory));
}

void BWMainWindowController::setSideWindowFactory(SideWindow kind, ViewFactory factory)
{
    sideFactories().insert(kind, std::move(factory));
}

BWMainWindowController::BWMainWindowController(std::shared_ptr<BWProject> project, QWidget *parent)
    : QMainWindow(parent), m_project(std::move(project)), m_editor(new BWEditorController(this))
{
    // The project must not be null: its configuration, its pages and its signals are used without
    // a check, here and in the methods below.
    setObjectName(QStringLiteral("BWMainWindowController"));
    m_versionTitle = BWShare::productName();
    m_editor->setProject(m_project);
    // The controller gets a callback, so the answer is worked out at the moment it asks.
    m_editor->setModalCheck([] { return QApplication::activeModalWidget() != nullptr; });
    m_commandStates = new BWCommandStates(m_editor, this);
    // Tells the command states which commands have something behind them. The four side-window
    // commands need a registered factory, showWelcome needs a view in the welcome place, and every
    // other command counts as present.
    m_commandStates->setInstalled([this](const QString &command) {
        static const QHash<QString, SideWindow> sideWindows{{QStringLiteral("bookmarkClick"), SideWindow::Bookmarks},
                                                            {QStringLiteral("contentClick"), SideWindow::Contents},
                                                            {QStringLiteral("editPageText"), SideWindow::PageText},
                                                            {QStringLiteral("pageOrder"), SideWindow::PageOrder}};
        if (sideWindows.contains(command))
            return sideFactories().contains(sideWindows.value(command));
        return command != QLatin1String("showWelcome") || m_places.contains(Place::Welcome);
    });

    // The order matters. buildActions() adds actions to the page area made by buildPlaces(), and
    // the menus and toolbar fetch actions by name. View factories run inside buildPlaces(), so
    // action() finds nothing for them yet.
    buildPlaces();
    buildActions();
    buildMenus();
    buildToolbar();
    observe();

    setMinimumSize(800, 500);
    resize(1180, 760);
    m_editor->setIsEditorMode(true);
    m_editor->setIsPreviewMode(false);
    // This needs both the backdrop from buildPlaces() and the tick action from buildActions().
    setWelcomeShown(m_project->config()->showWelcome());
    // The loading overlay was created without being hidden, so it would otherwise appear together
    // with the window.
    hideLoadingProgress();
    updateWindowTitle();
    updateToolStates();
    // With the focus on the spread, its arrow and delete keys work from the start.
    if (QWidget *spread = placeView(Place::SpreadView))
        spread->setFocus();
}

BWMainWindowController::~BWMainWindowController()
{
    // The observers go first, so that no notification calls into a window that is being taken
    // apart.
    m_observers.reset();
    // Side windows get no parent from this class, so Qt's parent ownership is not relied on and
    // they are deleted here.
    for (const auto &window : std::as_const(m_sideWindows))
        delete window.data();
}

BWProject *BWMainWindowController::project() const
{
    return m_project.get();
}

// --- places ---

void BWMainWindowController::buildPlaces()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("contentView"));
    // Everything goes into the single cell 0,0 and overlaps. What the user sees depends on which
    // widgets are visible and on stacking, where later children lie above earlier ones: the edit
    // page lowest, the loading overlay on top.
    auto *grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);

    // Editing: the page area (bookmark tabs either side of the spread) over the navigator bar.
    m_editPage = new QWidget(central);
    auto *edit = new QVBoxLayout(m_editPage);
    edit->setContentsMargins(0, 0, 0, 0);
    edit->setSpacing(0);
    m_pageArea = new QWidget(m_editPage);
    m_pageArea->setObjectName(QStringLiteral("pageWrapView"));
    auto *pages = new QHBoxLayout(m_pageArea);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    QWidget *spreadHolder = makeHolder(m_pageArea);
    m_placeHolders.insert(Place::SpreadView, spreadHolder);
    pages->addWidget(spreadHolder, 1);
    // The bookmark tab strips lie over the page area; a spread view that places them
    // (it declares setBookmarkViews(QWidget*,QWidget*)) puts them against the spread.
    for (Place place : {Place::LeftBookmarks, Place::RightBookmarks}) {
        QWidget *holder = makeHolder(m_pageArea);
        // These holders are in no layout. The empty rectangle keeps them out of sight until the
        // spread view gives them a place.
        holder->setGeometry(QRect());
        m_placeHolders.insert(place, holder);
    }
    edit->addWidget(m_pageArea, 1);
    auto *navigatorRow = new QHBoxLayout;
    navigatorRow->addStretch(1);
    QWidget *navigatorHolder = makeHolder(m_editPage);
    m_placeHolders.insert(Place::Navigator, navigatorHolder);
    navigatorRow->addWidget(navigatorHolder);
    navigatorRow->addStretch(1);
    edit->addLayout(navigatorRow);
    grid->addWidget(m_editPage, 0, 0);

    for (Place place : {Place::Preview, Place::PublishPanel}) {
        QWidget *holder = makeHolder(central);
        // Hidden explicitly, because isPreviewShown() and isPublishPanelShown() read this flag,
        // and a child left alone would show with the window.
        holder->hide();
        m_placeHolders.insert(place, holder);
        grid->addWidget(holder, 0, 0);
    }

    // The welcome view sits centred over the window, on a darkened background.
    m_welcomeBackdrop = new QWidget(central);
    m_welcomeBackdrop->setObjectName(QStringLiteral("welcomeBackdrop"));
    m_welcomeBackdrop->setAttribute(Qt::WA_StyledBackground);
    // The rule names the widget's id, so the dark colour does not pass on to the view inside. An
    // alpha of 102 out of 255 is 40 percent.
    m_welcomeBackdrop->setStyleSheet(QStringLiteral("#welcomeBackdrop { background: rgba(0, 0, 0, 102); }"));
    auto *welcomeLayout = new QGridLayout(m_welcomeBackdrop);
    QWidget *welcomeHolder = makeHolder(m_welcomeBackdrop);
    m_placeHolders.insert(Place::Welcome, welcomeHolder);
    welcomeLayout->addWidget(welcomeHolder, 0, 0, Qt::AlignCenter);
    grid->addWidget(m_welcomeBackdrop, 0, 0);

    // The loading overlay, shown while a PDF is added.
    m_loading = new QWidget(central);
    m_loading->setObjectName(QStringLiteral("busyBg"));
    m_loading->setAttribute(Qt::WA_StyledBackground);
    m_loading->setStyleSheet(QStringLiteral("#busyBg { background: rgba(0, 0, 0, 102); }"));
    auto *loadingLayout = new QGridLayout(m_loading);
    auto *box = new QFrame(m_loading);
    box->setFrameShape(QFrame::StyledPanel);
    // The box paints its own background; otherwise the dimming behind it would show through the
    // text and bar.
    box->setAutoFillBackground(true);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(24, 18, 24, 18);
    m_loadingText = new QLabel(tr("Loading pages..."), box);
    m_loadingText->setObjectName(QStringLiteral("loadingText"));
    m_loadingBar = new QProgressBar(box);
    m_loadingBar->setObjectName(QStringLiteral("loadingProgress"));
    m_loadingBar->setRange(0, 100);
    m_loadingBar->setMinimumWidth(320);
    boxLayout->addWidget(m_loadingText);
    boxLayout->addWidget(m_loadingBar);
    loadingLayout->addWidget(box, 0, 0, Qt::AlignCenter);
    grid->addWidget(m_loading, 0, 0);

    setCentralWidget(central);

    // The stand-ins, then whatever the registered factories make.
    const auto standIn = [this](Place place) -> QWidget * {
        // A null answer leaves the place empty. For the welcome place this also means that
        // setWelcomeShown() will not show the backdrop.
        switch (place) {
        case Place::SpreadView:
            return new BWSpreadPlaceholder(m_editor);
        case Place::Navigator:
            return new SimpleNavigator(m_editor, nullptr);
        case Place::Preview:
            return new BWNoPreviewView;
        case Place::PublishPanel:
            return makeNotice(tr("Publishing is not available in this build."), nullptr);
        case Place::LeftBookmarks:
        case Place::RightBookmarks:
        case Place::Welcome:
            return nullptr;
        }
        return nullptr;
    };
    for (Place place : {Place::SpreadView, Place::LeftBookmarks, Place::RightBookmarks, Place::Navigator,
                        Place::Welcome, Place::PublishPanel, Place::Preview}) {
        const auto factory = viewFactories().value(place);
        QWidget *view = factory ? factory(*this) : standIn(place);
        if (view)
            setPlaceView(place, view);
    }
}

void BWMainWindowController::setPlaceView(Place place, QWidget *view)
{
    // Puts a view into its place and gives it to the holder as parent, which then owns it. A place
    // without a holder is ignored.
    QWidget *holder = m_placeHolders.value(place);
    if (!holder)
        return;
    // The old view leaves the table at once, so placeView() no longer finds it, but it is deleted
    // later because it may still be handling an event. A null view therefore just empties the
    // place.
    if (QWidget *old = m_places.take(place))
        old->deleteLater();
    if (!view)
        return;
    if (place == Place::Preview && !qobject_cast<BWPreviewView *>(view))
        return; // the preview place takes a preview view only
    view->setParent(holder);
    holder->layout()->addWidget(view);
    view->show();
    m_places.insert(place, view);
    if (place == Place::SpreadView) {
        // The window's eventFilter() handles the spread's plain keys and its context menu.
        view->installEventFilter(this);
        view->setContextMenuPolicy(Qt::DefaultContextMenu);
        // The spread view is known here only as a QWidget, so the method is looked up by its
        // normalized signature, written without spaces. It must be a slot or invokable. It
        // receives the holders, not the bookmark views, so those views can be set before or after.
        if (view->metaObject()->indexOfMethod("setBookmarkViews(QWidget*,QWidget*)") >= 0)
            QMetaObject::invokeMethod(view, "setBookmarkViews",
                                      Q_ARG(QWidget *, m_placeHolders.value(Place::LeftBookmarks)),
                                      Q_ARG(QWidget *, m_placeHolders.value(Place::RightBookmarks)));
    }
}

QWidget *BWMainWindowController::sideWindow(SideWindow kind)
{
    // A side window is made on first use and then kept, so opening it again brings back the same
    // one.
    if (QWidget *window = m_sideWindows.value(kind))
        return window;
    const auto factory = sideFactories().value(kind);
    if (!factory)
        return nullptr;
    QWidget *window = factory(*this);
    m_sideWindows.insert(kind, window);
    return window;
}

// --- actions, menus and toolbar ---

QAction *BWMainWindowController::makeAction(const QString &name, const QString &text, std::function<void()> run,
                                            const QKeySequence &shortcut)
{
    // The name serves as object name, as key for action(), and as the command name that
    // updateToolStates() matches. All three have to agree.
    auto *a = new QAction(text, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    // triggered() carries a checked flag; the wrapper drops it so that run takes no arguments.
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions.insert(name, a);
    return a;
}

QAction *BWMainWindowController::action(const QString &name) const
{
    return m_actions.value(name);
}

void BWMainWindowController::buildActions()
{
    // The lambdas copy this pointer. The controller is a child of the window, as the actions are,
    // and is not replaced.
    BWEditorController *e = m_editor;
    // Book commands.
    makeAction(
        QStringLiteral("newDocument"), tr("&New Book..."), [e] { e->newDocument(); }, QKeySequence::New);
    makeAction(
        QStringLiteral("loadDocument"), tr("&Open..."), [e] { e->loadDocument(); }, QKeySequence::Open);
    makeAction(
        QStringLiteral("closeDocument"), tr("&Close Book"), [e] { e->closeDocument(); }, QKeySequence::Close);
    makeAction(
        QStringLiteral("saveDocument"), tr("&Save"), [e] { e->saveDocument(); }, QKeySequence::Save);
    makeAction(
        QStringLiteral("saveAsDocument"), tr("Save &As..."), [e] { e->saveAsDocument(); }, QKeySequence::SaveAs);
    // Quitting goes through close(), so closeEvent() can still refuse it.
    makeAction(
        QStringLiteral("quit"), tr("&Quit %1").arg(m_versionTitle), [this] { close(); }, QKeySequence::Quit);
    // Objects on the spread; copy, paste and delete act where the spread has the focus.
    makeAction(
        QStringLiteral("copyEntity"), tr("&Copy"), [e] { e->copyEntity(); }, QKeySequence::Copy);
    makeAction(
        QStringLiteral("pasteEntity"), tr("&Paste"), [e] { e->pasteEntity(); }, QKeySequence::Paste);
    makeAction(
        QStringLiteral("removeSelectedEntity"), tr("&Delete"), [e] { e->removeSelectedEntity(); },
        QKeySequence::Delete);
    // Their shortcuts work only while the focus is in the page area, so a text field elsewhere
    // keeps its own copy, paste and delete keys. For that context the action must also be added to
    // the page area itself, not just to a menu.
    for (const char *name : {"copyEntity", "pasteEntity", "removeSelectedEntity"}) {
        QAction *a = action(QString::fromLatin1(name));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_pageArea->addAction(a);
    }
    makeAction(QStringLiteral("addLink"), tr("&Link..."), [e] { e->addLink(); });
    makeAction(QStringLiteral("addButton"), tr("&Button..."), [e] { e->addButton(); });
    makeAction(QStringLiteral("addVideo"), tr("&Video..."), [e] { e->addVideo(); });
    makeAction(QStringLiteral("addYoutube"), tr("&Web Video..."), [e] { e->addYoutube(); });
    makeAction(QStringLiteral("addGallery"), tr("&Gallery..."), [e] { e->addGallery(); });
    makeAction(QStringLiteral("addAudio"), tr("&Sound..."), [e] { e->addAudio(); });
    makeAction(QStringLiteral("addPicture"), tr("&Picture..."), [e] { e->addPicture(); });
    makeAction(QStringLiteral("addFlashAsVideo"), tr("&Flash Movie..."), [e] { e->addFlashAsVideo(); });
    // Pages.
    makeAction(
        QStringLiteral("addPDF"), tr("Add PDF or &Pictures..."), [e] { e->addPDF(); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    makeAction(QStringLiteral("addPictureAsPage"), tr("Add Picture as Page..."), [e] { e->addPictureAsPage(); });
    makeAction(QStringLiteral("addFlashAsPage"), tr("Add Flash Movie as Page..."), [e] { e->addFlashAsPage(); });
    makeAction(QStringLiteral("switchPDF"), tr("S&witch PDF..."), [e] { e->switchPDF(); });
    makeAction(QStringLiteral("removeLeftPage"), tr("Remove &Left Page"), [e] { e->removeLeftPage(); });
    makeAction(QStringLiteral("removeRightPage"), tr("Remove &Right Page"), [e] { e->removeRightPage(); });
    makeAction(
        QStringLiteral("firstPage"), tr("&First Pages"), [e] { e->firstPage(); },
        QKeySequence(Qt::CTRL | Qt::Key_Home));
    makeAction(
        QStringLiteral("prevPage"), tr("Pre&vious Pages"), [e] { e->prevPage(); }, QKeySequence(Qt::Key_PageUp));
    makeAction(
        QStringLiteral("nextPage"), tr("&Next Pages"), [e] { e->nextPage(); }, QKeySequence(Qt::Key_PageDown));
    makeAction(
        QStringLiteral("endPage"), tr("L&ast Pages"), [e] { e->endPage(); }, QKeySequence(Qt::CTRL | Qt::Key_End));
    makeAction(
        QStringLiteral("gotoPage"), tr("&Go to Page..."), [this] { gotoPageAsk(); },
        QKeySequence(Qt::CTRL | Qt::Key_G));
    makeAction(QStringLiteral("zoomLeftPage"), tr("Zoom Left Page"), [this] { zoomLeftPage(); });
    makeAction(QStringLiteral("zoomRightPage"), tr("Zoom Right Page"), [this] { zoomRightPage(); });
    makeAction(QStringLiteral("pageOrder"), tr("Page &Order..."), [this] { pageOrder(); });
    makeAction(QStringLiteral("editPageText"), tr("Edit Page &Text..."), [this] { editPageText(); });
    // The book as a whole.
    makeAction(
        QStringLiteral("designClick"), tr("&Design"), [this] { designClick(); }, QKeySequence(Qt::CTRL | Qt::Key_1));
    makeAction(
        QStringLiteral("previewClick"), tr("P&review"), [this] { previewClick(); }, QKeySequence(Qt::CTRL | Qt::Key_2));
    makeAction(
        QStringLiteral("publishClick"), tr("&Publish..."), [this] { publishClick(); },
        QKeySequence(Qt::CTRL | Qt::Key_3));
    makeAction(QStringLiteral("bookmarkClick"), tr("&Bookmarks..."), [this] { bookmarkClick(); });
    makeAction(QStringLiteral("contentClick"), tr("&Contents..."), [this] { contentClick(); });
    makeAction(QStringLiteral("libraryClick"), tr("&Library..."), [this] { libraryClick(); });
    makeAction(
        QStringLiteral("settingClick"), tr("&Settings..."), [this] { settingClick(); }, QKeySequence::Preferences);
    // Help.
    m_welcomeAction = makeAction(QStringLiteral("showWelcome"), tr("Show &Welcome"), [this] { showWelcome(); });
    // A click flips the tick by itself; showWelcome() then sets it again from the saved setting,
    // so the two cannot drift apart.
    m_welcomeAction->setCheckable(true);
    makeAction(
        QStringLiteral("help"), tr("%1 &Help").arg(m_versionTitle), [this] { help(); }, QKeySequence::HelpContents);
    makeAction(QStringLiteral("about"), tr("&About %1").arg(m_versionTitle), [this] { about(); });
}

void BWMainWindowController::buildMenus()
{
    // An empty name stands for a separator. The other names must have been made by buildActions(),
    // since the result of the lookup is not checked.
    const auto add = [this](QMenu *menu, std::initializer_list<const char *> names) {
        for (const char *name : names) {
            if (!*name)
                menu->addSeparator();
            else
                menu->addAction(action(QString::fromLatin1(name)));
        }
    };
    QMenu *file = menuBar()->addMenu(tr("&File"));
    add(file, {"newDocument", "loadDocument"});
    m_recentMenu = file->addMenu(tr("Open &Recent"));
    m_recentMenu->setObjectName(QStringLiteral("recentFilesMenu"));
    // The list is rebuilt each time the menu opens, so it shows books opened since the last time.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &BWMainWindowController::updateRecentFiles);
    add(file, {"closeDocument", "", "saveDocument", "saveAsDocument", "", "quit"});

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    add(edit, {"copyEntity", "pasteEntity", "removeSelectedEntity"});

    QMenu *insert = menuBar()->addMenu(tr("&Insert"));
    add(insert,
        {"addLink", "addButton", "addVideo", "addYoutube", "addGallery", "addAudio", "addPicture", "addFlashAsVideo"});

    QMenu *page = menuBar()->addMenu(tr("&Page"));
    add(page, {"addPDF", "addPictureAsPage", "addFlashAsPage", "switchPDF", "", "removeLeftPage", "removeRightPage", "",
               "firstPage", "prevPage", "nextPage", "endPage", "gotoPage", "", "zoomLeftPage", "zoomRightPage", "",
               "pageOrder", "editPageText"});

    QMenu *book = menuBar()->addMenu(tr("&Book"));
    add(book, {"designClick", "previewClick", "publishClick", "", "bookmarkClick", "contentClick", "libraryClick", "",
               "settingClick"});

    QMenu *helpMenu = menuBar()->addMenu(tr("&Help"));
    add(helpMenu, {"showWelcome", "", "help", "about"});

    // The spread's context menu.
    m_contextMenu = new QMenu(this);
    // These are the same action objects as in the menu bar, so enabling or disabling one shows in
    // both.
    QMenu *insertHere = m_contextMenu->addMenu(tr("&Insert"));
    add(insertHere,
        {"addLink", "addButton", "addVideo", "addYoutube", "addGallery", "addAudio", "addPicture", "addFlashAsVideo"});
    add(m_contextMenu, {"", "copyEntity", "pasteEntity", "removeSelectedEntity", "", "removeLeftPage",
                        "removeRightPage", "", "prevPage", "nextPage"});
}

void BWMainWindowController::buildToolbar()
{
    QToolBar *bar = addToolBar(tr("Tools"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));

    // The icon and the short label belong to the action: a button takes them again from
    // its action whenever the action changes (its enabled state among them).
    const auto tool = [this, bar](const char *name, const QString &text, const QIcon &icon) {
        QAction *a = action(QString::fromLatin1(name));
        a->setIcon(icon);
        a->setIconText(text);
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("tool_") + QString::fromLatin1(name));
        // The default action gives the button its click, icon, text and enabled state, so
        // updateToolStates() never has to touch the buttons.
        button->setDefaultAction(a);
        // A button added as a widget does not take over the toolbar's own style, so the style is
        // set again on each one.
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        bar->addWidget(button);
        return button;
    };

    // The add-PDF and add-video tools: a click runs the main command, the arrow opens its menu.
    m_addPDFMenu = new QMenu(this);
    m_addPDFMenu->setObjectName(QStringLiteral("addPDFMenu"));
    // The main command is in the menu too, next to its variants.
    m_addPDFMenu->addActions({action(QStringLiteral("addPDF")), action(QStringLiteral("addPictureAsPage")),
                              action(QStringLiteral("addFlashAsPage")), action(QStringLiteral("switchPDF"))});
    QToolButton *addPDF = tool("addPDF", tr("Add PDF"), themeIcon("document-open", QStyle::SP_DialogOpenButton));
    addPDF->setMenu(m_addPDFMenu);
    addPDF->setPopupMode(QToolButton::MenuButtonPopup);

    m_addVideoMenu = new QMenu(this);
    m_addVideoMenu->setObjectName(QStringLiteral("addVideoMenu"));
    m_addVideoMenu->addActions({action(QStringLiteral("addVideo")), action(QStringLiteral("addYoutube")),
                                action(QStringLiteral("addFlashAsVideo"))});
    QToolButton *addVideo = tool("addVideo", tr("Video"), themeIcon("video-x-generic", QStyle::SP_MediaPlay));
    addVideo->setMenu(m_addVideoMenu);
    addVideo->setPopupMode(QToolButton::MenuButtonPopup);

    tool("addLink", tr("Link"), themeIcon("insert-link", QStyle::SP_FileLinkIcon));
    tool("addButton", tr("Button"), themeIcon("insert-object", QStyle::SP_DialogApplyButton));
    tool("addGallery", tr("Gallery"), themeIcon("insert-image", QStyle::SP_DirIcon));
    tool("addAudio", tr("Sound"), themeIcon("audio-x-generic", QStyle::SP_MediaVolume));
    tool("addPicture", tr("Picture"), themeIcon("image-x-generic", QStyle::SP_FileIcon));
    bar->addSeparator();
    tool("designClick", tr("Design"), themeIcon("document-edit", QStyle::SP_FileDialogDetailedView));
    tool("previewClick", tr("Preview"), themeIcon("document-print-preview", QStyle::SP_FileDialogContentsView));
    tool("publishClick", tr("Publish"), themeIcon("document-send", QStyle::SP_ArrowUp));
    bar->addSeparator();
    tool("bookmarkClick", tr("Bookmarks"), themeIcon("bookmarks", QStyle::SP_DirLinkIcon));
    tool("contentClick", tr("Contents"), themeIcon("view-list-tree", QStyle::SP_FileDialogListView));
    tool("settingClick", tr("Settings"), themeIcon("preferences-system", QStyle::SP_ComputerIcon));
}

// --- observation ---

void BWMainWindowController::observe()
{
    using bw::Notification;
    // Opening a book takes the welcome view away whatever the setting says; the setting itself is
    // not changed.
    m_observers.add(bw::notes::DocumentChange, nullptr, [this](const Notification &) {
        updateWindowTitle();
        setWelcomeShown(false);
        updateToolStates();
    });
    // Closing a book brings the welcome view back if the setting asks for it, takes the publish
    // panel away, and empties the preview so that the closed book does not stay loaded.
    m_observers.add(bw::notes::CloseDocument, nullptr, [this](const Notification &) {
        updateRecentFiles();
        setWelcomeShown(m_project->config()->showWelcome());
        setPublishShown(false);
        if (auto *preview = qobject_cast<BWPreviewView *>(placeView(Place::Preview)))
            preview->load(QUrl(QStringLiteral("about:blank")));
    });
    // The getting-started window's second step posts this. It takes the same path as the menu
    // command, with the same checks for a busy editor and an empty book.
    m_observers.add(bw::notes::Publish, nullptr, [this](const Notification &) { publishClick(); });
    // A notification without a "progress" entry counts as 0.
    m_observers.add(bw::notes::ShowLoadingProgress, nullptr, [this](const Notification &n) {
        showLoadingProgress(n.userInfo.value(QStringLiteral("progress")).toInt());
    });
    m_observers.add(bw::notes::HideLoadingProgress, nullptr, [this](const Notification &) { hideLoadingProgress(); });
    connect(m_commandStates, &BWCommandStates::changed, this, &BWMainWindowController::updateToolStates);
    // The connection is to the project given at construction, which this window keeps throughout.
    connect(m_project.get(), &BWProject::isChangedChanged, this, &QWidget::setWindowModified);
}

void BWMainWindowController::updateToolStates()
{
    // Command names without an action are skipped, and actions that are not in the list keep the
    // state they have.
    for (const QString &name : BWCommandStates::commands())
        if (QAction *a = action(name))
            a->setEnabled(m_commandStates->isEnabled(name));
}

// The title the desktop shows: the document's title, with the desktop's mark of unsaved
// changes while the book is changed.
void BWMainWindowController::updateWindowTitle()
{
    // Qt puts the unsaved mark where "[*]" stands and shows nothing there while the window is
    // unmodified. Without the placeholder setWindowModified() would have no place in the title to
    // show it.
    setWindowTitle(windowTitleForDocument() + QStringLiteral("[*]"));
    setWindowModified(m_project->isChanged());
}

QString BWMainWindowController::windowTitleForDocument() const
{
    return m_versionTitle + QStringLiteral(" - ") + BWProject::lastPathComponent(m_project->path());
}

void BWMainWindowController::updateRecentFiles()
{
    // clear() also deletes the old entries, since the menu owns the actions it made.
    m_recentMenu->clear();
    for (const QString &path : BWRecentDocuments::list()) {
        QAction *item = m_recentMenu->addAction(path);
        // The path is captured by value, because the loop's reference is gone by the time the
        // entry is clicked.
        connect(item, &QAction::triggered, m_editor, [this, path] { m_editor->loadDocumentWithPath(path); });
    }
    m_recentMenu->addSeparator();
    m_recentMenu->addAction(tr("Clear"), this, &BWMainWindowController::clearRecentFiles);
}

void BWMainWindowController::clearRecentFiles()
{
    // The stored list is emptied first, so the rebuilt menu holds only the separator and "Clear".
    BWRecentDocuments::clear();
    updateRecentFiles();
}

// --- loading overlay ---

void BWMainWindowController::showLoadingProgress(int progress)
{
    // A progress bar ignores a value outside its range, so 130 would leave the old value standing;
    // clamped, it shows 100.
    m_loadingBar->setValue(std::clamp(progress, 0, 100));
    if (!m_loading->isVisible()) {
        m_loading->show();
        // setWelcomeShown() may have raised the backdrop above this overlay, so the overlay is
        // raised whenever it comes up.
        m_loading->raise();
    }
    // The import runs on this thread: paint now, without letting other events in.
    m_loading->repaint();
}

void BWMainWindowController::hideLoadingProgress()
{
    m_loading->hide();
    // The next import then starts from an empty bar.
    m_loadingBar->setValue(0);
}

bool BWMainWindowController::isLoadingShown() const
{
    // isHidden() looks at this widget's own flag. isVisible() would also be false while the main
    // window itself is not shown. The other state queries below use it for the same reason.
    return !m_loading->isHidden();
}

int BWMainWindowController::loadingProgress() const
{
    return m_loadingBar->value();
}

// --- modes ---

void BWMainWindowController::setWelcomeShown(bool shown)
{
    // Without a welcome view the request is turned into hiding, so an empty dark sheet cannot
    // cover the window.
    shown = shown && m_places.contains(Place::Welcome);
    m_welcomeBackdrop->setVisible(shown);
    if (shown)
        m_welcomeBackdrop->raise();
    // The tick shows the setting, not what is on screen: after a book is opened the view is hidden
    // but the tick can stay.
    m_welcomeAction->setChecked(m_project->config()->showWelcome());
}

void BWMainWindowController::setPreviewShown(bool shown)
{
    m_placeHolders.value(Place::Preview)->setVisible(shown);
    // The edit page shows only when neither the preview nor the publish panel does. Leaving the
    // preview while the panel is up therefore keeps it hidden; setPublishShown() applies the same
    // rule from the other side.
    m_editPage->setVisible(!shown && !isPublishPanelShown());
}

void BWMainWindowController::setPublishShown(bool shown)
{
    m_placeHolders.value(Place::PublishPanel)->setVisible(shown);
    m_editPage->setVisible(!shown && !isPreviewShown());
}

void BWMainWindowController::setBookmarksShown(bool shown)
{
    m_placeHolders.value(Place::LeftBookmarks)->setVisible(shown);
    m_placeHolders.value(Place::RightBookmarks)->setVisible(shown);
}

bool BWMainWindowController::isPreviewShown() const
{
    return !m_placeHolders.value(Place::Preview)->isHidden();
}

bool BWMainWindowController::isPublishPanelShown() const
{
    return !m_placeHolders.value(Place::PublishPanel)->isHidden();
}

bool BWMainWindowController::isWelcomeShown() const
{
    return !m_welcomeBackdrop->isHidden();
}

bool BWMainWindowController::isNavigatorShown() const
{
    // Both are checked because previewClick() hides the navigator's holder as well as the edit
    // page around it.
    return !m_editPage->isHidden() && !m_placeHolders.value(Place::Navigator)->isHidden();
}

bool BWMainWindowController::refuseEmptyBook()
{
    // True means the user has been told and the caller should stop.
    if (!m_project->pages().empty())
        return false;
    bw::ui::showAlert(kEmptyBook);
    return true;
}

// The publish panel keeps its entries with the book when it is left: a panel that
// declares the slots commitEntries() and refreshEntries() has them called.
void BWMainWindowController::callPanel(const char *method)
{
    // The method is passed with its brackets, as in "commitEntries()". The lookup needs the whole
    // signature, while invokeMethod() wants the bare name, so the last two characters are cut off.
    // A panel without the slot is left alone.
    QWidget *panel = placeView(Place::PublishPanel);
    if (panel && panel->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(method)) >= 0)
        QMetaObject::invokeMethod(panel, QByteArray(method).chopped(2).constData());
}

void BWMainWindowController::previewClick()
{
    // The busy check comes first, so a busy editor does not bring up the empty-book alert.
    if (m_editor->isBusy() || refuseEmptyBook())
        return;
    setBookmarksShown(false);
    m_editor->setIsEditorMode(false);
    m_editor->setIsPreviewMode(true);
    {
        // The inner block ends the exporter's life before the views are switched. The modal run is
        // over by then, so the page is loaded only after the export has finished.
        BWFlashExport exporter(m_project.get(), this);
        bw::ui::current().runModal(exporter);
    }
    // The panel's entries are committed before it is hidden. The call is made even if the panel
    // was not showing.
    callPanel("commitEntries()");
    setPublishShown(false);
    m_placeHolders.value(Place::Navigator)->hide();
    setPreviewShown(true);
    if (auto *preview = qobject_cast<BWPreviewView *>(placeView(Place::Preview)))
        preview->load(QUrl::fromLocalFile(m_project->path() + QStringLiteral("/template/index.html")));
}

void BWMainWindowController::designClick()
{
    // Without pages there is no design view to go back to, and nothing is switched.
    if (!m_editor->isPageAdded())
        return;
    m_editor->setIsPreviewMode(false);
    m_editor->setIsEditorMode(true);
    setPublishShown(false);
    callPanel("commitEntries()");
    // Undoes the hiding done by previewClick(); showing the edit page alone would not bring the
    // navigator back.
    m_placeHolders.value(Place::Navigator)->show();
    // The hidden preview is emptied, so that the book does not go on running behind the spread.
    if (auto *preview = qobject_cast<BWPreviewView *>(placeView(Place::Preview)))
        preview->load(QUrl(QStringLiteral("about:blank")));
    // The publish panel is already hidden, so this call is the one that brings the edit page back
    // when coming from the preview.
    setPreviewShown(false);
    setBookmarksShown(true);
    // Gives the spread the focus again, which its keys in eventFilter() and the page area's
    // shortcuts depend on.
    if (QWidget *spread = placeView(Place::SpreadView))
        spread->setFocus();
}

void BWMainWindowController::publishClick()
{
    if (m_editor->isBusy() || refuseEmptyBook())
        return;
    // Entries are read again only when the panel opens. A second click while it is showing does
    // not overwrite what the user has typed.
    if (!isPublishPanelShown())
        callPanel("refreshEntries()");
    setPreviewShown(false);
    setPublishShown(true);
    // Publishing is neither editing nor previewing, so both flags go off.
    m_editor->setIsEditorMode(false);
    m_editor->setIsPreviewMode(false);
}

void BWMainWindowController::settingClick()
{
    if (m_editor->isBusy())
        return;
    BWSettingWindow window;
    window.project = m_project.get();
    bw::ui::current().runModal(window);
    // In preview mode the book is exported and loaded again, so that it is shown with the new
    // settings.
    if (m_editor->isPreviewMode())
        previewClick();
    // The answer of the settings window is not looked at: the book counts as changed after each
    // visit.
    m_project->setIsChanged(true);
}

void BWMainWindowController::libraryClick()
{
    if (m_editor->isBusy())
        return;
    BWArchiveLibraryEditor window;
    window.project = m_project.get();
    // The book is not marked changed here; the library dialog has its own closing step in
    // BWLibraryDialog::done().
    bw::ui::current().runModal(window);
}

void BWMainWindowController::about()
{
    BWAbout window;
    bw::ui::current().runModal(window);
}

namespace {

// A side window opens whole on the screen that holds the main window: over the main
// window's middle, moved and if need be shrunk into the screen's free area. Its frame is
// taken to be as wide as the main window's.
void placeOnMainScreen(QWidget *window, const QWidget *mainWindow)
{
    const QScreen *screen = mainWindow->screen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect outer = mainWindow->frameGeometry(), inner = mainWindow->geometry();
    // The side window has not been shown yet and has no frame to measure, so the main window's is
    // used. A 30 pixel title bar without borders gives margins of 0, 30, 0, 0.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QSize most = room.size().shrunkBy(frame);
    // The size is first cut to the room and then raised to the minimum hint, itself cut to the
    // room. With 1920 by 1050 available, a window of 2000 by 700 becomes 1920 by 700.
    window->resize(window->size().boundedTo(most).expandedTo(window->minimumSizeHint().boundedTo(most)));
    const QSize whole = window->size().grownBy(frame);
    QPoint at = outer.center() - QPoint(whole.width() / 2, whole.height() / 2);
    // QRect::right() is the last pixel inside, hence the + 1: in a room from 0 to 1919 a window
    // 800 wide can start at 1120 at most. std::max keeps the upper limit from falling below the
    // lower one, which std::clamp does not allow.
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - whole.width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - whole.height())));
    // move() places a window by its frame, which is why the position was worked out from the size
    // with the frame.
    window->move(at);
}

} // namespace

// Side windows change the book at once: opening one marks it changed.
void BWMainWindowController::showSideWindow(SideWindow kind)
{
    // A kind without a factory opens nothing, and the book is then not marked as changed.
    if (QWidget *window = sideWindow(kind)) {
        // The window is placed once only. The mark stays on the window itself, so later openings
        // leave it where the user moved it.
        if (!window->property("bwPlaced").toBool()) {
            placeOnMainScreen(window, this);
            window->setProperty("bwPlaced", true);
        }
        window->show();
        window->raise();
        m_project->setIsChanged(true);
    }
}

void BWMainWindowController::bookmarkClick()
{
    showSideWindow(SideWindow::Bookmarks);
}

void BWMainWindowController::contentClick()
{
    showSideWindow(SideWindow::Contents);
}

void BWMainWindowController::editPageText()
{
    showSideWindow(SideWindow::PageText);
}

void BWMainWindowController::pageOrder()
{
    showSideWindow(SideWindow::PageOrder);
}

void BWMainWindowController::zoomLeftPage()
{
    // The other side is switched off first, so the two pages are not magnified together. Calling
    // this again takes the magnification away.
    m_editor->setZoomRightPage(false);
    m_editor->setZoomLeftPage(!m_editor->zoomLeftPage());
}

void BWMainWindowController::zoomRightPage()
{
    m_editor->setZoomLeftPage(false);
    m_editor->setZoomRightPage(!m_editor->zoomRightPage());
}

void BWMainWindowController::showWelcome()
{
    const auto config = m_project->config();
    const bool show = !config->showWelcome();
    // The setting is changed before setWelcomeShown(), which reads it back for the tick. It is
    // then saved straight away, without waiting for the book to be saved.
    config->setShowWelcome(show);
    setWelcomeShown(show);
    m_project->saveConfigOrAlert();
}

void BWMainWindowController::help()
{
    const QString manual = BWWelcome::manualAddress();
    // With no address for the manual the command does nothing.
    if (!manual.isEmpty())
        bw::ui::current().openUrl(manual);
}

void BWMainWindowController::gotoPageAsk()
{
    if (m_editor->isBusy())
        return;
    BWGotoPageRequest request;
    request.pageCount = int(m_project->pages().size());
    // The left index can be 0 when only a right page shows, while page numbers start at 1, so the
    // dialog then opens on 1.
    request.page = std::max(1, m_editor->leftPageIndex());
    // Only an answer of 1 turns the pages; the dialog leaves the chosen number in the request.
    if (bw::ui::current().runModal(request) == 1)
        m_editor->gotoPage(request.page);
}

// --- window events ---

void BWMainWindowController::closeEvent(QCloseEvent *event)
{
    // An ignored close event keeps the window open and the program running.
    if (!m_editor->mayQuit()) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with its window, whatever side windows are still open.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

bool BWMainWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == placeView(Place::SpreadView)) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Keys with Ctrl, Shift or Alt are passed on, so they keep their other uses. The
            // keypad flag is let through, so the keypad's arrows and Delete work as well.
            if (key->modifiers() & ~Qt::KeypadModifier)
                return false;
            switch (key->key()) {
            case Qt::Key_Delete:
            case Qt::Key_Backspace:
                m_editor->removeSelectedEntity();
                // Returning true ends the event here, so the spread view does not handle the same
                // key a second time.
                return true;
            case Qt::Key_Left:
                m_editor->prevPage();
                return true;
            case Qt::Key_Right:
                m_editor->nextPage();
                return true;
            default:
                return false;
            }
        }
        if (event->type() == QEvent::ContextMenu) {
            // popup() returns at once, so the filter does not sit in a nested event loop while the
            // menu is open.
            m_contextMenu->popup(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void BWMainWindowController::resizeEvent(QResizeEvent *event)
{
    // The window lays itself out first, and then the magnification is dropped.
    QMainWindow::resizeEvent(event);
    // A new size of the spread area ends any page magnification.
    m_editor->setZoomLeftPage(false);
    m_editor->setZoomRightPage(false);
}
