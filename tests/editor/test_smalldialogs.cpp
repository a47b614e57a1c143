// The editor's small dialogs offscreen: the add-sound choice, the getting-started
// steps, the new book and the page text window (pictures of each window when
// BW_SCREENSHOT_DIR names a folder).
#include "editor/addaudiowindow.h"
#include "editor/core/editortesting.h"
#include "editor/core/recenttesting.h"
#include "editor/core/requests.h"
#include "editor/gettingstartedwindow.h"
#include "editor/mainwindow.h"
#include "editor/newdocumentwindow.h"
#include "editor/pagetextwindow.h"
#include "editor/switchpdfwindow.h"
#include "editor/welcomeview.h"
#include "model/page.h"
#include "model/projectconfig.h"
#include "platform/notifications.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {} // namespace

// The window writes each choice straight into the request it was built with, so pageDefine can be
// checked after every click while the dialog is still open, before Add is pressed.
TEST(AddAudioWindow, ChoosesThePageRepeatAndControlBar)
{
    BWAddAudio request;
    BWAddAudioWindow window(request);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // At creation: the left page, no repeat, no control bar.
    EXPECT_TRUE(window.pageButton(0)->isChecked());
    EXPECT_FALSE(window.pageButton(1)->isChecked());
    EXPECT_FALSE(window.findChild<QCheckBox *>(QStringLiteral("repeat"))->isChecked());
    saveScreenshot(window.grab().toImage(), QStringLiteral("addaudio"));

    // The last click lands on 2 rather than on the page chosen at creation, so the check after Add
    // can tell a kept choice from an untouched default.
    for (int page : {2, 1, 0, 2}) {
        QTest::mouseClick(window.pageButton(page), Qt::LeftButton);
        EXPECT_EQ(request.pageDefine, page);
        for (int other = 0; other < 3; ++other) // exactly the chosen one is on
            EXPECT_EQ(window.pageButton(other)->isChecked(), other == page);
    }
    window.findChild<QCheckBox *>(QStringLiteral("repeat"))->click();
    window.findChild<QCheckBox *>(QStringLiteral("controlBar"))->click();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("add")), Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(request.pageDefine, 2);
    EXPECT_TRUE(request.repeat);
    EXPECT_TRUE(request.controlBar);
}

TEST(AddAudioWindow, AnswersOneForAddAndZeroWhenClosedOtherwise)
{
    // present() does not return until the dialog ends, so the answer has to be queued beforehand.
    // The zero timer fires once the dialog's own event loop runs, and by then the window is the
    // active modal widget.
    for (const bool add : {true, false}) {
        BWAddAudio request;
        QTimer::singleShot(0, [add] {
            auto *window = qobject_cast<BWAddAudioWindow *>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            QTest::mouseClick(window->pageButton(1), Qt::LeftButton);
            if (add)
                QTest::keyClick(window, Qt::Key_Return); // Add is the default button
            else
                QTest::keyClick(window, Qt::Key_Escape);
        });
        EXPECT_EQ(BWAddAudioWindow::present(request), add ? 1 : 0);
        // The page choice reaches the request even when Escape ends the dialog. Only the return
        // value tells a caller whether the request counts.
        EXPECT_EQ(request.pageDefine, 1);
    }
}

TEST(GettingStartedWindow, FirstStepClosesItSecondPublishesAndAnOpenedBookEndsIt)
{
    EditorBook book;
    int publishes = 0;
    // Declared after the counter and so destroyed before it, because the handler holds the counter
    // by reference.
    bw::ObserverGuard observers;
    observers.add(bw::notes::Publish, nullptr, [&](const bw::Notification &) { ++publishes; });
    {
        // The inner block destroys this window before the second half, so the document change
        // posted there meets only the window run by present().
        BWGettingStarted request;
        request.editor = &book.editor;
        BWGettingStartedWindow window(request);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        saveScreenshot(window.grab().toImage(), QStringLiteral("gettingstarted"));
        // Step 2 is tried first because step 1 accepts and closes the window, which would leave
        // nothing to click.
        auto *step2 = window.findChild<QPushButton *>(QStringLiteral("step2Publish"));
        QTest::mouseClick(step2, Qt::LeftButton);
        EXPECT_EQ(publishes, 1);
        EXPECT_TRUE(window.isVisible()); // publishing leaves it open
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("step1AddPDF")), Qt::LeftButton);
        EXPECT_EQ(window.result(), QDialog::Accepted);
        EXPECT_TRUE(request.addPDF);
    }
    // Run by its presenter: a book opened meanwhile ends it with 0.
    BWGettingStarted request;
    request.editor = &book.editor;
    // The note is posted from inside the modal loop, when the presented window is already up.
    // Posted before present(), it would come before there was a window to end.
    QTimer::singleShot(0, [] { bw::NotificationCenter::defaultCenter().post(bw::notes::DocumentChange); });
    EXPECT_EQ(BWGettingStartedWindow::present(request), 0);
    EXPECT_FALSE(request.addPDF);
}

TEST(GettingStartedWindow, TheWelcomeViewOpensItAndStandsItOutBeforeTheFirstBook)
{
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // The view is built anew in each pass, after the number of recent books is set. With 0 books
    // the button is bold, with 2 it is not, and it is visible in both.
    for (const int count : {0, 2}) {
        noteRecentBooks(count);
        BWWelcomeView view(&book.editor, book.project.get());
        view.show();
        auto *button = view.findChild<QPushButton *>(QStringLiteral("gettingStarted"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->font().bold(), count == 0);
        // The planned answer stands in for the modal window, so the click returns at once. One
        // answer is planned for each pass, and the names recorded are compared after the loop.
        ui.planModal(0);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(ui.modalWindows(), (QStringList{QStringLiteral("BWGettingStarted"), QStringLiteral("BWGettingStarted")}));
    // The list of recent books outlives the local objects of this test, so it is emptied for the
    // tests that run afterwards.
    BWRecentDocuments::clear();
}

TEST(NewDocumentWindow, TypesAPlainNameChoosesAFolderAndAsksBeforeReplacing)
{
    const QString folder = makeTempFolder(QStringLiteral("books"));
    // With this folder in place, the chosen path and the typed name together point at something
    // that exists, which is what makes OK ask before replacing.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Atlas")));
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWNewDocument request;
    BWNewDocumentWindow window(request);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *name = window.findChild<QLineEdit *>(QStringLiteral("bookName"));
    auto *path = window.findChild<QLineEdit *>(QStringLiteral("path"));
    EXPECT_EQ(path->text(), request.path);
    EXPECT_TRUE(path->text().endsWith(QStringLiteral("/Bramwick")));

    // Only plain characters are typed in.
    name->setFocus();
    // The dot and the slash are dropped, which leaves "Atl". The accented letter in the next line
    // is sent as the text of a key event and is refused too, so the closing "as" completes
    // "Atlas".
    QTest::keyClicks(name, QStringLiteral("At./l"));
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QStringLiteral("\u00e9"), Qt::NoModifier);
    QTest::keyClicks(name, QStringLiteral("as"));
    EXPECT_EQ(name->text(), QStringLiteral("Atlas"));
    EXPECT_EQ(request.bookName, QStringLiteral("Atlas"));

    // The answer to the folder panel must be planned before the click, since the panel is asked
    // for and answered while the click is being handled.
    ui.planOpen(QStringList{folder});
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("selectPath")), Qt::LeftButton);
    EXPECT_EQ(path->text(), folder);
    EXPECT_EQ(request.path, folder);
    saveScreenshot(window.grab().toImage(), QStringLiteral("newdocument"));

    // "Atlas" is there: Cancel keeps the dialog open with the name in focus, OK closes it.
    auto *ok = window.findChild<QPushButton *>(QStringLiteral("ok"));
    // Cancel is planned first because OK closes the dialog. After Cancel retCode is still 0, and
    // the same button can be pressed again for the second answer.
    ui.planAlert(bw::ui::AlertAlternate);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(request.retCode, 0);
    // This stops the test when no alert was recorded, because the next line reads the first entry
    // of the list.
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts()[0].messageText, QStringLiteral("The book is exist, do you want overwrite it?"));
    ui.planAlert(bw::ui::AlertDefault);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(request.retCode, 1);
    EXPECT_EQ(request.bookFolder(), folder + QStringLiteral("/Atlas"));
}

TEST(PageTextWindow, ShowsAndEditsTheTextsOfTheShownSpread)
{
    EditorBook book;
    book.addPictures(5);
    // pageAt() counts from 0 while gotoPage() and the labels count from 1: index 1 is page 2, the
    // left page of the spread 2-3 shown here, and index 2 is page 3 on the right.
    book.project->pageAt(1)->setPdfContentString(QStringLiteral("The second page"));
    book.editor.gotoPage(2);
    BWPDFContentEditor window(&book.editor);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPlainTextEdit *left = window.textField(BWPageTexts::Left);
    QPlainTextEdit *right = window.textField(BWPageTexts::Right);
    EXPECT_EQ(window.pageLabel(BWPageTexts::Left)->text(), QStringLiteral("Page 2:"));
    EXPECT_EQ(left->toPlainText(), QStringLiteral("The second page"));
    EXPECT_TRUE(right->isVisible());
    saveScreenshot(window.grab().toImage(), QStringLiteral("pagetext"));

    // The flag is cleared after the setup, so that only the typing below can set it again.
    book.project->setIsChanged(false);
    right->setFocus();
    QTest::keyClicks(right, QStringLiteral("Index"));
    // The text is in the page while the field still has the focus, so no closing step or change of
    // focus is needed to store it.
    EXPECT_EQ(book.project->pageAt(2)->pdfContentString(), QStringLiteral("Index"));
    EXPECT_TRUE(book.project->isChanged());

    // The first spread has no left page: its field goes.
    book.editor.gotoPage(0);
    EXPECT_FALSE(left->isVisible());
    // The right field is loaded again for page 1, which has no text. "Index" belongs to page 3 and
    // must not stay behind in the field.
    EXPECT_EQ(right->toPlainText(), QString());
    EXPECT_EQ(window.pageLabel(BWPageTexts::Right)->text(), QStringLiteral("Page 1:"));
}

TEST(SwitchPDFWindow, SwitchesOnlyOnceAPdfIsChosen)
{
    const QString pdf = makeTempFolder(QStringLiteral("switch")) + QStringLiteral("/other.pdf");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(400, 600), QStringLiteral("one")}}));
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWSwitchPDF request;
    BWSwitchPDFWindow window(request);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *doSwitch = window.findChild<QPushButton *>(QStringLiteral("doSwitch"));
    // Nothing can be switched before a file is chosen, so the button stays disabled until the
    // panel has delivered one.
    EXPECT_FALSE(doSwitch->isEnabled());
    EXPECT_FALSE(window.findChild<QCheckBox *>(QStringLiteral("importLinks"))->isChecked());

    // One click uses up both planned answers: the text file raises the single alert counted below,
    // and the panel then takes the PDF.
    ui.planOpen(QStringList{QStringLiteral("/in/notes.txt")}); // refused by the panel's check
    ui.planOpen(QStringList{pdf});
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("selectFile")), Qt::LeftButton);
    EXPECT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("file"))->text(), pdf);
    EXPECT_TRUE(doSwitch->isEnabled());
    window.findChild<QCheckBox *>(QStringLiteral("importLinks"))->click();
    window.findChild<QCheckBox *>(QStringLiteral("importContent"))->click();
    saveScreenshot(window.grab().toImage(), QStringLiteral("switchpdf"));
    QTest::mouseClick(doSwitch, Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(request.ret, 1);
    EXPECT_EQ(request.file, pdf);
    EXPECT_TRUE(request.importLinks);
    EXPECT_TRUE(request.importContent);

    // Closed otherwise: 0.
    BWSwitchPDF other;
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_EQ(BWSwitchPDFWindow::present(other), 0);
}

TEST(PageTextWindow, TheMainWindowMakesItOnceAndMarksTheBookChanged)
{
    using SideWindow = BWMainWindowController::SideWindow;
    // The factory is static and not tied to one main window, so it is set before the window is
    // built and taken away again at the end. Otherwise it would still apply in later tests.
    BWMainWindowController::setSideWindowFactory(SideWindow::PageText, [](BWMainWindowController &window) {
        return new BWPDFContentEditor(window.editor(), &window);
    });
    {
        EditorBook book;
        book.addPictures(4);
        BWMainWindowController window(book.project);
        window.show();
        // Cleared so that the command alone has to mark the book as changed: nothing is typed
        // before the flag is checked.
        book.project->setIsChanged(false);
        QAction *command = window.action(QStringLiteral("editPageText"));
        ASSERT_NE(command, nullptr);
        command->trigger();
        auto *texts = qobject_cast<BWPDFContentEditor *>(window.sideWindow(SideWindow::PageText));
        ASSERT_NE(texts, nullptr);
        EXPECT_TRUE(texts->isVisible());
        EXPECT_TRUE(book.project->isChanged());
        // Closing must only hide the window. The pointer is compared and used again after the
        // second trigger, which shows the same object instead of making another.
        texts->close();
        command->trigger();
        EXPECT_EQ(window.sideWindow(SideWindow::PageText), texts); // the same window again
        EXPECT_TRUE(texts->isVisible());
    }
    BWMainWindowController::setSideWindowFactory(SideWindow::PageText, {});
}
