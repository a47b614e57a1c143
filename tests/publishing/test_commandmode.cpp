// The start-up's scan of the command line, and batch mode's run on a project.
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/log.h"
#include "publishing/commandmode.h"

#include "support/failingcopies.h"
#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFileInfo>
#include <QImageReader>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace bw;
using namespace bw::test;

// Each row gives scan() an argument list and states the outcome, the messages and the sources
// expected. A source is put on the list before it is checked, so a refused one still shows up in
// sources, and the first refusal ends the scan: {missing, pdf} yields only {missing}. Whether a
// refusal stops the program depends on -o: without it the same bad source leads to a normal start.
TEST(CommandLine, ScanFollowsTheArgumentsInOrder)
{
    const QString folder = makeTempFolder(QStringLiteral("scan"));
    const QString pdf = folder + QStringLiteral("/a.PDF");
    const QString png = folder + QStringLiteral("/b.png");
    const QString jpeg = folder + QStringLiteral("/c.jpeg");
    // The content "x" is no picture and no PDF, so these rows can only be decided by name and
    // existence; a.PDF also checks that the extension is compared without case.
    for (const QString &file : {pdf, png, jpeg})
        writeFile(file, "x");
    // This path is never created. The rows that use it need the "is not exist" message rather than
    // the one about the file type.
    const QString missing = folder + QStringLiteral("/missing.pdf");
    const QString out = folder + QStringLiteral("/Book");
    using O = BWCommandLine::Outcome;
    struct Case
    {
        const char *name;
        QStringList arguments;
        O outcome;
        QStringList messages;
        // The default lets a row leave the list out, which then means that no source may have been
        // collected.
        QStringList sources = {};
    };
    const Case cases[] = {
        {"nothing", {}, O::NormalStart, {}},
        {"one argument is not even checked", {missing}, O::NormalStart, {}},
        {"-o alone", {QStringLiteral("-o")}, O::Bad, {QStringLiteral("output folder not found")}},
        {"sources without -o", {pdf, png}, O::Bad, {QStringLiteral("output folder not found")}, {pdf, png}},
        {"-O and an extension in capitals", {QStringLiteral("-O"), out, pdf}, O::Batch, {}, {pdf}},
        {"-o last", {pdf, QStringLiteral("-o")}, O::Bad, {QStringLiteral("output folder not found")}, {pdf}},
        {"-t last", {QStringLiteral("-o"), out, QStringLiteral("-t")}, O::Bad, {QStringLiteral("title not found")}},
        {"-t last without -o starts the editor",
         {pdf, QStringLiteral("-t")},
         O::NormalStart,
         {QStringLiteral("title not found")},
         {pdf}},
        {"jpeg is refused",
         {QStringLiteral("-o"), out, jpeg},
         O::Bad,
         {QStringLiteral("source file %1 is not PDF!").arg(jpeg)},
         {jpeg}},
        {"a missing source",
         {QStringLiteral("-o"), out, missing},
         O::Bad,
         {QStringLiteral("source file %1 is not exist!").arg(missing)},
         {missing}},
        {"a missing source without -o starts the editor",
         {missing, pdf},
         O::NormalStart,
         {QStringLiteral("source file %1 is not exist!").arg(missing)},
         {missing}},
        {"the revisions switch ends the scan",
         {QStringLiteral("-NSDocumentRevisionsDebugMode"), QStringLiteral("-o"), out, pdf},
         O::NormalStart,
         {}},
        {"-o without sources", {QStringLiteral("-o"), out}, O::Batch, {}},
    };
    // EXPECT rather than ASSERT, so a failing row is reported by its name and the rows after it
    // still run.
    for (const Case &c : cases) {
        const BWCommandLine line = BWCommandLine::scan(c.arguments);
        EXPECT_EQ(line.outcome, c.outcome) << c.name;
        EXPECT_EQ(line.messages, c.messages) << c.name;
        EXPECT_EQ(line.sources, c.sources) << c.name;
    }
    // A repeated switch replaces the earlier value: "first" gives way to out and "A" to "B". The
    // capital -T counts as -t.
    const BWCommandLine last =
        BWCommandLine::scan({QStringLiteral("-o"), QStringLiteral("first"), QStringLiteral("-t"), QStringLiteral("A"),
                             QStringLiteral("-T"), QStringLiteral("B"), QStringLiteral("-o"), out, pdf});
    EXPECT_EQ(last.output, out);
    EXPECT_EQ(last.title, QStringLiteral("B"));

    // The capture has to exist before the scan, since it is the scan itself that logs the argument
    // list.
    log::Capture capture;
    BWCommandLine::scan({pdf, png});
    EXPECT_TRUE(capture.contains(QStringLiteral("(%1, %2)").arg(pdf, png))) << "the argument list is logged";
}

// The last part of the output path becomes the book's name and its parent the destination, so
// ".../My Book/" gives "My Book" and the folder above it, trailing slash or not. The source is
// placed inside that output folder on purpose, because writing the book there would endanger it.
TEST(CommandMode, OutputFolderNamesTheBookAndIsProtected)
{
    const QString folder = makeTempFolder(QStringLiteral("cmd"));
    const QString pdf = folder + QStringLiteral("/My Book/source.pdf");
    // A readable one-page PDF, so the refusal below can only come from where the file lies, not
    // from what it holds.
    writeFile(pdf, makeMiniPdf({{600, 800}}));
    BWCommandMode mode;
    mode.setSrcFiles({pdf});
    mode.setDestPath(folder + QStringLiteral("/My Book/"));
    EXPECT_EQ(mode.bookName(), QStringLiteral("My Book"));
    EXPECT_EQ(mode.destination(), folder);
    QString why;
    EXPECT_FALSE(mode.checkOutput(&why)) << "a source file lies inside the output folder";
    // Status 2 stands for a refused output folder, as opposed to 1 for a run that failed or was
    // cancelled and 0 for a finished book.
    EXPECT_EQ(mode.exportBook(), 2);
    EXPECT_TRUE(QFileInfo::exists(pdf));

    // The root and the home folder are refused as output even with no sources set.
    for (const QString &output : {QStringLiteral("/"), QDir::homePath()}) {
        BWCommandMode risky;
        risky.setDestPath(output);
        EXPECT_FALSE(risky.checkOutput(&why)) << output.toStdString();
    }
}

// The file has the right extension but no PDF inside, so it is only found out when its pages are
// loaded. The run then ends with status 1, an error text and a log line for the page.
TEST(CommandMode, NoPageMeansFailure)
{
    const QString folder = makeTempFolder(QStringLiteral("cmd-empty"));
    writeFile(folder + QStringLiteral("/broken.pdf"), "not a pdf");
    BWCommandMode mode;
    mode.setSrcFiles({folder + QStringLiteral("/broken.pdf")});
    mode.setDestPath(folder + QStringLiteral("/Out"));
    log::Capture capture;
    EXPECT_EQ(mode.exportBook(), 1);
    EXPECT_FALSE(mode.error().isEmpty());
    const QStringList lines = capture.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const QString &l) { return l.startsWith(QStringLiteral("load page error")); }));
}

TEST(CommandMode, ARunIsCancelledOnRequestAndWhenTheModeGoes)
{
    const QString folder = makeTempFolder(QStringLiteral("cmd-cancel"));
    const QString pdf = folder + QStringLiteral("/a.pdf");
    // Forty pages keep the worker busy long enough for the cancel to reach it in mid-run.
    writeFile(pdf, makeMiniPdf(std::vector<MiniPdfPage>(40, MiniPdfPage(600, 800))));
    {
        BWCommandMode mode;
        mode.setSrcFiles({pdf});
        mode.setDestPath(folder + QStringLiteral("/Out"));
        // No run in these tests reports -1, so if the time limit ends the loop first, the status
        // check fails instead of passing by chance.
        int status = -1;
        QEventLoop loop;
        // The loop is the receiver, so the slot runs in the loop's thread. It is declared after
        // the mode and thus destroyed before it, which cuts the connection before the variables
        // captured here are gone.
        QObject::connect(&mode, &BWCommandMode::finished, &loop, [&](int result) {
            status = result;
            loop.quit();
        });
        mode.start();
        EXPECT_TRUE(mode.isRunning());
        mode.cancel();
        // The limit of 120000 ms, two minutes, has to be set before exec(), which blocks until
        // something quits the loop.
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(mode.error(), QStringLiteral("Cancelled"));
        EXPECT_FALSE(mode.isRunning());
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Out/index.html")));
        EXPECT_FALSE(QFileInfo::exists(mode.project()->path() + QStringLiteral("/template")))
            << "a cancelled run leaves no working folder either";
    }
    {
        // Gone while running: cancelled and joined in the destructor (AddressSanitizer
        // reports any use of the mode by its worker afterwards).
        BWCommandMode mode;
        mode.setSrcFiles({pdf});
        mode.setDestPath(folder + QStringLiteral("/Out"));
        mode.start();
        EXPECT_TRUE(mode.isRunning());
    }
    // Checked after the block, when the destructor has joined the worker, so nothing can still
    // write the page later.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Out/index.html")));
}

TEST(CommandMode, TheBookTakesTheScratchPicturesAndIsLeftWithTheOnlyNames)
{
    const QString folder = makeTempFolder(QStringLiteral("cmd-links"));
    const QString pdf = folder + QStringLiteral("/book.pdf");
    writeFile(pdf, makeMiniPdf({{600, 800}, {1200, 800}, {800, 600}}));
    // An empty folder() means that no second file system was found; the second case is then left
    // out with a note instead of failing.
    const OtherFileSystem other(folder);
    struct Case
    {
        const char *where;
        QString book;
        bool linked; // whether the book's pictures can be the scratch project's files
    };
    std::vector<Case> cases{{"beside the scratch project", folder + QStringLiteral("/Out/My Book"), true}};
    if (!other.folder().isEmpty())
        cases.push_back({"on another file system", other.folder() + QStringLiteral("/My Book"), false});
    else
        std::cerr << "no other file system here: only a book beside the scratch project is made\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        BWCommandMode mode;
        mode.setSrcFiles({pdf});
        mode.setDestPath(c.book);
        const QString working = mode.project()->path() + QStringLiteral("/template");
        // The scratch pictures as they are once the book folder is made, before they go.
        std::map<QString, FileOnDisk> scratch;
        // The direct connection runs the slot at the moment of the signal, inside exportBook(). A
        // queued one would run after the scratch folder had been deleted and would find nothing to
        // record.
        QObject::connect(
            &mode, &BWCommandMode::progressChanged, &mode,
            [&](const QString &info) {
                // The step is recognised by its progress text. If that text changes, the map stays
                // empty and the size check below reports it.
                if (info != QStringLiteral("Create web search files"))
                    return;
                for (const char *detail : {"pages", "medium", "thumbs"}) {
                    const QString pictures = QStringLiteral("content/%1/").arg(QLatin1String(detail));
                    // The keys are relative, such as content/pages/ and a file name, so one key
                    // finds the picture in the scratch folder, the book and the application.
                    for (const QString &name : QDir(working + QLatin1Char('/') + pictures).entryList(QDir::Files))
                        scratch[pictures + name] = fileOnDisk(working + QLatin1Char('/') + pictures + name);
                }
            },
            Qt::DirectConnection);
        ASSERT_EQ(mode.exportBook(), 0) << mode.error().toStdString();
        EXPECT_FALSE(QFileInfo::exists(working)) << "the scratch project's working folder goes";
        EXPECT_TRUE(QDir(mode.project()->path() + QStringLiteral("/assets"))
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty())
            << "and so do its copies of the sources";
        // Three PDF pages become four book pages, and each has a file in pages, medium and thumbs:
        // 4 x 3 = 12.
        ASSERT_EQ(scratch.size(), 12u) << "four pages of three pictures each";
        const QString app = c.book + QStringLiteral("/offline/My Book.app/Contents/Resources/template/");
        for (const auto &[relative, file] : scratch) {
            SCOPED_TRACE(relative.toStdString());
            const QString picture = c.book + QLatin1Char('/') + relative;
            const FileOnDisk published = fileOnDisk(picture);
            EXPECT_EQ(published.names, 1u) << "the book's name is the picture's only one";
            // The record taken during the run is compared with the published file. Beside the
            // scratch project it has to be the very same file; on another file system it can only
            // be a copy.
            EXPECT_EQ(published.sameFile(file), c.linked);
            EXPECT_FALSE(QImageReader(picture).size().isEmpty());
            // The application has a copy of its own, of the same picture.
            EXPECT_EQ(readFile(picture), readFile(app + relative));
            EXPECT_FALSE(fileOnDisk(app + relative).sameFile(published));
        }
    }
}

// An export that gets no page out of its sources must fail before it touches the output folder, so
// the index page of the earlier book is compared by content, not just by existence.
TEST(CommandMode, ABookWithoutPagesLeavesTheEarlierBook)
{
    const QString folder = makeTempFolder(QStringLiteral("cmd-keep"));
    writeFile(folder + QStringLiteral("/broken.pdf"), "not a pdf");
    writeFile(folder + QStringLiteral("/Out/index.html"), "earlier book");
    writeFile(folder + QStringLiteral("/Out/data/bookinfo.xml"), "<bookinfo/>");
    BWCommandMode mode;
    mode.setSrcFiles({folder + QStringLiteral("/broken.pdf")});
    mode.setDestPath(folder + QStringLiteral("/Out"));
    EXPECT_EQ(mode.exportBook(), 1);
    EXPECT_EQ(readFile(folder + QStringLiteral("/Out/index.html")), QByteArray("earlier book"));
}
