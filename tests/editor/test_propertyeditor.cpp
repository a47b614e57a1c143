// The property editor's window offscreen: pages found by name, the action area only
// where it belongs, bad input answered by an alert with the focus in its field, kind
// changes, Cancel putting the object back, the gallery's picture list, and pictures of
// the window for looking at (BW_SCREENSHOT_DIR names a folder).
#include "editor/properties/propertyeditor.h"

#include "editor/core/requests.h"
#include "model/action.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Every test here builds a Book first, so the shared project, the scripted user interface and the
// installed property editor are in place before a dialog is made. The tests then wrap a model
// object in a request, open a dialog on it, drive its widgets by object name, and check the model
// object, the recorded alerts and the window. Dialogs are declared after the Book and so are
// destroyed before it. The destructor clears the shared project while the members are still alive.
struct Book
{
    std::shared_ptr<BWProject> project = std::make_shared<BWProject>();
    bw::ui::ScriptedUi ui;
    // Takes ui by reference, so it must stay declared below ui: members are built in this order
    // and destroyed in reverse, which ends the scope before ui goes.
    bw::ui::CurrentScope scope{ui};
    Book()
    {
        BWShare::setProject(project);
        // Picked pictures are expected as copies in this folder, for example assets/chosen.png in
        // the Cancel test, so it has to exist before a dialog copies anything.
        QDir().mkpath(project->path() + QStringLiteral("/assets"));
        // A Book is built for each test, but the editor is installed once per process. The flag is
        // static so that whichever test runs first does the installing, also when a single test is
        // run alone.
        static bool installed = false;
        if (!installed) {
            bw::editor::installPropertyEditor();
            installed = true;
        }
    }
    ~Book() { BWShare::setProject(nullptr); }
};

QString picture(const QString &name, const QSize &size = QSize(120, 80), const QColor &color = Qt::darkCyan)
{
    const QString path = makeTempFolder(QStringLiteral("pictures")) + QLatin1Char('/') + name;
    makePicture(path, size, color);
    return path;
}

// Callers keep the result in a named variable declared before the dialog, so the request outlives
// it. With okRow false the dialog has no button row and buttons() is null; action decides whether
// the action area is visible.
BWPropertyEditor request(const BWEntityPtr &entity, bool okRow, bool action)
{
    BWPropertyEditor r;
    r.entity = entity;
    r.showOKButton = okRow;
    r.enableAction = action;
    return r;
}

// The search goes down through all levels, so a field inside a page is found from the dialog
// itself. The result is null when no widget has both this type and this name.
template<class T>
T *child(QWidget &dialog, const char *name)
{
    return dialog.findChild<T *>(QString::fromLatin1(name));
}

// Needed where a test types, clicks or asks for the focus widget, because Qt reports a focus
// widget only for an active window. ASSERT_TRUE returns from the function it stands in, so a
// failure here ends this helper and not the calling test.
void showActive(QWidget &dialog)
{
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Enough for taking a picture: the window must be on screen, but it need not be active or hold the
// keyboard focus.
void showExposed(QWidget &dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

// Type 1 makes the sound an address instead of a file. The icon goes into both iconPath and
// assetsPath, and the Cancel test checks that both come back. The window calls this button
// "Picture Properties", while a fresh BWButton gets "Button Properties".
std::shared_ptr<BWButton> audioButton(const QString &icon)
{
    auto play = std::make_shared<BWPlayAudioAction>();
    play->setType(1);
    play->setAudioURL(QStringLiteral("http://music.example/harbour.mp3"));
    auto button = std::make_shared<BWButton>();
    button->setAction(play);
    button->setIconPath(icon);
    button->setAssetsPath(icon);
    button->setText(QStringLiteral("Listen"));
    return button;
}

} // namespace

TEST(PropertyEditorWindow, EachKindHasItsPageAndTheActionAreaShowsOnlyForLinksAndButtons)
{
    Book book;

    struct Case
    {
        BWEntityPtr entity;
        bool enableAction;
        const char *page;
        const char *title;
    };
    // Shares its page and title with the plain button in the table, but is requested without the
    // action area, so the two rows differ only in that area's visibility.
    auto noAction = std::make_shared<BWButton>();
    noAction->setNoAction(true);
    const std::vector<Case> cases{
        {std::make_shared<BWLink>(), true, "BWLinkPropertyView", "Link Properties"},
        {std::make_shared<BWButton>(), true, "BWButtonPropertyView", "Button Properties"},
        {audioButton(picture("own.png")), true, "BWButtonPropertyView", "Picture Properties"},
        {noAction, false, "BWButtonPropertyView", "Button Properties"},
        {std::make_shared<BWAudio>(), false, "BWAudioPropertyView", "Audio Properties"},
        {std::make_shared<BWGallery>(), false, "BWGalleryPropertyView", "Gallery Properties"},
        {std::make_shared<BWVideo>(), false, "BWVideoPropertyView", "Video Properties"},
    };
    for (const Case &c : cases) {
        auto r = request(c.entity, false, c.enableAction);
        BWPropertyEditorDialog dialog(r);
        dialog.show();
        ASSERT_TRUE(dialog.propertyView()) << c.page;
        EXPECT_EQ(dialog.propertyView()->objectName(), QString::fromLatin1(c.page));
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.title));
        EXPECT_EQ(dialog.actionView()->isVisible(), c.enableAction) << c.page;
        EXPECT_FALSE(dialog.buttons());
    }

    // Every action kind shows its page; with no kind chosen the area hides and the action stays.
    auto link = std::make_shared<BWLink>();
    auto linkRequest = request(link, true, true);
    BWPropertyEditorDialog dialog(linkRequest);
    dialog.show();
    BWActionEditor *actions = dialog.actionView();
    EXPECT_EQ(actions->findChild<QLabel *>()->text(), QStringLiteral("Link Type:"));
    auto *box = child<QFrame>(dialog, "contentView");
    // Choosing a kind must change two things at once, without OK: the page shown and the class of
    // the link's action. Both are checked for every index.
    for (int kind = 0; kind < BWAction::numberOfActions(); ++kind) {
        actions->actionList()->setCurrentIndex(kind);
        EXPECT_TRUE(box->isVisible()) << kind;
        ASSERT_TRUE(actions->actionView());
        EXPECT_EQ(actions->actionView()->objectName(), bw::props::actionPageName(kind));
        EXPECT_EQ(link->action()->archiveClassName(), BWAction::classNameOfAction(kind));
    }
    QApplication::processEvents();
    // The height is read after the event queue has run, because layout changes are carried out
    // there. It is the height with the last kind's page, to compare with the window once the area
    // is hidden.
    const int withPage = dialog.height();
    actions->actionList()->setCurrentIndex(-1);
    QApplication::processEvents();
    EXPECT_FALSE(box->isVisible());
    EXPECT_LT(dialog.height(), withPage);
    // The loop stopped at index 6, its last kind, so clearing the choice to -1 must leave that
    // action in the link and not remove or reset it.
    EXPECT_EQ(link->action()->archiveClassName(), BWAction::classNameOfAction(6));
}

TEST(PropertyEditorWindow, BadInputShowsItsAlertAndFocusesItsField)
{
    Book book;
    const QString there = picture("there.png");
    // Lies in the folder of a picture that was really written, so the folder exists and only the
    // file is missing.
    const QString gone = QFileInfo(there).absolutePath() + QStringLiteral("/gone.png");
    // Returns the entity it was given, so that a table row can attach an action and name its
    // entity in one expression.
    auto withAction = [](BWEntityPtr entity, BWActionPtr action) {
        entity->setAction(std::move(action));
        return entity;
    };
    auto web = std::make_shared<BWWeblinkAction>();
    web->setLinkURL(QString());
    auto localSound = std::make_shared<BWPlayAudioAction>();
    localSound->setAudioURL(gone);
    auto soundAddress = std::make_shared<BWPlayAudioAction>();
    // The type selects the check and its message: with 1 an empty value asks for an audio URL,
    // while localSound above keeps the default type and is told to select a valid file.
    soundAddress->setType(1);
    auto localPicture = std::make_shared<BWOpenImageAction>();
    auto pictureAddress = std::make_shared<BWOpenImageAction>();
    pictureAddress->setType(1);
    auto missingIcon = audioButton(gone);
    auto missingSound = std::make_shared<BWAudio>();
    missingSound->setAudioFile(gone);

    struct Case
    {
        const char *what;
        BWEntityPtr entity;
        bool enableAction;
        const char *alert;
        const char *field;
    };
    const std::vector<Case> cases{
        {"web link without address", withAction(std::make_shared<BWLink>(), web), true, "Please input url", "urlInput"},
        {"e-mail without address", withAction(std::make_shared<BWLink>(), std::make_shared<BWEmailAction>()), true,
         "Please input email address", "email"},
        {"sound file gone", withAction(std::make_shared<BWLink>(), localSound), true,
         "Please select a valid audio file", "fileInput"},
        {"sound without address", withAction(std::make_shared<BWLink>(), soundAddress), true, "Please input audio URL",
         "fileInput"},
        {"picture without file", withAction(std::make_shared<BWLink>(), localPicture), true,
         "Please select a valid image file", "fileInput"},
        {"picture without address", withAction(std::make_shared<BWLink>(), pictureAddress), true,
         "Please input image URL", "fileInput"},
        {"button icon gone", missingIcon, true, "Please select a valid image file", "fileInput"},
        {"sound object's file gone", missingSound, false, "Please select a valid audio file", "fileInput"},
        {"gallery without pictures", std::make_shared<BWGallery>(), false, "There is not any file to save!",
         "galleryView"},
    };
    for (const Case &c : cases) {
        auto r = request(c.entity, true, c.enableAction);
        BWPropertyEditorDialog dialog(r);
        showActive(dialog);
        // All rows share one Book, so alerts pile up across the loop. Comparing with the count
        // before the click shows that this row raised exactly one: the third row, for instance,
        // starts at 2 and must end at 3.
        const int before = int(book.ui.alerts().size());
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
        ASSERT_EQ(book.ui.alerts().size(), before + 1) << c.what;
        EXPECT_EQ(book.ui.alerts().last().messageText, QString::fromLatin1(c.alert)) << c.what;
        EXPECT_EQ(book.ui.alerts().last().defaultButton, QStringLiteral("OK"));
        // Asserted first because the next line dereferences the focus widget, which is null when
        // nothing has the focus.
        ASSERT_TRUE(QApplication::focusWidget()) << c.what;
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.field)) << c.what;
        EXPECT_TRUE(dialog.isVisible()) << c.what;
    }

    // Through the title bar: a bad page keeps the window; a good one closes it and marks the book changed.
    auto r = request(missingSound, false, false);
    BWPropertyEditorDialog dialog(r);
    showActive(dialog);
    // Reset here so that a true value after the second close can only come from that close.
    book.project->setIsChanged(false);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(book.project->isChanged());
    // Emptied first because key clicks insert at the cursor and would otherwise mix with the old
    // path. The new path is typed because QLineEdit emits textEdited for typing but not for
    // setText.
    child<QLineEdit>(dialog, "fileInput")->setText(QString());
    QTest::keyClicks(child<QLineEdit>(dialog, "fileInput"), there);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(book.project->isChanged());
    EXPECT_EQ(missingSound->audioFile(), there);
}

TEST(PropertyEditorWindow, ChangingTheKindGivesItsDefaultsAndOpeningKeepsTheAction)
{
    Book book;
    auto web = std::make_shared<BWWeblinkAction>();
    web->setLinkURL(QStringLiteral("http://harbour.example/tides"));
    web->setTarget(QStringLiteral("_self"));
    auto link = std::make_shared<BWLink>();
    link->setAction(web);
    auto r = request(link, true, true);
    BWPropertyEditorDialog dialog(r);
    dialog.show();
    EXPECT_EQ(dialog.actionView()->actionList()->currentIndex(), 0);
    // Compares pointers, not contents: opening the window must leave the very same action object
    // in the link.
    EXPECT_EQ(link->action(), web);
    EXPECT_EQ(child<QLineEdit>(dialog, "urlInput")->text(), QStringLiteral("http://harbour.example/tides"));
    EXPECT_EQ(child<QComboBox>(dialog, "targetList")->currentIndex(), 1);

    dialog.actionView()->actionList()->setCurrentIndex(1);
    QApplication::processEvents();
    // Kind 1 gives the smaller page. The window must grow again for kind 6, so its height follows
    // the page in both directions.
    const int small = dialog.height();
    dialog.actionView()->actionList()->setCurrentIndex(6);
    QApplication::processEvents();
    EXPECT_GT(dialog.height(), small);
    dialog.actionView()->actionList()->setCurrentIndex(0);
    auto fresh = std::dynamic_pointer_cast<BWWeblinkAction>(link->action());
    ASSERT_TRUE(fresh);
    // Returning to kind 0 makes a new action instead of bringing back the first. The local web
    // pointer keeps the old object alive, so the new one cannot have the same address by chance.
    EXPECT_NE(fresh, web);
    EXPECT_EQ(child<QLineEdit>(dialog, "urlInput")->text(), QStringLiteral("http://"));

    // The sound page: switching the source keeps what was typed and changes the hint at once.
    dialog.actionView()->actionList()->setCurrentIndex(3);
    auto *field = child<QLineEdit>(dialog, "fileInput");
    // Typed while the source is still a file, then kept when the type changes to 1 below. Only the
    // hint may change.
    QTest::keyClicks(field, QStringLiteral("http://music.example/a.mp3"));
    auto *hint = child<QLabel>(dialog, "sourceExplainText");
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("Please input audio file name")));
    child<QComboBox>(dialog, "typeView")->setCurrentIndex(1);
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("Please input audio URL")));
    EXPECT_EQ(field->text(), QStringLiteral("http://music.example/a.mp3"));
    dialog.ok();
    EXPECT_EQ(dialog.result(), 1);
    auto sound = std::dynamic_pointer_cast<BWPlayAudioAction>(link->action());
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->type(), 1);
    EXPECT_EQ(sound->audioURL(), QStringLiteral("http://music.example/a.mp3"));
    // The sound is an address, so no path to a file in the book is recorded for it.
    EXPECT_TRUE(sound->assetsPath().isEmpty());
}

TEST(PropertyEditorWindow, CancelPutsTheButtonBackAndItsNewCopyGoes)
{
    Book book;
    const QString own = picture("own.png");
    auto button = audioButton(own);
    // Held so that the check after Cancel can compare identity: the same action object must
    // return, although kind 5 replaces it in between.
    const auto action = button->action();
    auto r = request(button, true, true);
    BWPropertyEditorDialog dialog(r);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Picture Properties"));
    EXPECT_EQ(dialog.actionView()->findChild<QLabel *>()->text(), QStringLiteral("Button Type:"));
    EXPECT_EQ(dialog.actionView()->actionList()->currentIndex(), 3);

    const QString chosen = picture("chosen.png", QSize(64, 64), Qt::red);
    // The answer must be queued before the click, because the click opens the panel and the result
    // is checked right after it.
    book.ui.planOpen(QStringList{chosen});
    dialog.propertyView()->findChild<QToolButton *>(QStringLiteral("openFile"))->click();
    const QString copy = book.project->path() + QStringLiteral("/assets/chosen.png");
    EXPECT_EQ(button->iconPath(), copy);
    EXPECT_EQ(button->assetsPath(), copy);
    ASSERT_TRUE(QFileInfo::exists(copy));
    child<QComboBox>(dialog, "rollover")->setCurrentIndex(2);
    dialog.actionView()->actionList()->setCurrentIndex(5);
    // Turning the custom icon off gives the default icon at once.
    child<QRadioButton>(dialog, "defaultIcon")->click();
    EXPECT_FALSE(button->isCustomIcon());

    dialog.buttons()->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(button->action(), action);
    EXPECT_EQ(button->iconPath(), own);
    EXPECT_EQ(button->assetsPath(), own);
    EXPECT_EQ(button->rollover(), QStringLiteral("none"));
    // Cancel deletes the copy made while this window was open, but the picture the button had
    // before must stay on disk.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(own));
}

TEST(PropertyEditorWindow, GalleryListAddsRemovesReordersAndEditsLinks)
{
    Book book;
    auto gallery = std::make_shared<BWGallery>();
    auto r = request(gallery, true, false);
    BWPropertyEditorDialog dialog(r);
    showActive(dialog);
    auto *table = child<QTableView>(dialog, "galleryView");
    const QStringList files{picture("a.png", QSize(200, 100), Qt::red), picture("b.png", QSize(100, 200), Qt::green),
                            picture("c.png", QSize(90, 90), Qt::blue)};
    book.ui.planOpen(files);
    child<QPushButton>(dialog, "addItem")->click();
    EXPECT_EQ(book.ui.openPanels().last().title, QStringLiteral("Please Select Image File"));
    EXPECT_TRUE(book.ui.openPanels().last().multipleSelection);
    // Reads the gallery afresh at each call, so it shows the model's order and not the table's.
    // File names alone are compared because the pictures now lie in the assets folder.
    auto names = [&] {
        return texts(gallery->imageList(),
                     [](const BWGalleryPicture &p) { return QFileInfo(p.fileName()).fileName(); });
    };
    ASSERT_EQ(names(), (QStringList{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(QFileInfo(gallery->imageList()[0]->fileName()).absolutePath(),
              book.project->path() + QStringLiteral("/assets"));
    EXPECT_EQ(table->model()->rowCount(), 3);

    table->selectRow(0);
    // The first row has nowhere to go, so the order must stay as it is.
    child<QPushButton>(dialog, "moveUp")->click();
    EXPECT_EQ(names(), (QStringList{"a.png", "b.png", "c.png"}));
    child<QPushButton>(dialog, "moveDown")->click();
    EXPECT_EQ(names(), (QStringList{"b.png", "a.png", "c.png"}));
    // The selection moves with the picture: a.png went from row 0 to row 1, so a further click
    // would move the same picture on.
    EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 1);
    table->selectRow(2);
    child<QPushButton>(dialog, "moveDown")->click();
    EXPECT_EQ(names(), (QStringList{"b.png", "a.png", "c.png"}));
    // The refused move left row 2 selected, so this takes out c.png.
    child<QPushButton>(dialog, "remove")->click();
    EXPECT_EQ(names(), (QStringList{"b.png", "a.png"}));

    // One click on the link column starts editing it.
    const QModelIndex link = table->model()->index(0, 1);
    // Sent to the viewport, since that is the widget in which a Qt item view receives mouse events
    // and whose coordinates visualRect uses.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(link).center());
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, QStringLiteral("http://b.example/"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the view commits the edit from its event queue
    EXPECT_EQ(gallery->imageList()[0]->url(), QStringLiteral("http://b.example/"));

    saveScreenshot(dialog.grab().toImage(), QStringLiteral("property-editor-gallery"));

    // Two pictures are left. One goes here, and the other is then in row 0, which is selected
    // again before the second removal.
    child<QPushButton>(dialog, "remove")->click();
    table->selectRow(0);
    child<QPushButton>(dialog, "remove")->click();
    EXPECT_TRUE(gallery->imageList().empty());
    dialog.ok();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(book.ui.alerts().last().messageText, QStringLiteral("There is not any file to save!"));
}

// The windows to look at: a button with a play-audio action, and a gallery.
TEST(PropertyEditorWindow, Screenshots)
{
    // Checked before the Book is built, so a skipped run sets nothing up.
    if (bw::test::screenshotFolder().isEmpty())
        GTEST_SKIP() << "BW_SCREENSHOT_DIR not set";
    Book book;
    auto button = audioButton(picture("icon.png", QSize(48, 48), Qt::darkYellow));
    auto r = request(button, true, true);
    BWPropertyEditorDialog dialog(r);
    showExposed(dialog);
    // Lets pending layout and paint events finish before the picture is taken.
    QCoreApplication::processEvents();
    saveScreenshot(dialog.grab().toImage(), QStringLiteral("property-editor-button"));

    auto gallery = std::make_shared<BWGallery>();
    // Fills the gallery directly through the list class, so no open panel has to be planned. The
    // sizes mix wide, tall and square pictures, and one name is long.
    bw::props::GalleryList(*gallery).add(
        {picture("harbour.png", QSize(400, 300), Qt::darkBlue),
         picture("lighthouse-at-the-end-of-the-pier.png", QSize(200, 400), Qt::darkRed),
         picture("dunes.png", QSize(300, 300), Qt::darkGreen)});
    gallery->imageList()[1]->setUrl(QStringLiteral("http://lighthouse.example/"));
    auto g = request(gallery, true, false);
    BWPropertyEditorDialog galleryDialog(g);
    showExposed(galleryDialog);
    // Row 1 is the picture with the long name and the link set above, so the selected row shows
    // both.
    galleryDialog.findChild<QTableView *>()->selectRow(1);
    QCoreApplication::processEvents();
    saveScreenshot(galleryDialog.grab().toImage(), QStringLiteral("property-editor-gallery-pictures"));

    auto video = std::make_shared<BWVideo>();
    // The window is only shown and grabbed, never accepted with OK.
    video->setVideoFile(QStringLiteral("/home/reader/Videos/harbour-tour.mov"));
    auto v = request(video, true, false);
    BWPropertyEditorDialog videoDialog(v);
    showExposed(videoDialog);
    saveScreenshot(videoDialog.grab().toImage(), QStringLiteral("property-editor-video"));

    auto served = std::make_shared<BWVideo>();
    served->setIsYouTube(true);
    served->setVideoFile(QStringLiteral("dQw4w9WgXc_"));
    auto s = request(served, true, false);
    BWPropertyEditorDialog servedDialog(s);
    showExposed(servedDialog);
    saveScreenshot(servedDialog.grab().toImage(), QStringLiteral("property-editor-service-video"));

    auto link = std::make_shared<BWLink>();
    auto play = std::make_shared<BWPlayVideoAction>();
    // Type 2 goes with the same bare string as the video object above, in place of a path or a
    // full address.
    play->setType(2);
    play->setVideoURL(QStringLiteral("dQw4w9WgXc_"));
    link->setAction(play);
    auto l = request(link, true, true);
    BWPropertyEditorDialog linkDialog(l);
    showExposed(linkDialog);
    saveScreenshot(linkDialog.grab().toImage(), QStringLiteral("property-editor-play-video"));
}
