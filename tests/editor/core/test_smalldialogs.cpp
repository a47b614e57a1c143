// The small dialogs' choices without windows: the new book's folder and its question
// before a book is replaced, the getting-started steps, and the page texts of the
// shown spread.
#include "editor/core/pagetexts.h"
#include "editor/core/requests.h"
#include "editor/core/welcome.h"
#include "model/page.h"
#include "model/share.h"
#include "platform/notifications.h"

#include "support/bundletesting.h"
#include "editortesting.h"
#include "recenttesting.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

const QString kExists = QStringLiteral("The book is exist, do you want overwrite it?");

} // namespace

TEST(NewDocument, StartsInTheBramwickDocumentsFolderUnderEitherBranding)
{
    const QString expected = QDir::homePath() + QStringLiteral("/Documents/Bramwick");
    for (const char *identifier : {"com.bramwick", "com.kestrova"}) {
        BundleScope bundle(identifier);
        BWNewDocument dialog;
        EXPECT_EQ(QDir::cleanPath(dialog.path), QDir::cleanPath(expected)) << identifier;
        EXPECT_EQ(dialog.retCode, 0);
        EXPECT_TRUE(dialog.bookName.isEmpty());
    }
}

TEST(NewDocument, AsksBeforeReplacingABookAndCancelKeepsTheDialogOpen)
{
    const QString folder = makeTempFolder(QStringLiteral("books"));
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("Old Book")));
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);

    BWNewDocument dialog;
    ui.planOpen(QStringList{folder});
    ASSERT_TRUE(dialog.selectPath());
    EXPECT_EQ(dialog.path, folder);
    EXPECT_TRUE(ui.openPanels().first().chooseFolders);
    EXPECT_FALSE(ui.openPanels().first().chooseFiles);

    // A new name: no question.
    dialog.bookName = QStringLiteral("New Book");
    EXPECT_TRUE(dialog.ok());
    EXPECT_EQ(dialog.retCode, 1);
    EXPECT_EQ(dialog.bookFolder(), folder + QStringLiteral("/New Book"));
    EXPECT_TRUE(ui.alerts().isEmpty());

    // A book already there: Cancel keeps the dialog, OK closes it.
    for (const int answer : {bw::ui::AlertAlternate, bw::ui::AlertDefault}) {
        BWNewDocument again;
        again.path = folder;
        again.bookName = QStringLiteral("Old Book");
        ui.planAlert(answer);
        EXPECT_EQ(again.ok(), answer == bw::ui::AlertDefault);
        EXPECT_EQ(again.retCode, answer == bw::ui::AlertDefault ? 1 : 0);
        const bw::ui::Alert alert = ui.alerts().last();
        EXPECT_EQ(alert.messageText, kExists);
        EXPECT_EQ(alert.defaultButton, QStringLiteral("OK"));
        EXPECT_EQ(alert.alternateButton, QStringLiteral("Cancel"));
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Old Book")).isDir());

    // A cancelled folder panel keeps the folder.
    ui.planOpen(std::nullopt);
    EXPECT_FALSE(dialog.selectPath());
    EXPECT_EQ(dialog.path, folder);
}

TEST(NewDocument, RefusesANameThatIsNoPlainName)
{
    // Without a name the book's folder would be the chosen folder itself, which exists:
    // never offered for replacing.
    const QString folder = makeTempFolder(QStringLiteral("books"));
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    for (const char *name : {"", "   ", "..", "a/b", "Caf\xc3\xa9"}) {
        BWNewDocument dialog;
        dialog.path = folder;
        dialog.bookName = QString::fromUtf8(name);
        EXPECT_FALSE(dialog.ok()) << name;
        EXPECT_EQ(dialog.retCode, 0);
        ASSERT_FALSE(ui.alerts().isEmpty());
        EXPECT_NE(ui.alerts().last().messageText, kExists) << name;
        EXPECT_TRUE(ui.alerts().last().alternateButton.isEmpty());
    }
}

TEST(GettingStarted, TheFirstStepClosesTheWindowBeforeThePanelAsksForFiles)
{
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWRecentDocuments::clear();
    EXPECT_TRUE(BWWelcome::showGettingStarted());

    ui.planModal(1, [&](bw::ui::ModalWindow &window) {
        auto &steps = dynamic_cast<BWGettingStarted &>(window);
        EXPECT_EQ(steps.editor, &book.editor);
        EXPECT_TRUE(ui.openPanels().isEmpty()); // nothing asked while the window is open
        steps.addPDF = true;
    });
    ui.planOpen(std::nullopt);
    BWWelcome::runGettingStarted(book.editor);
    EXPECT_EQ(ui.modalWindows(), QStringList{QStringLiteral("BWGettingStarted")});
    ASSERT_EQ(ui.openPanels().size(), 1);
    EXPECT_EQ(ui.openPanels().first().title, QStringLiteral("Please Select PDF or Image File"));

    // Closed without the first step: nothing is asked.
    ui.planModal(0);
    BWWelcome::runGettingStarted(book.editor);
    EXPECT_EQ(ui.openPanels().size(), 1);

    noteRecentBooks(1);
    EXPECT_FALSE(BWWelcome::showGettingStarted());
    BWRecentDocuments::clear();
}

TEST(PageTexts, FollowTheSpreadAndChangeThePageAtOnce)
{
    EditorBook book;
    BWPageTexts texts(&book.editor);
    EXPECT_EQ(texts.page(BWPageTexts::Right), nullptr);
    EXPECT_TRUE(texts.label(BWPageTexts::Right).isEmpty());
    texts.setText(BWPageTexts::Right, QStringLiteral("lost")); // no page: nothing happens
    EXPECT_FALSE(book.project->isChanged());

    book.addPictures(6);
    book.editor.gotoPage(0);
    // The first spread has its right page only.
    EXPECT_EQ(texts.page(BWPageTexts::Left), nullptr);
    EXPECT_EQ(texts.label(BWPageTexts::Right), QStringLiteral("Page 1"));

    int changes = 0;
    QObject::connect(&texts, &BWPageTexts::pagesChanged, [&] { ++changes; });
    book.editor.gotoPage(4);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(texts.label(BWPageTexts::Left), QStringLiteral("Page 4"));
    EXPECT_EQ(texts.label(BWPageTexts::Right), QStringLiteral("Page 5"));
    EXPECT_EQ(texts.page(BWPageTexts::Left), book.project->pageAt(3));

    book.project->setIsChanged(false);
    texts.setText(BWPageTexts::Left, QStringLiteral("Chapter two"));
    EXPECT_EQ(book.project->pageAt(3)->pdfContentString(), QStringLiteral("Chapter two"));
    EXPECT_EQ(texts.text(BWPageTexts::Left), QStringLiteral("Chapter two"));
    EXPECT_TRUE(book.project->pageAt(4)->pdfContentString().isEmpty());
    EXPECT_TRUE(book.project->isChanged());

    // The same text again changes nothing.
    book.project->setIsChanged(false);
    texts.setText(BWPageTexts::Left, QStringLiteral("Chapter two"));
    EXPECT_FALSE(book.project->isChanged());
}

TEST(SwitchPDF, ReplacesThePagesOnlyWithAPdfChosenAndSwitch)
{
    EditorBook book;
    book.addPictures(3);
    const QString pdf = makeTempFolder(QStringLiteral("switch")) + QStringLiteral("/other.pdf");
    ASSERT_TRUE(makePdf(pdf, {{QSizeF(400, 600), QStringLiteral("one")}, {QSizeF(400, 600), QStringLiteral("two")}}));
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);

    // At creation nothing is chosen and nothing is imported.
    BWSwitchPDF fresh;
    EXPECT_TRUE(fresh.file.isEmpty());
    EXPECT_FALSE(fresh.importLinks);
    EXPECT_FALSE(fresh.importContent);
    EXPECT_EQ(fresh.ret, 0);
    // The file comes from the PDF panel; cancelling it leaves none.
    ui.planOpen(QStringList{pdf});
    EXPECT_TRUE(fresh.selectFile());
    EXPECT_EQ(fresh.file, pdf);
    EXPECT_EQ(ui.openPanels().last().title, QStringLiteral("Please Select PDF File"));
    ui.planOpen(std::nullopt);
    EXPECT_FALSE(fresh.selectFile());
    EXPECT_TRUE(fresh.file.isEmpty());

    // Closed without Switch (0), or "switched" without a PDF: the book keeps its pages.
    ui.planModal(0, [&](bw::ui::ModalWindow &window) { dynamic_cast<BWSwitchPDF &>(window).file = pdf; });
    book.editor.switchPDF();
    ui.planModal(1);
    book.editor.switchPDF();
    EXPECT_EQ(book.pageCount(), 3);

    ui.planModal(1, [&](bw::ui::ModalWindow &window) { dynamic_cast<BWSwitchPDF &>(window).file = pdf; });
    book.editor.switchPDF();
    EXPECT_EQ(book.pageCount(), 2);
    EXPECT_EQ(book.project->pageAt(0)->type(), BWPage::PdfPage);
}
