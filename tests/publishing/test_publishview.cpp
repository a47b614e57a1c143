// The publish panel's state and commands without widgets: start values from the book
// settings, the book name, the destination check with its exact alerts, the step list,
// the stored choices, whole runs of a small book through the progress window's worker,
// and the result window's commands with the app builder.
#include "model/docsource.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/ui.h"
#include "platform/zip.h"
#include "publishing/ebookexport.h"
#include "publishing/publishexport.h"
#include "publishing/publishprogress.h"
#include "publishing/publishresult.h"
#include "publishing/publishview.h"
#include "publishing/vectorexport.h"

#include "epubcheck.h"
#include "lockedpage.h"
#include "publishfixture.h"
#include "userfolders.h"

#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

// The tests here share one project and one destination folder per fixture object. Commands are
// driven through a ui::ScriptedUi made current with ui::CurrentScope. Its plans have to be queued
// before the command runs, because alerts and modal windows are answered while exportClick() is
// still on the stack.
class PanelTest : public PublishFixture
{
protected:
    // Every file and folder under the book folder, relative, sorted.
    QStringList bookEntries(const QString &book) const
    {
        QStringList entries;
        QDirIterator it(book, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(book).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    // Runs the Publish command, letting the progress window run its worker; the result
    // window, when it opens, is handed to seeResult.
    int publish(BWPublishView &view, ui::ScriptedUi &ui, int *progressCode = nullptr,
                std::function<void(BWPublishResult &)> seeResult = {})
    {
        // Plans are used up in the order windows open, so the progress window must be planned
        // before the result window. The planned 1 is separate from what exec() returns: a failing
        // run still has 1 planned here while exec() gives 0, which is why the real code is taken
        // out through progressCode.
        ui.planModal(1, [progressCode](ui::ModalWindow &window) {
            const int code = window.exec();
            if (progressCode)
                *progressCode = code;
        });
        // With no seeResult the window is left alone and no cast is made. With one, the cast to a
        // reference throws std::bad_cast if some other window turns up second.
        ui.planModal(1, [seeResult](ui::ModalWindow &window) {
            if (seeResult)
                seeResult(dynamic_cast<BWPublishResult &>(window));
        });
        // 1 stands for a publish that went through, 0 for one refused, declined or cancelled.
        // Tests of failing runs look at progressCode instead.
        return view.exportClick();
    }
};

// Keeps the order in which the alerts appeared. Tests compare the whole list, so an extra alert
// fails them just as a missing one does.
QStringList alertTexts(const ui::ScriptedUi &ui)
{
    QStringList texts;
    for (const ui::Alert &alert : ui.alerts())
        texts << alert.messageText;
    return texts;
}

// Asks the virtual metaObject() of each step, so the name is that of the actual class and not of
// the pointer's type. The order is the order in which the steps were added.
QStringList stepClasses(const BWExportManage &manager)
{
    QStringList names;
    for (const auto &step : manager.steps())
        names << QString::fromLatin1(step->metaObject()->className());
    return names;
}

} // namespace

TEST_F(PanelTest, StartsFromTheBookSettingsAndFollowsTheTitle)
{
    auto config = project->config();
    config->setLastPublishPath(QStringLiteral("/books"));
    config->setLastPublishBookName(QStringLiteral("Earlier"));
    config->setMobileSupport(true);
    config->setCreateSelfExecute(true);
    config->setCreateApp(false);
    // The panel works on the book handed to it, whichever book is current.
    BWShare::setProject(std::make_shared<BWProject>());
    // Built after the settings are filled in, since the expectations that follow are about what a
    // new panel reads from them.
    BWPublishView view(project);
    EXPECT_EQ(view.path(), QStringLiteral("/books"));
    EXPECT_EQ(view.bookName(), QStringLiteral("Earlier"));
    EXPECT_TRUE(view.pathEditable());
    EXPECT_TRUE(view.mobileSupport());
    EXPECT_TRUE(view.createSelfExecuteZip());
    EXPECT_FALSE(view.createApp());

    // No update() comes between this and the check: a changed title has to show in the panel by
    // itself, and it wins over the stored name "Earlier".
    project->setTitle(QStringLiteral("Renamed"));
    EXPECT_EQ(view.bookName(), QStringLiteral("Renamed"));

    // Shown again with no title and no destination: the first source's name and Documents.
    addPdf(QStringLiteral("Report.pdf"), 1);
    project->setTitle(QString());
    config->setLastPublishPath(QString());
    // Both values are empty by now, so update() has to fall back for each of them. The name is the
    // source's file name without its suffix: Report.pdf gives "Report".
    view.update();
    EXPECT_EQ(view.bookName(), QStringLiteral("Report"));
    EXPECT_EQ(view.path(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    // Left for the editor: the title and the destination are kept and saved.
    view.setBookName(QStringLiteral("Annual"));
    view.setPath(dest);
    // Until commit() the typed name and path belong to the panel alone. Here the name becomes the
    // project's title and the path the stored destination.
    view.commit();
    EXPECT_EQ(project->title(), QStringLiteral("Annual"));
    EXPECT_EQ(config->lastPublishPath(), dest);
    // The file on disk shows that commit() saved the settings and did not merely change them in
    // memory.
    EXPECT_TRUE(QFileInfo::exists(project->path() + QStringLiteral("/project.config")));
}

TEST_F(PanelTest, StoreEditionChoosesTheFolderThroughThePanelOnly)
{
    // The edition is recognised by the identifier in the bundle's Info.plist, so a folder holding
    // just that file is enough to switch the panel's behaviour.
    const QString bundle = makeTempFolder(QStringLiteral("store-bundle"));
    writeFile(bundle + QStringLiteral("/Info.plist"),
              "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.bramwick.professional</string>"
              "</dict></plist>");
    Bundle::setFolderForTesting(bundle);
    project->config()->setLastPublishPath(QString());
    {
        BWPublishView view(project);
        EXPECT_FALSE(view.pathEditable());
        EXPECT_EQ(view.path(), QString());
        // In the other edition this same call fills an empty destination with the Documents
        // folder.
        view.update();
        EXPECT_EQ(view.path(), QString()); // no Documents folder in the store edition

        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        // Queues the answer to the folder panel. Without typing allowed, selectPath() is how the
        // destination gets set here.
        ui.planOpen(QStringList{dest});
        view.selectPath();
        EXPECT_EQ(view.path(), dest);
        // Stops the test before first() is called on an empty list.
        ASSERT_EQ(ui.openPanels().size(), 1);
        EXPECT_FALSE(ui.openPanels().first().chooseFiles);
        EXPECT_TRUE(ui.openPanels().first().chooseFolders);
        // The panel opens without a starting folder because the destination was still empty when
        // selectPath() was called.
        EXPECT_EQ(ui.openPanels().first().folder, QString());
    }
    // The folder was set through a static call, so it outlasts the view and has to be taken back
    // before other tests run in this process.
    Bundle::setFolderForTesting(QString());
}

// The master switch is a state of its own and not a plain "both kinds are ticked". Ticking the
// second kind turns it on, unticking one kind does not turn it off, and setting it by hand carries
// its value to both kinds.
TEST_F(PanelTest, EBookSwitches)
{
    BWPublishView view(project);
    view.setCreateEPub(true);
    EXPECT_FALSE(view.createEBook());
    view.setCreateMOBI(true);
    EXPECT_TRUE(view.createEBook());
    // Leaves EPUB off, MOBI on and the master on: a mixed state that shows the master is not
    // worked out afresh from the two kinds.
    view.setCreateEPub(false);
    EXPECT_TRUE(view.createEBook()); // unticking one kind leaves the master switch
    view.setCreateEBook(false);
    EXPECT_FALSE(view.createEPub());
    EXPECT_FALSE(view.createMOBI());
    view.setCreateEBook(true);
    EXPECT_TRUE(view.createEPub());
    EXPECT_TRUE(view.createMOBI());
}

TEST_F(PanelTest, StepListFollowsTheChoicesAndSettings)
{
    // The viewer's data steps are taken from addAllFlashExport() itself and not written out. The
    // cases below then state only what follows them, and stay right if the data steps change.
    const QStringList viewerData = [&] {
        BWExportManage manager;
        manager.addAllFlashExport(project.get(), QStringLiteral("B"));
        return stepClasses(manager);
    }();
    struct Case
    {
        const char *what;
        BWPublishChoices choices;
        // Step classes expected after the shared data steps, in running order.
        QStringList after;
    };
    // Starts from choices with a name and a destination filled in and lets the case change the
    // rest, so the flags a case does not mention keep their defaults.
    const auto choices = [](auto change) {
        BWPublishChoices c;
        c.bookName = QStringLiteral("B");
        c.path = QStringLiteral("/d");
        change(c);
        return c;
    };
    const QString folder = QStringLiteral("BWPublishTemplateExport"),
                  search = QStringLiteral("BWPublishWebSearchExport"),
                  offline = QStringLiteral("BWPublishOfflineExport"), app = QStringLiteral("BWPublishAppExport"),
                  epub = QStringLiteral("BWPublishEPubExport"), mobi = QStringLiteral("BWPublishMOBIExport"),
                  text = QStringLiteral("BWPublishTextBaseEBook");
    // The offline setting and the self-running choice lead to the same step, and with both on, as
    // in "everything", it is still added once. In the same way EPUB and MOBI each have a
    // fixed-layout step of their own but share a single text step at the end.
    const std::vector<Case> cases{
        {"nothing chosen", choices([](auto &) {}), {folder}},
        {"search setting", choices([](auto &c) { c.enableSearch = true; }), {folder, search}},
        {"offline setting", choices([](auto &c) { c.enableDownloadOffline = true; }), {folder, offline}},
        {"self-running", choices([](auto &c) { c.createSelfExecuteZip = true; }), {folder, offline}},
        {"application", choices([](auto &c) { c.createApp = true; }), {folder, app}},
        {"EPUB", choices([](auto &c) { c.createEPub = true; }), {folder, epub, text}},
        {"MOBI", choices([](auto &c) { c.createMOBI = true; }), {folder, mobi, text}},
        {"everything",
         choices([](auto &c) {
             c.enableSearch = c.enableDownloadOffline = c.createSelfExecuteZip = c.createApp = true;
             c.createEPub = c.createMOBI = true;
         }),
         {folder, search, offline, app, epub, mobi, text}},
    };
    for (const Case &c : cases) {
        // A new manager for each case, as steps add up in the one they are given.
        BWExportManage manager;
        BWPublishView::addPublishExports(manager, project.get(), c.choices);
        // Compares the full list, so order counts as well as presence. For "EPUB" it is the data
        // steps, then the folder, the EPUB step and the text step.
        EXPECT_EQ(stepClasses(manager), viewerData + c.after) << c.what;
        // The text e-books step makes the kinds chosen, from one conversion.
        for (const auto &step : manager.steps()) {
            // qobject_cast gives null for the other steps. In cases without a text step nothing
            // inside is checked, and the list comparison above is what proves its absence.
            if (const auto *textStep = qobject_cast<const BWPublishTextBaseEBook *>(step.get())) {
                EXPECT_EQ(textStep->enableEpub(), c.choices.createEPub) << c.what;
                EXPECT_EQ(textStep->enableMobi(), c.choices.createMOBI) << c.what;
                EXPECT_EQ(textStep->bookName(), QStringLiteral("B"));
                EXPECT_EQ(textStep->destPath(), QStringLiteral("/d"));
            }
        }
    }
}

TEST_F(PanelTest, DestinationCheckRefusesWithItsAlerts)
{
    // Makes "Notes" an existing folder that is no published book. The last case must refuse it by
    // naming this file, without offering to overwrite.
    writeFile(dest + QStringLiteral("/Notes/letter.txt"), "mine");
    struct Case
    {
        const char *what;
        QString path;
        QString name;
        QString alert;
    };
    // Each row has one thing wrong with it, so the alert shows which check refused. In "the
    // project itself" the destination is the parent of the project folder and the name is "Book";
    // joined, they give the project's own path, though neither part alone looks wrong.
    const std::vector<Case> cases{
        {"no destination", QString(), QStringLiteral("B"), QStringLiteral("please select publish path")},
        {"no name", dest, QString(), QStringLiteral("please input book name")},
        {"dot-dot", dest, QStringLiteral(".."), QStringLiteral("\"..\" cannot be the name of a book folder.")},
        {"slash", dest, QStringLiteral("a/b"), QStringLiteral("\"a/b\" cannot be the name of a book folder.")},
        {"inside the project", project->path(), QStringLiteral("B"),
         QStringLiteral("The book cannot be published into its own project folder:\n\n %1")
             .arg(project->path() + QStringLiteral("/B"))},
        {"the project itself", QFileInfo(project->path()).absolutePath(), QStringLiteral("Book"),
         QStringLiteral("The book cannot be published into its own project folder:\n\n %1").arg(project->path())},
        {"unrelated folder", dest, QStringLiteral("Notes"),
         QStringLiteral("The folder %1 holds letter.txt, which is not part of a published book: it is left as it is.")
             .arg(dest + QStringLiteral("/Notes"))},
    };
    for (const Case &c : cases) {
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        // A new panel for each case, so that nothing typed for the case before carries over.
        BWPublishView view(project);
        view.setPath(c.path);
        // Set even when empty: the case without a name has to replace whatever name the panel
        // started with.
        view.setBookName(c.name);
        EXPECT_EQ(view.exportClick(), 0) << c.what;
        // A single alert is expected, so the check has to stop at the first problem it finds.
        EXPECT_EQ(alertTexts(ui), QStringList{c.alert}) << c.what;
        // No progress window may open after a refusal, as opening it would already be the start of
        // a run.
        EXPECT_TRUE(ui.modalWindows().isEmpty()) << c.what;
    }
    EXPECT_EQ(readFile(dest + QStringLiteral("/Notes/letter.txt")), QByteArray("mine"));
    EXPECT_EQ(project->config()->lastPublishBookName(), QString()); // nothing stored
}

TEST_F(PanelTest, MissingDestinationIsCreatedOnlyWhenAsked)
{
    // Two levels are missing below dest, so answering Yes has to create the parent "new" as well
    // as "deeper".
    const QString missing = dest + QStringLiteral("/new/deeper");
    const QString question =
        QStringLiteral("Directory does not exists!\n\n %1\n\n Do you want to create it?").arg(missing);
    {
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        // The alternate button is No here, as the button checks below confirm.
        ui.planAlert(ui::AlertAlternate);
        BWPublishView view(project);
        view.setPath(missing);
        view.setBookName(QStringLiteral("B"));
        // Calls the check by itself and not exportClick(), so that a Yes creates the folder
        // without going on to publish.
        EXPECT_FALSE(view.checkDestPath());
        EXPECT_EQ(alertTexts(ui), QStringList{question});
        EXPECT_EQ(ui.alerts().first().defaultButton, QStringLiteral("Yes"));
        EXPECT_EQ(ui.alerts().first().alternateButton, QStringLiteral("No"));
        EXPECT_FALSE(QFileInfo::exists(missing));
        // Queued for the same panel after the No: a refusal must not be remembered, and the
        // question is asked again.
        ui.planAlert(ui::AlertDefault);
        EXPECT_TRUE(view.checkDestPath());
        EXPECT_TRUE(QFileInfo(missing).isDir());
    }
    {
        // A file where a parent folder should be.
        writeFile(dest + QStringLiteral("/file"), "x");
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        BWPublishView view(project);
        view.setPath(dest + QStringLiteral("/file/sub"));
        view.setBookName(QStringLiteral("B"));
        EXPECT_FALSE(view.checkDestPath());
        // The failure is the second alert. value(1) gives an empty string when there is just one,
        // so the check fails without reading past the end of the list.
        EXPECT_EQ(alertTexts(ui).value(1),
                  QStringLiteral("Create directory failed!\n\n %1").arg(dest + QStringLiteral("/file/sub")));
    }
}

TEST_F(PanelTest, AnsweringCancelToOverwriteChangesNothing)
{
    addPdf(QStringLiteral("a.pdf"), 1);
    // Together with data/bookinfo.xml this makes the folder pass for an earlier book. The panel
    // then asks about overwriting, where for a folder with a foreign file it refuses outright.
    writeFile(dest + QStringLiteral("/B/index.html"), "earlier book");
    writeFile(dest + QStringLiteral("/B/data/bookinfo.xml"), "<bookinfo/>");
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    ui.planAlert(ui::AlertAlternate);
    BWPublishView view(project);
    view.setPath(dest);
    view.setBookName(QStringLiteral("B"));
    // A choice made in the panel but not yet stored. It must still be false in the settings after
    // Cancel, which is checked below.
    view.setCreateApp(true);
    EXPECT_EQ(view.exportClick(), 0);
    // Guards the first() calls that follow.
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().first().messageText,
              QStringLiteral("Publication already exists.\nDo you want to overwrite it?"));
    EXPECT_EQ(ui.alerts().first().defaultButton, QStringLiteral("OK"));
    EXPECT_EQ(ui.alerts().first().alternateButton, QStringLiteral("Cancel"));
    EXPECT_TRUE(ui.modalWindows().isEmpty());
    EXPECT_EQ(readFile(dest + QStringLiteral("/B/index.html")), QByteArray("earlier book"));
    EXPECT_FALSE(project->config()->createApp());
    EXPECT_EQ(project->config()->lastPublishBookName(), QString());
    // The settings file was never written, so Cancel leaves nothing on disk either.
    EXPECT_FALSE(QFileInfo::exists(project->path() + QStringLiteral("/project.config")));
}

TEST_F(PanelTest, OverwriteRefusesFoldersThatHoldTheUsersFiles)
{
    addPdf(QStringLiteral("a.pdf"), 1);
    for (const UserFolderCase &c : userFolderCases(QStringLiteral("B"))) {
        // Each case gets a parent folder of its own, named after the case, so that the book folder
        // can be called "B" in all of them and earlier cases leave no files in the way.
        const QString path = dest + QLatin1Char('/') + QLatin1String(c.what);
        const QString book = path + QStringLiteral("/B");
        ASSERT_TRUE(makeCaseFolder(book, c)) << c.what;
        // Taken before the command runs and compared afterwards, which shows that a refused folder
        // keeps exactly what it held.
        const auto before = folderSnapshot(book);
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        ui.planAlert(ui::AlertDefault); // were the question asked: overwrite
        BWPublishView view(project);
        view.setPath(path);
        view.setBookName(QStringLiteral("B"));
        EXPECT_EQ(view.exportClick(), 0) << c.what;
        const QStringList alerts = alertTexts(ui);
        ASSERT_EQ(alerts.size(), 1) << c.what;
        // Only the start of the message is compared, as its ending differs with the reason for the
        // refusal. The two-argument arg() fills both places in one pass, so a percent sign in the
        // folder's path cannot be taken for a place marker.
        EXPECT_TRUE(alerts.first().startsWith(QStringLiteral("The folder %1 holds %2, which ").arg(book, c.named)))
            << c.what << ": " << alerts.first().toStdString();
        EXPECT_TRUE(ui.modalWindows().isEmpty()) << c.what;
        EXPECT_EQ(folderSnapshot(book), before) << c.what;
    }
    EXPECT_EQ(project->config()->lastPublishBookName(), QString()); // nothing stored

    // An earlier book as publishing left it is replaced once OK is answered.
    const QString book = dest + QStringLiteral("/earlier/B");
    ASSERT_TRUE(makeRecordedBook(book));
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    ui.planAlert(ui::AlertDefault);
    BWPublishView view(project);
    view.setPath(dest + QStringLiteral("/earlier"));
    view.setBookName(QStringLiteral("B"));
    EXPECT_EQ(publish(view, ui), 1);
    EXPECT_EQ(alertTexts(ui), QStringList{QStringLiteral("Publication already exists.\nDo you want to overwrite it?")});
    // The earlier book is replaced as a whole and not merged with the new one. a.pdf has one page,
    // so page1.jpg must be there, while a page 12 or a search folder could only be left over from
    // before.
    EXPECT_FALSE(QFileInfo::exists(book + QStringLiteral("/WebSearch")));
    EXPECT_FALSE(QFileInfo::exists(book + QStringLiteral("/content/pages/page12.png")));
    EXPECT_TRUE(QFileInfo::exists(book + QStringLiteral("/content/pages/page1.jpg")));
}

TEST_F(PanelTest, EachOutputChoiceMakesExactlyItsOutput)
{
    // The self-running and application outputs are built from the players, so without them the
    // cases could not succeed.
    if (!QFileInfo::exists(BWPublishOfflineExport::playerPath()))
        GTEST_SKIP() << "the build has no players";
    // MOBI files need this outside converter, so their case is added only where it is installed.
    const bool calibre = QFileInfo::exists(QStringLiteral("/usr/bin/ebook-convert"));
    // With text: a PDF without any makes no text e-book.
    addPdf(QStringLiteral("a.pdf"), 2, QStringLiteral("Words of the book."));
    const QString book = dest + QStringLiteral("/B");
    // One choice and the complete output expected from it. The folder lists are exact: an output
    // that was not chosen fails the case as much as a missing one.
    struct Case
    {
        const char *what;
        // Gets the settings as well as the panel, because search and offline download are switched
        // in the book's settings and have no setter on the panel in these cases.
        std::function<void(BWPublishView &, BWProjectConfig &)> choose;
        QStringList offline; // what offline/ holds
        bool medium;         // the medium pictures of mobile support
        bool webSearch;
        QStringList ebook;  // what ebook/ holds
        QString eBookShown; // the e-book the result window shows
    };
    // These run in order into the same book folder, so each run after the first also has to clear
    // away the output of the one before. The self-running choice and the offline setting are
    // listed separately but must give the same two files.
    std::vector<Case> cases{
        {"nothing", [](auto &, auto &) {}, {}, false, false, {}, {}},
        {"mobile", [](auto &v, auto &) { v.setMobileSupport(true); }, {}, true, false, {}, {}},
        {"self-running",
         [](auto &v, auto &) { v.setCreateSelfExecuteZip(true); },
         {QStringLiteral("B.exe"), QStringLiteral("B.zip")},
         false,
         false,
         {},
         {}},
        {"offline setting",
         [](auto &, auto &c) { c.setEnableDownloadOffline(true); },
         {QStringLiteral("B.exe"), QStringLiteral("B.zip")},
         false,
         false,
         {},
         {}},
        {"application", [](auto &v, auto &) { v.setCreateApp(true); }, {QStringLiteral("B.app")}, false, false, {}, {}},
        {"search setting", [](auto &, auto &c) { c.setEnableSearch(true); }, {}, false, true, {}, {}},
        {"EPUB",
         [](auto &v, auto &) { v.setCreateEPub(true); },
         {},
         false,
         false,
         {QStringLiteral("B.epub"), QStringLiteral("B_Fixed.epub")},
         book + QStringLiteral("/ebook/B.epub")},
    };
    // Placed before the last case, so that the run with e-books off has MOBI files to clear away
    // where the converter exists.
    if (calibre) {
        cases.push_back({"MOBI",
                         [](auto &v, auto &) { v.setCreateMOBI(true); },
                         {},
                         false,
                         false,
                         {QStringLiteral("B.mobi"), QStringLiteral("B_Fixed.mobi")},
                         book + QStringLiteral("/ebook/B.mobi")});
    }
    // The e-books of the run before go with the earlier book.
    cases.push_back({"e-books off again", [](auto &, auto &) {}, {}, false, false, {}, {}});
    for (const Case &c : cases) {
        auto config = project->config();
        // The settings live in the project and outlast a case, so they are put back before the
        // next choice is made.
        config->setEnableDownloadOffline(false);
        config->setEnableSearch(false);
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        ui.planAlert(ui::AlertDefault); // overwrite the book of the case before
        BWPublishView view(project);
        view.setPath(dest);
        view.setBookName(QStringLiteral("B"));
        // A new panel starts from the choices stored by the case before, so they are cleared by
        // hand. Switching off the e-book master clears EPUB and MOBI together.
        view.setMobileSupport(false);
        view.setCreateSelfExecuteZip(false);
        view.setCreateApp(false);
        view.setCreateEBook(false);
        // Has to come after the resets, which would otherwise undo the choice.
        c.choose(view, *config);
        // -1 is no result of a run, so it would show that the progress window was never reached.
        int progressCode = -1;
        bool eBookOffered = false;
        QString eBookShown;
        // The result window is read inside the callback, while it is open; the values are copied
        // out to be compared after the run.
        EXPECT_EQ(publish(view, ui, &progressCode,
                          [&](BWPublishResult &result) {
                              eBookOffered = result.showEBook();
                              eBookShown = result.eBookFile();
                          }),
                  1)
            << c.what;
        EXPECT_EQ(progressCode, 1) << c.what;
        QStringList failures = alertTexts(ui);
        // Runs that find an earlier book ask this question, and it is no failure. What remains in
        // the list is an error, and its text is printed.
        failures.removeAll(QStringLiteral("Publication already exists.\nDo you want to overwrite it?"));
        EXPECT_TRUE(failures.isEmpty()) << c.what << ": " << failures.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(ui.modalWindows(),
                  (QStringList{QStringLiteral("BWPublishProgress"), QStringLiteral("BWPublishResult")}))
            << c.what;
        EXPECT_TRUE(QFileInfo::exists(book + QStringLiteral("/index.html"))) << c.what;
        // A folder that does not exist lists as empty, so an expected {} covers both a missing and
        // an empty folder. Sorting by name gives the order used in the table: B.epub comes before
        // B_Fixed.epub, as a dot sorts before an underscore.
        const auto entries = [](const QString &folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        };
        EXPECT_EQ(entries(book + QStringLiteral("/offline")), c.offline) << c.what;
        EXPECT_EQ(QFileInfo::exists(book + QStringLiteral("/content/medium")), c.medium) << c.what;
        EXPECT_EQ(QFileInfo::exists(book + QStringLiteral("/WebSearch/summary.html")), c.webSearch) << c.what;
        EXPECT_EQ(entries(book + QStringLiteral("/ebook")), c.ebook) << c.what;
        // The result window offers an e-book exactly when the run made one.
        EXPECT_EQ(eBookOffered, !c.ebook.isEmpty()) << c.what;
        // With both kinds of layout present, the one shown is B.epub and not B_Fixed.epub.
        EXPECT_EQ(eBookShown, c.eBookShown) << c.what;
        // The choices were stored with the book's settings before the run.
        EXPECT_EQ(config->lastPublishPath(), dest);
        EXPECT_EQ(config->lastPublishBookName(), QStringLiteral("B"));
        EXPECT_EQ(config->bookTitle(), QStringLiteral("B"));
        // Compared with the panel and not with fixed values, so it holds for whichever choice the
        // case made. In the "offline setting" case this stays false even though the offline files
        // were made.
        EXPECT_EQ(config->mobileSupport(), view.mobileSupport()) << c.what;
        EXPECT_EQ(config->createSelfExecute(), view.createSelfExecuteZip()) << c.what;
        EXPECT_EQ(config->createApp(), view.createApp()) << c.what;
        EXPECT_EQ(config->exportEPub(), view.createEPub()) << c.what;
        EXPECT_EQ(config->exportMOBI(), view.createMOBI()) << c.what;
        // Made by an outside checker's rules.
        for (const QString &file : c.ebook)
            if (file.endsWith(QStringLiteral(".epub")))
                expectEpubcheckPasses(book + QStringLiteral("/ebook/") + file);
    }
}

TEST_F(PanelTest, ALockedPdfAsksForItsPasswordFromTheWorker)
{
    // Vector pages open the PDF again: the password is asked for on the main thread while the
    // worker waits, and the text e-book is made with the password typed.
    project->config()->setEnableVectorGraphics(true);
    const BWPagePtr page = addLockedPage(*project, QStringLiteral("pw"), "Secret words inside");
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    BWPublishView view(project);
    view.setPath(dest);
    view.setBookName(QStringLiteral("B"));
    view.setCreateEPub(true);
    int progressCode = -1;
    // The prompt opens while this exec() is still running, so the next plan is carried out nested
    // inside this one.
    ui.planModal(1, [&](ui::ModalWindow &window) { progressCode = window.exec(); });
    bool onMainThread = false;
    ui.planModal(1, [&](ui::ModalWindow &window) {
        auto &input = dynamic_cast<BWPDFPasswordInput &>(window);
        // Windows may only be used on the main thread, while the PDF is opened by the worker. The
        // result is kept in a flag and checked once the command has returned.
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        EXPECT_EQ(input.pdfFile(), QStringLiteral("secret.pdf"));
        input.setPassword(QStringLiteral("pw"));
        input.ok();
    });
    EXPECT_EQ(view.exportClick(), 1);
    EXPECT_EQ(progressCode, 1);
    EXPECT_TRUE(onMainThread);
    // The prompt appears once, between the two other windows: the password typed for the vector
    // pages also serves the later steps.
    EXPECT_EQ(ui.modalWindows(), (QStringList{QStringLiteral("BWPublishProgress"), QStringLiteral("BWPDFPasswordInput"),
                                              QStringLiteral("BWPublishResult")}));
    EXPECT_TRUE(ui.alerts().isEmpty());
    // The vector page exists only if the locked PDF could be opened with the password that was
    // typed.
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/B/content/vector/") + page->name() + QStringLiteral(".swf")));
    const QString epub = dest + QStringLiteral("/B/ebook/B.epub");
    ASSERT_TRUE(QFileInfo::exists(epub));
    QString why;
    const QString unpacked = makeTempFolder(QStringLiteral("unpacked")) + QStringLiteral("/epub");
    ASSERT_TRUE(zip::extract(epub, unpacked, &why)) << why.toStdString();
    bool found = false;
    // The words may be in any of the text files, so they are all read. In the loop's body
    // it.next() stands on the left of || on purpose: with found first, a match would skip next(),
    // the iterator would stop advancing and hasNext() would stay true for ever.
    for (QDirIterator it(unpacked, {QStringLiteral("*.xhtml")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();)
        found = readFile(it.next()).contains("Secret words inside") || found;
    EXPECT_TRUE(found);
}

TEST_F(PanelTest, CancelWhileThePasswordIsAskedForEndsTheRun)
{
    project->config()->setEnableVectorGraphics(true);
    // Kept so that the path of its PDF can be used at the end to look for a remembered password.
    const BWPagePtr page = addLockedPage(*project, QStringLiteral("pw"));
    writeFile(dest + QStringLiteral("/B/index.html"), "earlier book");
    writeFile(dest + QStringLiteral("/B/data/bookinfo.xml"), "<bookinfo/>");
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    ui.planAlert(ui::AlertDefault); // overwrite
    BWPublishView view(project);
    view.setPath(dest);
    view.setBookName(QStringLiteral("B"));
    // Set by the first plan and used by the second. The pointer is good there because the prompt
    // is nested in the progress window's exec(), so that window still exists.
    BWPublishProgress *run = nullptr;
    int progressCode = -1;
    // Planned with 0, as a cancelled run has to make exportClick() return 0 as well.
    ui.planModal(0, [&](ui::ModalWindow &window) {
        run = &dynamic_cast<BWPublishProgress &>(window);
        progressCode = window.exec();
    });
    bool endedWhileAsked = false;
    ui.planModal(1, [&](ui::ModalWindow &window) {
        // Cancel from the progress window while the prompt is up: the main thread goes on
        // serving, the worker stops waiting and the run ends before the prompt is answered.
        ASSERT_NE(run, nullptr);
        run->cancel();
        QElapsedTimer clock;
        clock.start();
        // cancel() only asks for the end, so events are handled in slices of 20 ms until the run
        // has ended. The limit of 20 seconds turns a worker that never stops waiting into a failed
        // check and not a test that hangs.
        while (!run->hasEnded() && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Read before the prompt is answered. Taken later, it could not tell whether the run ended
        // by the cancel or by the answer.
        endedWhileAsked = run->hasEnded() && !run->isRunning();
        auto &input = dynamic_cast<BWPDFPasswordInput &>(window);
        // The right password, given too late. Were it still accepted, it would be found among the
        // remembered ones at the end.
        input.setPassword(QStringLiteral("pw"));
        input.ok();
    });
    EXPECT_EQ(view.exportClick(), 0);
    EXPECT_TRUE(endedWhileAsked);
    EXPECT_EQ(progressCode, 0);
    // No result window follows a cancelled run.
    EXPECT_EQ(ui.modalWindows(),
              (QStringList{QStringLiteral("BWPublishProgress"), QStringLiteral("BWPDFPasswordInput")}));
    EXPECT_EQ(alertTexts(ui), QStringList{QStringLiteral("Publication already exists.\nDo you want to overwrite it?")});
    // Overwriting had been agreed to, yet the earlier book must survive, so it may not be removed
    // before the new one is complete.
    EXPECT_EQ(readFile(dest + QStringLiteral("/B/index.html")), QByteArray("earlier book"));
    EXPECT_FALSE(BWFlashVectorExport::rememberedPassword(page->pdfFilePath()).has_value())
        << "a late answer is thrown away";
}

TEST_F(PanelTest, AFailingStepShowsItsErrorAndEndsWithZero)
{
    auto manager = std::make_unique<BWExportManage>();
    // A template copy whose prepared viewer folder does not exist.
    manager->addExport(
        BWPublishTemplateExport::publishTemplateExportWith(project.get(), QStringLiteral("B"), dest, false));
    // The window takes over the manager, so the local pointer is empty from here on and the steps
    // are reached through progress.manager().
    BWPublishProgress progress(std::move(manager));
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    EXPECT_EQ(progress.exec(), 0);
    EXPECT_EQ(alertTexts(ui), QStringList{progress.manager().error()});
    // Without this, an alert with no text would match an empty error and the comparison above
    // would prove nothing.
    EXPECT_FALSE(progress.manager().error().isEmpty());
    EXPECT_FALSE(progress.isRunning());
}

TEST_F(PanelTest, AMissingFileOfAPageObjectKeepsTheEarlierBook)
{
    addPdf(QStringLiteral("a.pdf"), 2);
    const QString icon = sources + QStringLiteral("/star.png");
    ASSERT_TRUE(makePicture(icon, QSize(8, 8)));
    auto button = std::make_shared<BWButton>();
    button->setName(QStringLiteral("Buy"));
    // Counted from zero, while messages count from one: the alert below speaks of page 1.
    button->setPageNumber(0);
    button->setFrame(QRectF(0.6, 0.1, 0.1, 0.1));
    button->setIconPath(icon);
    project->buttons().push_back(button);
    const QString book = dest + QStringLiteral("/B");
    {
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        BWPublishView view(project);
        view.setPath(dest);
        view.setBookName(QStringLiteral("B"));
        // The first run must succeed with the icon in place, so that the failure of the second can
        // come only from the removed file. On failure the alerts are printed as the reason.
        ASSERT_EQ(publish(view, ui), 1) << alertTexts(ui).join(QLatin1Char('\n')).toStdString();
    }
    // Records the whole book before the icon is deleted; the failing run is measured against it.
    const auto earlier = folderSnapshot(book);
    ASSERT_TRUE(QFile::remove(icon));
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    ui.planAlert(ui::AlertDefault); // overwrite
    BWPublishView view(project);
    view.setPath(dest);
    view.setBookName(QStringLiteral("B"));
    int progressCode = -1;
    // The return value is not looked at, because publish() plans 1 for the progress window
    // whatever the run does. The code to check is the one exec() gives.
    publish(view, ui, &progressCode);
    EXPECT_EQ(progressCode, 0);
    // The missing file is reported after the overwrite question was answered, and still nothing of
    // the earlier book may be touched.
    EXPECT_EQ(
        alertTexts(ui),
        (QStringList{QStringLiteral("Publication already exists.\nDo you want to overwrite it?"),
                     QStringLiteral("The button \"Buy\" on page 1 names the file %1, which is missing: nothing was "
                                    "published.")
                         .arg(icon)}));
    EXPECT_EQ(folderSnapshot(book), earlier);
}

TEST_F(PanelTest, APublishThatFailsLateKeepsTheEarlierBookWithItsPackages)
{
    addPdf(QStringLiteral("a.pdf"), 2);
    const QString book = dest + QStringLiteral("/B");
    // Both runs go through here with the same choices, so the only difference between them is the
    // page added in between. Results come back through pointers, and the alerts are replaced on
    // each call, not added to.
    const auto publishB = [&](int *progressCode, QStringList *alerts) {
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        ui.planAlert(ui::AlertDefault); // overwrite, when asked
        BWPublishView view(project);
        view.setPath(dest);
        view.setBookName(QStringLiteral("B"));
        view.setCreateSelfExecuteZip(true);
        view.setCreateApp(true);
        publish(view, ui, progressCode);
        *alerts = alertTexts(ui);
    };
    int code = -1;
    QStringList alerts;
    publishB(&code, &alerts);
    // Without a complete first book there would be nothing to keep, so the test stops here.
    ASSERT_EQ(code, 1) << alerts.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFileInfo::exists(book + QStringLiteral("/offline/B.app")));
    const auto earlier = folderSnapshot(book);

    // A page whose picture cannot be drawn: the zip, Windows book and application of the
    // earlier book stay with it, and nothing is left beside it.
    const QString huge = sources + QStringLiteral("/huge.png");
    ASSERT_TRUE(writeFile(huge, pictureTooLargeToDraw()));
    ASSERT_TRUE(project->addDoc(huge));
    // code still holds 1 from the first run. If the progress window did not open this time, it
    // would stay 1 and the next check would fail.
    publishB(&code, &alerts);
    EXPECT_EQ(code, 0);
    // The overwrite question first, then the error. The size is asserted because alerts[1] is read
    // next.
    ASSERT_EQ(alerts.size(), 2) << alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(alerts[1].contains(huge)) << alerts[1].toStdString();
    EXPECT_EQ(folderSnapshot(book), earlier);
    // Hidden entries are listed too, so a working folder left next to the book would be noticed.
    EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"B"});
}

TEST_F(PanelTest, CancelEndsWithZeroEvenWhenTheRunFinishes)
{
    // Cancelled before its worker had a chance: the run's own answer does not count.
    auto manager = std::make_unique<BWExportManage>();
    // A plain BWExport is enough of a step here, as the test is about the window's own handling of
    // start and cancel.
    manager->addExport(std::make_unique<BWExport>(project.get()));
    BWPublishProgress progress(std::move(manager));
    std::vector<int> ends;
    QObject::connect(&progress, &BWPublishProgress::ended, [&](int code) { ends.push_back(code); });
    // Started by hand so that cancel() can come before exec(); exec() then has to see this run
    // through and not begin a second one.
    progress.start();
    progress.cancel();
    EXPECT_TRUE(progress.isCancelling());
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    EXPECT_EQ(progress.exec(), 0);
    // One signal only: the worker finishing after the cancel must not announce a second end.
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_TRUE(ui.alerts().isEmpty());
    EXPECT_FALSE(progress.isRunning());
}

TEST(PublishResult, LinksOfflineFolderAndEBookFile)
{
    // The space and the # are there for the links: left as it is, a # would begin the fragment of
    // a URL and cut the path short. Encoded, the name reads My%20Book%20%231.
    const QString book = makeTempFolder(QStringLiteral("result")) + QStringLiteral("/My Book #1");
    writeFile(book + QStringLiteral("/index.html"), "book");
    // No project is needed, since the paths and links come from the publish path and the book
    // name.
    BWPublishResult result(nullptr);
    result.setPublishPath(book);
    result.setBookName(QStringLiteral("My Book #1"));
    EXPECT_EQ(result.offlinePath(), book + QStringLiteral("/offline"));
    EXPECT_EQ(result.publishPathUrl(), QStringLiteral("file://")
                                           + QString(book)
                                                 .replace(QStringLiteral(" "), QStringLiteral("%20"))
                                                 .replace(QStringLiteral("#"), QStringLiteral("%23"))
                                           + QStringLiteral("/index.html"));
    EXPECT_TRUE(result.offlinePathUrl().endsWith(QStringLiteral("/My%20Book%20%231/offline/")));
    // Nothing has been written to offline/ yet. After the zip is added the same object answers
    // true, so the window looks at the disk when asked and does not remember an earlier answer.
    EXPECT_FALSE(result.showOffline());
    EXPECT_EQ(result.eBookFile(), QString());

    writeFile(book + QStringLiteral("/offline/My Book #1.zip"), "zip");
    EXPECT_TRUE(result.showOffline());
    // Only the fixed-layout e-books (a book whose last source is no PDF): those are shown.
    writeFile(book + QStringLiteral("/ebook/My Book #1_Fixed.mobi"), "mobi");
    // The e-books are added from the least to the most preferred, and each new one takes over:
    // fixed MOBI, fixed EPUB, text MOBI, text EPUB. The text kind therefore beats the fixed one,
    // and EPUB beats MOBI within a kind.
    EXPECT_EQ(result.eBookFile(), book + QStringLiteral("/ebook/My Book #1_Fixed.mobi"));
    writeFile(book + QStringLiteral("/ebook/My Book #1_Fixed.epub"), "epub");
    EXPECT_EQ(result.eBookFile(), book + QStringLiteral("/ebook/My Book #1_Fixed.epub"));
    writeFile(book + QStringLiteral("/ebook/My Book #1.mobi"), "mobi");
    EXPECT_EQ(result.eBookFile(), book + QStringLiteral("/ebook/My Book #1.mobi"));
    writeFile(book + QStringLiteral("/ebook/My Book #1.epub"), "epub");
    EXPECT_EQ(result.eBookFile(), book + QStringLiteral("/ebook/My Book #1.epub"));

    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    result.preview();
    // No session bus in the tests: the folder itself is opened.
    result.openInFinder();
    result.openEBookFolder();
    // Opened in the order of the three commands: the book's start page, its folder, and the e-book
    // folder.
    EXPECT_EQ(ui.openedUrls(),
              (QStringList{book + QStringLiteral("/index.html"), book, book + QStringLiteral("/ebook")}));
}

TEST(PublishResult, DesktopEntryCommands)
{
    struct Case
    {
        QString exec;
        QStringList command;
    };
    // Rules for the Exec line of a desktop entry. Field codes such as %U and %f are dropped and %%
    // becomes one percent sign. Quotes hold a word with spaces together; inside them \" gives a
    // quote and \s a space, so "/opt/a\sb/m" %f becomes the single word /opt/a b/m. An unclosed
    // quote or an empty line gives no command at all.
    const std::vector<Case> cases{
        {QStringLiteral("moxelby"), {QStringLiteral("moxelby")}},
        {QStringLiteral("/opt/Mox/bin/moxelby --new-window %U"),
         {QStringLiteral("/opt/Mox/bin/moxelby"), QStringLiteral("--new-window")}},
        {QStringLiteral("\"/opt/My Apps/moxelby\" -x \"a \\\"b\\\"\" 100%%"),
         {QStringLiteral("/opt/My Apps/moxelby"), QStringLiteral("-x"), QStringLiteral("a \"b\""),
          QStringLiteral("100%")}},
        {QStringLiteral("\"/opt/a\\sb/m\" %f"), {QStringLiteral("/opt/a b/m")}},
        {QStringLiteral("\"unterminated"), {}},
        {QString(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BWPublishResult::splitExec(c.exec), c.command) << c.exec.toStdString();
}

TEST_F(PanelTest, AppBuilderGetsTheBookOrIsOffered)
{
    const QString book = dest + QStringLiteral("/My Book");
    // The result window reads the book handed to it, whichever book is current.
    BWShare::setProject(std::make_shared<BWProject>());
    BWPublishResult result(project);
    result.setPublishPath(book);
    result.setBookName(QStringLiteral("My Book"));
    {
        // Not installed: its offer.
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        // Ends the test if an app builder is already found, as createApp() would then start it and
        // not open the offer.
        ASSERT_FALSE(BWPublishResult::findAppBuilder());
        result.createApp();
        EXPECT_EQ(ui.modalWindows(), QStringList{QStringLiteral("BWMoxelby")});
    }
    // Installed through its desktop entry: a script that writes down its arguments.
    const QString bin = makeTempFolder(QStringLiteral("builder"));
    const QString script = bin + QStringLiteral("/moxelby-run");
    const QString record = bin + QStringLiteral("/args.txt");
    // Writes one argument per line to a temporary name and renames it when done. The record
    // therefore appears with its full content, and waiting for the file to exist is enough.
    writeFile(script,
              QStringLiteral(
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1.tmp\"\nmv \"%1.tmp\" \"%1\"\n")
                  .arg(record)
                  .toUtf8());
    // writeFile() makes an ordinary file; the script needs the execute permission to be started as
    // a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    // The program path is quoted and followed by an argument of its own and a field code, so the
    // lookup has to split the line as in the test before: the quotes and %F go, --from-entry
    // stays.
    writeFile(applications + QStringLiteral("/com.qv.Moxelby.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Moxelby\nExec=\"%1\" --from-entry %F\n")
                  .arg(script)
                  .toUtf8());
    const auto builder = BWPublishResult::findAppBuilder();
    ASSERT_TRUE(builder);
    EXPECT_EQ(builder->program, script);
    EXPECT_EQ(builder->arguments, QStringList{QStringLiteral("--from-entry")});
    {
        // Without mobile support nothing is started.
        project->config()->setMobileSupport(false);
        ui::ScriptedUi ui;
        ui::CurrentScope scope(ui);
        result.createApp();
        EXPECT_EQ(alertTexts(ui),
                  QStringList{QStringLiteral(
                      "This publication does not include mobile support.\n\nIn order to create app for this "
                      "publication, please select \"Include Mobile Support\" item when publising.")});
        EXPECT_TRUE(ui.modalWindows().isEmpty());
    }
    project->config()->setMobileSupport(true);
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    result.createApp();
    EXPECT_TRUE(ui.alerts().isEmpty());
    // The script runs as a separate process, so the test waits for its record: up to 500 times 10
    // ms, about five seconds.
    for (int i = 0; i < 500 && !QFileInfo::exists(record); ++i)
        QThread::msleep(10);
    // The entry's own argument comes first, then -n with the book name and last the book folder.
    // "My Book" on a single line shows that the space did not split it into two arguments.
    EXPECT_EQ(QString::fromUtf8(readFile(record)), QStringLiteral("--from-entry\n-n\nMy Book\n%1\n").arg(book));
    // The entry lies outside the test's temporary folders, and a later lookup would still find it.
    QFile::remove(applications + QStringLiteral("/com.qv.Moxelby.desktop"));
}
