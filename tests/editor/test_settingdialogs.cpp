// The settings window's dialogs offscreen: the page-by-page spine shadow, the
// advertising picture editor, the issues library editor, the theme editor and the
// theme import dialog. Set BW_SCREENSHOT_DIR to a folder to get their pictures.
#include "editor/adbannerwindow.h"
#include "editor/librarywindow.h"
#include "editor/pageshadowwindow.h"
#include "editor/settingswindow.h"
#include "editor/themeeditview.h"
#include "editor/themewindows.h"

#include "editor/core/editortesting.h"

#include "model/page.h"
#include "model/projectconfig.h"
#include "model/theme.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"

#include "support/testenv.h"
#include "support/themetesting.h"

#include <QCheckBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QComboBox>
#include <QToolButton>
#include <QTreeView>
#include <QTest>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Saves a picture of the widget when BW_SCREENSHOT_DIR names a folder.
void screenshot(QWidget &widget, const QString &name)
{
    // With no folder set this returns before show(), so an ordinary run neither shows the widget
    // here nor waits for it.
    if (bw::test::screenshotFolder().isEmpty())
        return;
    widget.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_TRUE(bw::test::saveScreenshot(widget.grab().toImage(), name));
}

void clickItemCheck(QListWidget *list, int row)
{
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the list. Half the row's height serves as the distance from the left: a row 20 high
    // is clicked 10 pixels in.
    const QRect rect = list->visualItemRect(list->item(row));
    // The check box sits at the start of the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + rect.height() / 2, rect.center().y()));
}

// A check box takes clicks on its box and label only, not on the rest of its row.
void clickCheckBox(QCheckBox *box)
{
    // Eight pixels in from the left stays on the box however wide the layout stretches the widget;
    // a click at the centre of a wide one could land beside the label.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

} // namespace

// Walks the check-all box through its states in one run, each step starting from the last: all on,
// mixed, all on, all off, all on. The order matters, because what a click does depends on the
// state it finds.
TEST(PageShadowDialog, ChecksAndTheCheckAllBoxChangeThePages)
{
    EditorBook book;
    book.addPictures(5);
    // All five shadows are on before the dialog is built, so its box has to start as Checked.
    for (const BWPagePtr &page : book.project->pages())
        page->setGutterShadow(true);
    // The dialog works on this object, so checkAll() read from it further down tells what the
    // clicks did. It is declared first and therefore outlives the dialog.
    BWPageShadowSetting setting(book.project.get());
    BWPageShadowDialog dialog(setting);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::Checked);
    ASSERT_EQ(dialog.pageList()->count(), 5);

    // Rows count from 0: row 2 is page 3, pages()[2], and the page that follows it is pages()[1],
    // row 1.
    clickItemCheck(dialog.pageList(), 2); // page 3 off: page 2 follows
    EXPECT_FALSE(book.project->pages()[1]->gutterShadow());
    EXPECT_FALSE(book.project->pages()[2]->gutterShadow());
    EXPECT_EQ(dialog.pageList()->item(1)->checkState(), Qt::Unchecked);
    // Two of the five pages are now off and three on, hence the mixed state.
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::PartiallyChecked);

    clickCheckBox(dialog.checkButton()); // mixed: every page on
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::Checked);
    for (const BWPagePtr &page : book.project->pages())
        EXPECT_TRUE(page->gutterShadow());
    // The space bar is tried here in place of the mouse; both ways have to toggle the box and the
    // pages alike.
    QTest::keyClick(dialog.checkButton(), Qt::Key_Space); // on: every page off
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::Unchecked);
    // checkAll() is 0 when the box is off and 1 when it is on, as the last step shows.
    EXPECT_EQ(setting.checkAll(), 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dialog.pageList()->item(i)->checkState(), Qt::Unchecked);
    clickCheckBox(dialog.checkButton()); // off: Qt would show mixed, the box turns on
    EXPECT_EQ(dialog.checkButton()->checkState(), Qt::Checked);
    EXPECT_EQ(setting.checkAll(), 1);
    screenshot(dialog, QStringLiteral("page-shadow"));
}

TEST(AdBannerDialog, FieldsChangeTheBannerAndOkNeedsAPicture)
{
    // The scripted ui records alerts and answers file panels from a plan, so no step waits for a
    // person. The scope keeps it current until the test ends.
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWAdBannerEdit editor;
    BWAdBannerDialog dialog(editor);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A new banner starts at 5 seconds' worth in the field; 9 is used below so that the change can
    // be told from the default.
    EXPECT_EQ(dialog.durationField()->value(), 5);
    QTest::keyClicks(dialog.urlField(), QStringLiteral("https://ads.test"));
    EXPECT_EQ(editor.banner()->url(), QStringLiteral("https://ads.test"));
    dialog.durationField()->setValue(9);
    EXPECT_EQ(editor.banner()->duration(), 9u);

    // The url and duration are already filled in, so the missing picture alone must stop OK: one
    // alert, and the dialog stays open.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().first().messageText, QStringLiteral("please select image file."));
    EXPECT_TRUE(dialog.isVisible());

    // The answer has to be planned before the click, since the button asks for a file while the
    // click is being handled.
    ui.planOpen(QStringList{QStringLiteral("/pictures/ad.png")});
    QTest::mouseClick(dialog.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.imageField()->text(), QStringLiteral("/pictures/ad.png"));
    screenshot(dialog, QStringLiteral("ad-banner"));
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // Accepting shows in three places: the dialog is hidden, its Qt result is Accepted, and the
    // editor object carries return code 1 for its caller.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(editor.retCode(), 1);
}

TEST(LibraryDialog, TheSampleFillsTheOutlineAndClosingSavesTheSettings)
{
    EditorBook book;
    BWArchiveLibraryEditor request;
    // This is a plain pointer, so the book, which owns the project, is declared before the request
    // and the dialog.
    request.project = book.project.get();
    BWLibraryDialog dialog(request);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("add")), Qt::LeftButton);
    // The title's editor is a child of the tree view while it is open, so finding a line edit
    // there shows that typing has started.
    auto *field = dialog.issues()->view()->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr) << "the new node's title is open for typing";
    QTest::keyClicks(field, QStringLiteral("Summer"));
    // Holds only if the typing replaced whatever title the new node came with.
    EXPECT_EQ(field->text(), QStringLiteral("Summer"));
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits on the next turn of the loop
    ASSERT_EQ(book.project->config()->issues().size(), 1u);
    EXPECT_EQ(book.project->config()->issues()[0]->title(), QStringLiteral("Summer"));

    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("issuesShowSample")), Qt::LeftButton);
    ASSERT_EQ(book.project->config()->issues().size(), 3u);
    QTreeView *view = dialog.issues()->view();
    // Index 2 is the third top-level row, matching the three issues counted just above.
    EXPECT_TRUE(view->isExpanded(view->model()->index(2, 0)));
    screenshot(dialog, QStringLiteral("issues-library"));
    // Rejecting is the way of closing tried here, and it must still write the settings. The record
    // is read back from the file, so the check does not lean on the live config.
    dialog.reject();
    const BWProjectConfigPtr saved = BWProjectConfig::readFromFile(BWProject::pathForConfig());
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->issues().size(), 3u);
    // The second child of the second issue shows that nested entries are written too, not just the
    // top level.
    EXPECT_EQ(saved->issues()[1]->children()[1]->title(), QStringLiteral("Febuary 2009"));
}

TEST(SettingWindowBanners, AddAndEditShowTheBarsPictures)
{
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWSettingDialog dialog(book.project.get());
    auto *top = dialog.findChild<QListWidget *>(QStringLiteral("topBanners"));
    ASSERT_NE(top, nullptr);
    // The plan is set first because click() returns only after the modal window has run. The cast
    // to a reference throws std::bad_cast if some other window opens, so the callback cannot
    // change the wrong one.
    ui.planModal(1, [](bw::ui::ModalWindow &window) {
        auto &editor = dynamic_cast<BWAdBannerEdit &>(window);
        editor.banner()->setImageFile(QStringLiteral("/p/spring.png"));
        editor.ok();
    });
    dialog.findChild<QPushButton *>(QStringLiteral("addTopAdBanner"))->click();
    ASSERT_EQ(top->count(), 1);
    // The row shows only the last part of the path: "/p/spring.png" becomes "spring.png". Once
    // there is a url, it follows in parentheses.
    EXPECT_EQ(top->item(0)->text(), QStringLiteral("spring.png"));
    top->setCurrentRow(0);
    // This plan passes 0 and does not call ok(), yet the row is expected to show the new url.
    ui.planModal(0, [](bw::ui::ModalWindow &window) {
        dynamic_cast<BWAdBannerEdit &>(window).banner()->setUrl(QStringLiteral("https://spring.test"));
    });
    dialog.findChild<QPushButton *>(QStringLiteral("editTopAdBanner"))->click();
    EXPECT_EQ(top->item(0)->text(), QStringLiteral("spring.png (https://spring.test)"));
    // The top bar's buttons must leave the right bar's list alone.
    EXPECT_EQ(dialog.findChild<QListWidget *>(QStringLiteral("rightBanners"))->count(), 0);
}

TEST(ThemeEditDialog, AClickedButtonShowsThePickAndOkCopiesIt)
{
    FreshThemes fresh;
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // The dialog is given a user copy named "Mine", not the listed theme it was made from.
    const BWThemePtr theme = BWTheme::makeUserCopy(BWTheme::getAllThemes().at(1), QStringLiteral("Mine"));
    const QString target = theme->filePath(theme->settingsIcon());
    const QByteArray before = readFile(target);
    // The bytes are compared twice below; if nothing had been read here, two empty reads would
    // count as equal.
    ASSERT_FALSE(before.isEmpty());
    const QString picked = makeTempFolder(QStringLiteral("icons")) + QStringLiteral("/gear.png");
    ASSERT_TRUE(makePicture(picked, QSize(27, 27), Qt::red));

    BWThemeEditWindow request(theme);
    BWThemeEditDialog dialog(request);
    dialog.resize(1000, 600);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QList<QToolButton *> &buttons = dialog.preview()->buttonList();
    ASSERT_EQ(buttons.size(), 30);
    // Each button looked up this way goes by its picture's file name as object name, while the
    // tool tip carries the readable title.
    QToolButton *settings = dialog.preview()->findChild<QToolButton *>(QStringLiteral("settings.png"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->toolTip(), QStringLiteral("Settings"));
    ui.planOpen(QStringList{picked});
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(readFile(target), before) << "nothing copied before OK";
    screenshot(dialog, QStringLiteral("theme-edit"));
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(request.ret, 1);
    // The whole file must match the picked one byte for byte, so the picture is copied as it is
    // and not encoded again.
    EXPECT_EQ(readFile(target), readFile(picked));
}

TEST(ThemeImportDialog, ImportWithoutAFileAsksForOne)
{
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWThemeImport request;
    BWThemeImportDialog dialog(request);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The file field is still empty, so import has to raise one alert and leave the dialog open
    // for another try.
    dialog.findChild<QPushButton *>(QStringLiteral("import"))->click();
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().first().messageText, QStringLiteral("Please select a theme"));
    EXPECT_TRUE(dialog.isVisible());
    // Choosing a file only fills the field. Import is not pressed again, so the path need not name
    // a real file.
    ui.planOpen(QStringList{QStringLiteral("/themes/Sunset.zip")});
    dialog.findChild<QPushButton *>(QStringLiteral("selectFile"))->click();
    EXPECT_EQ(dialog.fileField()->text(), QStringLiteral("/themes/Sunset.zip"));
    screenshot(dialog, QStringLiteral("theme-import"));
}

TEST(SettingWindowTheme, TheListPreviewAndBackgroundSwitch)
{
    FreshThemes fresh;
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWSettingDialog dialog(book.project.get());
    // The page number comes from the controller, so the test keeps working if the tabs are put in
    // another order.
    dialog.tabs()->setCurrentIndex(BWSettingsController::themePage());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto *list = dialog.findChild<QComboBox *>(QStringLiteral("themeList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    // Index 2 is the last of the three themes, "Paper". Choosing it must both record the name in
    // the config and move the position box to that theme's value.
    list->setCurrentIndex(2);
    EXPECT_EQ(book.project->config()->lastSelectedThemeName(), QStringLiteral("Paper"));
    EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("bgPosition"))->currentIndex(), 4);

    // The small preview: 17 buttons that ask for nothing.
    BWThemeEditView *preview = dialog.themePreview();
    ASSERT_EQ(preview->buttonList().size(), 17);
    QTest::mouseClick(preview->buttonList().first(), Qt::LeftButton);
    // The scripted ui lists every file panel asked for, so an empty list means that the click
    // opened none.
    EXPECT_TRUE(ui.openPanels().isEmpty());
    EXPECT_TRUE(preview->backgroundShown());
    // Changed on the config itself and not through a control, so the preview has to notice the
    // record's change without the dialog's help.
    book.project->config()->setEnableBgImage(false);
    EXPECT_FALSE(preview->backgroundShown()) << "the book setting hides the background at once";
    // Back on, so that the click on the switch further down goes from on to off.
    book.project->config()->setEnableBgImage(true);

    // "Paper" is a system theme, so deleting it gives an alert and leaves it selected for the next
    // step.
    dialog.findChild<QPushButton *>(QStringLiteral("themeDelete"))->click();
    EXPECT_EQ(ui.alerts().last().messageText, QStringLiteral("This theme can not be deleted"));
    screenshot(dialog, QStringLiteral("settings-theme"));

    // The switch on a system theme makes its copy and shows it in the list.
    dialog.findChild<QCheckBox *>(QStringLiteral("enableBgButton"))->click();
    // The copy takes the theme's name plus "(Modified)" and becomes the current entry, and the
    // background setting goes off with the same click.
    EXPECT_EQ(list->currentText(), QStringLiteral("Paper (Modified)"));
    EXPECT_FALSE(book.project->config()->enableBgImage());
    EXPECT_FALSE(preview->backgroundShown());
}
