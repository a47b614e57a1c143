// A user's first hour with the editor, end to end: the real main window offscreen,
// driven through the same actions its menus and toolbar trigger, with the panels and
// alerts scripted and the dialogs shown for real. A new book from a PDF, two pictures
// added, one object of every kind through its property page, a bookmark, a contents
// entry, a page moved, a setting and the theme changed, saved, closed, opened again,
// previewed and published with every output. After each step the book, the window
// title, the toolbar and the files on disk are checked; with BW_SCREENSHOT_DIR set, a
// picture of the window is saved at each step at 100 % and at 200 %.
#include "editor/bookmarkeditor.h"
#include "editor/contentseditor.h"
#include "editor/core/editorcontroller.h"
#include "editor/editorwindows.h"
#include "editor/mainwindow.h"
#include "editor/pageorderwindow.h"
#include "editor/settingswindow.h"
#include "editor/webpreview/webpreviewview.h"
#include "model/action.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/ui.h"
#include "publishing/publishexport.h"
#include "publishing/publishview.h"
#include "publishing/ui/publishpanel.h"
#include "publishing/ui/publishwindows.h"

#include "import/clips.h"
#include "support/testenv.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace bw::test;

// The journey's desktop, set before the application starts: one 1600x1000 screen whose
// windows have frames.
static const bool journeyScreen = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" BW_JOURNEY_SCREEN);
    return true;
}();

namespace {

// The tools of the toolbar, by their action's name, with the short label each shows.
const std::pair<const char *, const char *> kTools[] = {
    {"addPDF", "Add PDF"},       {"addVideo", "Video"},          {"addLink", "Link"},
    {"addButton", "Button"},     {"addGallery", "Gallery"},      {"addAudio", "Sound"},
    {"addPicture", "Picture"},   {"designClick", "Design"},      {"previewClick", "Preview"},
    {"publishClick", "Publish"}, {"bookmarkClick", "Bookmarks"}, {"contentClick", "Contents"},
    {"settingClick", "Settings"}};

// Which tools are on in each state of the window.
const std::set<QString> kEmptyBookTools{"addPDF", "previewClick", "publishClick", "settingClick"};
const std::set<QString> kEditingTools{"addPDF",       "addVideo",      "addLink",      "addButton",
                                      "addGallery",   "addAudio",      "addPicture",   "previewClick",
                                      "publishClick", "bookmarkClick", "contentClick", "settingClick"};
const std::set<QString> kPreviewTools{"designClick",   "previewClick", "publishClick",
                                      "bookmarkClick", "contentClick", "settingClick"};

// Calls step with the modal window on top every few milliseconds until step answers true.
void whileModal(std::function<bool(QWidget *)> step)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && step(modal))
            timer->deleteLater();
    });
    timer->start();
}

// Waits for a condition while the event loop runs.
bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    return QTest::qWaitFor(done, ms);
}

class Journey : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        static bool installed = false;
        if (!installed) {
            bw::editor::installEditorWindows();
            BWWebPreviewView::install();
            installed = true;
        }
        // The windows answer the panels and alerts no more: the script does.
        bw::ui::setCurrent(&ui);
        BWShare::setProject(project);
        window = std::make_unique<BWMainWindowController>(project);
        window->resize(1280, 800);
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        files = makeTempFolder(QStringLiteral("journey-files"));
        books = makeTempFolder(QStringLiteral("journey-books"));
    }
    void TearDown() override
    {
        window.reset();
        BWShare::setProject(nullptr);
    }

    BWEditorController &editor() { return *window->editor(); }
    void trigger(const char *command) { window->action(QString::fromLatin1(command))->trigger(); }

    // A picture of a window at 100 % and at 200 %, named after the step.
    void picture(QWidget *widget, const QString &step)
    {
        if (screenshotFolder().isEmpty())
            return;
        QApplication::processEvents();
        const QString name = QStringLiteral("journey-%1-%2").arg(++m_shots, 2, 10, QLatin1Char('0')).arg(step);
        EXPECT_TRUE(saveScreenshot(widget->grab().toImage(), name + QStringLiteral("-100")));
        QImage twice(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
        twice.setDevicePixelRatio(2);
        twice.fill(Qt::white);
        widget->render(&twice);
        EXPECT_TRUE(saveScreenshot(twice, name + QStringLiteral("-200")));
    }

    // A side window opens whole on the main window's screen, and a picture of that screen shows it.
    void expectWholeOnScreen(QWidget *side, const char *step)
    {
        SCOPED_TRACE(step);
        const QRect room = window->screen()->availableGeometry();
        EXPECT_EQ(room.size(), QSize(1600, 1000));
        EXPECT_EQ(side->screen(), window->screen());
        EXPECT_TRUE(room.contains(side->frameGeometry()))
            << side->frameGeometry().x() << "," << side->frameGeometry().y() << " " << side->frameGeometry().width()
            << "x" << side->frameGeometry().height();
        if (!screenshotFolder().isEmpty()) {
            EXPECT_TRUE(saveScreenshot(window->screen()->grabWindow(0).toImage(),
                                       QStringLiteral("journey-screen-%1").arg(QString::fromLatin1(step))));
        }
    }

    // The title, its unsaved-changes mark and every tool: its icon, its short label, and
    // whether it is on.
    void checkWindow(const QString &bookName, bool changed, const std::set<QString> &enabledTools, const char *step)
    {
        SCOPED_TRACE(step);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Bramwick - %1[*]").arg(bookName));
        EXPECT_EQ(window->isWindowModified(), changed);
        auto *bar = window->findChild<QToolBar *>(QStringLiteral("toolbar"));
        ASSERT_NE(bar, nullptr);
        for (const auto &[name, label] : kTools) {
            auto *tool = bar->findChild<QToolButton *>(QStringLiteral("tool_") + QString::fromLatin1(name));
            ASSERT_NE(tool, nullptr) << name;
            EXPECT_FALSE(tool->icon().isNull()) << name;
            EXPECT_EQ(tool->text(), QString::fromLatin1(label)) << name;
            EXPECT_EQ(tool->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << name;
            const bool on = enabledTools.count(QString::fromLatin1(name)) > 0;
            EXPECT_EQ(tool->isEnabled(), on) << name;
            // The menu item of the same command follows the same rule.
            EXPECT_EQ(window->action(QString::fromLatin1(name))->isEnabled(), on) << name;
        }
    }

    // Runs the next modal window for real; drive acts on it once it shows, and must end it.
    void planWindow(int answer, std::function<void(QWidget *)> drive)
    {
        ui.planModal(answer, [answer, drive](bw::ui::ModalWindow &modal) {
            bool driven = false;
            whileModal([&driven, drive](QWidget *shown) {
                if (qobject_cast<QDialog *>(shown) == nullptr)
                    return false;
                driven = true;
                drive(shown);
                return true;
            });
            EXPECT_EQ(modal.exec(), answer) << modal.windowName().toStdString();
            EXPECT_TRUE(driven) << modal.windowName().toStdString();
        });
    }

    // The web address of a link or a button's property page, then OK.
    void giveAddress(QWidget *dialog, const char *title, const char *address, const char *step)
    {
        EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(title));
        auto *url = dialog->findChild<QLineEdit *>(QStringLiteral("urlInput"));
        ASSERT_NE(url, nullptr);
        url->setText(QString::fromLatin1(address));
        picture(dialog, QString::fromLatin1(step));
        clickOk(dialog);
    }

    // Types a name into the editor a list opened on its new row, as a user does, and ends
    // it with Return. False when no editor opened.
    static bool typeInNewRow(QAbstractItemView *list, const QString &text)
    {
        if (!waitFor([list] { return list->viewport()->findChild<QLineEdit *>() != nullptr; }, 2000))
            return false;
        QLineEdit *field = list->viewport()->findChild<QLineEdit *>();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        return true;
    }

    // Clicks the OK button of a property editor.
    static void clickOk(QWidget *dialog)
    {
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Ok)->click();
    }

    std::shared_ptr<BWProject> project = std::make_shared<BWProject>();
    std::unique_ptr<BWMainWindowController> window;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope{ui};
    QString files;
    QString books;

private:
    int m_shots = 0;
};

} // namespace

TEST_F(Journey, FromANewBookToAPublishedOne)
{
    // The files a user brings: a three-page PDF, two pictures, a clip with sound, a sound.
    const QString pdf = files + QStringLiteral("/Harbour guide.pdf");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(420, 595), QStringLiteral("The harbour")},
                              {QSizeF(420, 595), QStringLiteral("Boats")},
                              {QSizeF(420, 595), QStringLiteral("Lighthouse")}}));
    const QString quay = files + QStringLiteral("/quay.png");
    const QString pier = files + QStringLiteral("/pier.png");
    ASSERT_TRUE(makePicture(quay, QSize(420, 595), QColor(70, 130, 180)));
    ASSERT_TRUE(makePicture(pier, QSize(420, 595), QColor(200, 160, 90)));
    const QString clip = clipPath(Clip::PatternWithSound);
    const QString sound = files + QStringLiteral("/bell.mp3");
    ASSERT_FALSE(clip.isEmpty());
    ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"),
                         {"-hide_banner", "-loglevel", "error", "-y", "-i", clipPath(Clip::SoundOnly), sound}),
              0);

    // --- the window as it opens ---
    checkWindow(QStringLiteral("Untitle Project"), false, kEmptyBookTools, "start");
    picture(window.get(), QStringLiteral("start"));

    // --- New: the book begins with the PDF ---
    ui.planOpen(QStringList{pdf});
    trigger("newDocument");
    ASSERT_EQ(project->pages().size(), 3u);
    EXPECT_FALSE(window->isWelcomeShown());
    checkWindow(QStringLiteral("Untitle Project"), true, kEditingTools, "new book");
    picture(window.get(), QStringLiteral("new-book"));

    // --- two pictures as pages ---
    ui.planOpen(QStringList{quay, pier});
    trigger("addPDF");
    ASSERT_EQ(project->pages().size(), 5u);
    EXPECT_EQ(editor().leftPageIndex(), 0);
    checkWindow(QStringLiteral("Untitle Project"), true, kEditingTools, "pictures added");
    trigger("nextPage");
    ASSERT_EQ(editor().leftPageIndex(), 2);
    picture(window.get(), QStringLiteral("pictures-added"));

    // --- a link to a web page ---
    planWindow(1, [this](QWidget *dialog) {
        giveAddress(dialog, "Link Properties", "https://harbour.example/timetable", "link-page");
    });
    trigger("addLink");
    ASSERT_EQ(project->links().size(), 1u);
    const auto link = project->links().front();
    ASSERT_TRUE(std::dynamic_pointer_cast<BWWeblinkAction>(link->action()));
    EXPECT_EQ(std::dynamic_pointer_cast<BWWeblinkAction>(link->action())->linkURL(),
              QStringLiteral("https://harbour.example/timetable"));
    EXPECT_EQ(link->pageNumber(), 2);
    // The new object is the selected one: it may be copied and deleted.
    EXPECT_EQ(editor().selectedEntity(), link);
    EXPECT_TRUE(window->action(QStringLiteral("copyEntity"))->isEnabled());
    EXPECT_TRUE(window->action(QStringLiteral("removeSelectedEntity"))->isEnabled());
    checkWindow(QStringLiteral("Untitle Project"), true, kEditingTools, "link");

    // --- a button with the default icon: no path of the machine that built the program ---
    planWindow(1, [this](QWidget *dialog) {
        EXPECT_TRUE(dialog->findChild<QRadioButton *>(QStringLiteral("defaultIcon"))->isChecked());
        for (QLineEdit *field : dialog->findChildren<QLineEdit *>())
            EXPECT_FALSE(field->text().startsWith(QLatin1Char('/'))) << field->objectName().toStdString();
        giveAddress(dialog, "Button Properties", "https://harbour.example/tickets", "button-page");
    });
    trigger("addButton");
    ASSERT_EQ(project->buttons().size(), 1u);

    // --- a video, converted in the conversion window ---
    planWindow(1, [this, clip](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Video Properties"));
        ui.planOpen(QStringList{clip});
        dialog->findChild<QToolButton *>(QStringLiteral("selectFile"))->click();
        picture(dialog, QStringLiteral("video-page"));
        clickOk(dialog);
    });
    ui.planModal(1, [](bw::ui::ModalWindow &conversion) { EXPECT_EQ(conversion.exec(), 1); });
    trigger("addVideo");
    ASSERT_EQ(project->videos().size(), 1u);
    EXPECT_TRUE(QFileInfo::exists(project->path() + QStringLiteral("/assets/videos/clip.mp4")));

    // --- a sound on both pages of the spread ---
    ui.planOpen(QStringList{sound});
    planWindow(1, [this](QWidget *dialog) {
        picture(dialog, QStringLiteral("sound-dialog"));
        auto *both = dialog->findChild<QRadioButton *>(QStringLiteral("both"));
        if (both)
            both->click();
        dialog->findChild<QPushButton *>(QStringLiteral("add"))->click();
    });
    trigger("addAudio");
    ASSERT_GE(project->audios().size(), 1u);

    // --- a gallery of the two pictures ---
    planWindow(1, [this, quay, pier](QWidget *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Gallery Properties"));
        ui.planOpen(QStringList{quay, pier});
        dialog->findChild<QPushButton *>(QStringLiteral("addItem"))->click();
        picture(dialog, QStringLiteral("gallery-page"));
        clickOk(dialog);
    });
    trigger("addGallery");
    ASSERT_EQ(project->gallerys().size(), 1u);
    EXPECT_EQ(project->gallerys().front()->imageList().size(), 2u);

    // --- a picture on the page ---
    ui.planOpen(QStringList{pier});
    trigger("addPicture");
    ASSERT_EQ(project->buttons().size(), 2u);
    EXPECT_GE(editor().entitys().size(), 6u);
    checkWindow(QStringLiteral("Untitle Project"), true, kEditingTools, "objects");
    picture(window.get(), QStringLiteral("objects"));

    // --- a bookmark ---
    trigger("bookmarkClick");
    auto *bookmarks =
        qobject_cast<BWBookmarkEditor *>(window->sideWindow(BWMainWindowController::SideWindow::Bookmarks));
    ASSERT_NE(bookmarks, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bookmarks));
    expectWholeOnScreen(bookmarks, "bookmarks");
    bookmarks->findChild<QPushButton *>(QStringLiteral("add"))->click();
    ASSERT_EQ(project->bookmarks().size(), 1u);
    ASSERT_TRUE(typeInNewRow(bookmarks->tableView(), QStringLiteral("Boats")));
    EXPECT_TRUE(waitFor([&] { return project->bookmarks().front()->title() == QStringLiteral("Boats"); }, 2000));
    picture(bookmarks, QStringLiteral("bookmark-editor"));
    bookmarks->close();
    picture(window.get(), QStringLiteral("bookmark"));

    // --- a contents entry ---
    trigger("contentClick");
    auto *contents = qobject_cast<BWContentEditor *>(window->sideWindow(BWMainWindowController::SideWindow::Contents));
    ASSERT_NE(contents, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(contents));
    expectWholeOnScreen(contents, "contents");
    const size_t contentsBefore = project->contents().size();
    contents->findChild<QPushButton *>(QStringLiteral("add"))->click();
    ASSERT_EQ(project->contents().size(), contentsBefore + 1);
    ASSERT_TRUE(typeInNewRow(contents->contentView(), QStringLiteral("Getting there")));
    EXPECT_TRUE(waitFor([&] { return project->contents().back()->label() == QStringLiteral("Getting there"); }, 2000));
    picture(contents, QStringLiteral("contents-editor"));
    contents->close();

    // --- the last page moved to the front ---
    trigger("pageOrder");
    auto *order = qobject_cast<BWPageOrder *>(window->sideWindow(BWMainWindowController::SideWindow::PageOrder));
    ASSERT_NE(order, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(order));
    expectWholeOnScreen(order, "order");
    const BWPagePtr last = project->pages().back();
    std::unique_ptr<QMimeData> moved(order->model()->mimeData({order->model()->index(4)}));
    ASSERT_TRUE(order->model()->dropMimeData(moved.get(), Qt::MoveAction, 0, 0, QModelIndex()));
    EXPECT_EQ(project->pages().front(), last);
    picture(order, QStringLiteral("page-order"));
    order->close();
    checkWindow(QStringLiteral("Untitle Project"), true, kEditingTools, "page order");

    // --- a setting and the theme ---
    QString themeChosen;
    planWindow(1, [this, &themeChosen](QWidget *dialog) {
        auto *settings = qobject_cast<BWSettingDialog *>(dialog);
        ASSERT_NE(settings, nullptr);
        auto *bookTitle = qobject_cast<QLineEdit *>(settings->control(QStringLiteral("bookTitle")));
        ASSERT_NE(bookTitle, nullptr);
        bookTitle->clear();
        QTest::keyClicks(bookTitle, QStringLiteral("Harbour Guide"));
        picture(dialog, QStringLiteral("settings"));
        auto *themes = dialog->findChild<QComboBox *>(QStringLiteral("themeList"));
        ASSERT_NE(themes, nullptr);
        ASSERT_GE(themes->count(), 2);
        for (int i = 0; i < settings->tabs()->count(); ++i)
            if (settings->tabs()->widget(i)->isAncestorOf(themes))
                settings->tabs()->setCurrentIndex(i);
        themes->setCurrentIndex(themes->currentIndex() == 0 ? 1 : 0);
        themeChosen = themes->currentText();
        picture(dialog, QStringLiteral("theme"));
        settings->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close)->click();
    });
    trigger("settingClick");
    EXPECT_EQ(project->config()->bookTitle(), QStringLiteral("Harbour Guide"));
    EXPECT_EQ(project->config()->lastSelectedThemeName(), themeChosen);

    // --- Save: a book never saved asks where ---
    const QString package = books + QStringLiteral("/Harbour.bwp");
    ui.planSave(package);
    trigger("saveDocument");
    ASSERT_TRUE(QFileInfo(package + QStringLiteral("/Harbour.bwp")).isFile());
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Harbour/project.config")).isFile());
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Harbour/assets/videos/clip.mp4")).isFile());
    checkWindow(QStringLiteral("Harbour"), false, kEditingTools, "saved");
    picture(window.get(), QStringLiteral("saved"));

    // --- Close: back to the empty book ---
    trigger("closeDocument");
    EXPECT_TRUE(project->pages().empty());
    checkWindow(QStringLiteral("Untitle Project"), false, kEmptyBookTools, "closed");
    picture(window.get(), QStringLiteral("closed"));

    // --- Open it again: everything is back ---
    ui.planOpen(QStringList{package + QStringLiteral("/Harbour.bwp")});
    trigger("loadDocument");
    ASSERT_EQ(project->pages().size(), 5u);
    EXPECT_EQ(project->links().size(), 1u);
    EXPECT_EQ(project->buttons().size(), 2u);
    EXPECT_EQ(project->videos().size(), 1u);
    EXPECT_GE(project->audios().size(), 1u);
    EXPECT_EQ(project->gallerys().size(), 1u);
    EXPECT_EQ(project->bookmarks().size(), 1u);
    EXPECT_EQ(project->contents().back()->label(), QStringLiteral("Getting there"));
    EXPECT_EQ(project->config()->lastSelectedThemeName(), themeChosen);
    checkWindow(QStringLiteral("Harbour"), false, kEditingTools, "opened");
    picture(window.get(), QStringLiteral("opened"));

    // --- Preview ---
    auto *preview = qobject_cast<BWWebPreviewView *>(window->placeView(BWMainWindowController::Place::Preview));
    ASSERT_NE(preview, nullptr);
    QSignalSpy loaded(preview->webView(), &QWebEngineView::loadFinished);
    ui.planModal(1, [](bw::ui::ModalWindow &modal) { EXPECT_EQ(modal.exec(), 1); });
    trigger("previewClick");
    ASSERT_TRUE(window->isPreviewShown());
    ASSERT_TRUE(waitFor([&] { return !loaded.isEmpty(); }, 60000));
    EXPECT_TRUE(loaded.first().first().toBool());
    EXPECT_TRUE(QFileInfo(project->path() + QStringLiteral("/template/data/data.js")).isFile());
    checkWindow(QStringLiteral("Harbour"), false, kPreviewTools, "preview");
    QTest::qWait(500);
    picture(window.get(), QStringLiteral("preview"));
    trigger("designClick");
    EXPECT_TRUE(editor().isEditorMode());
    checkWindow(QStringLiteral("Harbour"), false, kEditingTools, "design");

    // --- Publish with every output ---
    trigger("publishClick");
    ASSERT_TRUE(window->isPublishPanelShown());
    auto *panel = qobject_cast<BWPublishPanel *>(window->placeView(BWMainWindowController::Place::PublishPanel));
    ASSERT_NE(panel, nullptr);
    const QString published = makeTempFolder(QStringLiteral("journey-published"));
    panel->view().setPath(published);
    panel->view().setBookName(QStringLiteral("Harbour Guide"));
    const bool withApp = QFileInfo::exists(bw::Bundle::resourcePath(QStringLiteral("BramwickPlayer.app")));
    const bool withWindowsBook = QFileInfo::exists(BWPublishOfflineExport::playerPath());
    const bool withMobi = !QStandardPaths::findExecutable(QStringLiteral("ebook-convert")).isEmpty();
    for (QCheckBox *box : {panel->mobileSupportBox(), panel->selfExecuteBox(), panel->eBookBox(), panel->ePubBox()})
        box->setChecked(true);
    panel->appBox()->setChecked(withApp);
    panel->mobiBox()->setChecked(withMobi);
    picture(window.get(), QStringLiteral("publish-panel"));
    ui.planModal(1, [](bw::ui::ModalWindow &progress) { EXPECT_EQ(progress.exec(), 1); });
    // The result window, closed with its title bar.
    planWindow(0, [this](QWidget *result) {
        picture(result, QStringLiteral("publish-result"));
        result->close();
    });
    QTest::mouseClick(panel->publishButton(), Qt::LeftButton);
    EXPECT_TRUE(ui.alerts().isEmpty()) << (ui.alerts().isEmpty() ? "" : ui.alerts().first().messageText.toStdString());
    const QString book = published + QStringLiteral("/Harbour Guide");
    for (const char *file : {"index.html", "data/data.js", "data/hotlinks.xml", "data/buttons.xml", "data/videos.xml",
                             "data/sounds.xml", "data/slideshow.xml", "data/bookmarks.xml", "data/contents.xml",
                             "content/videos/clip.mp4", "offline/Harbour Guide.zip", "ebook"})
        EXPECT_TRUE(QFileInfo::exists(book + QLatin1Char('/') + QString::fromLatin1(file))) << file;
    if (withWindowsBook) {
        EXPECT_TRUE(QFileInfo(book + QStringLiteral("/offline/Harbour Guide.exe")).isFile());
    }
    if (withApp) {
        EXPECT_TRUE(QFileInfo(book + QStringLiteral("/offline/Harbour Guide.app")).isDir());
    }
    const QStringList ebooks = QDir(book + QStringLiteral("/ebook")).entryList({QStringLiteral("*.epub")}, QDir::Files);
    EXPECT_FALSE(ebooks.isEmpty());
    if (withMobi) {
        EXPECT_FALSE(
            QDir(book + QStringLiteral("/ebook")).entryList({QStringLiteral("*.mobi")}, QDir::Files).isEmpty());
    }
    picture(window.get(), QStringLiteral("published"));

    // Publishing stored the publish settings with the book: closing asks to save them.
    ui.planAlert(bw::ui::AlertOther); // No
    EXPECT_TRUE(window->close());
}
