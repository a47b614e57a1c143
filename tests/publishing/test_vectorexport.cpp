// Vector pages of a book: the library opened from the bundle folder, whole documents and
// page halves converted into content/vector, the counts and texts, the password prompt on
// the main thread while the worker waits, cancelling, and the failures without the library.
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "publishing/export.h"
#include "publishing/vectorexport.h"

#include "lockedpage.h"
#include "libs/swfcheck.h"
#include "support/minipdf.h"
#include "support/testenv.h"
#include "swfpage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using namespace bw;
using bw::test::addLockedPage;

namespace {

QString builtBundle()
{
    return test::buildPath(QStringLiteral("resources"));
}

// Registers the new project as the shared one before configuring it, so each call replaces the
// project of the previous case. At 72 dpi one PDF point becomes one pixel, which lets the tests
// work out frame sizes straight from page sizes.
std::shared_ptr<BWProject> makeProject()
{
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(test::makeTempFolder(QStringLiteral("book")) + QStringLiteral("/Book"));
    project->clearTemplate();
    project->config()->setEnableVectorGraphics(true);
    project->config()->setPdfDPI(72);
    project->config()->setImageQuality(80);
    project->config()->setSmoothTextAndLineArt(true);
    return project;
}

// Sizes are in points, before rotation. The two colours fill the left and right halves, so a
// picture of the result shows which part of a page was converted and whether it was mirrored or
// shifted.
test::MiniPdfPage page(double width, double height, int rotate = 0, QColor left = Qt::white, QColor right = Qt::white)
{
    test::MiniPdfPage p;
    p.width = width;
    p.height = height;
    p.rotate = rotate;
    p.left = left;
    p.right = right;
    return p;
}

// The add is checked with EXPECT, which does not stop the test. Callers that depend on the page
// count assert it themselves.
QString addPdf(BWProject &project, const std::vector<test::MiniPdfPage> &pages, const QString &name)
{
    const QString pdf = test::makeTempFolder(QStringLiteral("src")) + QLatin1Char('/') + name;
    test::writeFile(pdf, test::makeMiniPdf(pages));
    EXPECT_TRUE(project.addDoc(pdf));
    return pdf;
}

// Gives the frame in twips, 20 to a pixel, so a 600 x 800 page at 72 dpi reads 12000 x 16000. A
// file whose header can't be read gives -1 x -1, which matches no expected frame and so fails the
// comparison instead of crashing.
QSize frameOf(const QString &path)
{
    const QByteArray bytes = test::readFile(path);
    const auto h =
        swfpage::readMovieHeader(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    return h ? QSize(h->frame.width(), h->frame.height()) : QSize(-1, -1);
}

// Only builds the path, by page name. The file need not exist, and several tests use the path to
// show that nothing was written.
QString vectorFile(const BWProject &project, const QString &name)
{
    return project.path() + QStringLiteral("/template/content/vector/") + name + QStringLiteral(".swf");
}

// One run of the vector step on a worker thread, the main thread serving queued calls
// (the password prompt) until it ends.
struct StepRun
{
    explicit StepRun(BWProject &project)
    {
        auto s = std::make_unique<BWFlashVectorExport>(&project);
        // The raw pointer is taken before ownership moves to `manage`, since the tests still need
        // to read the step's counters and texts after the run.
        step = s.get();
        // A direct connection runs the lambda on the emitting thread at the moment of the change,
        // so info() still holds the text being announced. A queued one would run later and could
        // read a newer text twice. The lambda holds `this`, so a StepRun must stay where it was
        // built.
        QObject::connect(
            step, &BWExport::infoChanged, step, [this] { infos.append(step->info()); }, Qt::DirectConnection);
        manage.addExport(std::move(s));
    }
    // Runs the manager on its own thread and returns its result once that thread has ended. The
    // main thread can't simply block here: the password prompt is shown on it, and the worker
    // would wait for an answer that never comes.
    BWExportManage::Result go()
    {
        // Written by the worker through a reference and read only after the wait below, so it
        // needs no lock.
        BWExportManage::Result result = BWExportManage::Result::Failed;
        std::unique_ptr<QThread> worker(QThread::create([&] { result = manage.run(); }));
        // Set before the thread starts, so a prompt callback run by the event loop below already
        // finds it.
        thread = worker.get();
        worker->start();
        QElapsedTimer clock;
        clock.start();
        // Each pass handles pending events for up to 20 ms, then checks the worker again. The 60
        // second limit makes a stuck export a test failure instead of a hang.
        while (!worker->isFinished() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(worker->wait(5000));
        thread = nullptr;
        return result;
    }
    BWExportManage manage;
    // Owned by `manage`; valid only as long as the manager keeps the step.
    BWFlashVectorExport *step = nullptr;
    // Non-null only while go() is running. A prompt callback uses it to wait for the worker from
    // inside the open window.
    QThread *thread = nullptr;
    QStringList infos; // written on the worker, read after it ended
};

// Plans one showing of the prompt: the user types `typed` and presses OK (or cancels).
void planPrompt(ui::ScriptedUi &ui, const QString &typed, bool pressOk, QStringList *shown)
{
    // The planned result, 1 for OK and 0 for cancel, uses the same values that the window's
    // windowWillClose() returns. `shown` is kept as a pointer and must outlive the prompt. Calls
    // queue up: two plans answer two prompts in turn.
    ui.planModal(pressOk ? 1 : 0, [typed, pressOk, shown](ui::ModalWindow &window) {
        auto *input = dynamic_cast<BWPDFPasswordInput *>(&window);
        ASSERT_NE(input, nullptr);
        EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread())
            << "the prompt runs on the main thread";
        // Recorded before anything is typed, so the entry shows the window as it opened.
        // "secret.pdf|" with nothing after the bar means an empty password field.
        shown->append(input->pdfFile() + QLatin1Char('|') + input->password());
        input->setPassword(typed);
        if (pressOk)
            input->ok();
        else
            input->cancel();
    });
}

// Each test starts with the built bundle folder. TearDown resets it even when a test has switched
// to another folder or stopped at a failed assertion, so the setting can't leak into the next
// test.
class VectorPages : public ::testing::Test
{
protected:
    void SetUp() override { Bundle::setFolderForTesting(builtBundle()); }
    void TearDown() override { Bundle::setFolderForTesting(QString()); }
};

} // namespace

// Three runs over one project: the first converts everything, the second finds nothing to do, the
// third repairs a single document. Each run uses a new StepRun, so what is skipped depends on the
// project and its files and not on the step object.
TEST_F(VectorPages, WholeDocumentsBecomeVectorFilesOncePerRun)
{
    auto project = makeProject();
    addPdf(*project, {page(600, 800, 0, Qt::red, Qt::blue), page(300, 200)}, QStringLiteral("first.pdf"));
    addPdf(*project, {page(400, 500, 90)}, QStringLiteral("second.pdf"));
    ASSERT_EQ(project->pages().size(), 3u);
    QStringList names;
    for (const auto &page : project->pages())
        names.append(page->name());

    StepRun run(*project);
    EXPECT_EQ(run.step->maxStep(), 3u);
    log::Capture log;
    ASSERT_EQ(run.go(), BWExportManage::Result::Succeeded) << run.step->error().toStdString();
    // Twips at 72 dpi: 300 x 200 points give 6000 x 4000. The 400 x 500 page is rotated by 90
    // degrees, so its sides swap to 500 x 400 and the frame is 10000 x 8000.
    const QSize frames[] = {{12000, 16000}, {6000, 4000}, {10000, 8000}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QString file = vectorFile(*project, names[i]);
        EXPECT_EQ(frameOf(file), frames[i]);
        // An uncompressed movie starts with "FWS", a version byte and the file length as a 32-bit
        // little-endian number.
        const QByteArray head = test::readFile(file).left(8);
        EXPECT_TRUE(head.startsWith("FWS"));
        // Puts the length together from its four bytes, lowest first: 2C 01 00 00 gives 0x2C +
        // 0x100 = 300. It has to equal the size on disk, so a truncated file or a length left
        // unpatched is caught.
        EXPECT_EQ(quint32(quint8(head[4]) | quint8(head[5]) << 8 | quint8(head[6]) << 16 | quint8(head[7]) << 24),
                  quint32(QFileInfo(file).size()));
    }
    // python3 reads the same first bytes.
    QByteArray out;
    ASSERT_EQ(test::runProgram(QStringLiteral("python3"),
                               {QStringLiteral("-c"),
                                QStringLiteral("import sys,struct\nd=open(sys.argv[1],'rb').read(8)\n"
                                               "print(d[:3].decode(), d[3], struct.unpack('<I', d[4:8])[0])"),
                                vectorFile(*project, names[0])},
                               &out),
              0);
    EXPECT_EQ(QString::fromUtf8(out).trimmed(),
              QStringLiteral("FWS 10 %1").arg(QFileInfo(vectorFile(*project, names[0])).size()));

    const QImage first = test::swfPicture(test::readFile(vectorFile(*project, names[0])));
    ASSERT_FALSE(first.isNull());
    // The halves meet at x = 300, so samples 10 pixels from each edge lie well inside the red and
    // the blue part. Thresholds leave room for small colour changes from image compression.
    EXPECT_GT(first.pixelColor(10, 400).red(), 200);
    EXPECT_GT(first.pixelColor(590, 400).blue(), 200);

    EXPECT_EQ(run.step->currentStep(), 3u) << "one unit per converted page";
    // The total counts the pages of the book, but the page number starts again with each document:
    // 1 and 2 for first.pdf, then 1 for second.pdf.
    EXPECT_EQ(run.infos, (QStringList{QStringLiteral("Processing vector graphics 1/3, please wait..."),
                                      QStringLiteral("Processing vector graphics 2/3, please wait..."),
                                      QStringLiteral("Processing vector graphics 1/3, please wait...")}));
    EXPECT_FALSE(QFileInfo::exists(project->path() + QStringLiteral("/vectorPageOutput")))
        << "work folders are removed";
    EXPECT_FALSE(log.contains(QStringLiteral("Can't load pdflib")));

    // An unchanged book converts nothing the next time.
    const QDateTime made = QFileInfo(vectorFile(*project, names[1])).lastModified();
    StepRun again(*project);
    ASSERT_EQ(again.go(), BWExportManage::Result::Succeeded);
    EXPECT_EQ(again.step->currentStep(), 0u);
    EXPECT_TRUE(again.infos.isEmpty());
    // The time was read before the second run, so a file rewritten with the same content would
    // still show up here.
    EXPECT_EQ(QFileInfo(vectorFile(*project, names[1])).lastModified(), made);

    // A missing vector file has its whole document made again, not the other document.
    QFile::remove(vectorFile(*project, names[0]));
    StepRun third(*project);
    ASSERT_EQ(third.go(), BWExportManage::Result::Succeeded);
    // first.pdf has two pages, so losing one file costs two units. A count of 3 would mean that
    // second.pdf was converted again as well.
    EXPECT_EQ(third.step->currentStep(), 2u);
    EXPECT_TRUE(QFileInfo::exists(vectorFile(*project, names[0])));
}

// The 1200 x 800 page is split into a left and a right project page, so two PDF pages make three
// vector files. One spread is enough to have the whole document handled page by page, including
// its ordinary first page.
TEST_F(VectorPages, DocumentsWithSpreadsAreConvertedPageByPage)
{
    auto project = makeProject();
    project->config()->setPdfDPI(144);
    addPdf(*project, {page(600, 800, 0, Qt::green, Qt::green), page(1200, 800, 0, Qt::red, Qt::blue)},
           QStringLiteral("spread.pdf"));
    ASSERT_EQ(project->pages().size(), 3u);
    ASSERT_TRUE(project->pages()[1]->isDoublePage() && project->pages()[1]->isLeftPage());
    ASSERT_TRUE(project->pages()[2]->isDoublePage() && !project->pages()[2]->isLeftPage());

    StepRun run(*project);
    ASSERT_EQ(run.go(), BWExportManage::Result::Succeeded) << run.step->error().toStdString();
    EXPECT_EQ(run.step->currentStep(), 3u);
    // Unlike whole-document conversion, the text says "vector page" and the number runs through
    // the book.
    EXPECT_EQ(run.infos, (QStringList{QStringLiteral("Processing vector page 1/3, please wait..."),
                                      QStringLiteral("Processing vector page 2/3, please wait..."),
                                      QStringLiteral("Processing vector page 3/3, please wait...")}));
    struct Expect
    {
        QSize frame;
        QColor colour;
    };
    // At 144 dpi: the whole first page, then the halves of the 2400 x 1600 pixel spread.
    const Expect expected[] = {{{24000, 32000}, Qt::green}, {{24000, 32000}, Qt::red}, {{24000, 32000}, Qt::blue}};
    for (int i = 0; i < 3; ++i) {
        const QString file = vectorFile(*project, project->pages()[std::size_t(i)]->name());
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(frameOf(file), expected[i].frame);
        const QImage picture = test::swfPicture(test::readFile(file));
        ASSERT_FALSE(picture.isNull());
        // Samples close to both side edges. Each half has one colour from edge to edge, so a cut
        // in the wrong place would bring the neighbour's colour in at one side.
        for (double fx : {0.05, 0.95}) {
            const QColor seen = picture.pixelColor(int(fx * picture.width()), picture.height() / 2);
            EXPECT_NEAR(seen.red(), expected[i].colour.red(), 40);
            EXPECT_NEAR(seen.green(), expected[i].colour.green(), 40);
            EXPECT_NEAR(seen.blue(), expected[i].colour.blue(), 40);
        }
    }
}

// Runs both conversion paths against bundles that can't supply a working library. The logged text
// tells the paths apart: "Can't load" for whole documents, "Can't open" for single pages. The
// error given to the user is the same for both.
TEST_F(VectorPages, WithoutTheLibraryTheStepFails)
{
    const QString empty = test::makeTempFolder(QStringLiteral("nolib"));
    const QString notALibrary = test::makeTempFolder(QStringLiteral("junklib"));
    // The file exists but holds plain text, so this case fails at loading and not at finding the
    // library.
    test::writeFile(notALibrary + QStringLiteral("/Corvel.dylib"), "not a library");
    struct Case
    {
        const char *what;
        QString bundle;
        bool spread;
        QString logged;
    };
    const Case cases[] = {
        {"no library, whole document", empty, false, QStringLiteral("Can't load pdflib")},
        {"no library, spread", empty, true, QStringLiteral("Can't open pdflib")},
        {"not a library", notALibrary, false, QStringLiteral("Can't load pdflib")},
        {"no factory", QStringLiteral(BW_TEST_NOFACTORY_BUNDLE), false, QStringLiteral("Can't load pdflib")},
        {"no factory, spread", QStringLiteral(BW_TEST_NOFACTORY_BUNDLE), true, QStringLiteral("Can't open pdflib")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Overrides the folder set by the fixture, and must come before the run that looks for the
        // library.
        Bundle::setFolderForTesting(c.bundle);
        auto project = makeProject();
        std::vector<test::MiniPdfPage> pages{page(600, 800)};
        // The wide second page turns the book into one with a spread, which selects the
        // page-by-page path.
        if (c.spread)
            pages.push_back(page(1200, 800));
        addPdf(*project, pages, QStringLiteral("book.pdf"));
        const QString path = project->pages()[0]->pdfFilePath();
        log::Capture log;
        StepRun run(*project);
        ASSERT_EQ(run.go(), BWExportManage::Result::Failed);
        EXPECT_EQ(run.manage.error(), QStringLiteral("Export PDF vector error %1").arg(path));
        EXPECT_EQ(run.step->info(), run.manage.error());
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(run.step->isPDFLibLoaded());
        EXPECT_FALSE(QFileInfo::exists(vectorFile(*project, project->pages()[0]->name())));
        // Measuring a movie that isn't there gives 0 x 0 and no crash, even with no usable
        // library.
        EXPECT_EQ(SWFUtility::getSWFSize(vectorFile(*project, project->pages()[0]->name())), QSizeF(0, 0));
    }
}

TEST_F(VectorPages, ProtectedPdfPromptsUntilTheRightPassword)
{
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    auto project = makeProject();
    const BWPagePtr page = addLockedPage(*project, QStringLiteral("right"));
    QStringList shown;
    planPrompt(ui, QStringLiteral("wrong"), true, &shown);
    planPrompt(ui, QStringLiteral("right"), true, &shown);

    StepRun run(*project);
    ASSERT_EQ(run.go(), BWExportManage::Result::Succeeded) << run.step->error().toStdString();
    EXPECT_EQ(ui.modalWindows(),
              (QStringList{QStringLiteral("BWPDFPasswordInput"), QStringLiteral("BWPDFPasswordInput")}));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("secret.pdf|"), QStringLiteral("secret.pdf|")}))
        << "each showing starts empty";
    // The locked page is 300 x 400 points, hence 6000 x 8000 twips at 72 dpi.
    EXPECT_EQ(frameOf(vectorFile(*project, page->name())), QSize(6000, 8000));
    EXPECT_EQ(BWFlashVectorExport::rememberedPassword(page->pdfFilePath()), QStringLiteral("right"));

    // The password is remembered for the run: no prompt the next time the file is converted.
    QFile::remove(vectorFile(*project, page->name()));
    // The vector file was removed first because an up-to-date page is skipped, and a skipped page
    // would show no prompt whether or not the password was kept. The step is new, so the password
    // outlives the one that asked for it.
    StepRun again(*project);
    ASSERT_EQ(again.go(), BWExportManage::Result::Succeeded);
    EXPECT_EQ(ui.modalWindows().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(vectorFile(*project, page->name())));
}

TEST_F(VectorPages, CancellingThePromptFailsTheStep)
{
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    struct Case
    {
        const char *what;
        bool spread;
    };
    for (const Case &c : {Case{"whole document", false}, Case{"one page", true}}) {
        SCOPED_TRACE(c.what);
        auto project = makeProject();
        const BWPagePtr page = addLockedPage(*project, QStringLiteral("pw"));
        // Marks the page as half of a spread by hand, which sends this single-page PDF down the
        // page-by-page path in the second case.
        page->setIsDoublePage(c.spread);
        page->setIsLeftPage(true);
        QStringList shown;
        // A wrong answer comes first, so the cancel happens on a repeated prompt. Neither the
        // rejected text nor the cancel may leave a remembered password.
        planPrompt(ui, QStringLiteral("nope"), true, &shown);
        planPrompt(ui, QString(), false, &shown);
        StepRun run(*project);
        ASSERT_EQ(run.go(), BWExportManage::Result::Failed);
        EXPECT_EQ(run.manage.error(), QStringLiteral("Export PDF vector error %1").arg(page->pdfFilePath()));
        EXPECT_EQ(shown.size(), 2);
        EXPECT_FALSE(BWFlashVectorExport::rememberedPassword(page->pdfFilePath()).has_value());
        EXPECT_FALSE(QFileInfo::exists(vectorFile(*project, page->name())));
    }
}

TEST_F(VectorPages, HalfPageOfAProtectedPdfUsesTheRightHalf)
{
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    auto project = makeProject();
    const BWPagePtr page = addLockedPage(*project, QStringLiteral("pw"));
    page->setIsDoublePage(true);
    page->setIsLeftPage(false);
    QStringList shown;
    planPrompt(ui, QStringLiteral("pw"), true, &shown);
    StepRun run(*project);
    ASSERT_EQ(run.go(), BWExportManage::Result::Succeeded) << run.step->error().toStdString();
    EXPECT_EQ(shown.size(), 1);
    // The right half of the 300 x 400 page: 150 x 400, all blue.
    const QString file = vectorFile(*project, page->name());
    EXPECT_EQ(frameOf(file), QSize(3000, 8000));
    const QImage picture = test::swfPicture(test::readFile(file));
    ASSERT_FALSE(picture.isNull());
    // Column 3 of the output is column 153 of the full page, just right of the middle. Converting
    // the left half by mistake would put another colour here.
    EXPECT_GT(picture.pixelColor(3, 200).blue(), 200);
    EXPECT_LT(picture.pixelColor(3, 200).red(), 60);
}

TEST_F(VectorPages, CancelWhileThePromptIsOpenEndsTheWorker)
{
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    auto project = makeProject();
    const BWPagePtr page = addLockedPage(*project, QStringLiteral("pw"));
    StepRun run(*project);
    // Filled in by the prompt callback while go() is still running, then checked after it returns.
    bool workerEndedWhileOpen = false;
    ui.planModal(1, [&](ui::ModalWindow &window) {
        // Called on the main thread inside the event loop of go(), while the worker waits for this
        // window's answer. Cancelling must wake the worker by itself: the main thread is busy in
        // this callback, so if the worker needed the answer the wait below would run out after 10
        // seconds and give false.
        run.manage.cancel();
        // The worker stops waiting and ends while the window is still up.
        workerEndedWhileOpen = run.thread && run.thread->wait(10000);
        // Only now is the correct password entered, with nobody left to receive it. The run must
        // still count as cancelled, with no file written and nothing remembered.
        auto &input = dynamic_cast<BWPDFPasswordInput &>(window);
        input.setPassword(QStringLiteral("pw"));
        input.ok();
    });
    EXPECT_EQ(run.go(), BWExportManage::Result::Cancelled);
    EXPECT_TRUE(workerEndedWhileOpen);
    EXPECT_FALSE(QFileInfo::exists(vectorFile(*project, page->name())));
    EXPECT_FALSE(BWFlashVectorExport::rememberedPassword(page->pdfFilePath()).has_value())
        << "a late answer is thrown away";
}

TEST_F(VectorPages, CancelWhileConvertingStopsTheConverter)
{
    auto project = makeProject();
    addPdf(*project, {{}, {}, {}, {}}, QStringLiteral("four.pdf"));
    StepRun run(*project);
    // Cancelled as the first page is reported: the converter is told to stop.
    QObject::connect(
        run.step, &BWExport::currentStepChanged, run.step, [&] { run.manage.cancel(); }, Qt::DirectConnection);
    // The direct connection calls cancel() on the thread that reports the page, before the
    // converter goes on. A queued call would arrive later, when more of the four pages might be
    // done.
    EXPECT_EQ(run.go(), BWExportManage::Result::Cancelled);
    EXPECT_EQ(run.step->currentStep(), 1u);
    // The page that was already counted must not reach the content folder, so a cancelled run
    // leaves no partial set of vector files there.
    EXPECT_FALSE(QFileInfo::exists(project->path() + QStringLiteral("/template/content/vector")));
    EXPECT_FALSE(run.step->isPDFLibLoaded());
}

TEST(PasswordInput, OkNeedsAPassword)
{
    ui::ScriptedUi ui;
    ui::CurrentScope scope(ui);
    BWPDFPasswordInput input;
    // The result starts as 0, the same as cancel, so a window that is never answered can't pass
    // for an accepted one.
    EXPECT_EQ(input.ret(), 0);
    EXPECT_EQ(input.windowName(), QStringLiteral("BWPDFPasswordInput"));
    // With an empty password OK raises an alert and leaves the window open, so the user can type
    // and try again.
    input.ok();
    EXPECT_FALSE(input.isClosed()) << "stays open";
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts()[0].messageText, QStringLiteral("Please input password"));
    EXPECT_EQ(ui.alerts()[0].defaultButton, QStringLiteral("OK"));
    input.setPassword(QStringLiteral("x"));
    input.ok();
    EXPECT_TRUE(input.isClosed());
    EXPECT_EQ(input.windowWillClose(), 1);
    // Reopening allows the same object to be closed a second time, and the cancel must replace the
    // 1 left by the earlier OK.
    input.reopen();
    input.cancel();
    EXPECT_TRUE(input.isClosed());
    EXPECT_EQ(input.windowWillClose(), 0);

    // Shown through the installed window, which presses OK; without one, cancelled.
    BWPDFPasswordInput::setPresenter([](BWPDFPasswordInput &shown) {
        shown.setPassword(QStringLiteral("typed"));
        shown.ok();
        return shown.windowWillClose();
    });
    BWPDFPasswordInput other;
    EXPECT_EQ(other.exec(), 1);
    EXPECT_EQ(other.password(), QStringLiteral("typed"));
    // The presenter is shared by all instances, as `other` shows by using one installed before it
    // was created. Clearing it also keeps it from answering prompts in later tests.
    BWPDFPasswordInput::setPresenter({});
    EXPECT_EQ(BWPDFPasswordInput().exec(), 0);
}

// Sizes come back in pixels, not twips: at 72 dpi the 468 x 60 point page measures 468 x 60, while
// its frame holds 9360 x 1200. A missing file measures 0 x 0, so callers can't tell it from an
// empty movie by size alone.
TEST_F(VectorPages, MeasuresMoviesThroughTheLibrary)
{
    auto project = makeProject();
    addPdf(*project, {page(468, 60)}, QStringLiteral("banner.pdf"));
    StepRun run(*project);
    ASSERT_EQ(run.go(), BWExportManage::Result::Succeeded);
    EXPECT_EQ(SWFUtility::getSWFSize(vectorFile(*project, project->pages()[0]->name())), QSizeF(468, 60));
    EXPECT_EQ(SWFUtility::getSWFSize(project->path() + QStringLiteral("/none.swf")), QSizeF(0, 0));
}
