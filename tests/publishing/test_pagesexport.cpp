// The pages step: pages.xml, search.xml and the pictures, made again only when stale.
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "publishing/export.h"
#include "publishing/initexport.h"
#include "publishing/pagesexport.h"

#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QThread>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

struct Book
{
    std::shared_ptr<BWProject> project;
    QString templateFolder;
};

// A book of a PDF (a normal page, a wide spread, a page turned a quarter) and a picture.
Book makeBook()
{
    const QString bundle = makeTempFolder(QStringLiteral("bundle"));
    writeFile(bundle + QStringLiteral("/Info.plist"),
              "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>com.bramwick</string></dict></plist>");
    writeFile(bundle + QStringLiteral("/template/index.htmlbak"), "viewer");
    Bundle::setFolderForTesting(bundle);

    Book b;
    b.project = std::make_shared<BWProject>();
    BWShare::setProject(b.project);
    b.project->setPath(makeTempFolder(QStringLiteral("book")) + QStringLiteral("/Book"));
    b.project->clearTemplate();
    b.project->config()->setPdfDPI(72);
    b.project->config()->setImageQuality(80);
    b.project->config()->setGutterShadow(true);
    MiniPdfPage normal{600, 800};
    MiniPdfPage wide{1200, 800};
    wide.left = Qt::red;
    wide.right = Qt::blue;
    MiniPdfPage turned{800, 600};
    turned.rotate = 90;
    const QString pdf = makeTempFolder(QStringLiteral("src")) + QStringLiteral("/book.pdf");
    writeFile(pdf, makeMiniPdf({normal, wide, turned}));
    EXPECT_TRUE(b.project->addDoc(pdf));
    const QString picture = makeTempFolder(QStringLiteral("pic")) + QStringLiteral("/photo.png");
    makePicture(picture, QSize(400, 300), Qt::green);
    EXPECT_TRUE(b.project->addDoc(picture));
    b.project->pages()[1]->setGutterShadow(false);
    // Text that XML cannot carry, and the object replacement character.
    b.project->pages()[0]->setPdfContentString(QStringLiteral("a\x01") + QChar(0xFFFC) + QStringLiteral("b]]>c") + QChar(0));
    b.templateFolder = b.project->path() + QStringLiteral("/template");
    return b;
}

QString xmllint(const QString &file)
{
    QByteArray out;
    const int rc = runProgram(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file}, &out);
    return rc == 0 ? QString() : QString::fromUtf8(out) + QStringLiteral(" exit ") + QString::number(rc);
}

QDateTime mtime(const QString &file) { return QFileInfo(file).lastModified(); }

// The template set-up and the pages step, as a run of their own.
void addPagesRun(BWExportManage &manager, BWProject *project)
{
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
    EXPECT_FALSE(searchXml.contains("\xef\xbf\xbc"));
    EXPECT_TRUE(searchXml.contains("ab]]")) << searchXml.constData();

    // Sizes as the pages compute them: the spread's halves, the turned page, the picture.
    struct Case
    {
        const char *file;
        QSize size;
    };
    for (const Case &c : {Case{"content/pages/page1.jpg", QSize(600, 800)}, Case{"content/pages/page2.jpg", QSize(600, 800)},
                          Case{"content/pages/page3.jpg", QSize(600, 800)}, Case{"content/pages/page4.jpg", QSize(600, 800)},
                          Case{"content/medium/page4.jpg", QSize(658, 877)}, Case{"content/thumbs/page1.jpg", QSize(180, 240)},
                          Case{"content/pages/page5.jpg", QSize(400, 300)}, Case{"content/medium/page5.jpg", QSize(658, 493)},
                          Case{"content/thumbs/page5.jpg", QSize(180, 135)}})
        EXPECT_EQ(QImageReader(book.templateFolder + QLatin1Char('/') + QLatin1String(c.file)).size(), c.size) << c.file;

    // A second run makes no picture; touching the PDF re-makes its pages only.
    QThread::msleep(1100); // file times have a resolution of a second on some file systems
    const QString pdfPicture = book.templateFolder + QStringLiteral("/content/pages/page2.jpg");
    const QString photo = book.templateFolder + QStringLiteral("/content/pages/page5.jpg");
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
    ASSERT_TRUE(pdf.open(QIODevice::ReadWrite));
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

TEST(PagesExport, CancelStopsWithinAPageAndNoLaterStepRuns)
{
    Book book = makeBook();
    for (int i = 0; i < 6; ++i)
        book.project->addDoc(book.project->docs()[1]->assetsFileName());
    BWExportManage manager;
    manager.addExport(std::make_unique<BWFlashInitExport>(book.project.get()));
    auto pages = std::make_unique<BWFlashPagesExport>(book.project.get());
    pages->setThreadCount(1);
    BWFlashPagesExport *step = pages.get();
    manager.addExport(std::move(pages));
    bool laterRan = false;
    struct Later : BWExport
    {
        bool *ran;
        Later(BWProject *p, bool *r) : BWExport(p), ran(r) {}
        bool doExport() override { return *ran = true; }
    };
    manager.addExport(std::make_unique<Later>(book.project.get(), &laterRan));
    QObject::connect(step, &BWExport::currentStepChanged, [&](quint32, quint32 now) {
        if (now == 1)
            manager.cancel();
    });
    EXPECT_EQ(manager.run(), BWExportManage::Result::Cancelled);
    EXPECT_FALSE(laterRan);
    EXPECT_LT(manager.progress(), 100);
    const int made = int(QDir(book.templateFolder + QStringLiteral("/content/pages")).entryList(QDir::Files).size());
    EXPECT_LT(made, int(book.project->pages().size()));
    EXPECT_FALSE(QFileInfo::exists(book.templateFolder + QStringLiteral("/data/search.xml")));
    Bundle::setFolderForTesting(QString());
}

TEST(PagesExport, VectorPagesWithTheLibraryAndAClearFailureWithout)
{
    Book book = makeBook();
    book.project->config()->setEnableVectorGraphics(true);
    {
        // Without the library in the bundle the step fails with its message.
        BWExportManage manager;
        manager.addAllFlashExport(book.project.get());
        EXPECT_EQ(manager.run(), BWExportManage::Result::Failed);
        EXPECT_TRUE(manager.error().startsWith(QStringLiteral("Export PDF vector error "))) << manager.error().toStdString();
    }
    const QString library = Bundle::folder() + QStringLiteral("/Corvel.dylib");
    ASSERT_TRUE(QFile::copy(buildPath(QStringLiteral("resources/Corvel.dylib")), library));
    BWFlashPagesExport step(book.project.get());
    EXPECT_EQ(step.maxStep(), 2u * 5u);
    ASSERT_TRUE(step.doExport()) << step.error().toStdString();
    const QByteArray pages = readFile(book.templateFolder + QStringLiteral("/data/pages.xml"));
    EXPECT_TRUE(pages.contains("source=\"content/vector/page1.swf\""));
    EXPECT_TRUE(pages.contains("source=\"content/pages/page5.jpg\"")) << "a picture page has no vector page";
    const QByteArray swf = readFile(book.templateFolder + QStringLiteral("/content/vector/page1.swf"));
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
    project->config()->setEnableVectorGraphics(false);
    BWExportManage manager;
    manager.addAllFlashExport(project.get());
    ASSERT_EQ(manager.run(), BWExportManage::Result::Succeeded) << manager.error().toStdString();
    EXPECT_EQ(manager.progress(), 100);
    const QString data = project->path() + QStringLiteral("/template/data/");
    for (const char *file : {"pages.xml", "search.xml", "bookmarks.xml", "contents.xml", "hotlinks.xml", "buttons.xml",
                             "bookinfo.xml", "issues.xml", "copyright.xml"})
        EXPECT_EQ(xmllint(data + QLatin1String(file)), QString()) << file;
    EXPECT_TRUE(QFileInfo::exists(project->path() + QStringLiteral("/template/index.html")));
    EXPECT_TRUE(readFile(data + QStringLiteral("bookinfo.xml")).contains("gateway=\"\""))
        << "no sharing service unless the bundle names one";
}
