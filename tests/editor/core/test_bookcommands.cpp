// The book commands driven without a window: a whole book made, edited, saved in
// both layouts and opened again; the save prompt; Save As that refuses places where
// it would lose data.
#include "editortesting.h"

#include "editor/core/recentdocuments.h"
#include "editor/core/savelocation.h"
#include "model/share.h"
#include "support/failingcopies.h"
#include "model/entity.h"
#include "model/page.h"
#include "platform/log.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace bw::test;
using bw::ui::ScriptedUi;

namespace {

// The text is compared character for character, so the space before the line break belongs to it.
// The book's name goes in at %1.
const QString kChanged = QStringLiteral("The project %1 has changed. \nDo you want to save the changes?");

// Every entry below a folder with its contents, for before/after comparisons.
QStringList listing(const QString &root)
{
    QStringList out;
    // Hidden is needed to see working copies whose names start with a dot, and System to see
    // entries such as sockets. Without them a leftover of either kind would not show in a
    // comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are kept relative to the root, and a file also carries its size: notes.txt holding
        // "mine" in Stuff gives "/Stuff/notes.txt 4". A folder gives its path alone.
        out << path.mid(root.size())
                   + (it.fileInfo().isFile() ? QStringLiteral(" ") + QString::number(it.fileInfo().size()) : QString());
    }
    // The iterator promises no order, so two listings can be compared only once they are sorted.
    out.sort();
    return out;
}

// A PDF of three pages of which the second is a two-page spread, and a picture.
struct Sources
{
    // Members are initialised in the order they are declared, so the folder has to stay ahead of
    // the two paths built from it.
    QString folder = makeTempFolder(QStringLiteral("sources"));
    QString pdf = folder + QStringLiteral("/report.pdf");
    QString png = folder + QStringLiteral("/photo.png");
    Sources()
    {
        // The second page is 800 wide against 400 for the others at the same height. That width
        // makes it a spread, so these three PDF pages become four pages of a book.
        EXPECT_TRUE(makePdf(pdf, {{QSizeF(400, 600), QStringLiteral("cover")},
                                  {QSizeF(800, 600), QStringLiteral("spread")},
                                  {QSizeF(400, 600), QStringLiteral("last")}}));
        EXPECT_TRUE(makePicture(png, QSize(400, 600), Qt::cyan));
    }
};

// The part of a link or button that has to survive saving and loading. QRectF's own equality
// allows for tiny rounding differences in the frame.
struct ObjectFacts
{
    QString kind;
    int pageNumber;
    QRectF frame;
    bool operator==(const ObjectFacts &) const = default;
};

// Lists the links first and then the buttons, each in the project's order, so two results are
// equal only if that order was kept as well.
std::vector<ObjectFacts> factsOf(BWProject &p)
{
    std::vector<ObjectFacts> out;
    for (const auto &e : p.links())
        out.push_back({QStringLiteral("link"), e->pageNumber(), e->frame()});
    for (const auto &e : p.buttons())
        out.push_back({QStringLiteral("button"), e->pageNumber(), e->frame()});
    return out;
}

// Runs the event loop while waiting, so that timers and queued calls can do the awaited work. It
// gives up after five seconds without failing the test, so the caller has to check the outcome
// itself.
void waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

TEST(EditorBookCommands, AWholeBookIsMadeEditedSavedInBothLayoutsAndFoundAgain)
{
    Sources sources;
    EditorBook book;
    ScriptedUi ui;
    // Declared after ui and therefore destroyed before it, so the scripted answers outlive the
    // scope that makes them current.
    bw::ui::CurrentScope scope(ui);
    // The copied object is kept in BWShare, not in the book, so one left by an earlier test in the
    // same process would still be there.
    BWShare::setCopyEntity(nullptr);

    // New starts with the user's page files: the PDF's wide page becomes two pages.
    ui.planOpen(QStringList{sources.pdf, sources.png});
    book.editor.newDocument();
    // One cover, two halves of the spread, one last page and one picture make five.
    ASSERT_EQ(book.pageCount(), 5);
    EXPECT_TRUE(book.editor.isPageAdded());
    EXPECT_EQ(ui.openPanels().value(0).title, QStringLiteral("Please Select PDF or Image File"));
    EXPECT_TRUE(ui.openPanels().value(0).multipleSelection);

    // Through the spreads: 0 (cover), 2 (the two halves), 4 (last PDF page and the picture).
    std::vector<std::pair<int, int>> shown;
    // There are three spreads but four rounds: the last step forward has nowhere to go and must
    // show 4 and 5 again. A 0 stands for a side without a page, as on the left of the cover.
    for (int i = 0; i < 4; ++i) {
        const auto *left = book.editor.leftPage().get();
        const auto *right = book.editor.rightPage().get();
        shown.push_back(
            {left ? book.project->indexOfPage(left) + 1 : 0, right ? book.project->indexOfPage(right) + 1 : 0});
        book.editor.nextPage();
    }
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {4, 5}, {4, 5}}));
    // Pages are indexed from 0 here, so this is the left half of the spread, shown above as page
    // 2.
    EXPECT_TRUE(book.project->pageAt(1)->isDoublePage());

    // A link and a button on the two halves; the property editor answers OK.
    book.editor.gotoPage(2);
    // The answer has to be planned before the command that opens the window, because the command
    // runs the window to its end before it returns.
    ui.planModal(1);
    book.editor.addLink();
    ui.planModal(1);
    book.editor.addButton();
    EXPECT_EQ(ui.modalWindows(), (QStringList{"BWPropertyEditor", "BWPropertyEditor"}));
    ASSERT_EQ(book.editor.entitys().size(), 2u);
    const BWEntityPtr link = book.project->links().at(0);
    const BWEntityPtr button = book.project->buttons().at(0);
    // The new link lands on the left page of the spread shown. Page numbers count from 1, so this
    // is the page at index 1.
    EXPECT_EQ(link->pageNumber(), 2);
    // Compared as floats, which tolerates the last-digit rounding of values such as 0.01 that have
    // no exact binary form.
    EXPECT_FLOAT_EQ(float(link->frame().x()), 0.01f);
    EXPECT_FLOAT_EQ(float(link->frame().width()), 0.25f);
    EXPECT_FLOAT_EQ(float(button->frame().x()), 0.02f);
    EXPECT_FLOAT_EQ(float(button->frame().height()), 0.075f);

    // A cancelled property editor adds nothing.
    ui.planModal(0);
    book.editor.addLink();
    EXPECT_EQ(book.project->links().size(), 1u);

    // Copy the link, paste it on the last spread; delete the button.
    book.editor.setSelectedEntity(link);
    book.editor.copyEntity();
    book.editor.endPage();
    book.editor.pasteEntity();
    ASSERT_EQ(book.project->links().size(), 2u);
    // The paste goes to the left page of the spread now shown, 4 of 4 and 5, not to page 2 where
    // the link was copied. Its frame is taken over without an offset.
    EXPECT_EQ(book.project->links().at(1)->pageNumber(), 4);
    EXPECT_FLOAT_EQ(float(book.project->links().at(1)->frame().x()), 0.01f);
    book.editor.gotoPage(2);
    book.editor.setSelectedEntity(button);
    book.editor.removeEntity(button);
    EXPECT_TRUE(book.project->buttons().empty());
    // Removing the selected object has to clear the selection too, or later commands would act on
    // an object the book no longer holds.
    EXPECT_EQ(book.editor.selectedEntity(), nullptr);
    EXPECT_TRUE(book.project->isChanged());
    // Taken before the first save, so both reopened books are compared with the edited one: a link
    // on page 2 and its copy on page 4.
    const std::vector<ObjectFacts> facts = factsOf(*book.project);

    // Save: a book never saved runs Save As, in the package form.
    const QString places = makeTempFolder(QStringLiteral("saved"));
    ui.planSave(places + QStringLiteral("/Annual"));
    ASSERT_TRUE(book.editor.saveDocument());
    const QString package = places + QStringLiteral("/Annual.bwp");
    // In package form the chosen name is used three times: for the outer folder Annual.bwp, the
    // archive Annual.bwp in it and the project folder Annual beside that archive.
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Annual.bwp")).isFile());
    EXPECT_TRUE(QFileInfo(package + QStringLiteral("/Annual/project.config")).isFile());
    // The project's path is the inner folder, while the recent list below holds the outer package,
    // which is what a user opens.
    EXPECT_EQ(book.project->path(), package + QStringLiteral("/Annual"));
    EXPECT_FALSE(book.project->isChanged());
    EXPECT_EQ(BWRecentDocuments::list().value(0), package);

    // The same book side by side: "<name>.bwp" beside the folder "<name>"; typing the extension changes nothing.
    book.project->setIsSinglePackage(false);
    // The typed extension is not doubled: the archive becomes Plain.bwp, and the folder beside it
    // is plain "Plain".
    ui.planSave(places + QStringLiteral("/Plain.bwp"));
    ASSERT_TRUE(book.editor.saveAsDocument());
    EXPECT_TRUE(QFileInfo(places + QStringLiteral("/Plain.bwp")).isFile());
    EXPECT_TRUE(QFileInfo(places + QStringLiteral("/Plain/project.config")).isFile());
    EXPECT_EQ(book.project->fileName(), QStringLiteral("Plain.bwp"));

    // Both open again with every page, object, frame and number.
    for (const QString &saved : {package, places + QStringLiteral("/Plain.bwp")}) {
        ASSERT_TRUE(book.editor.loadDocumentWithPathString(saved)) << saved.toStdString();
        // Both rounds load into the same project object, so five pages in the second round also
        // show that loading replaces the pages instead of adding to them.
        EXPECT_EQ(book.pageCount(), 5) << saved.toStdString();
        EXPECT_EQ(factsOf(*book.project), facts) << saved.toStdString();
        EXPECT_EQ(book.editor.leftPageIndex(), 0);
        EXPECT_TRUE(book.editor.isPageAdded());
        book.editor.gotoPage(4);
        // Only the pasted link is on the last spread; the first link is on page 2.
        EXPECT_EQ(book.editor.entitys().size(), 1u);
    }
    EXPECT_TRUE(ui.alerts().isEmpty()) << ui.alerts().value(0).messageText.toStdString();
}

TEST(EditorBookCommands, ClosingAChangedBookAsksAndLosesNothing)
{
    Sources sources;
    EditorBook book;
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    book.project->addDoc(sources.png);
    book.editor.updateEntitys();
    // Set by hand, so the question below does not depend on whether adding a page marks the book
    // as changed.
    book.project->setIsChanged(true);

    // Yes on a book never saved runs Save As; cancelling it keeps the book open and changed.
    ui.planAlert(bw::ui::AlertDefault);
    // An empty answer stands for a cancelled save panel.
    ui.planSave(std::nullopt);
    EXPECT_FALSE(book.editor.close());
    EXPECT_EQ(book.pageCount(), 1);
    EXPECT_TRUE(book.project->isChanged());
    ASSERT_EQ(ui.alerts().size(), 1);
    const bw::ui::Alert asked = ui.alerts().at(0);
    // A book never saved has no name to show, so the question is expected with an empty one.
    EXPECT_EQ(asked.messageText, kChanged.arg(QString()));
    EXPECT_EQ(asked.defaultButton, QStringLiteral("Yes"));
    // Cancel is the alternate button and No the other one. The plans below rely on this:
    // AlertAlternate keeps the book, AlertOther discards it.
    EXPECT_EQ(asked.alternateButton, QStringLiteral("Cancel"));
    EXPECT_EQ(asked.otherButton, QStringLiteral("No"));
    EXPECT_EQ(ui.savePanels().size(), 1);

    // Cancel keeps everything; quitting is refused the same way.
    ui.planAlert(bw::ui::AlertAlternate);
    EXPECT_FALSE(book.editor.close());
    ui.planAlert(bw::ui::AlertAlternate);
    EXPECT_FALSE(book.editor.mayQuit());
    EXPECT_EQ(book.pageCount(), 1);
    EXPECT_TRUE(book.project->isChanged());

    // No discards: the untitled book is empty, back in editing mode.
    book.editor.setIsEditorMode(false);
    // Preview is switched on first, so that the return to editing mode after closing can be seen.
    book.editor.setIsPreviewMode(true);
    ui.planAlert(bw::ui::AlertOther);
    EXPECT_TRUE(book.editor.close());
    EXPECT_EQ(book.pageCount(), 0);
    EXPECT_FALSE(book.editor.isPageAdded());
    EXPECT_TRUE(book.editor.isEditorMode());
    EXPECT_FALSE(book.editor.isPreviewMode());
    EXPECT_EQ(BWProject::lastPathComponent(book.project->path()), QStringLiteral("Untitle Project"));
    // Every planned answer was taken, so none of the expected questions or panels was left out.
    EXPECT_TRUE(ui.allPlansUsed());

    // An unchanged book closes without a question.
    book.project->addDoc(sources.png);
    book.project->setIsChanged(false);
    // Alerts add up over the whole test, so only the difference tells whether this close asked.
    const auto alertsBefore = ui.alerts().size();
    EXPECT_TRUE(book.editor.close());
    EXPECT_EQ(ui.alerts().size(), alertsBefore);
}

TEST(EditorBookCommands, SaveAsRefusesPlacesWhereItWouldLoseData)
{
    Sources sources;
    EditorBook book;
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    book.project->addDoc(sources.png);
    const QString root = makeTempFolder(QStringLiteral("places"));
    ui.planSave(root + QStringLiteral("/Mine"));
    ASSERT_TRUE(book.editor.saveAsDocument());
    const QString project = root + QStringLiteral("/Mine.bwp/Mine");
    // From here on the open project is the inner folder of the package. The refusals below are
    // about places that are this package, hold it or lie in it.
    ASSERT_EQ(book.project->path(), project);
    ASSERT_TRUE(writeFile(root + QStringLiteral("/Stuff/notes.txt"), "mine"));
    // Other.bwp has the name of a package but holds nothing of a project, so the extension alone
    // must not allow overwriting it.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/Other.bwp/letter.txt"), "also mine"));
    const QStringList before = listing(root);

    struct Attempt
    {
        // The path as given to the save panel. The messages about unrelated folders repeat it as
        // chosen, so Other appears there without the extension although the folder on disk is
        // Other.bwp.
        QString chosen;
        bool package;
        QString message;
    };
    const QString inside = QStringLiteral("you can not save project in it sub-folder");
    // Both layouts are tried because the same choice leads to different places. Side by side,
    // choosing Mine.bwp would put an archive at the very path of the open package, and choosing
    // the root would make the folder that holds the project the book's own.
    const Attempt attempts[] = {
        // The package itself, its parent folder and a folder inside the project.
        {root + QStringLiteral("/Mine.bwp"), true, inside},
        {root + QStringLiteral("/Mine.bwp/Mine/assets/copy"), true, inside},
        {root + QStringLiteral("/Mine.bwp"), false, inside},
        {root, false, inside},
        {project + QStringLiteral("/sub"), false, inside},
        // Unrelated folders that are not projects.
        {root + QStringLiteral("/Stuff"), false,
         QStringLiteral("the directory %1 is exist and is not a project, it can not be overwritten.")
             .arg(root + QStringLiteral("/Stuff"))},
        {root + QStringLiteral("/Other"), true,
         QStringLiteral("the directory %1 is exist and is not a project, it can not be overwritten.")
             .arg(root + QStringLiteral("/Other"))},
    };
    for (const Attempt &a : attempts) {
        book.project->setIsSinglePackage(a.package);
        ui.planSave(a.chosen);
        // A refusal shows the panel again instead of ending the command, so each attempt needs
        // this second answer.
        ui.planSave(std::nullopt); // the panel comes back; then the user gives up
        const auto alertsBefore = ui.alerts().size();
        EXPECT_FALSE(book.editor.saveAsDocument()) << a.chosen.toStdString();
        // Exactly one alert is asserted before the last one is read, so a message from an earlier
        // attempt cannot pass for this one.
        ASSERT_EQ(ui.alerts().size(), alertsBefore + 1) << a.chosen.toStdString();
        EXPECT_EQ(ui.alerts().last().messageText, a.message) << a.chosen.toStdString();
        EXPECT_EQ(book.project->path(), project);
    }
    // One comparison after all attempts is enough: anything a refused save had created, removed or
    // resized would show here.
    EXPECT_EQ(listing(root), before);

    // An earlier project may be overwritten when the user agrees; Cancel brings the panel back.
    book.project->setIsSinglePackage(true);
    ui.planSave(root + QStringLiteral("/Second"));
    ASSERT_TRUE(book.editor.saveAsDocument());
    // A file the open book does not have, planted to show later whether overwriting replaces the
    // old folder or merges into it.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/Second.bwp/Second/assets/old.png"), "old"));
    // Going back to Mine matters: while Second is the open project, saving onto it would count as
    // saving onto itself and not as overwriting another project.
    ASSERT_TRUE(book.editor.loadDocumentWithPathString(root + QStringLiteral("/Mine.bwp")));
    ASSERT_EQ(book.project->path(), project);
    ui.planSave(root + QStringLiteral("/Mine"));     // refused: the open project's own package
    ui.planSave(root + QStringLiteral("/Mine.bwp")); // the same
    ui.planSave(std::nullopt);
    EXPECT_FALSE(book.editor.saveAsDocument());
    ui.planSave(root + QStringLiteral("/Second"));
    // Declining the overwrite leads back to the panel, where the same place is chosen again and
    // accepted this time.
    ui.planAlert(bw::ui::AlertAlternate);
    ui.planSave(root + QStringLiteral("/Second"));
    ui.planAlert(bw::ui::AlertDefault);
    ASSERT_TRUE(book.editor.saveAsDocument());
    EXPECT_EQ(
        ui.alerts().last().messageText,
        QStringLiteral("the directory %1 is exist, do you want overrite it?").arg(root + QStringLiteral("/Second")));
    // The planted file is gone, so the earlier project was replaced as a whole.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Second.bwp/Second/assets/old.png")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Second.bwp/Second.bwp")).isFile());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Stuff/notes.txt")).isFile());
    // Save As copies: the book it started from is still complete in its old place.
    EXPECT_TRUE(QFileInfo(project + QStringLiteral("/project.config")).isFile());
    // Nothing of ours is left lying about.
    for (const QString &entry : QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        EXPECT_FALSE(entry.startsWith(QLatin1Char('.'))) << entry.toStdString();
}

TEST(EditorBookCommands, AFailedCopyLeavesTheBookWhereItWas)
{
    // This may be null where no such disk can be mounted, and that case is then left out. Declared
    // ahead of the cases, it stays mounted until they are done.
    const std::unique_ptr<SmallDisk> disk = SmallDisk::mount();
    struct Case
    {
        const char *what;
        QString folder;                           // where the book is saved
        // Runs on the new book before the save. An ASSERT inside it leaves only the function
        // itself, not the test.
        std::function<void(BWProject &)> prepare; // what makes the copy fail
    };
    // A place below a plain file: no folder can be made there.
    const QString file = makeTempFolder(QStringLiteral("blocked")) + QStringLiteral("/file");
    ASSERT_TRUE(writeFile(file, "a file"));
    std::vector<Case> cases{
        {"a place below a file", file, [](BWProject &) {}},
        {"an entry that cannot be read", makeTempFolder(QStringLiteral("unreadable")),
         [](BWProject &p) { ASSERT_TRUE(makeUnreadableEntry(p.path() + QStringLiteral("/assets/socket"))); }},
    };
    if (disk)
        cases.push_back({"a small disk that fills up", disk->folder(), [](BWProject &p) {
                             // 3 << 20 is 3,145,728 bytes, so the copy needs more than 3 MiB at
                             // the place chosen.
                             ASSERT_TRUE(
                                 writeFile(p.path() + QStringLiteral("/assets/film.mp4"), QByteArray(3 << 20, 'f')));
                         }});
    for (const Case &c : cases) {
        for (const bool package : {true, false}) {
            // Book and answers are made anew in each round, so the alert count starts at zero and
            // one failure cannot affect the next case.
            Sources sources;
            EditorBook book;
            ScriptedUi ui;
            bw::ui::CurrentScope scope(ui);
            book.project->addDoc(sources.png);
            book.project->setIsChanged(true);
            book.project->setIsSinglePackage(package);
            c.prepare(*book.project);
            const QString before = book.project->path();
            // Listed after the preparation, so the planted file or socket belongs to what must be
            // kept.
            const QStringList kept = listing(before);
            const QStringList there = listing(c.folder);
            ui.planSave(c.folder + QStringLiteral("/Book"));
            EXPECT_FALSE(book.editor.saveAsDocument()) << c.what;
            ASSERT_EQ(ui.alerts().size(), 1) << c.what;
            // The message names the place chosen, never the hidden copy.
            const QString chosen = c.folder + QStringLiteral("/Book.bwp");
            // The name expected in the message is the same in both layouts: Book.bwp is the outer
            // folder of the package or the archive beside the folder.
            const QString message = ui.alerts().at(0).messageText;
            EXPECT_TRUE(
                message.startsWith(QStringLiteral("save error: the book could not be saved as %1: ").arg(chosen)))
                << c.what << ": " << message.toStdString();
            EXPECT_FALSE(message.contains(QStringLiteral(".saving-"))) << message.toStdString();
            EXPECT_EQ(book.project->path(), before) << c.what;
            // The book must still count as changed, so that closing it after the failed save asks
            // again.
            EXPECT_TRUE(book.project->isChanged()) << c.what;
            EXPECT_EQ(book.pageCount(), 1) << c.what;
            EXPECT_EQ(listing(before), kept) << c.what;
            EXPECT_EQ(listing(c.folder), there) << c.what << ": nothing is left where it was to be saved";
        }
    }
}

TEST(EditorBookCommands, WhatASaveAsCutShortLeftGoesAtTheNextStartOrSaveAs)
{
    Sources sources;
    EditorBook book;
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    book.project->addDoc(sources.png);
    book.project->setIsSinglePackage(true);
    const QString root = makeTempFolder(QStringLiteral("cut-short"));
    // A copy a Save As to this place left, and one of a place never chosen again but
    // noted while it was made; a hidden folder of the user's that only looks alike stays.
    const QString here = root + QStringLiteral("/.Book.bwp.saving-0a1b2c3d");
    // Working copies are named with a dot, the name of the place, ".saving-" and eight hexadecimal
    // digits. The user's folder below differs only in what follows ".saving-".
    const QString elsewhere = root + QStringLiteral("/other/.Old.bwp.saving-9f8e7d6c");
    const QString users = root + QStringLiteral("/other/.Old.bwp.saving-notes");
    for (const QString &folder : {here, elsewhere, users})
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/Book/assets/big.png"), "copied part way"));
    // The note holds one path to a line. It lists the user's folder as well, to show that being
    // noted is not enough for removal, and leaves out the copy in the root.
    ASSERT_TRUE(writeFile(BWShare::applicationSupportFolder() + QStringLiteral("/saving.txt"),
                          (elsewhere + QLatin1Char('\n') + users + QLatin1Char('\n')).toUtf8()));
    BWSaveLocation::removeLeftovers(); // as at start
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_TRUE(QFileInfo::exists(users));
    // The copy in the root was not noted, so the start does not find it. It goes only when a Save
    // As chooses that same place.
    EXPECT_TRUE(QFileInfo::exists(here));

    ui.planSave(root + QStringLiteral("/Book"));
    ASSERT_TRUE(book.editor.saveAsDocument());
    EXPECT_FALSE(QFileInfo::exists(here));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Book.bwp/Book.bwp")).isFile());
    // The full list is compared, so any hidden entry left in the root would fail here.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Book.bwp", "other"}));
    // With the save finished there is nothing left to clean up, and the note itself is gone.
    EXPECT_FALSE(QFileInfo::exists(BWShare::applicationSupportFolder() + QStringLiteral("/saving.txt")));
    // The archive in its place names the files where they now are.
    EXPECT_FALSE(readFile(root + QStringLiteral("/Book.bwp/Book.bwp")).contains(".saving-"));
    EXPECT_EQ(book.project->path(), root + QStringLiteral("/Book.bwp/Book"));
}

TEST(EditorBookCommands, AnArchiveThatGivesNoBookSaysWhy)
{
    const QString root = makeTempFolder(QStringLiteral("unopenable"));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/Empty.bwp"), QByteArray()));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/Damaged.bwp"), "<?xml version=\"1.0\"?><plist><dict>cut"));
    // A package whose inner archive is empty. The message then has to name two paths, the package
    // that was opened and the archive in it; for the single files above both are the same.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/Pack.bwp/Pack.bwp"), QByteArray()));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Pack.bwp/Pack")));
    struct Case
    {
        QString opened;
        QString alert;
    };
    const Case cases[] = {
        {root + QStringLiteral("/Empty.bwp"),
         QStringLiteral("The project %1 could not be opened: its archive %1 is empty.")
             .arg(root + QStringLiteral("/Empty.bwp"))},
        {root + QStringLiteral("/Damaged.bwp"),
         QStringLiteral("The project %1 could not be opened: its archive %1 is damaged.")
             .arg(root + QStringLiteral("/Damaged.bwp"))},
        {root + QStringLiteral("/Pack.bwp"),
         QStringLiteral("The project %1 could not be opened: its archive %2 is empty.")
             .arg(root + QStringLiteral("/Pack.bwp"), root + QStringLiteral("/Pack.bwp/Pack.bwp"))},
    };
    for (const Case &c : cases) {
        EditorBook book;
        ScriptedUi ui;
        bw::ui::CurrentScope scope(ui);
        EXPECT_FALSE(book.editor.loadDocumentWithPathString(c.opened)) << c.opened.toStdString();
        EXPECT_EQ(ui.alerts().size(), 1) << c.opened.toStdString();
        // A plain check instead of an ASSERT, so that one case without an alert does not keep the
        // remaining ones from running.
        if (!ui.alerts().isEmpty()) {
            EXPECT_EQ(ui.alerts().last().messageText, c.alert);
        }
    }
}

TEST(EditorBookCommands, SelectionAndClipboardFollowRemovalAndClose)
{
    Sources sources;
    EditorBook book;
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWShare::setCopyEntity(nullptr);
    book.project->addDoc(sources.png);
    book.editor.updateEntitys();
    ui.planModal(1);
    book.editor.addLink();
    const BWEntityPtr link = book.project->links().at(0);
    book.editor.setSelectedEntity(link);
    book.editor.removeEntity(link);
    book.editor.copyEntity(); // copies nothing: the selection went with the object
    EXPECT_EQ(BWShare::copyEntity(), nullptr);
    // With nothing copied, pasting must do nothing, and in particular must not bring back the
    // removed link.
    book.editor.pasteEntity();
    EXPECT_TRUE(book.project->links().empty());

    ui.planModal(1);
    book.editor.addLink();
    book.editor.setSelectedEntity(book.project->links().at(0));
    // Marked unchanged so that closing asks nothing, as no answer is planned for it.
    book.project->setIsChanged(false);
    EXPECT_TRUE(book.editor.close());
    // Here the object was not removed by a command; closing alone has to drop the selection.
    EXPECT_EQ(book.editor.selectedEntity(), nullptr);
}

// Delete, from the menu or the keys, removes the selected object and no other.
TEST(EditorBookCommands, DeleteRemovesOnlyTheSelectedObject)
{
    Sources sources;
    EditorBook book;
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    book.project->addDoc(sources.png);
    book.editor.updateEntitys();
    ui.planModal(1);
    book.editor.addLink();
    ui.planModal(1);
    book.editor.addButton();
    ASSERT_EQ(book.editor.entitys().size(), 2u);
    const BWEntityPtr link = book.project->links().at(0);
    // Cleared by hand, so the test does not depend on what adding an object leaves selected.
    book.editor.setSelectedEntity(nullptr);
    book.project->setIsChanged(false);

    book.editor.removeSelectedEntity();
    EXPECT_EQ(book.editor.entitys().size(), 2u);
    // A Delete that removes nothing must not mark the book as changed, or closing it would ask for
    // no reason.
    EXPECT_FALSE(book.project->isChanged());

    book.editor.setSelectedEntity(link);
    book.editor.removeSelectedEntity();
    EXPECT_TRUE(book.project->links().empty());
    EXPECT_EQ(book.project->buttons().size(), 1u);
    // The editor's list of objects on the spread shown has to follow the project's lists, leaving
    // just the button.
    EXPECT_EQ(book.editor.entitys(), std::vector<BWEntityPtr>{book.project->buttons().at(0)});
    EXPECT_EQ(book.editor.selectedEntity(), nullptr);
    EXPECT_TRUE(book.project->isChanged());
    // The selection does not move on to a neighbour, so pressing Delete again leaves the button
    // alone.
    book.editor.removeSelectedEntity();
    EXPECT_EQ(book.project->buttons().size(), 1u);
}

TEST(EditorBookCommands, AddPageChecksItsFilesAndWaitsForAModalWindow)
{
    Sources sources;
    EditorBook book;
    bool modalUp = true;
    // The flag is captured by reference, so changing it below is what lets the waiting files in.
    book.editor.setModalCheck([&modalUp] { return modalUp; });
    bw::log::Capture log;
    const QString text = sources.folder + QStringLiteral("/notes.txt");
    writeFile(text, "text");
    const QString missing = sources.folder + QStringLiteral("/missing.pdf");

    book.editor.addPageFiles({sources.png, text, missing, sources.pdf});
    EXPECT_EQ(book.pageCount(), 0);
    // All four files wait, the unusable ones too: they are checked when they are added, not when
    // they are handed over.
    EXPECT_EQ(book.editor.pendingPageFiles(), 4);
    modalUp = false;
    // Waits for the queue to be empty and for a page to be there, since either alone could hold
    // too early. If time runs out, the count below fails.
    waitUntil([&] { return book.editor.pendingPageFiles() == 0 && book.pageCount() > 0; });
    // The picture gives one page and the PDF four. The PDF comes after both unusable files, so a
    // refused file does not stop those behind it.
    EXPECT_EQ(book.pageCount(), 1 + 4);
    EXPECT_TRUE(log.contains(QStringLiteral("Add Page %1").arg(sources.png)));
    EXPECT_TRUE(log.contains(QStringLiteral("source file %1 is not PDF!").arg(text)));
    EXPECT_TRUE(log.contains(QStringLiteral("source file %1 is not exist!").arg(missing)));
    EXPECT_TRUE(book.editor.isPageAdded());
    EXPECT_EQ(book.editor.leftPageIndex(), 0);
}
