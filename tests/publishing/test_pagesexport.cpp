// The pages step: pages.xml, search.xml and the pictures, made again only when stale.
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/pdfrender.h"
#include "publishing/export.h"
#include "publishing/initexport.h"
#include "publishing/pagepictures.h"
#include "publishing/pagesexport.h"

#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

// Runs the pages step, alone or with others, and checks the XML, the JPEG pictures in three sizes
// and the vector pages it leaves under the book's template folder. Several tests take a Book from
// makeBook, add steps to a BWExportManage and call run(); others call doExport on a step directly
// to read its own error. File times decide which pictures are made again, so tests wait or move
// those times ahead. The bundle folder and the current project are global, which is why a test
// that sets the bundle folder puts it back at its end. Further helpers build text PDFs and odd
// picture files and measure how sharp a picture is.
struct Book
{
    std::shared_ptr<BWProject> project;
    QString templateFolder;
};

// A book of a PDF (a normal page, a wide spread, a page turned a quarter) and a picture.
Book makeBook()
{
    // A bundle with just an identifier and a one-file template. It holds no Corvel.dylib, which
    // the vector test counts on.
    const QString bundle = makeTempFolder(QStringLiteral("bundle"));
    writeFile(bundle + QStringLiteral("/Info.plist"),
              "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.bramwick</string></dict></plist>");
    writeFile(bundle + QStringLiteral("/template/index.htmlbak"), "viewer");
    // Holds for the whole process until it is set again, so tests that call makeBook end by
    // passing a null name.
    Bundle::setFolderForTesting(bundle);

    Book b;
    b.project = std::make_shared<BWProject>();
    BWShare::setProject(b.project);
    b.project->setPath(makeTempFolder(QStringLiteral("book")) + QStringLiteral("/Book"));
    b.project->clearTemplate();
    // One pixel to a point, so the full pictures have the sizes of the PDF pages.
    b.project->config()->setPdfDPI(72);
    b.project->config()->setImageQuality(80);
    b.project->config()->setGutterShadow(true);
    // The three PDF pages give book pages 1 to 4: the normal page is 1, the wide one is split into
    // 2 and 3, and the turned one is 4. The picture added afterwards is page 5.
    MiniPdfPage normal{600, 800};
    MiniPdfPage wide{1200, 800};
    wide.left = Qt::red;
    wide.right = Qt::blue;
    MiniPdfPage turned{800, 600};
    // 800 x 600 turned by a quarter is shown as 600 x 800, the same size as the normal page.
    turned.rotate = 90;
    const QString pdf = makeTempFolder(QStringLiteral("src")) + QStringLiteral("/book.pdf");
    writeFile(pdf, makeMiniPdf({normal, wide, turned}));
    EXPECT_TRUE(b.project->addDoc(pdf));
    const QString picture = makeTempFolder(QStringLiteral("pic")) + QStringLiteral("/photo.png");
    makePicture(picture, QSize(400, 300), Qt::green);
    EXPECT_TRUE(b.project->addDoc(picture));
    // Index 1 is page 2, the one whose shadow attribute is expected to be false.
    b.project->pages()[1]->setGutterShadow(false);
    // Text that XML cannot carry, and the object replacement character.
    b.project->pages()[0]->setPdfContentString(QStringLiteral("a\x01") + QChar(0xFFFC) + QStringLiteral("b]]>c")
                                               + QChar(0));
    b.templateFolder = b.project->path() + QStringLiteral("/template");
    return b;
}

// An empty result means that the file parses, so a failed comparison prints the parser's own
// words. The exit code is appended to keep the result from being empty when the program fails
// without a word.
QString xmllint(const QString &file)
{
    QByteArray out;
    const int rc = runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &out);
    return rc == 0 ? QString() : QString::fromUtf8(out) + QStringLiteral(" exit ") + QString::number(rc);
}

// A new QFileInfo for each call, because a kept one may answer from its cache. A missing file
// gives an invalid date.
QDateTime mtime(const QString &file)
{
    return QFileInfo(file).lastModified();
}

// The template set-up and the pages step, as a run of their own.
void addPagesRun(BWExportManage &manager, BWProject *project)
{
    // The set-up comes first, since it prepares the template folder that the pages step then
    // fills. The manager takes over the steps, while the project stays with the caller.
    manager.addExport(std::make_unique<BWFlashInitExport>(project));
    manager.addExport(std::make_unique<BWFlashPagesExport>(project));
}

} // namespace

TEST(PagesExport, WritesTheDataFilesAndPictures)
{
    Book book = makeBook();
    BWExportManage manager;
    addPagesRun(manager, book.project.get());
    ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();
    EXPECT_EQ(manager.progress(), 100);

    const QString pages = book.templateFolder + QStringLiteral("/data/pages.xml");
    const QString search = book.templateFolder + QStringLiteral("/data/search.xml");
    EXPECT_EQ(xmllint(pages), QString());
    EXPECT_EQ(xmllint(search), QString());
    const QByteArray pagesXml = readFile(pages);
    EXPECT_FALSE(pagesXml.startsWith("<?xml")) << "no declaration on pages.xml";
    EXPECT_TRUE(pagesXml.contains("<pages preload=\"true\">"));
    EXPECT_TRUE(pagesXml.contains(
        "<page id=\"1\" shadow=\"true\" source=\"content/pages/page1.jpg\" thumb=\"content/thumbs/page1.jpg\"/>"));
    EXPECT_TRUE(pagesXml.contains("<page id=\"2\" shadow=\"false\""));
    EXPECT_TRUE(pagesXml.contains("<page id=\"5\" shadow=\"true\" source=\"content/pages/page5.jpg\""));
    const QByteArray searchXml = readFile(search);
    EXPECT_TRUE(searchXml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(searchXml.contains("<page pageNumber=\"1\">"));
    // These three bytes are the object replacement character in UTF-8.
    EXPECT_FALSE(searchXml.contains("\xef\xbf\xbc"));
    // The control character and the replacement character between a and b are gone. The check
    // stops before ">", because "]]>" cannot stand unbroken in a CDATA section and may be written
    // in pieces.
    EXPECT_TRUE(searchXml.contains("ab]]")) << searchXml.constData();

    // Sizes as the pages compute them: the spread's halves, the turned page, the picture.
    struct Case
    {
        const char *file;
        QSize size;
    };
    // Medium pictures are 658 wide and thumbnails 180, and the height follows from the page: 658 x
    // 800 / 600 = 877.3 gives 877, 658 x 300 / 400 = 493.5 gives 493, and 180 x 800 / 600 = 240.
    // QImageReader takes the size from the header without decoding the picture.
    for (const Case &c :
         {Case{"content/pages/page1.jpg", QSize(600, 800)}, Case{"content/pages/page2.jpg", QSize(600, 800)},
          Case{"content/pages/page3.jpg", QSize(600, 800)}, Case{"content/pages/page4.jpg", QSize(600, 800)},
          Case{"content/medium/page4.jpg", QSize(658, 877)}, Case{"content/thumbs/page1.jpg", QSize(180, 240)},
          Case{"content/pages/page5.jpg", QSize(400, 300)}, Case{"content/medium/page5.jpg", QSize(658, 493)},
          Case{"content/thumbs/page5.jpg", QSize(180, 135)}})
        EXPECT_EQ(QImageReader(book.templateFolder + QLatin1Char('/') + QLatin1String(c.file)).size(), c.size)
            << c.file;

    // A second run makes no picture; touching the PDF re-makes its pages only.
    QThread::msleep(1100); // file times have a resolution of a second on some file systems
    const QString pdfPicture = book.templateFolder + QStringLiteral("/content/pages/page2.jpg");
    const QString photo = book.templateFolder + QStringLiteral("/content/pages/page5.jpg");
    // One picture from the PDF and one from the photo, to tell apart which source led to new
    // pictures.
    const QDateTime before = mtime(pdfPicture);
    const QDateTime photoBefore = mtime(photo);
    {
        BWExportManage again;
        addPagesRun(again, book.project.get());
        ASSERT_EQ(again.run(), BWExportManage::Result::Succeeded);
    }
    EXPECT_EQ(mtime(pdfPicture), before);
    EXPECT_EQ(mtime(photo), photoBefore);
    QFile pdf(book.project->pages()[0]->pdfFilePath());
    // A file time can be set only on an open file. The content stays as it is.
    ASSERT_TRUE(pdf.open(QIODevice::ReadWrite));
    // Five seconds ahead is later than the pictures for certain, with no need to wait again.
    pdf.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    pdf.close();
    {
        BWExportManage third;
        addPagesRun(third, book.project.get());
        ASSERT_EQ(third.run(), BWExportManage::Result::Succeeded);
    }
    EXPECT_GT(mtime(pdfPicture), before);
    EXPECT_EQ(mtime(photo), photoBefore);
    Bundle::setFolderForTesting(QString());
}

TEST(PagesExport, APictureMadeAgainIsANewFileAndAnotherNameOfTheOldOneKeepsIt)
{
    // A book folder may name the working pictures themselves (hard links): a picture made
    // again must never be written into the file they share.
    Book book = makeBook();
    {
        BWExportManage manager;
        addPagesRun(manager, book.project.get());
        ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();
    }
    const QString published = makeTempFolder(QStringLiteral("published"));
    std::map<QString, QByteArray> kept;
    // Gives each working picture a second name outside the book. The folder name goes in front, as
    // in pages-page1.jpg, because the three folders use the same file names.
    for (const char *detail : {"pages", "medium", "thumbs"}) {
        const QString folder = book.templateFolder + QStringLiteral("/content/") + QLatin1String(detail);
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString link = published + QLatin1Char('/') + QLatin1String(detail) + QLatin1Char('-') + name;
            // A hard link works within one file system only, so both temporary folders have to lie
            // on the same one.
            ASSERT_EQ(::link(QFile::encodeName(folder + QLatin1Char('/') + name).constData(),
                             QFile::encodeName(link).constData()),
                      0);
            kept[link] = readFile(link);
        }
    }
    ASSERT_EQ(kept.size(), 15u) << "five pages, PDF pages and a picture page, of three pictures each";
    // Every page's source newer than its pictures: all of them are made again.
    for (const QString &source : {book.project->pages()[0]->pdfFilePath(), book.project->pages()[4]->fileName()}) {
        // Two sources cover the whole book: the PDF behind pages 1 to 4 and, at index 4, the
        // picture of page 5.
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << source.toStdString();
        file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    {
        BWExportManage again;
        addPagesRun(again, book.project.get());
        ASSERT_EQ(again.run(), BWExportManage::Result::Succeeded) << again.error().toStdString();
    }
    for (const auto &[link, bytes] : kept) {
        // While both names share a file it has two names. One name left shows that the working
        // name was moved to another file; writing into the old file would have kept the two.
        EXPECT_EQ(fileOnDisk(link).names, 1u) << link.toStdString() << ": the working name now names a new file";
        // The published bytes are compared as well, since they must not change whatever happens to
        // the link.
        EXPECT_EQ(readFile(link), bytes) << link.toStdString();
    }
    Bundle::setFolderForTesting(QString());
}

TEST(PagesExport, CancelStopsWithinAPageAndNoLaterStepRuns)
{
    Book book = makeBook();
    // Adds the photo six more times, so that plenty of pages are left when the run is cancelled
    // after the first unit of progress.
    for (int i = 0; i < 6; ++i)
        book.project->addDoc(book.project->docs()[1]->assetsFileName());
    BWExportManage manager;
    manager.addExport(std::make_unique<BWFlashInitExport>(book.project.get()));
    auto pages = std::make_unique<BWFlashPagesExport>(book.project.get());
    // With one worker, few pictures can be under way at the moment of the cancel, so the count
    // below stays under the number of pages.
    pages->setThreadCount(1);
    // Taken before the move, because the manager owns the step afterwards and the signal still has
    // to be connected.
    BWFlashPagesExport *step = pages.get();
    manager.addExport(std::move(pages));
    bool laterRan = false;
    // Stands behind the pages step and notes whether it was run. The assignment in doExport sets
    // the flag and returns true at once.
    struct Later : BWExport
    {
        bool *ran;
        Later(BWProject *p, bool *r) : BWExport(p), ran(r) {}
        bool doExport() override { return *ran = true; }
    };
    manager.addExport(std::make_unique<Later>(book.project.get(), &laterRan));
    // A connection to a lambda without a receiver object is a direct call, so the cancel happens
    // inside the step's own signal, while it is still working.
    QObject::connect(step, &BWExport::currentStepChanged, [&](quint32, quint32 now) {
        if (now == 1)
            manager.cancel();
    });
    EXPECT_EQ(manager.run(), BWExportManage::Result::Cancelled);
    EXPECT_FALSE(laterRan);
    EXPECT_LT(manager.progress(), 100);
    // A folder that does not exist gives an empty list, so a run stopped before its first picture
    // counts as zero and passes too.
    const int made = int(QDir(book.templateFolder + QStringLiteral("/content/pages")).entryList(QDir::Files).size());
    EXPECT_LT(made, int(book.project->pages().size()));
    // The search text is written late in the step, so a cancelled step must not have reached it.
    EXPECT_FALSE(QFileInfo::exists(book.templateFolder + QStringLiteral("/data/search.xml")));
    Bundle::setFolderForTesting(QString());
}

TEST(PagesExport, EveryPictureMadeIsToldOnceToTheSinksOfTheRunWhereverTheyStand)
{
    Book book = makeBook();
    // A step that takes the pictures as the packaging steps do: it registers its sinks and
    // knows nothing of the step that makes the pictures.
    struct Sink : publish::PagePictureSink
    {
        using PagePictureSink::PagePictureSink;
        // Guards names, because the pages step runs three workers and a picture may be told from
        // any of them.
        std::mutex lock;
        QStringList names;
        void take(const publish::PagePicture &picture) override
        {
            // The name is the path relative to the template folder, as in content/pages/page1.jpg,
            // and the file is its full path. The picture must already be on disk when the sink
            // hears of it.
            EXPECT_TRUE(picture.file.endsWith(QLatin1Char('/') + picture.name));
            EXPECT_TRUE(QFileInfo(picture.file).isFile()) << picture.file.toStdString();
            std::lock_guard<std::mutex> hold(lock);
            names << picture.name;
        }
    };
    struct Taker : BWExport
    {
        using BWExport::BWExport;
        // One sink hears of a picture as soon as it is made, the other gets them in page order.
        // Both are shared pointers, so the test can read the names after the run.
        std::shared_ptr<Sink> asMade = std::make_shared<Sink>(publish::PagePictureSink::Timing::AsMade);
        std::shared_ptr<Sink> inOrder = std::make_shared<Sink>(publish::PagePictureSink::Timing::InPageOrder);
        bool registered = false;
        // Called before the steps do their work, which is why it makes no difference where this
        // step stands in the list. pagePictures() is null in a run without a step that makes
        // pictures, and registered then stays false.
        void beforeRun(const std::vector<std::unique_ptr<BWExport>> &) override
        {
            if (auto *sinks = pagePictures()) {
                sinks->add(asMade);
                sinks->add(inOrder);
                registered = true;
            }
        }
        bool doExport() override { return true; }
    };
    // The order promised to the page order sink: page after page, and within a page the full
    // picture, the medium one and the thumbnail.
    QStringList expected;
    for (const auto &page : book.project->pages())
        for (const char *detail : {"pages", "medium", "thumbs"})
            expected << QStringLiteral("content/%1/%2.jpg").arg(QLatin1String(detail), page->name());
    for (const bool takerFirst : {false, true}) {
        SCOPED_TRACE(takerFirst ? "the taker before the pages step" : "the taker after the pages step");
        // Every picture is made afresh.
        QDir(book.templateFolder + QStringLiteral("/content")).removeRecursively();
        BWExportManage manager;
        auto taker = std::make_unique<Taker>(book.project.get());
        // The manager owns the step after the move. It lives until the end of this round, so the
        // pointer is good for the checks below.
        Taker *t = taker.get();
        manager.addExport(std::make_unique<BWFlashInitExport>(book.project.get()));
        if (takerFirst)
            manager.addExport(std::move(taker));
        auto pages = std::make_unique<BWFlashPagesExport>(book.project.get());
        // Several workers, so that pages may be finished out of order and the in-order sink has
        // something to put right.
        pages->setThreadCount(3);
        manager.addExport(std::move(pages));
        if (!takerFirst)
            manager.addExport(std::move(taker));
        ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();
        ASSERT_TRUE(t->registered);
        EXPECT_EQ(t->inOrder->names, expected) << "each picture once, page after page";
        // The order of this list depends on the workers, so both lists are sorted before they are
        // compared. A picture told twice or not at all still makes them differ.
        QStringList asMade = t->asMade->names;
        QStringList sorted = expected;
        std::sort(asMade.begin(), asMade.end());
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(asMade, sorted) << "each picture once, in any order";
    }
    // A run that makes no pictures has no sinks to take them.
    BWExportManage none;
    auto taker = std::make_unique<Taker>(book.project.get());
    Taker *t = taker.get();
    // The taker is alone in this run, so nothing announces pictures and there is nowhere to
    // register.
    none.addExport(std::move(taker));
    ASSERT_EQ(none.run(), BWExportManage::Result::Succeeded);
    EXPECT_FALSE(t->registered);
    Bundle::setFolderForTesting(QString());
}

TEST(PagesExport, VectorPagesWithTheLibraryAndAClearFailureWithout)
{
    Book book = makeBook();
    book.project->config()->setEnableVectorGraphics(true);
    {
        // Without the library in the bundle the step fails with its message.
        BWExportManage manager;
        // Uses the full list of steps, to see the failure of one step come out as the result and
        // the error of the whole run.
        manager.addAllFlashExport(book.project.get());
        EXPECT_EQ(manager.run(), BWExportManage::Result::Failed);
        EXPECT_TRUE(manager.error().startsWith(QStringLiteral("Export PDF vector error ")))
            << manager.error().toStdString();
    }
    const QString library = Bundle::folder() + QStringLiteral("/Corvel.dylib");
    // Puts the built library into the temporary bundle, after which the same book can be exported.
    ASSERT_TRUE(QFile::copy(buildPath(QStringLiteral("resources/Corvel.dylib")), library));
    BWFlashPagesExport step(book.project.get());
    // Two units of progress for each of the five pages.
    EXPECT_EQ(step.maxStep(), 2u * 5u);
    ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    const QByteArray pages = readFile(book.templateFolder + QStringLiteral("/data/pages.xml"));
    EXPECT_TRUE(pages.contains("source=\"content/vector/page1.swf\""));
    EXPECT_TRUE(pages.contains("source=\"content/pages/page5.jpg\"")) << "a picture page has no vector page";
    const QByteArray swf = readFile(book.templateFolder + QStringLiteral("/content/vector/page1.swf"));
    // The header of an SWF file takes eight bytes, so a shorter file cannot be one. It starts with
    // FWS when it is plain and with CWS when it is compressed.
    ASSERT_GE(swf.size(), 8);
    EXPECT_TRUE(swf.startsWith("FWS") || swf.startsWith("CWS"));
    Bundle::setFolderForTesting(QString());
}

TEST(ViewerData, EveryStepRunsOnTheBuiltBundle)
{
    Bundle::setFolderForTesting(QString()); // the build's own bundle, with its template and themes
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(makeTempFolder(QStringLiteral("whole")) + QStringLiteral("/Book"));
    project->clearTemplate();
    const QString pdf = makeTempFolder(QStringLiteral("wholepdf")) + QStringLiteral("/w.pdf");
    writeFile(pdf, makeMiniPdf({{600, 800}, {600, 800}, {600, 800}}));
    ASSERT_TRUE(project->addDoc(pdf));
    // Keeps this run on JPEG pages, so it does not depend on the vector library.
    project->config()->setEnableVectorGraphics(false);
    BWExportManage manager;
    manager.addAllFlashExport(project.get());
    ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();
    EXPECT_EQ(manager.progress(), 100);
    const QString data = project->path() + QStringLiteral("/template/data/");
    // Parsing each file is enough here; what the files say is left to the tests of the single
    // steps.
    for (const char *file : {"pages.xml", "search.xml", "bookmarks.xml", "contents.xml", "hotlinks.xml", "buttons.xml",
                             "bookinfo.xml", "issues.xml", "copyright.xml"})
        EXPECT_EQ(xmllint(data + QLatin1String(file)), QString()) << file;
    EXPECT_TRUE(QFileInfo::exists(project->path() + QStringLiteral("/template/index.html")));
    EXPECT_TRUE(readFile(data + QStringLiteral("bookinfo.xml")).contains("gateway=\"\""))
        << "no sharing service unless the bundle names one";
}

namespace {

// A page of small text in two columns with a heading: what downscaling most easily spoils.
void writeTextPdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Positions below are in 1/300 inch. Lines lie 45 units apart, which is 10.8 points for text
    // of 9 points, and the last of the 40 stands at 400 + 39 x 45 = 2155, well within an A4 page.
    writer.setResolution(300);
    QPainter painter(&writer);
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPointSizeF(9);
    QFont heading(QStringLiteral("DejaVu Sans"));
    heading.setPointSizeF(16);
    heading.setBold(true);
    const int width = writer.width();
    for (int page = 0; page < pages; ++page) {
        // The writer starts with its first page open, so a new one is asked for from the second
        // page on; otherwise the PDF would begin with an empty page.
        if (page > 0)
            writer.newPage();
        painter.setFont(heading);
        painter.drawText(QPointF(100, 200), QStringLiteral("Chapter %1 heading").arg(page + 1));
        painter.setFont(body);
        for (int column = 0; column < 2; ++column)
            for (int line = 0; line < 40; ++line)
                painter.drawText(
                    QPointF(100 + column * width / 2, 400 + line * 45),
                    QStringLiteral("Words on line %1 of page %2, column %3.").arg(line).arg(page + 1).arg(column + 1));
    }
}

// How much the picture changes from pixel to pixel: a sharp picture of text changes a lot,
// a blurred one little.
double edgeEnergy(const QImage &image)
{
    // One byte for each pixel, so the rows can be read as plain numbers from 0 to 255.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    // The last row and the last column only serve as neighbours, since nothing lies beyond them.
    // In a 2 x 2 picture with a black left and a white right column one pixel is measured: 255 to
    // the right and 0 down, and 255 / 4 gives 63.75. A flat picture gives 0.
    for (int y = 0; y + 1 < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        const uchar *below = grey.constScanLine(y + 1);
        for (int x = 0; x + 1 < grey.width(); ++x)
            sum += std::abs(row[x] - row[x + 1]) + std::abs(row[x] - below[x]);
    }
    return sum / (double(grey.width()) * grey.height());
}

// The mean distance of the grey values, from 0 for equal pictures up to 255. It walks over the
// size of a, so b must be at least as large; the caller checks that the sizes agree.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int y = 0; y < ga.height(); ++y)
        for (int x = 0; x < ga.width(); ++x)
            sum += std::abs(ga.constScanLine(y)[x] - gb.constScanLine(y)[x]);
    return sum / (double(ga.width()) * ga.height());
}

} // namespace

TEST(PagesExport, ReadsTheTextAndDrawsEachPageOnceAsSharpAsDrawingEverySize)
{
    Book book = makeBook();
    // Two pixels to a point make an A4 page about 1190 pixels wide. At 72 DPI it would be about
    // 595, narrower than the medium picture of 658, and there would be no reduction to judge.
    book.project->config()->setPdfDPI(144);
    const QString pdf = makeTempFolder(QStringLiteral("textpdf")) + QStringLiteral("/text.pdf");
    writeTextPdf(pdf, 3);
    ASSERT_TRUE(book.project->addDoc(pdf));
    const auto &pages = book.project->pages();
    // The text pages were added last, so this is the middle one of the three.
    const BWPage &textPage = *pages[pages.size() - 2];

    // Starts before the run, so that lines logged during the export are caught.
    bw::log::Capture log;
    BWExportManage manager;
    addPagesRun(manager, book.project.get());
    ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();

    // The text came from the pages step, in page order, and stayed out of the log.
    const QByteArray searchXml = readFile(book.templateFolder + QStringLiteral("/data/search.xml"));
    const qsizetype second = searchXml.indexOf("Chapter 2 heading");
    EXPECT_GT(second, searchXml.indexOf("Chapter 1 heading"));
    EXPECT_GT(searchXml.indexOf("Chapter 3 heading"), second);
    // The last sentence in the second column, a sign that the page was read to its end.
    EXPECT_TRUE(searchXml.contains("Words on line 39 of page 2, column 2."));
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("Words on line"))) << line.toStdString();

    // The smaller pictures, scaled from the full one, against the page drawn four times as
    // large and averaged over each 4 x 4 block: what an ideal reduction shows. (Drawing the
    // page at the small size directly is no measure: hinting reshapes the tiny letters.)
    for (const int detail : {int(BWPage::Medium), int(BWPage::Thumbnail)}) {
        SCOPED_TRACE(detail);
        auto request = textPage.pdfRenderRequest(detail);
        ASSERT_TRUE(request);
        // Kept before the request is enlarged, because the finished picture is compared at the
        // asked size.
        const QSize size(request->outputWidth, request->outputHeight);
        request->outputWidth *= 4;
        request->outputHeight *= 4;
        const QImage large = bw::pdf::renderPage(*request, nullptr).convertToFormat(QImage::Format_Grayscale8);
        ASSERT_FALSE(large.isNull());
        QImage ideal(size, QImage::Format_Grayscale8);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        sum += large.constScanLine(4 * y + dy)[4 * x + dx];
                // Adding half of 16 rounds to the nearest value: a sum of 2040, a mean of 127.5,
                // becomes 2048 / 16 = 128. The largest sum, 16 x 255 = 4080, still gives 255 and
                // fits the byte.
                ideal.scanLine(y)[x] = uchar((sum + 8) / 16);
            }
        const QImage made(
            book.templateFolder
            + (detail == BWPage::Medium ? QStringLiteral("/content/medium/") : QStringLiteral("/content/thumbs/"))
            + textPage.name() + QStringLiteral(".jpg"));
        // Fatal, because the comparison below reads both pictures at the same coordinates.
        ASSERT_EQ(made.size(), size);
        // 1 means as much detail as the ideal picture, less is softer and more is rougher.
        const double sharpness = edgeEnergy(made) / edgeEnergy(ideal);
        // Measured: about 1.06 and 0.90 here; plain bilinear sampling gives 1.15 and 1.33.
        EXPECT_GT(sharpness, 0.8) << "blurred";
        // The limit lies between the 1.06 measured here and the 1.15 of plain bilinear sampling,
        // so falling back to that method would fail for either size.
        EXPECT_LT(sharpness, 1.12) << "jagged";
        // Sharpness alone would accept a picture that is crisp but shifted or of other text, so
        // the pixels are compared too.
        EXPECT_LT(meanDifference(made, ideal), 7.0);
    }
    Bundle::setFolderForTesting(QString());
}

namespace {

// The CRC-32 that PNG asks for, worked out bit by bit: it starts with all bits set and is inverted
// at the end.
quint32 pngCrc(const QByteArray &bytes)
{
    quint32 c = 0xffffffffu;
    for (const char byte : bytes) {
        // Without the cast a byte such as 0x89 could be a negative char and would spread ones over
        // the upper 24 bits.
        c ^= quint8(byte);
        // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
        // mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// PNG stores numbers with the high byte first: 30000 is 0x7530 and becomes 00 00 75 30. The sum
// starts from a QByteArray so that "+" appends bytes and does not add chars as numbers.
QByteArray bigEndian(quint32 value)
{
    return QByteArray(1, char(value >> 24)) + char(value >> 16) + char(value >> 8) + char(value);
}

// BMP stores the low byte first and mixes fields of four and two bytes, hence the count: the value
// 8 in two bytes is 08 00. It must not exceed 4, because a shift by 32 bits or more is undefined.
QByteArray littleEndian(quint32 value, int bytes = 4)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

// The length counts the data alone, while the checksum covers the type and the data.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(pngCrc(type + data));
}

// A PNG whose header declares a picture of that size, with a few rows of data.
QByteArray declaredPng(quint32 width, quint32 height)
{
    // After the size come 8 bits to a channel, the colour type for RGB, and three zeros for the
    // standard methods and no interlacing. Declared as 30000 x 30000, the decoded picture would
    // need 2.7 billion bytes, though the file is tiny.
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray::fromHex("0802000000");
    // qCompress puts four bytes of length before the zlib stream. PNG wants the bare stream, so
    // they are cut off.
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header)
           + pngChunk("IDAT", qCompress(QByteArray(4096, '\0')).mid(4)) + pngChunk("IEND", QByteArray());
}

// An 8-bit BMP of 4 x 4 pixels whose header claims 0xffffffff palette colours.
QByteArray paletteBombBmp()
{
    // In order: header size, width, height, planes, bits for a pixel, no compression, bytes of
    // pixels, two resolutions, colours used, important colours. Taken at its word, the claimed
    // count would ask for about 16 GiB of palette at four bytes a colour.
    const QByteArray info = littleEndian(40) + littleEndian(4) + littleEndian(4) + littleEndian(1, 2)
                            + littleEndian(8, 2) + littleEndian(0) + littleEndian(16) + littleEndian(2835)
                            + littleEndian(2835) + littleEndian(0xffffffffu) + littleEndian(0);
    // The 256 entries that 8-bit pixels can address are really there, so the claimed count is the
    // odd part of the file.
    const QByteArray palette(256 * 4, '\x40');
    const QByteArray pixels(16, '\x01');
    // The pixels start after the file header of 14 bytes, the info header of 40 and the palette of
    // 1024, at 1078. With their 16 bytes, four rows of four that need no padding, the file is 1094
    // bytes long.
    const quint32 offset = 14 + 40 + quint32(palette.size());
    return "BM" + littleEndian(offset + 16) + littleEndian(0) + littleEndian(offset) + info + palette + pixels;
}

} // namespace

TEST(PagesExport, GiantPagesAreDrawnWithinThePictureLimitAndBrokenOnesNameThePage)
{
    const QString bundle = makeTempFolder(QStringLiteral("bundle"));
    writeFile(bundle + QStringLiteral("/Info.plist"),
              "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.bramwick</string></dict></plist>");
    Bundle::setFolderForTesting(bundle);
    const QString sources = makeTempFolder(QStringLiteral("giant"));
    MiniPdfPage first{600, 800};
    // Wide compared with the 600 point page before it, so it is split into pages 2 and 3. The
    // 14400 point page stands alone in its PDF and stays one page.
    MiniPdfPage spread{20000, 800};
    spread.left = Qt::red;
    spread.right = Qt::blue;
    writeFile(sources + QStringLiteral("/square.pdf"), makeMiniPdf({{14400, 14400}}));
    writeFile(sources + QStringLiteral("/spread.pdf"), makeMiniPdf({first, spread}));
    writeFile(sources + QStringLiteral("/fine.pdf"), makeMiniPdf({{600, 800}}));
    writeFile(sources + QStringLiteral("/declared.png"), declaredPng(30000, 30000));
    writeFile(sources + QStringLiteral("/palette.bmp"), paletteBombBmp());
    struct Case
    {
        const char *name;
        QString source;
        unsigned dpi;
        QStringList pictures; // page names whose full pictures are checked; none: the step fails
        QSize full;           // the full picture of the last of them
        QString failure;      // the start of the step's error when it fails
    };
    // The sizes come from fitPictureLimit, so the table follows the limit if it changes. At 144
    // DPI the spread is 40000 x 1600 pixels, and the size passed in is that of one half, 20000 x
    // 1600.
    const Case cases[] = {
        {"a page of 14400 x 14400 points",
         QStringLiteral("square.pdf"),
         72,
         {QStringLiteral("page1")},
         pdf::fitPictureLimit(QSizeF(14400, 14400)),
         {}},
        {"a spread drawn wider than the limit",
         QStringLiteral("spread.pdf"),
         144,
         {QStringLiteral("page2"), QStringLiteral("page3")},
         pdf::fitPictureLimit(QSizeF(20000, 1600)),
         {}},
        {"a resolution of 0: pages of 0 x 0",
         QStringLiteral("fine.pdf"),
         0,
         {},
         {},
         QStringLiteral("The picture of page 1 cannot be made: the page has no size")},
        {"a PNG declaring 30000 x 30000 pixels",
         QStringLiteral("declared.png"),
         72,
         {},
         {},
         QStringLiteral("The picture of page 1 cannot be made: the picture ")},
        {"an 8-bit BMP claiming 0xffffffff palette colours",
         QStringLiteral("palette.bmp"),
         72,
         {},
         {},
         QStringLiteral("The picture of page 1 cannot be made: the picture ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A project and a folder of its own for each case, so a pages.xml left by one case cannot
        // be mistaken for the work of the next.
        auto project = std::make_shared<BWProject>();
        BWShare::setProject(project);
        project->setPath(makeTempFolder(QStringLiteral("giant-book")) + QStringLiteral("/Book"));
        project->clearTemplate();
        project->config()->setPdfDPI(c.dpi);
        // Expected to succeed for the odd files as well: their failure belongs to the moment when
        // the picture is made, where the message can name the page.
        ASSERT_TRUE(project->addDoc(sources + QLatin1Char('/') + c.source));
        const QString folder = project->path() + QStringLiteral("/template");
        BWFlashPagesExport step(project.get());
        const bool ok = step.doExport();
        // An empty failure text in the table means that the step has to succeed.
        EXPECT_EQ(ok, c.failure.isEmpty()) << step.error().toStdString();
        if (!ok) {
            EXPECT_TRUE(step.error().startsWith(c.failure)) << step.error().toStdString();
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/data/pages.xml")))
                << "no pages.xml names a picture that is not there";
            continue;
        }
        for (const QString &name : c.pictures) {
            EXPECT_EQ(QImageReader(folder + QStringLiteral("/content/pages/") + name + QStringLiteral(".jpg")).size(),
                      c.full)
                << name.toStdString();
            // Just the width is fixed for thumbnails; the height depends on the shape of the page.
            EXPECT_EQ(QImageReader(folder + QStringLiteral("/content/thumbs/") + name + QStringLiteral(".jpg"))
                          .size()
                          .width(),
                      BWPage::kThumbnailWidth);
        }
        // The case with two names is the spread, whose halves were drawn in red and blue.
        if (c.pictures.size() == 2) {
            // Each half of the spread is its own colour, also drawn smaller than asked.
            const QImage left(folder + QStringLiteral("/content/medium/page2.jpg"));
            const QImage right(folder + QStringLiteral("/content/medium/page3.jpg"));
            // Taken from the middle, away from the edges. The bound is 200 and not 255 because
            // JPEG does not keep colours exactly.
            EXPECT_GT(qRed(left.pixel(left.width() / 2, left.height() / 2)), 200);
            EXPECT_GT(qBlue(right.pixel(right.width() / 2, right.height() / 2)), 200);
        }
    }

    // Lets go of the last case's project, which would otherwise stay current after this test.
    BWShare::setProject(nullptr);
    Bundle::setFolderForTesting(QString());
}
