// E-books of a published book through the build's e-book library: fixed-layout and text EPUB
// checked with epubcheck, MOBI made by calibre and read back with ebook-meta, the password of a
// locked PDF, the library or its functions missing, cancelling, the size limit of MOBI books
// and the logging switch.
#include "bwebook.h"

#include "model/bookmark.h"
#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/pdf.h"
#include "platform/zip.h"
#include "publishing/ebookexport.h"
#include "publishing/publishexport.h"
#include "publishing/vectorexport.h"

#include "epubcheck.h"
#include "libs/lockedpdf.h"
#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace bw;
using bw::test::expectEpubcheckPasses;

namespace {

// The tests compare these texts with the whole error of a failed run, so they must match it
// character for character. The fixed-layout EPUB, the MOBI and the text e-book each have a wording
// of their own, which shows which kind of step gave up.
const QString kEpubFailure = QStringLiteral("An erro occurred while save the epub file");
const QString kMobiFailure = QStringLiteral("An erro occurred while save the mobi file");
const QString kTextFailure = QStringLiteral("An error occurred while save the epub file");
const QString kTooLarge = QStringLiteral(
    "The maximum book size we support is 650 MB. Please reduce the DPI and Image Quality from Settings dialog.");

// The title holds markup characters and letters outside ASCII, so it comes back whole only when it
// is escaped in XML and written as UTF-8. The book name leaves the markup characters out because
// it becomes a folder name and a file name, see ebookFile.
const QString kTitle = QStringLiteral("Charts <&> Tides \u00e9t\u00e9");
const QString kBookName = QStringLiteral("Tides \u00e9t\u00e9");
// calibre takes seconds to start and more to convert.
constexpr int kCalibreMs = 300000;

// SetUp makes this folder of the build tree the bundle, so the steps load the e-book library from
// there. The test of a missing library puts other folders in its place.
QString builtBundle()
{
    return test::buildPath(QStringLiteral("resources"));
}

// Makes the new project the shared one as well, so a later call replaces the one before it. The
// import of the table of contents is switched on before a test adds its documents, because the
// outline is taken over when a PDF is added. A PDF point is 1/72 inch, so 72 DPI comes to one
// pixel per point and keeps the page pictures small.
std::shared_ptr<BWProject> makeProject()
{
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(test::makeTempFolder(QStringLiteral("ebook")) + QStringLiteral("/Book"));
    project->clearTemplate();
    project->config()->setPdfDPI(72);
    project->config()->setImageQuality(80);
    project->config()->setImportTableOfContent(true);
    project->config()->setBookTitle(kTitle);
    return project;
}

// The fixture book: a wide spread among single pages, an outline with nested entries, text with
// characters outside ASCII and markup characters in the titles.
std::shared_ptr<BWProject> makeFixtureBook()
{
    auto project = makeProject();
    // The second page is twice as wide as the others and counts as two book pages, so the four PDF
    // pages give 1 + 2 + 1 + 1 = 5. Tests that compare page counts depend on these sizes.
    test::MiniPdfPage first(600, 800), spread(1200, 800), third(600, 800), fourth(600, 800);
    first.text = QStringLiteral("Caf\u00e9 au lait in M\u00fcnster.\nSecond line <&> here.");
    spread.text = QStringLiteral("Wide spread words across two pages.");
    third.text = QStringLiteral("Chapter two begins with tides.");
    fourth.text = QStringLiteral("Section words for the summer \u00e9t\u00e9.");
    // The numbers are PDF pages counted from 0: Chapter Two starts on the third PDF page and its
    // section on the fourth. Book pages count differently, because the spread before them takes
    // two.
    const std::vector<test::MiniPdfOutline> outline{
        {QStringLiteral("Intro <&> \u00e9"), 0, {}},
        {QStringLiteral("Chapter Two"), 2, {{QStringLiteral("Section \u00e9"), 3, {}}}},
    };
    const QString pdf = test::makeTempFolder(QStringLiteral("src")) + QStringLiteral("/charts.pdf");
    test::writeFile(pdf, test::makeMiniPdf({first, spread, third, fourth}, outline));
    QString error;
    // ASSERT macros return from the function without a value, so a helper that returns something
    // has to use EXPECT. A failure is recorded and the project is still handed back to the test.
    EXPECT_TRUE(project->addDoc(pdf, &error)) << error.toStdString();
    return project;
}

// Runs the steps in one list on this thread.
BWExportManage::Result runSteps(BWExportManage &manage, QString *error = nullptr)
{
    // The call comes back only when the list has succeeded, failed or been cancelled, so callers
    // can look at the files straight after it. The error text is copied out whatever the result
    // was; callers that don't need it pass nothing.
    const BWExportManage::Result result = manage.run();
    if (error)
        *error = manage.error();
    return result;
}

// The text e-book step of the project, making the EPUB (and the MOBI when asked).
std::unique_ptr<BWPublishTextBaseEBook> textStep(BWProject &project, const QString &dest, bool mobi = false)
{
    // Works from the project's source documents, so it needs no published book folder: several
    // tests run this step alone in its list. The caller owns the step until it is moved into a
    // BWExportManage.
    auto text = BWPublishTextBaseEBook::publishTextBaseEBook(&project, kBookName, dest);
    text->setEnableEpub(true);
    text->setEnableMobi(mobi);
    return text;
}

// The library's logs, to tell why a step failed.
std::string libraryLogs()
{
    // The logs are strung together in this order with nothing between them. The tests that print
    // them first set the control key probe to answer true, because the library log is switched on
    // by that key.
    QByteArray all;
    for (const char *name : {"epubLog.txt", "mobiLog.txt", "EBookLog.txt", "mobiGenLog.txt"})
        all += test::readFile(BWEBookExport::logFile(QString::fromLatin1(name)));
    return all.toStdString();
}

// Publishes the project's viewer data and copies it to "<dest>/<book>".
void publishBook(BWProject &project, const QString &dest)
{
    // The viewer data has to be made before the template step copies it to the destination, so the
    // order of the two addExport calls matters. A failed ASSERT leaves only this helper: the
    // calling test goes on after it.
    BWExportManage manage;
    manage.addAllFlashExport(&project);
    manage.addExport(BWPublishTemplateExport::publishTemplateExportWith(&project, kBookName, dest, true));
    QString error;
    ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString();
}

// With the suffix "_Fixed.epub" the path is dest/Tides été/ebook/Tides été_Fixed.epub.
// Fixed-layout books carry "_Fixed" and text books only the extension, so both kinds fit in one
// folder. Tests pass an empty suffix and take the absolutePath of the result to get the ebook
// folder itself.
QString ebookFile(const QString &dest, const QString &suffix)
{
    return dest + QLatin1Char('/') + kBookName + QStringLiteral("/ebook/") + kBookName + suffix;
}

// The EPUB unpacked into a fresh folder.
QString unpack(const QString &epub)
{
    // Each call unpacks to a folder of its own, so two EPUBs of one test can't mix. The path
    // returned ends in a slash and callers append names from the package directly, such as
    // content.opf. It is returned even when unpacking failed, after the failure is recorded.
    const QString folder = test::makeTempFolder(QStringLiteral("unpacked")) + QStringLiteral("/epub");
    QString why;
    EXPECT_TRUE(zip::extract(epub, folder, &why)) << why.toStdString();
    return folder + QStringLiteral("/OEBPS/");
}

// The content documents of the spine, in reading order.
QStringList spine(const QString &opf)
{
    // One pass is enough because the manifest stands before the spine in a package file: each
    // item's id is known by the time an itemref names it. An idref without an item adds an empty
    // string, so the count still shows it. The hrefs are relative to the folder of content.opf.
    QHash<QString, QString> hrefs;
    QStringList order;
    QXmlStreamReader xml(test::readFile(opf));
    // atEnd also turns true after a parse error, so broken XML ends the loop with what was read up
    // to there instead of looping for ever.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("item"))
            hrefs.insert(a.value(QStringLiteral("id")).toString(), a.value(QStringLiteral("href")).toString());
        else if (xml.name() == QLatin1String("itemref"))
            order << hrefs.value(a.value(QStringLiteral("idref")).toString());
    }
    return order;
}

// Gives the text of the first element with this name, or a null string when there is none. The
// name is compared with its prefix, so callers write "dc:title" and not "title". Text inside child
// elements is included.
QString elementText(const QString &file, const QString &element)
{
    QXmlStreamReader xml(test::readFile(file));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.qualifiedName() == element)
            return xml.readElementText(QXmlStreamReader::IncludeChildElements);
    return QString();
}

// The navigation document's entries as "depth|title|href".
QStringList navigation(const QString &nav)
{
    // The depth is the number of ol elements open at the link, so a top entry has depth 1 and an
    // entry nested under it depth 2. Lists anywhere in the document count, whatever they are for.
    QStringList entries;
    int depth = 0;
    QXmlStreamReader xml(test::readFile(nav));
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("ol"))
            ++depth;
        else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("ol"))
            --depth;
        else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("a")) {
            // The href is read before the text, because readElementText moves the reader on to the
            // closing tag, where the attributes are gone.
            const QString href = xml.attributes().value(QStringLiteral("href")).toString();
            // Title and href are filled in by one arg call, so a title that itself contains
            // something like "%3" is not replaced a second time.
            entries << QStringLiteral("%1|%2|%3").arg(depth).arg(xml.readElementText(), href);
        }
    }
    return entries;
}

// All the text of the spine's documents, in reading order.
QString readingText(const QString &oebps)
{
    // Takes the character data of the whole document, the head and the white space between
    // elements included. That is enough for searching words and comparing their positions, but not
    // for counting paragraphs; blocksOf does that.
    QString all;
    for (const QString &href : spine(oebps + QStringLiteral("content.opf"))) {
        QXmlStreamReader xml(test::readFile(oebps + href));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::Characters)
                all += xml.text();
        // Without the line break the last word of one document would run into the first word of
        // the next.
        all += QLatin1Char('\n');
    }
    return all;
}

// A published book folder made by hand: pages.xml and one JPEG per page, or a picture of the
// given size in bytes that holds nothing (a sparse file).
QString makeBookFolder(const QString &dest, int pages, qint64 hugePicture = 0)
{
    // Stands in for a real publish where a test needs only what the fixed-layout steps read, which
    // is much quicker. The project's page count has to be set to the same number by the test. The
    // folder is returned so that tests can add bookinfo.xml or contents.xml, or take a picture
    // away.
    const QString book = dest + QLatin1Char('/') + kBookName;
    QByteArray xml = "<pages preload=\"true\">\n";
    for (int n = 1; n <= pages; ++n) {
        // Page ids and file names count from 1. The thumbnails are only named in the XML; no files
        // are made for them.
        xml += "<page id=\"" + QByteArray::number(n) + "\" shadow=\"false\" source=\"content/pages/page"
               + QByteArray::number(n) + ".jpg\" thumb=\"content/thumbs/page" + QByteArray::number(n) + ".jpg\"/>\n";
        const QString picture = book + QStringLiteral("/content/pages/page%1.jpg").arg(n);
        // QFile and QImage don't create missing folders, so the folder must exist before either of
        // them writes the picture.
        QDir().mkpath(QFileInfo(picture).absolutePath());
        if (hugePicture > 0) {
            QFile file(picture);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(hugePicture));
        } else {
            QImage image(60, 80, QImage::Format_RGB32);
            // Each page gets its own hue so that the pictures differ: 40 for page 1, 80 for page
            // 2, 0 for page 9. From page 10 on the hues repeat, as 400 % 360 is 40 again.
            image.fill(QColor::fromHsv(n * 40 % 360, 200, 200));
            EXPECT_TRUE(image.save(picture, "JPEG"));
        }
    }
    test::writeFile(book + QStringLiteral("/data/pages.xml"), xml + "</pages>\n");
    return book;
}

// A program named ebook-convert in a folder of its own, put first on PATH while it lives.
class FakeConverter
{
public:
    // PATH is remembered in the initializer list, before the body changes it, so the destructor
    // can put the old value back. The script body gets its interpreter line added here and must
    // not bring one.
    explicit FakeConverter(const QByteArray &script)
        : m_folder(test::makeTempFolder(QStringLiteral("fakebin"))), m_path(qgetenv("PATH"))
    {
        const QString program = m_folder + QStringLiteral("/ebook-convert");
        test::writeFile(program, "#!/usr/bin/python3\n" + script);
        // The file needs the execute permission, or the search through PATH would pass it over and
        // find an installed converter further on.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The new folder goes in front, so this program wins over an installed ebook-convert. The
        // rest of PATH stays, so other programs are still found.
        qputenv("PATH", QFile::encodeName(m_folder) + ':' + m_path);
    }
    // No converter at all: PATH names only an empty folder.
    static std::unique_ptr<FakeConverter> none()
    {
        // Builds a normal fake first and then takes its program away again, so the original PATH
        // is already kept for the destructor. In this mode the old PATH is not appended, so an
        // installed calibre is out of reach too, and so is every other program looked up by name.
        auto fake = std::make_unique<FakeConverter>(QByteArray());
        QFile::remove(fake->m_folder + QStringLiteral("/ebook-convert"));
        qputenv("PATH", QFile::encodeName(fake->m_folder));
        return fake;
    }
    // PATH belongs to the whole process. When two of these objects overlap, the one made last has
    // to go first, or a changed PATH would be put back.
    ~FakeConverter() { qputenv("PATH", m_path); }
    QString folder() const { return m_folder; }

private:
    QString m_folder;
    QByteArray m_path;
};

// The hidden work files a conversion may leave beside its output.
QStringList hiddenEntries(const QString &folder)
{
    // The Hidden flag adds hidden entries to the listing but doesn't restrict it to them, so the
    // filter keeps the names that start with a dot. A folder that doesn't exist gives an empty
    // list as well, so an empty result alone doesn't show that a conversion ran.
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// A one-page book of a PDF locked with "pw" that reads "Secret words inside", opened with its
// password; its path in pdf. nullptr when the PDF could not be opened.
std::shared_ptr<BWProject> lockedBook(QString *pdf)
{
    // Goes round addDoc and puts the source together by hand, because the document has to be
    // opened with its password. The path in pdf is set even when nullptr is returned.
    auto project = makeProject();
    *pdf = test::makeTempFolder(QStringLiteral("locked")) + QStringLiteral("/secret.pdf");
    test::writeFile(*pdf,
                    test::makeLockedPdf(QStringLiteral("pw"), 300, 400, Qt::white, Qt::white, "Secret words inside"));
    auto source = std::make_shared<BWDocSource>(*pdf);
    source->setAssetsFileName(*pdf);
    // The document stays open inside the source. It is how the step gets at the text when no
    // password was typed during the run.
    source->setPdfDocument(pdf::Document::open(*pdf, QStringLiteral("pw")));
    if (!source->pdfDocument())
        return nullptr;
    project->docs().push_back(source);
    // The source was added without going through addDoc, so the page count is set by hand to match
    // the one page of the PDF.
    project->setPageCount(1);
    return project;
}

// Both settings changed by these tests, the bundle folder and the control key probe, are global to
// the process. TearDown also runs after a failed ASSERT or a skip, so a test may change them
// without cleaning up and the next one still starts from the same state.
class EBooks : public ::testing::Test
{
protected:
    void SetUp() override { Bundle::setFolderForTesting(builtBundle()); }
    void TearDown() override
    {
        Bundle::setFolderForTesting(QString());
        BWEBookWrap::setControlKeyProbe({});
    }
};

} // namespace

// Runs the real publish once and then looks at the results from several sides: the step counts,
// the files under their final names, the ZIP bytes, the fixed-layout pages and their navigation,
// and last the words and navigation of the text book.
TEST_F(EBooks, FixedLayoutAndTextEpubOfTheFixtureBookPassEpubcheck)
{
    auto project = makeFixtureBook();
    const int pageCount = project->pageCount();
    ASSERT_EQ(pageCount, 5) << "the spread is two book pages";
    const QString dest = test::makeTempFolder(QStringLiteral("dest"));

    // The whole publish in one step list, the e-book steps after the template copy.
    BWExportManage manage;
    manage.addAllFlashExport(project.get());
    manage.addExport(BWPublishTemplateExport::publishTemplateExportWith(project.get(), kBookName, dest, true));
    auto fixed = BWPublishEPubExport::publishEPubExport(project.get(), kBookName, dest);
    // The step is moved into the list below, so a plain pointer is kept for the connection. The
    // list owns the step and must outlive every use of this pointer.
    BWPublishEPubExport *fixedStep = fixed.get();
    // The range is two counts for each book page: 10 for this book of five pages.
    EXPECT_EQ(fixed->maxStep(), quint32(2 * pageCount));
    std::vector<quint32> counts;
    // The direct connection runs the lambda inside the signal, on the thread that sends it. No
    // event loop is needed, and the list of counts is complete once the run returns.
    QObject::connect(
        fixedStep, &BWExport::currentStepChanged, fixedStep, [&](quint32, quint32 now) { counts.push_back(now); },
        Qt::DirectConnection);
    manage.addExport(std::move(fixed));
    auto text = BWPublishTextBaseEBook::publishTextBaseEBook(project.get(), kBookName, dest);
    text->setEnableEpub(true);
    EXPECT_EQ(text->kinds(), BWEBOOK_KIND_EPUB);
    EXPECT_EQ(text->maxStep(), 1u);
    manage.addExport(std::move(text));
    // With the library's log on, to tell why when it fails.
    BWEBookWrap::setControlKeyProbe([] { return true; });
    QString error;
    ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString() << "\n"
                                                                           << libraryLogs();
    EXPECT_EQ(manage.progress(), 100);
    // The first news passes the first half of the step's range; the count never goes back.
    ASSERT_FALSE(counts.empty());
    // With five pages the range is 10: the first count has to be at least 5 and the last one
    // exactly 10.
    EXPECT_GE(counts.front(), quint32(pageCount));
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(counts.back(), quint32(2 * pageCount));

    const QString fixedEpub = ebookFile(dest, QStringLiteral("_Fixed.epub"));
    const QString textEpub = ebookFile(dest, QStringLiteral(".epub"));
    ASSERT_TRUE(QFileInfo::exists(fixedEpub));
    ASSERT_TRUE(QFileInfo::exists(textEpub));
    // The text step was asked for the EPUB only, so a MOBI under the final name would mean that
    // the switches are not kept apart.
    EXPECT_FALSE(QFileInfo::exists(ebookFile(dest, QStringLiteral(".mobi"))));
    EXPECT_TRUE(hiddenEntries(QFileInfo(fixedEpub).absolutePath()).isEmpty());
    expectEpubcheckPasses(fixedEpub);
    expectEpubcheckPasses(textEpub);

    // mimetype first and stored: its name and text sit right behind the first local header.
    for (const QString &epub : {fixedEpub, textEpub}) {
        // A ZIP local header has 30 fixed bytes and then the entry's name. Byte 8 is the low byte
        // of the compression method, where 0 means stored. The name "mimetype" takes 8 bytes and
        // its content 20, so 28 bytes from offset 30 show both, and also that no extra field lies
        // between them.
        const QByteArray bytes = test::readFile(epub);
        EXPECT_EQ(bytes.mid(0, 4), QByteArray("PK\x03\x04"));
        EXPECT_EQ(bytes.at(8), 0) << "stored";
        EXPECT_EQ(bytes.mid(30, 28), QByteArray("mimetypeapplication/epub+zip"));
    }

    // Fixed layout: one page per book page, in the book's order, each showing its published picture.
    const QString oebps = unpack(fixedEpub);
    EXPECT_EQ(elementText(oebps + QStringLiteral("content.opf"), QStringLiteral("dc:title")), kTitle);
    const QStringList pages = spine(oebps + QStringLiteral("content.opf"));
    ASSERT_EQ(pages.size(), pageCount);
    const QString published = dest + QLatin1Char('/') + kBookName + QStringLiteral("/content/pages/");
    for (int i = 0; i < pageCount; ++i) {
        const QString page = QString::fromUtf8(test::readFile(oebps + pages[i]));
        // Picture numbers are padded to four digits, so page 1 is images/page0001.jpg. The pages
        // lie in a folder of their own beside images, which is why the link starts with "../".
        const QString picture = QStringLiteral("images/page%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'));
        EXPECT_TRUE(page.contains(QStringLiteral("../") + picture)) << page.toStdString();
        // Comparing the bytes shows that the published JPEG was taken over as it is and not
        // compressed a second time.
        EXPECT_EQ(test::readFile(oebps + picture),
                  test::readFile(published + project->pages()[i]->name() + QStringLiteral(".jpg")))
            << "page " << i + 1;
        // The viewport has to state the size of the picture itself, so the expected numbers are
        // read from the unpacked picture and not from the PDF's page size.
        const QSize size = QImage(oebps + picture).size();
        EXPECT_TRUE(page.contains(QStringLiteral("width=%1, height=%2").arg(size.width()).arg(size.height())));
    }
    // Navigation from the book's contents, nested as they are.
    const auto hrefOf = [](int page) {
        return QStringLiteral("pages/page%1.xhtml").arg(page, 4, 10, QLatin1Char('0'));
    };
    ASSERT_EQ(project->contents().size(), 2u);
    // The page numbers are asked of the project rather than written down, because the spread
    // before the chapter shifts book pages against PDF pages.
    const int chapterTwo = project->contents()[1]->pageNumber();
    const int section = project->contents()[1]->children().at(0)->pageNumber();
    EXPECT_EQ(navigation(oebps + QStringLiteral("nav.xhtml")),
              QStringList({QStringLiteral("1|Intro <&> \u00e9|") + hrefOf(1),
                           QStringLiteral("1|Chapter Two|") + hrefOf(chapterTwo),
                           QStringLiteral("2|Section \u00e9|") + hrefOf(section)}));

    // Text: the PDF's words in order, one chapter per outline entry.
    const QString textOebps = unpack(textEpub);
    EXPECT_EQ(elementText(textOebps + QStringLiteral("content.opf"), QStringLiteral("dc:title")), kTitle);
    const QString words = readingText(textOebps);
    for (const char *expected :
         {"Caf\u00e9 au lait in M\u00fcnster.", "Second line <&> here.", "Wide spread words across two pages.",
          "Chapter two begins with tides.", "Section words for the summer \u00e9t\u00e9."})
        EXPECT_TRUE(words.contains(QString::fromUtf8(expected))) << expected << " in " << words.toStdString();
    // Finding every sentence doesn't show their order, so the places of two of them are compared:
    // the words of the spread must come before the chapter that follows it.
    EXPECT_LT(words.indexOf(QStringLiteral("Wide spread")), words.indexOf(QStringLiteral("Chapter two begins")));
    const QStringList textNav = navigation(textOebps + QStringLiteral("nav.xhtml"));
    ASSERT_EQ(textNav.size(), 3);
    // Only depth and title are fixed here. The entry's link after the last bar is left open, so
    // file names and anchors in the text book may change without breaking this test.
    EXPECT_TRUE(textNav[0].startsWith(QStringLiteral("1|Intro <&> \u00e9|")));
    EXPECT_TRUE(textNav[1].startsWith(QStringLiteral("1|Chapter Two|")));
    EXPECT_TRUE(textNav[2].startsWith(QStringLiteral("2|Section \u00e9|")));
}

// Converts with the installed calibre and reads the result back with its ebook-meta, so title and
// cover are judged by a reader that isn't part of this program. The book is published first, as
// the fixed-layout MOBI is made from the published folder.
TEST_F(EBooks, MobiOfBothKindsIsMadeByCalibreAndCarriesTheTitle)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/ebook-convert")))
        GTEST_SKIP() << "calibre is not installed";
    auto project = makeFixtureBook();
    const QString dest = test::makeTempFolder(QStringLiteral("dest"));
    publishBook(*project, dest);
    // The log lies outside the test's own folders, so an old one may still be there. With it
    // removed, the check at the end sees only what this run wrote.
    QFile::remove(BWEBookExport::logFile(QStringLiteral("mobiGenLog.txt")));

    BWExportManage manage;
    manage.addExport(BWPublishMOBIExport::publishMOBIExport(project.get(), kBookName, dest));
    auto text = BWPublishTextBaseEBook::publishTextBaseEBook(project.get(), kBookName, dest);
    text->setEnableEpub(true);
    text->setEnableMobi(true);
    // One text step carries both kinds: the EPUB and the MOBI switch together must give the
    // combined value.
    EXPECT_EQ(text->kinds(), BWEBOOK_KIND_BOTH);
    manage.addExport(std::move(text));
    BWEBookWrap::setControlKeyProbe([] { return true; });
    QString error;
    ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString() << "\n"
                                                                           << libraryLogs();
    EXPECT_EQ(manage.progress(), 100);

    // One text conversion made both text files.
    EXPECT_TRUE(QFileInfo::exists(ebookFile(dest, QStringLiteral(".epub"))));
    for (const QString &suffix : {QStringLiteral("_Fixed.mobi"), QStringLiteral(".mobi")}) {
        const QString mobi = ebookFile(dest, suffix);
        ASSERT_TRUE(QFileInfo::exists(mobi)) << suffix.toStdString();
        // With its cover: the first page's picture.
        const QString cover = test::makeTempFolder(QStringLiteral("cover")) + QStringLiteral("/cover.jpg");
        QByteArray out;
        EXPECT_EQ(test::runProgram(QStringLiteral("ebook-meta"), {mobi, QStringLiteral("--get-cover=") + cover}, &out,
                                   kCalibreMs),
                  0);
        EXPECT_TRUE(QString::fromUtf8(out).contains(kTitle)) << out.toStdString();
        // The cover file has a new folder for each book, so a picture left by the first book can't
        // pass for the second one's. QImage is null when the file is missing or can't be read.
        EXPECT_FALSE(QImage(cover).isNull());
    }
    EXPECT_TRUE(hiddenEntries(QFileInfo(ebookFile(dest, QString())).absolutePath()).isEmpty());
    // What the converter printed is in the generator log.
    EXPECT_TRUE(test::readFile(BWEBookExport::logFile(QStringLiteral("mobiGenLog.txt"))).contains("%"));
}

// Runs the same locked PDF three ways. The typed password comes first when there is one; the third
// case shows that a wrong one makes the step fail, although the book's own copy was opened with
// the right one.
TEST_F(EBooks, LockedPdfUsesThePasswordRememberedDuringTheRun)
{
    struct Case
    {
        const char *name;
        QString remembered; // typed during the run; null when none was
        bool made;
    };
    // Without a typed password, the one the book's copy of the file was opened with serves.
    for (const Case &c : {Case{"remembered", QStringLiteral("pw"), true}, Case{"never typed", QString(), true},
                          Case{"a wrong one typed", QStringLiteral("wrong"), false}}) {
        // lockedBook writes a new PDF for each case, and a typed password is remembered together
        // with the PDF's path, so the first case doesn't lend its password to the second.
        SCOPED_TRACE(c.name);
        QString pdf;
        auto project = lockedBook(&pdf);
        ASSERT_TRUE(project);
        // A null string means that nothing was typed and the call is left out altogether. An empty
        // but non-null string would be remembered as a typed password.
        if (!c.remembered.isNull())
            BWFlashVectorExport::rememberPassword(pdf, c.remembered);
        const QString dest = test::makeTempFolder(QStringLiteral("dest"));

        BWExportManage manage;
        manage.addExport(textStep(*project, dest));
        QString error;
        const QString epub = ebookFile(dest, QStringLiteral(".epub"));
        if (c.made) {
            ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString();
            EXPECT_TRUE(readingText(unpack(epub)).contains(QStringLiteral("Secret words inside")));
        } else {
            EXPECT_EQ(runSteps(manage, &error), BWExportManage::Result::Failed);
            EXPECT_EQ(error, kTextFailure);
            EXPECT_FALSE(QFileInfo::exists(epub));
        }
    }
}

// The library carries its own copy of our PDF reading, which points poppler's error reports
// at its code: a flaw poppler reports after the library was unloaded must not jump there.
TEST_F(EBooks, PdfFlawsReportedAfterTheLibraryIsUnloadedAreSafe)
{
    QString pdf;
    auto project = lockedBook(&pdf);
    ASSERT_TRUE(project);
    {
        // The inner block ends the list and the step in it before poppler is used again below.
        // Without the block both would live until the end of the test and the library could still
        // be loaded.
        BWExportManage manage;
        manage.addExport(textStep(*project, test::makeTempFolder(QStringLiteral("dest"))));
        QString error;
        ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString();
    }
    // A wrong password makes poppler report the file's encryption.
    pdf::Document::OpenError why = pdf::Document::OpenError::None;
    // The file is opened directly by this program and with a password that fails, so poppler has
    // something to report. Coming back with nullptr and PasswordNeeded shows that the report
    // reached code that still exists.
    EXPECT_EQ(pdf::Document::open(pdf, QStringLiteral("wrong"), &why), nullptr);
    EXPECT_EQ(why, pdf::Document::OpenError::PasswordNeeded);
}

// The PDF is added first and the picture last, and the kind of the last source decides. Both kinds
// of text book are asked for, so either file turning up would be a failure.
TEST_F(EBooks, APictureAsLastSourceMakesNoTextEBook)
{
    auto project = makeProject();
    const QString media = test::makeTempFolder(QStringLiteral("media"));
    const QString pdf = media + QStringLiteral("/first.pdf");
    test::writeFile(pdf, test::makeMiniPdf({{600, 800}}));
    ASSERT_TRUE(project->addDoc(pdf));
    ASSERT_TRUE(test::makePicture(media + QStringLiteral("/last.png"), QSize(60, 80)));
    ASSERT_TRUE(project->addDoc(media + QStringLiteral("/last.png")));
    const QString dest = test::makeTempFolder(QStringLiteral("dest"));

    BWExportManage manage;
    auto text = BWPublishTextBaseEBook::publishTextBaseEBook(project.get(), kBookName, dest);
    text->setEnableEpub(true);
    text->setEnableMobi(true);
    BWPublishTextBaseEBook *step = text.get();
    manage.addExport(std::move(text));
    EXPECT_EQ(runSteps(manage), BWExportManage::Result::Succeeded);
    // Leaving the book out counts as success, and the step still has to reach its full count of 1,
    // or the progress of the whole list would stop short of its end.
    EXPECT_EQ(step->currentStep(), 1u);
    EXPECT_EQ(step->info(), QStringLiteral("Generating text base eBook..."));
    EXPECT_FALSE(QFileInfo::exists(ebookFile(dest, QStringLiteral(".epub"))));
    EXPECT_FALSE(QFileInfo::exists(ebookFile(dest, QStringLiteral(".mobi"))));
}

// Covers two ways of having no converter: a bundle without the library, and one whose library
// lacks the functions. The path of the second comes from the build as a macro. All three kinds of
// step must fail with their own text in both.
TEST_F(EBooks, WithoutTheLibraryOrItsFunctionsEachStepFailsWithItsConversionText)
{
    const struct
    {
        const char *name;
        QString bundle;
    } bundles[] = {{"no library", test::makeTempFolder(QStringLiteral("emptybundle"))},
                   {"no converter functions", QStringLiteral(BW_TEST_EBOOK_NOENTRY_BUNDLE)}};
    for (const auto &b : bundles) {
        SCOPED_TRACE(b.name);
        // Overrides the folder that SetUp chose, for this round only. TearDown takes care of the
        // last one.
        Bundle::setFolderForTesting(b.bundle);
        auto project = makeProject();
        const QString pdf = test::makeTempFolder(QStringLiteral("src")) + QStringLiteral("/a.pdf");
        test::writeFile(pdf, test::makeMiniPdf({{600, 800}}));
        ASSERT_TRUE(project->addDoc(pdf));
        const QString dest = test::makeTempFolder(QStringLiteral("dest"));
        // The fixed-layout steps get a complete book folder, so the missing converter is the only
        // reason left for them to fail.
        makeBookFolder(dest, 1);

        // Takes the step over and runs it in a list of its own, so each failure and its text are
        // seen apart from the other steps.
        const auto expectFailure = [&](std::unique_ptr<BWExport> step, const QString &text) {
            BWExportManage manage;
            manage.addExport(std::move(step));
            QString error;
            EXPECT_EQ(runSteps(manage, &error), BWExportManage::Result::Failed);
            EXPECT_EQ(error, text);
        };
        expectFailure(BWPublishEPubExport::publishEPubExport(project.get(), kBookName, dest), kEpubFailure);
        expectFailure(BWPublishMOBIExport::publishMOBIExport(project.get(), kBookName, dest), kMobiFailure);
        auto text = BWPublishTextBaseEBook::publishTextBaseEBook(project.get(), kBookName, dest);
        text->setEnableEpub(true);
        expectFailure(std::move(text), kTextFailure);
        // Hidden files are listed too, so a work file left behind would show as well as a finished
        // book. The list is also empty when the folder was never made.
        EXPECT_EQ(QDir(QFileInfo(ebookFile(dest, QString())).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

TEST_F(EBooks, CancelLeavesNoPartialEBookUnderTheFinalName)
{
    auto project = makeProject();
    // Has to agree with the four pages of the book folder, because the step counts below are
    // worked out from it.
    project->setPageCount(4);
    const QString dest = test::makeTempFolder(QStringLiteral("dest"));
    makeBookFolder(dest, 4);
    const QString ebooks = QFileInfo(ebookFile(dest, QString())).absolutePath();

    // The EPUB: cancelled at the library's first news.
    {
        BWExportManage manage;
        auto step = BWPublishEPubExport::publishEPubExport(project.get(), kBookName, dest);
        // The direct connection calls cancel from inside the step's own signal, while the library
        // is still working. A queued call would come too late, as nothing on this thread handles
        // events during the run.
        QObject::connect(
            step.get(), &BWExport::currentStepChanged, step.get(), [&] { manage.cancel(); }, Qt::DirectConnection);
        manage.addExport(std::move(step));
        EXPECT_EQ(runSteps(manage), BWExportManage::Result::Cancelled);
        EXPECT_FALSE(QFileInfo::exists(ebookFile(dest, QStringLiteral("_Fixed.epub"))));
        EXPECT_EQ(hiddenEntries(ebooks), QStringList());
    }
    // The MOBI: cancelled while the converter runs; the converter is stopped at once.
    {
        const QString pidFile = test::makeTempFolder(QStringLiteral("pid")) + QStringLiteral("/pid");
        // The script writes its process number, reports 50%, leaves part of an output file and
        // then sleeps for two minutes. The number comes before the progress line, so the file is
        // there when the cancel arrives. Python buffers what it prints to a pipe, so without flush
        // the line would not be seen until the program ends.
        FakeConverter fake("import os, sys, time\nopen(" + QByteArray("'") + pidFile.toUtf8()
                           + "', 'w').write(str(os.getpid()))\nprint('50% Converting input to HTML...', flush=True)\n"
                             "open(sys.argv[2], 'wb').write(b'partial')\ntime.sleep(120)\n");
        BWExportManage manage;
        auto step = BWPublishMOBIExport::publishMOBIExport(project.get(), kBookName, dest);
        // 4 pages + 4 x (0.3 + 0.7 x 0.5): past what writing its EPUB reports.
        QObject::connect(
            step.get(), &BWExport::currentStepChanged, step.get(),
            [&](quint32, quint32 now) {
                // At 50% the count is 4 + 4 x 0.65 = 6.6, which reaches 6. Writing the EPUB alone
                // gets to 4 + 4 x 0.3 = 5.2 at most, so the cancel can't fall before the converter
                // runs.
                if (now >= 6)
                    manage.cancel();
            },
            Qt::DirectConnection);
        manage.addExport(std::move(step));
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(runSteps(manage), BWExportManage::Result::Cancelled);
        // The script sleeps for 120 seconds, so a return within 60 shows that the converter was
        // stopped and not waited for.
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_FALSE(QFileInfo::exists(ebookFile(dest, QStringLiteral("_Fixed.mobi"))));
        EXPECT_EQ(hiddenEntries(ebooks), QStringList());
        const QByteArray pid = test::readFile(pidFile);
        // An empty text would turn into process number 0. For kill that means the test's own
        // process group, so the next check would look at the wrong processes.
        ASSERT_FALSE(pid.isEmpty());
        // Signal 0 delivers nothing and only asks whether the process exists. A process that has
        // ended but was not yet waited for still counts as existing, so the step has to collect
        // the converter as well as stop it.
        EXPECT_NE(::kill(pid.toInt(), 0), 0) << "the converter was stopped";
    }
}

// The message depends on the cause: a book that is too large tells the user what to change, while
// a missing converter gives the general text. The first case uses a picture of 700 MB against the
// limit of 650 MB named in the message.
TEST_F(EBooks, MobiFailuresGiveTheSizeOrTheGenericMessage)
{
    auto project = makeProject();
    project->setPageCount(1);
    struct Case
    {
        const char *name;
        qint64 picture; // bytes of a sparse page picture, 0 for a real one
        bool converter; // whether ebook-convert is found
        QString message;
    };
    const Case cases[] = {
        {"larger than the generator takes", qint64(700) * 1024 * 1024, true, kTooLarge},
        {"no converter installed", 0, false, kMobiFailure},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dest = test::makeTempFolder(QStringLiteral("dest"));
        makeBookFolder(dest, 1, c.picture);
        // Only the second case changes PATH; in the first it stays as it is. The object belongs to
        // one round of the loop, so PATH is put back before the next round begins.
        std::unique_ptr<FakeConverter> fake = c.converter ? nullptr : FakeConverter::none();
        // The fixed-layout EPUB is still made when the MOBI cannot be.
        BWExportManage manage;
        // The EPUB step stands before the MOBI step, so it is finished by the time the MOBI fails,
        // and the error of the run is the one from the MOBI.
        manage.addExport(BWPublishEPubExport::publishEPubExport(project.get(), kBookName, dest));
        manage.addExport(BWPublishMOBIExport::publishMOBIExport(project.get(), kBookName, dest));
        QString error;
        EXPECT_EQ(runSteps(manage, &error), BWExportManage::Result::Failed);
        EXPECT_EQ(error, c.message);
        EXPECT_FALSE(QFileInfo::exists(ebookFile(dest, QStringLiteral("_Fixed.mobi"))));
        // The EPUB is looked for only when the page has a real picture. For the sparse one the
        // test says nothing about it.
        if (!c.picture) {
            EXPECT_TRUE(QFileInfo::exists(ebookFile(dest, QStringLiteral("_Fixed.epub"))));
        }
    }
}

// Runs the same step twice, with the key held and then not held, and takes the log file's
// existence as the answer.
TEST_F(EBooks, TheControlKeySwitchesTheLibraryLogOnForTheStep)
{
    auto project = makeProject();
    project->setPageCount(2);
    const QString log = BWEBookExport::logFile(QStringLiteral("epubLog.txt"));
    EXPECT_EQ(log, BWShare::documentsFolder() + QStringLiteral("/epubLog.txt"));
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "not held");
        // The first round leaves a log in the documents folder. It has to go before the second
        // round, which checks that none is written.
        QFile::remove(log);
        // The probe stays set after the loop variable is gone, until the next round or TearDown
        // replaces it, so the lambda takes its own copy of the value.
        BWEBookWrap::setControlKeyProbe([held] { return held; });
        const QString dest = test::makeTempFolder(QStringLiteral("dest"));
        makeBookFolder(dest, 2);
        BWExportManage manage;
        manage.addExport(BWPublishEPubExport::publishEPubExport(project.get(), kBookName, dest));
        EXPECT_EQ(runSteps(manage), BWExportManage::Result::Succeeded);
        EXPECT_EQ(QFileInfo::exists(log), held);
        if (held) {
            EXPECT_TRUE(test::readFile(log).contains("EPUB: written"));
        }
    }
}

// Feeds the fixed-layout step hand-made data with gaps in it. The result must still pass
// epubcheck, and each gap has a defined outcome: a blank page, a page number moved into the book,
// or a dash for an empty title.
TEST_F(EBooks, RightToLeftBooksMissingPicturesAndContentsBeyondTheBookStayValid)
{
    auto project = makeProject();
    project->setPageCount(3);
    const QString dest = test::makeTempFolder(QStringLiteral("dest"));
    const QString book = makeBookFolder(dest, 3);
    // The second page has no picture; the contents point before the first and past the last page.
    QFile::remove(book + QStringLiteral("/content/pages/page2.jpg"));
    // The title given here differs from the project's own title, so finding it in the package
    // shows that the published folder's data is what counts. The bytes c3 a9 are the letter é in
    // UTF-8.
    test::writeFile(book + QStringLiteral("/data/bookinfo.xml"),
                    "<bookinfo title=\"R&amp;L \xc3\xa9\" rightToLeft=\"true\" pageWidth=\"60\" pageHeight=\"80\"/>\n");
    // The book has three pages. Page 0 is expected to lead to page 1 and page 9 to page 3, so each
    // entry keeps a valid target. The nested entry has an empty title, which becomes "-".
    test::writeFile(book + QStringLiteral("/data/contents.xml"),
                    "<contents><content title=\"Before\" page=\"0\"/><content title=\"After\" page=\"9\">"
                    "<content title=\"\" page=\"2\"/></content></contents>\n");
    BWExportManage manage;
    manage.addExport(BWPublishEPubExport::publishEPubExport(project.get(), kBookName, dest));
    QString error;
    ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString();
    const QString epub = ebookFile(dest, QStringLiteral("_Fixed.epub"));
    // The contents keep the user's order, which need not be the reading order: a warning, no error.
    expectEpubcheckPasses(epub, true);

    const QString oebps = unpack(epub);
    const QByteArray opf = test::readFile(oebps + QStringLiteral("content.opf"));
    EXPECT_TRUE(opf.contains("page-progression-direction=\"rtl\"")) << opf.toStdString();
    EXPECT_EQ(elementText(oebps + QStringLiteral("content.opf"), QStringLiteral("dc:title")),
              QStringLiteral("R&L \u00e9"));
    // Read from the right, the first page stands alone on the left.
    EXPECT_TRUE(opf.contains("<itemref idref=\"item2\" properties=\"page-spread-left\"/>")) << opf.toStdString();
    const QStringList pages = spine(oebps + QStringLiteral("content.opf"));
    ASSERT_EQ(pages.size(), 3);
    const QByteArray blank = test::readFile(oebps + pages[1]);
    EXPECT_FALSE(blank.contains("<img")) << "the page keeps its place, blank";
    // A page without a picture can't take its size from one. The expected 60 x 80 is the page size
    // given in bookinfo.xml, which is also the size of the other pages' pictures.
    EXPECT_TRUE(blank.contains("width=60, height=80"));
    EXPECT_EQ(
        navigation(oebps + QStringLiteral("nav.xhtml")),
        QStringList({QStringLiteral("1|Before|pages/page0001.xhtml"), QStringLiteral("1|After|pages/page0003.xhtml"),
                     QStringLiteral("2|-|pages/page0002.xhtml")}));
}

namespace {

// A PDF that reportlab writes (tests/publishing/reportlab_book.py): "outline" or "plain".
QString makeReportlabBook(const QString &kind)
{
    // The PDF comes from a separate Python script, so the e-book code is tried on a file that the
    // tests' own PDF maker did not write. It needs the system's Python with reportlab; without
    // them the exit code is not 0 and the script's output is shown.
    const QString pdf = test::makeTempFolder(QStringLiteral("reportlab")) + QStringLiteral("/harbour.pdf");
    QByteArray out;
    EXPECT_EQ(test::runProgram(QStringLiteral("/usr/bin/python3"),
                               {test::sourcePath(QStringLiteral("tests/publishing/reportlab_book.py")), pdf, kind},
                               &out),
              0)
        << out.toStdString();
    return pdf;
}

// The content documents' paragraphs and headings in reading order, as "p|text" and "h2|text".
QStringList blocksOf(const QString &oebps)
{
    QStringList blocks;
    for (const QString &href : spine(oebps + QStringLiteral("content.opf"))) {
        QXmlStreamReader xml(test::readFile(oebps + href));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString name = xml.name().toString();
            // Accepts p and any name of two characters that starts with h, such as h1 or h6. The
            // rule mark hr has that form too and is left out by name; html and head are longer.
            if (name == QLatin1String("p")
                || (name.size() == 2 && name.startsWith(QLatin1Char('h')) && name != QLatin1String("hr")))
                blocks << name + QLatin1Char('|') + xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    return blocks;
}

// What calibre reads of an e-book: its ebook-meta lines, and its cover written to a file.
struct CalibreMeta
{
    QString lines;
    QImage cover;
};

// Starts a separate calibre program, hence the long time limit. When the program fails or the book
// has no cover, the image stays null and the caller's check reports it.
CalibreMeta calibreMeta(const QString &book)
{
    CalibreMeta meta;
    const QString cover = test::makeTempFolder(QStringLiteral("cover")) + QStringLiteral("/cover.jpg");
    QByteArray out;
    EXPECT_EQ(test::runProgram(QStringLiteral("ebook-meta"), {book, QStringLiteral("--get-cover=") + cover}, &out,
                               kCalibreMs),
              0);
    meta.lines = QString::fromUtf8(out);
    meta.cover = QImage(cover);
    return meta;
}

// Changes the working folder while it lives.
class WorkingFolder
{
public:
    // The old folder is stored in the initializer list, before the body changes it. The working
    // folder belongs to the whole process, so the destructor has to put it back, or relative paths
    // in later tests would point elsewhere.
    explicit WorkingFolder(const QString &folder) : m_before(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~WorkingFolder() { QDir::setCurrent(m_before); }

private:
    QString m_before;
};

} // namespace

// Follows one book from a PDF with outline, running headers and metadata to all its e-books. The
// EPUB checks need no calibre; the MOBI is asked for only when calibre is installed, and the
// checks that read books back with calibre stand at the end.
TEST_F(EBooks, EBooksOfAnotherWritersPdfReadLikeTheBookAndCarryItsMetadata)
{
    const bool calibre = QFileInfo::exists(QStringLiteral("/usr/bin/ebook-convert"));
    auto project = makeProject();
    ASSERT_TRUE(project->addDoc(makeReportlabBook(QStringLiteral("outline"))));
    ASSERT_EQ(project->pageCount(), 3);
    // Chapter One and its two sections lead to the first page.
    ASSERT_EQ(project->contents().size(), 2u);
    ASSERT_EQ(project->contents()[0]->children().size(), 2u);

    // Published into a folder named relative to the working folder: the text MOBI still comes out.
    const QString parent = test::makeTempFolder(QStringLiteral("relative"));
    // Stays in force until the test ends, as dest below is a relative path. The checks put parent
    // in front of dest to name the same files by full path, so files written anywhere else would
    // not be found.
    const WorkingFolder here(parent);
    const QString dest = QStringLiteral("out/books");
    BWExportManage manage;
    manage.addAllFlashExport(project.get());
    manage.addExport(BWPublishTemplateExport::publishTemplateExportWith(project.get(), kBookName, dest, true));
    manage.addExport(BWPublishEPubExport::publishEPubExport(project.get(), kBookName, dest));
    manage.addExport(textStep(*project, dest, calibre));
    BWEBookWrap::setControlKeyProbe([] { return true; });
    QString error;
    ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString() << "\n"
                                                                           << libraryLogs();

    const QString fixedEpub = ebookFile(parent + QLatin1Char('/') + dest, QStringLiteral("_Fixed.epub"));
    const QString textEpub = ebookFile(parent + QLatin1Char('/') + dest, QStringLiteral(".epub"));
    expectEpubcheckPasses(fixedEpub);
    expectEpubcheckPasses(textEpub);

    // The text: no running header, no page numbers, headings where the outline puts them, and
    // the paragraph that the page breaks cut is one paragraph.
    const QString oebps = unpack(textEpub);
    const QStringList blocks = blocksOf(oebps);
    const QString all = blocks.join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(QStringLiteral("Harbour Book of Tides"))) << all.toStdString();
    // Looks for a digit between two hyphens, such as "-2-", which is how a printed page number
    // would show up among the paragraphs.
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("-\\d-")))) << all.toStdString();
    // With the multiline option the ^ matches at the start of each block in the joined text. It
    // would find a heading such as "h2|Page 3", that is, an outline entry or line that only names
    // a page.
    EXPECT_FALSE(
        all.contains(QRegularExpression(QStringLiteral("^h\\d\\|Page \\d"), QRegularExpression::MultilineOption)));
    const QStringList headings = blocks.filter(QRegularExpression(QStringLiteral("^h\\d\\|")));
    EXPECT_EQ(headings,
              QStringList({QStringLiteral("h1|Chapter One: Harbour Lights"), QStringLiteral("h2|Morning Tides"),
                           QStringLiteral("h2|Evening Tides"), QStringLiteral("h1|Chapter Two: Open Water")}));
    const QStringList crossing = blocks.filter(QStringLiteral("The crossing paragraph"));
    // The filter finds each block that contains these words, and the paragraph has them both at
    // its start and at its end. Cut at a page break, it would give two blocks; exactly one block
    // with both ends means it was joined again.
    ASSERT_EQ(crossing.size(), 1) << all.toStdString();
    EXPECT_TRUE(crossing[0].startsWith(QStringLiteral("p|The crossing paragraph starts here.")));
    EXPECT_TRUE(crossing[0].endsWith(QStringLiteral("The crossing paragraph ends here.")));
    EXPECT_EQ(blocks.first(), QStringLiteral("h1|Chapter One: Harbour Lights"));
    EXPECT_EQ(blocks.last(), QStringLiteral("p|The last words of the book."));
    // Every paragraph of the source is one paragraph here: 12 in the first chapter, 5 in the second.
    EXPECT_EQ(blocks.filter(QRegularExpression(QStringLiteral("^p\\|"))).size(), 17) << all.toStdString();
    const QStringList nav = navigation(oebps + QStringLiteral("nav.xhtml"));
    ASSERT_EQ(nav.size(), 4);
    EXPECT_TRUE(nav[1].startsWith(QStringLiteral("2|Morning Tides|")));
    // The part after the second bar is the link. Chapter One and Morning Tides lead to the same
    // PDF page, so their links can differ only if the text book points at the headings and not at
    // pages.
    EXPECT_NE(nav[0].section(QLatin1Char('|'), 2), nav[1].section(QLatin1Char('|'), 2))
        << "each entry has its own place";

    // Title, author and language as the PDF has them; the fixed layout takes the book's title and
    // the viewer's language.
    EXPECT_EQ(elementText(oebps + QStringLiteral("content.opf"), QStringLiteral("dc:title")),
              QStringLiteral("The Harbour Book"));
    EXPECT_EQ(elementText(oebps + QStringLiteral("content.opf"), QStringLiteral("dc:creator")),
              QStringLiteral("Ada Quill"));
    EXPECT_EQ(elementText(oebps + QStringLiteral("content.opf"), QStringLiteral("dc:language")),
              QStringLiteral("en-GB"));
    const QString fixedOebps = unpack(fixedEpub);
    EXPECT_EQ(elementText(fixedOebps + QStringLiteral("content.opf"), QStringLiteral("dc:language")),
              QStringLiteral("en"));
    // The three contents entries on the first page share its play order.
    const QByteArray ncx = test::readFile(fixedOebps + QStringLiteral("toc.ncx"));
    // Chapter One and its two sections all lead to page 1, which makes three entries with play
    // order 1.
    EXPECT_EQ(ncx.count("playOrder=\"1\""), 3) << ncx.toStdString();

    // Ends the test here without calibre. The EPUB checks above have already run by then, and a
    // failure among them still counts.
    if (!calibre)
        GTEST_SKIP() << "calibre is not installed";
    const QString textMobi = ebookFile(parent + QLatin1Char('/') + dest, QStringLiteral(".mobi"));
    ASSERT_TRUE(QFileInfo::exists(textMobi));
    for (const QString &book : {fixedEpub, textEpub, textMobi}) {
        SCOPED_TRACE(book.toStdString());
        const CalibreMeta meta = calibreMeta(book);
        EXPECT_FALSE(meta.cover.isNull()) << "a cover";
        EXPECT_GT(meta.cover.height(), meta.cover.width()) << "the first page, upright";
        // Author and language are compared for the text books only, because the PDF's metadata
        // goes into those. The fixed-layout book is checked just for its cover.
        if (book != fixedEpub) {
            EXPECT_TRUE(meta.lines.contains(QRegularExpression(QStringLiteral("Author\\(s\\)\\s*:\\s*Ada Quill"))))
                << meta.lines.toStdString();
            // Calibre lists languages by three-letter codes, so the PDF's en-GB shows up as eng.
            EXPECT_TRUE(meta.lines.contains(QRegularExpression(QStringLiteral("Language[s]?\\s*:\\s*eng"))))
                << meta.lines.toStdString();
        }
    }
}

// The same book without an outline has to give the same four headings at the same levels, found by
// the size of their type. The text step runs alone, so nothing can come from a published book
// folder.
TEST_F(EBooks, WithoutAnOutlineHeadingsComeFromLargerType)
{
    auto project = makeProject();
    ASSERT_TRUE(project->addDoc(makeReportlabBook(QStringLiteral("plain"))));
    const QString dest = test::makeTempFolder(QStringLiteral("dest"));
    BWExportManage manage;
    manage.addExport(textStep(*project, dest));
    QString error;
    ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString();
    const QString epub = ebookFile(dest, QStringLiteral(".epub"));
    expectEpubcheckPasses(epub);

    const QString oebps = unpack(epub);
    const QStringList blocks = blocksOf(oebps);
    EXPECT_EQ(blocks.filter(QRegularExpression(QStringLiteral("^h\\d\\|"))),
              QStringList({QStringLiteral("h1|Chapter One: Harbour Lights"), QStringLiteral("h2|Morning Tides"),
                           QStringLiteral("h2|Evening Tides"), QStringLiteral("h1|Chapter Two: Open Water")}));
    EXPECT_EQ(blocks.filter(QStringLiteral("The crossing paragraph")).size(), 1);
    // Only the two h1 headings start a new file. The sections stay inside their chapter's file but
    // still have navigation entries, which is why the next check expects 4.
    EXPECT_EQ(spine(oebps + QStringLiteral("content.opf")).size(), 2) << "a chapter file for each chapter";
    EXPECT_EQ(navigation(oebps + QStringLiteral("nav.xhtml")).size(), 4);
    // No book folder: the language is the PDF's, and the cover is its first page drawn.
    EXPECT_EQ(elementText(oebps + QStringLiteral("content.opf"), QStringLiteral("dc:language")),
              QStringLiteral("en-GB"));
    EXPECT_FALSE(QImage(oebps + QStringLiteral("images/cover.jpg")).isNull());
}

namespace {

// The headings and paragraphs of a fixture's source as "h1|text" and "p|text": a LaTeX article
// (\section headings, paragraphs between blank lines) or a flat LibreOffice document.
QStringList sourceBlocks(const QString &source)
{
    QStringList blocks;
    const QString text = QString::fromUtf8(test::readFile(source));
    if (source.endsWith(QLatin1String(".tex"))) {
        // Keeps what lies between the two document markers, so the preamble never becomes a
        // paragraph. Without a begin marker the result is empty, and the caller's check on the
        // number of blocks catches that.
        const QString body =
            text.section(QStringLiteral("\\begin{document}"), 1).section(QStringLiteral("\\end{document}"), 0, 0);
        // After both levels of escaping the pattern matches a whole paragraph of the form
        // \section{Title} and captures the title.
        static const QRegularExpression section(QStringLiteral("^\\\\section\\{(.*)\\}$"));
        for (const QString &part : body.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
            // A paragraph is wrapped over several lines in the source. This joins them with single
            // spaces, the form in which the e-book's paragraph is compared.
            const QString simple = part.simplified();
            if (simple.isEmpty())
                continue;
            const auto heading = section.match(simple);
            blocks << (heading.hasMatch() ? QStringLiteral("h1|") + heading.captured(1)
                                          : QStringLiteral("p|") + simple);
        }
        return blocks;
    }
    QXmlStreamReader xml(text);
    // A flat document has its styles in front of the text, and those hold paragraphs for the page
    // headers and footers. Paragraphs count only once office:text has been opened. Headings are
    // all written as h1, whatever their level in the source.
    bool inBody = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.qualifiedName() == QLatin1String("office:text"))
            inBody = true;
        else if (inBody && xml.qualifiedName() == QLatin1String("text:h"))
            blocks << QStringLiteral("h1|") + xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
        else if (inBody && xml.qualifiedName() == QLatin1String("text:p"))
            blocks << QStringLiteral("p|") + xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    }
    return blocks;
}

QString ebookFixture(const QString &name)
{
    return test::sourcePath(QStringLiteral("tests/support/ebooks/") + name);
}

} // namespace

// Compares the text book with the source the PDF was made from, block by block. Before that it
// makes sure that the LaTeX fixture still contains the hard case, words cut at page breaks,
// because the comparison would prove little without it.
TEST_F(EBooks, TextEBooksOfLatexAndLibreOfficePdfsReadLikeTheirSources)
{
    struct Case
    {
        QString pdf;
        QString source;
        QRegularExpression furniture; // what the running headers and footers say
        bool mobi;                    // also the MOBI, read back by calibre when it is installed
    };
    const Case cases[] = {
        {QStringLiteral("copper-notes.pdf"), QStringLiteral("copper-notes.tex"),
         QRegularExpression(QStringLiteral("running head|CHAPTER|Page \\d")), false},
        {QStringLiteral("orchard-papers.pdf"), QStringLiteral("orchard-papers.fodt"),
         QRegularExpression(QStringLiteral("Orchard Papers|Page \\d")), true},
    };
    // The LaTeX fixture has words hyphenated across page breaks: the last line of a page's
    // text ends in a cut word.
    {
        const auto copper = pdf::Document::open(ebookFixture(QStringLiteral("copper-notes.pdf")));
        ASSERT_TRUE(copper);
        int cut = 0;
        for (int page = 0; page < copper->pageCount(); ++page) {
            // The lowest line above the footer "Page N".
            const pdf::PageText text = copper->textLines(page);
            // Points into the text of this page, so it is valid only within this round of the
            // loop. A larger top means further down the page, so the line kept at the end is the
            // lowest one that doesn't start with "Page ".
            const pdf::TextLine *last = nullptr;
            for (const pdf::TextLine &line : text.lines)
                if (!line.text.startsWith(QLatin1String("Page ")) && (!last || line.bounds.top() > last->bounds.top()))
                    last = &line;
            ASSERT_TRUE(last);
            // A hyphen at the end of the lowest line is taken as a word that goes on to the next
            // page. Two such pages are the least the fixture must have.
            cut += last->text.endsWith(QLatin1Char('-')) ? 1 : 0;
        }
        ASSERT_GE(cut, 2) << "make-fixtures changed the LaTeX fixture's page breaks";
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pdf.toStdString());
        auto project = makeProject();
        ASSERT_TRUE(project->addDoc(ebookFixture(c.pdf)));
        const QString dest = test::makeTempFolder(QStringLiteral("dest"));
        // Without calibre the case still runs and only its MOBI part is left out.
        const bool mobi = c.mobi && QFileInfo::exists(QStringLiteral("/usr/bin/ebook-convert"));
        BWExportManage manage;
        manage.addExport(textStep(*project, dest, mobi));
        BWEBookWrap::setControlKeyProbe([] { return true; });
        QString error;
        ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString() << "\n"
                                                                               << libraryLogs();
        EXPECT_TRUE(manage.notices().isEmpty());
        const QString epub = ebookFile(dest, QStringLiteral(".epub"));
        expectEpubcheckPasses(epub);

        // Every heading and paragraph of the source once, whole and word for word, in its order;
        // nothing of the running headers and footers.
        const QString oebps = unpack(epub);
        const QStringList blocks = blocksOf(oebps);
        const QStringList source = sourceBlocks(ebookFixture(c.source));
        // Guards the comparison below: if the source were read wrongly and gave nothing, an
        // equally empty book would pass as equal.
        ASSERT_GE(source.size(), 18);
        EXPECT_EQ(blocks, source);
        EXPECT_TRUE(blocks.filter(c.furniture).isEmpty())
            << blocks.filter(c.furniture).join(QLatin1Char('\n')).toStdString();
        // A chapter file for each chapter, and the contents name the chapters, each at its heading.
        const QStringList headings = source.filter(QRegularExpression(QStringLiteral("^h1\\|")));
        EXPECT_EQ(spine(oebps + QStringLiteral("content.opf")).size(), headings.size());
        QStringList contents;
        for (const QString &entry : navigation(oebps + QStringLiteral("nav.xhtml"))) {
            contents << QStringLiteral("h1|") + entry.section(QLatin1Char('|'), 1, 1);
            // An entry has the form "1|Title|file#id". The part after the second bar is the link;
            // what stands before the # names the chapter file and what follows it the id that must
            // be on that file's h1.
            const QString href = entry.section(QLatin1Char('|'), 2);
            const QString chapter = QString::fromUtf8(test::readFile(oebps + href.section(QLatin1Char('#'), 0, 0)));
            EXPECT_TRUE(chapter.contains(QStringLiteral("<h1 id=\"%1\">").arg(href.section(QLatin1Char('#'), 1))))
                << href.toStdString();
            // The tag <body> is 6 characters long, so 7 allows for exactly one character, such as
            // a line break, between it and the heading. Any text put in front of the chapter's
            // heading would make the numbers differ.
            EXPECT_EQ(chapter.indexOf(QStringLiteral("<h1")), chapter.indexOf(QStringLiteral("<body>")) + 7)
                << "the chapter starts at its heading: " << href.toStdString();
        }
        EXPECT_EQ(contents, headings);

        if (!mobi)
            continue;
        // The MOBI's text, as calibre reads it: each paragraph once, each heading there (and in
        // the contents calibre writes in front), nothing of the page furniture.
        const QString text = test::makeTempFolder(QStringLiteral("mobitext")) + QStringLiteral("/book.txt");
        QByteArray out;
        ASSERT_EQ(test::runProgram(QStringLiteral("ebook-convert"), {ebookFile(dest, QStringLiteral(".mobi")), text},
                                   &out, kCalibreMs),
                  0)
            << out.toStdString();
        // Calibre breaks the lines of its text output in places of its own, so the white space is
        // evened out before whole paragraphs are searched for.
        const QString words = QString::fromUtf8(test::readFile(text)).simplified();
        for (const QString &block : source) {
            // The text after the first bar must occur exactly once for a paragraph, which catches
            // lost and doubled ones alike. A heading may occur more often because the list of
            // contents repeats it.
            const qsizetype count = words.count(block.section(QLatin1Char('|'), 1));
            if (block.startsWith(QLatin1String("p|")))
                EXPECT_EQ(count, 1) << block.toStdString();
            else
                EXPECT_GE(count, 1) << block.toStdString();
        }
        EXPECT_FALSE(words.contains(c.furniture)) << words.toStdString();
    }
}

// The PDF has pages but no words. That is no failure: the run succeeds, the other e-book is made,
// and a notice tells the user why the text books are missing.
TEST_F(EBooks, AScannedPdfMakesNoTextEBookAndTheUserIsTold)
{
    auto project = makeProject();
    ASSERT_TRUE(project->addDoc(ebookFixture(QStringLiteral("scanned-pages.pdf"))));
    ASSERT_EQ(project->pageCount(), 2);
    const QString dest = test::makeTempFolder(QStringLiteral("dest"));
    // With a converter that makes a MOBI of anything: none is asked for.
    FakeConverter fake("import sys\nopen(sys.argv[2], 'wb').write(b'BOOKMOBI')\n");
    // Has to exist before the run starts, as it is used afterwards to show that the notice also
    // went to the log.
    log::Capture capture;
    BWExportManage manage;
    manage.addAllFlashExport(project.get());
    manage.addExport(BWPublishTemplateExport::publishTemplateExportWith(project.get(), kBookName, dest, true));
    manage.addExport(BWPublishEPubExport::publishEPubExport(project.get(), kBookName, dest));
    // Both the EPUB and the MOBI are asked for, and the fake converter would deliver a file at
    // once, so a missing MOBI shows that the converter was not started for it.
    manage.addExport(textStep(*project, dest, true));
    QString error;
    ASSERT_EQ(runSteps(manage, &error), BWExportManage::Result::Succeeded) << error.toStdString();

    const QString notice =
        QStringLiteral("The PDF \"scanned-pages.pdf\" has no text for the text e-book (its pages are "
                       "pictures only, as in a scanned document): no text EPUB or MOBI was made.");
    // Compares the whole list, so the user gets exactly one notice for the PDF and not one for
    // each kind of book asked for.
    EXPECT_EQ(manage.notices(), QStringList{notice});
    EXPECT_TRUE(capture.contains(notice)) << capture.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(manage.progress(), 100);
    // No text e-book, nothing left of one; the fixed-layout EPUB is made as ever.
    EXPECT_FALSE(QFileInfo::exists(ebookFile(dest, QStringLiteral(".epub"))));
    EXPECT_FALSE(QFileInfo::exists(ebookFile(dest, QStringLiteral(".mobi"))));
    EXPECT_TRUE(hiddenEntries(QFileInfo(ebookFile(dest, QString())).absolutePath()).isEmpty());
    const QString fixed = ebookFile(dest, QStringLiteral("_Fixed.epub"));
    ASSERT_TRUE(QFileInfo::exists(fixed));
    // Two scanned pages give two documents in the fixed-layout book, which needs only pictures and
    // no text.
    EXPECT_EQ(spine(unpack(fixed) + QStringLiteral("content.opf")).size(), 2);
}
