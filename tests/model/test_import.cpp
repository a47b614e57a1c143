// Adding pages from PDFs, pictures and movies, and the pictures each page makes.
#include "model/action.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/importers.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/notifications.h"

#include "support/minipdf.h"
#include "support/testenv.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::test;

namespace {

// Each test gets a project in a temporary folder and makes it the current one. The resolution,
// quality and import switches are set explicitly, so the numbers expected in the tests do not hang
// on default settings.
std::shared_ptr<BWProject> freshProject()
{
    auto project = std::make_shared<BWProject>();
    project->setPath(makeTempFolder(QStringLiteral("import")) + QStringLiteral("/Book"));
    project->clearTemplate();
    BWShare::setProject(project);
    // A PDF point is 1/72 inch, so at 72 dpi one point makes one pixel and a page of 600 x 800
    // points gives a picture of 600 x 800.
    project->config()->setPdfDPI(72);
    project->config()->setImageQuality(90);
    project->config()->setImportLink(true);
    project->config()->setImportTableOfContent(true);
    return project;
}

QString writePdf(const std::vector<MiniPdfPage> &pages, const std::vector<MiniPdfOutline> &outline = {},
                 const QString &title = QString(), const QString &name = QStringLiteral("doc.pdf"))
{
    const QString path = makeTempFolder(QStringLiteral("pdf")) + QLatin1Char('/') + name;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns the path.
    EXPECT_TRUE(writeFile(path, makeMiniPdf(pages, outline, title)));
    return path;
}

// Sizes are in PDF points. The two colours fill the left and right half, which lets a test see
// which half of a wide page a picture shows.
MiniPdfPage page(double width, double height = 800, QColor left = Qt::white, QColor right = Qt::white)
{
    MiniPdfPage p;
    p.width = width;
    p.height = height;
    p.left = left;
    p.right = right;
    return p;
}

QSize sizeOf(const QString &picture)
{
    // Asks the reader for the size without decoding the whole picture. A file that cannot be read
    // gives an invalid size of -1 x -1, which matches none of the expected ones.
    return QImageReader(picture).size();
}

// The colour in the middle of a picture, to within JPEG's error.
bool isColour(const QString &picture, const QColor &expected)
{
    const QImage image(picture);
    // A missing or damaged picture counts as the wrong colour, so the caller's EXPECT_TRUE fails
    // instead of a pixel being asked of a null image.
    if (image.isNull())
        return false;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    // Each channel may be off by at most 23. For pure red that allows 232 to 255 in red and 0 to
    // 23 in green and blue, far from any other colour used here.
    return std::abs(c.red() - expected.red()) < 24 && std::abs(c.green() - expected.green()) < 24
           && std::abs(c.blue() - expected.blue()) < 24;
}

} // namespace

TEST(AddPDF, WideLaterPagesAreSplitNeverTheFirst)
{
    auto project = freshProject();
    // A page is split when it is wider than the first page by more than half the first page's
    // width, here 300. For the second page 1201 - 600 = 601, so it is split. For the third 900 -
    // 600 = 300, which is just not enough.
    const QString path = writePdf({page(600), page(1201, 800, Qt::red, Qt::blue), page(900)});
    ASSERT_TRUE(project->addDoc(path));
    ASSERT_EQ(project->pages().size(), 4u);
    EXPECT_EQ(project->pageCount(), 4);
    const auto &pages = project->pages();
    EXPECT_FALSE(pages[0]->isDoublePage());
    EXPECT_TRUE(pages[1]->isDoublePage());
    EXPECT_TRUE(pages[1]->isLeftPage());
    EXPECT_TRUE(pages[2]->isDoublePage());
    EXPECT_FALSE(pages[2]->isLeftPage());
    // PDF pages are counted from 0 and book pages from 1. Both halves name PDF page 1, the second
    // in the file, while their book page numbers are 2 and 3.
    EXPECT_EQ(pages[1]->pdfPageNumber(), 1);
    EXPECT_EQ(pages[2]->pdfPageNumber(), 1);
    EXPECT_FALSE(pages[3]->isDoublePage()) << "900 - 600 is not more than half of 600";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pages[size_t(i)]->pageNumber(), i + 1);
        EXPECT_EQ(pages[size_t(i)]->name(), QStringLiteral("page%1").arg(i + 1));
    }
    EXPECT_TRUE(project->isChanged());

    // Each half shows its own half of the wide page.
    const QString out = makeTempFolder(QStringLiteral("halves"));
    ASSERT_TRUE(pages[1]->saveImage(out + QStringLiteral("/left.jpg"), BWPage::Full));
    ASSERT_TRUE(pages[2]->saveImage(out + QStringLiteral("/right.jpg"), BWPage::Full));
    EXPECT_TRUE(isColour(out + QStringLiteral("/left.jpg"), Qt::red));
    EXPECT_TRUE(isColour(out + QStringLiteral("/right.jpg"), Qt::blue));
    // Half of 1201 points is 600.5, and at 72 dpi the picture comes out 600 pixels wide: the half
    // pixel is dropped.
    EXPECT_EQ(sizeOf(out + QStringLiteral("/right.jpg")), QSize(600, 800));

    // A spread as the first page is never split, nor are pages narrower than it.
    auto second = freshProject();
    // The comparison is with the first page, here 1300 wide. The second page is narrower and the
    // third exceeds it by 0, so neither passes the limit of 650.
    ASSERT_TRUE(second->addDoc(writePdf({page(1300), page(600), page(1300)})));
    ASSERT_EQ(second->pages().size(), 3u);
    for (const auto &p : second->pages())
        EXPECT_FALSE(p->isDoublePage());
}

TEST(AddPDF, PictureSizesFollowTheResolution)
{
    auto project = freshProject();
    // Twice 72 dpi, so each point makes two pixels and the 600 x 800 page is drawn at 1200 x 1600.
    project->config()->setPdfDPI(144);
    MiniPdfPage turned = page(800, 600);
    turned.rotate = 90;
    ASSERT_TRUE(project->addDoc(writePdf({page(600, 800), turned})));
    const auto &first = project->pages()[0];
    EXPECT_EQ(first->bounds().size(), QSizeF(1200, 1600));
    const QString out = makeTempFolder(QStringLiteral("sizes"));
    struct Case
    {
        int detail;
        QSize size;
    };
    // The two smaller sizes have a fixed width here and a height that follows the page's shape:
    // 658 * 1600 / 1200 = 877.3 gives 877, and 180 * 1600 / 1200 = 240.
    for (const Case &c : {Case{BWPage::Full, QSize(1200, 1600)}, Case{BWPage::Medium, QSize(658, 877)},
                          Case{BWPage::Thumbnail, QSize(180, 240)}}) {
        const QString file = out + QStringLiteral("/p%1.jpg").arg(c.detail);
        ASSERT_TRUE(first->saveImage(file, c.detail));
        EXPECT_EQ(sizeOf(file), c.size) << c.detail;
    }
    // The box is in points and does not follow the resolution: it stays at 600 x 800 although the
    // project is set to 144 dpi.
    EXPECT_EQ(project->pages()[1]->displayBox(), QRectF(0, 0, 600, 800)) << "a quarter turn swaps the box";
}

TEST(AddImage, PictureSizesAndCopies)
{
    auto project = freshProject();
    project->config()->setImageQuality(80);
    const QString picture = makeTempFolder(QStringLiteral("pic")) + QStringLiteral("/photo.png");
    ASSERT_TRUE(makePicture(picture, QSize(2000, 1000), Qt::green));
    ASSERT_TRUE(project->addDoc(picture));
    ASSERT_EQ(project->pages().size(), 1u);
    const auto &p = project->pages()[0];
    EXPECT_EQ(p->type(), int(BWPage::Picture));
    EXPECT_EQ(p->fileName(), project->path() + QStringLiteral("/assets/photo.png")) << "drawn from the copy";
    EXPECT_EQ(project->title(), QStringLiteral("photo"));
    const QString out = makeTempFolder(QStringLiteral("picout"));
    struct Case
    {
        int detail;
        QSize size;
    };
    // The full picture keeps its own pixels, whatever the PDF resolution. The others follow the
    // 2:1 shape: 658 / 2 = 329 and 180 / 2 = 90.
    for (const Case &c : {Case{BWPage::Full, QSize(2000, 1000)}, Case{BWPage::Medium, QSize(658, 329)},
                          Case{BWPage::Thumbnail, QSize(180, 90)}}) {
        const QString file = out + QStringLiteral("/p%1.jpg").arg(c.detail);
        ASSERT_TRUE(p->saveImage(file, c.detail));
        EXPECT_EQ(sizeOf(file), c.size);
        EXPECT_TRUE(isColour(file, Qt::green));
    }

    // The same file again is reused; another file of that name is kept beside it.
    ASSERT_TRUE(project->addDoc(picture));
    // Both documents share one file in the assets folder, so removing or replacing that file would
    // affect them both.
    EXPECT_EQ(project->docs()[1]->assetsFileName(), project->path() + QStringLiteral("/assets/photo.png"));
    const QString other = makeTempFolder(QStringLiteral("pic2")) + QStringLiteral("/photo.png");
    ASSERT_TRUE(makePicture(other, QSize(10, 10), Qt::red));
    ASSERT_TRUE(project->addDoc(other));
    EXPECT_EQ(project->docs()[2]->assetsFileName(), project->path() + QStringLiteral("/assets/1_photo.png"));
    // The first picture must still be green. Had the second photo.png been written over it, the
    // page made from the first would now show red.
    EXPECT_TRUE(isColour(project->path() + QStringLiteral("/assets/photo.png"), Qt::green));
    // A picture already in the assets folder is not copied again.
    ASSERT_TRUE(project->addDoc(project->path() + QStringLiteral("/assets/1_photo.png")));
    EXPECT_EQ(project->docs()[3]->assetsFileName(), project->path() + QStringLiteral("/assets/1_photo.png"));
}

TEST(AddDoc, BadInputAddsNothing)
{
    auto project = freshProject();
    const QString folder = makeTempFolder(QStringLiteral("bad"));
    // The broken files have a known extension but no usable content, so they get as far as the
    // reader for their kind. The name missing.jpg in the list below is never written at all.
    writeFile(folder + QStringLiteral("/broken.pdf"), "%PDF-1.4 garbage");
    writeFile(folder + QStringLiteral("/broken.png"), "not a picture");
    // (A box of no size at all is read as a letter page; less than a point is no page.)
    writeFile(folder + QStringLiteral("/zero.pdf"), makeMiniPdf({page(600), page(0.5, 0.5)}));
    writeFile(folder + QStringLiteral("/movie.swf"), "FWS garbage");
    for (const char *name : {"broken.pdf", "broken.png", "zero.pdf", "missing.jpg", "movie.swf"}) {
        // Declared inside the loop, so that a message left by one file cannot pass for the message
        // of the next.
        QString error;
        EXPECT_FALSE(project->addDoc(folder + QLatin1Char('/') + QLatin1String(name), &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
    }
    // zero.pdf has a good first page before the bad one. A file is taken whole or not at all, so
    // that page must not stay behind either.
    EXPECT_TRUE(project->pages().empty());
    EXPECT_TRUE(project->docs().empty());
    EXPECT_EQ(project->pageCount(), 0);
}

TEST(AddDoc, TheExtensionIsTakenInAnyCase)
{
    auto project = freshProject();
    const QString pdf = writePdf({page(600), page(600)}, {}, QString(), QStringLiteral("scan.PDF"));
    ASSERT_TRUE(project->addDoc(pdf));
    ASSERT_EQ(project->pages().size(), 2u);
    EXPECT_EQ(project->pages()[0]->type(), int(BWPage::PdfPage));
    // The PDF has no title of its own, so the book takes the file's name without the extension,
    // whatever its case.
    EXPECT_EQ(project->title(), QStringLiteral("scan"));
}

TEST(AddPDF, TheSameFileTwiceKeepsTwoCopies)
{
    auto project = freshProject();
    const QString path = writePdf({page(600)}, {}, QString(), QStringLiteral("report.pdf"));
    ASSERT_TRUE(project->addDoc(path));
    ASSERT_TRUE(project->addDoc(path));
    // Unlike a picture, which is reused when the same file is added again, a PDF gets a second
    // copy with a number before its name.
    EXPECT_EQ(project->docs()[0]->assetsFileName(), project->path() + QStringLiteral("/assets/report.pdf"));
    EXPECT_EQ(project->docs()[1]->assetsFileName(), project->path() + QStringLiteral("/assets/1_report.pdf"));
    EXPECT_TRUE(QFileInfo::exists(project->path() + QStringLiteral("/assets/1_report.pdf")));
    // The pages of the first document must go on reading from the first copy after the second has
    // been added.
    EXPECT_EQ(project->pages()[0]->pdfFilePath(), project->path() + QStringLiteral("/assets/report.pdf"));
}

TEST(AddPDF, ProgressOfASevenPagePdf)
{
    auto project = freshProject();
    std::vector<MiniPdfPage> pages(7, page(600));
    const QString path = writePdf(pages);
    std::vector<int> shown;
    int hidden = 0;
    // The observers write to shown and hidden by reference, so both variables have to be declared
    // before the guard and outlive it.
    ObserverGuard guard;
    guard.add(notes::ShowLoadingProgress, nullptr,
              [&](const Notification &n) { shown.push_back(n.userInfo.value(QStringLiteral("progress")).toInt()); });
    guard.add(notes::HideLoadingProgress, nullptr, [&](const Notification &) { ++hidden; });
    ASSERT_TRUE(project->addDoc(path));
    // Compares the whole sequence, repeats included: 10 is reported twice. A change to the steps
    // of the import, or to their order, shows up here.
    EXPECT_EQ(shown, (std::vector<int>{0, 10, 10, 20, 30, 40, 50, 60, 70, 90}));
    EXPECT_EQ(hidden, 2);
}

TEST(AddPDF, LinksAndOutlineLandOnTheirBookPages)
{
    auto project = freshProject();
    // Page 1 normal, page 2 a wide spread (book pages 2 and 3), page 3 normal (book page 4).
    MiniPdfPage first = page(600);
    // Rectangles are in PDF points from the lower left corner of the page. A link has either an
    // address and -1 as its target, or an empty address and a target page counted from 0.
    first.links = {{QRectF(60, 700, 120, 40), QStringLiteral("https://example.org/a"), -1},
                   {QRectF(60, 600, 120, 40), QStringLiteral("mailto:someone@example.org"), -1}};
    // 1200 - 600 = 600 is more than half of 600, so this page is split into book pages 2 and 3,
    // and everything after it moves up by one.
    MiniPdfPage wide = page(1200);
    wide.links = {{QRectF(100, 100, 100, 50), QString(), 2},  // on the left half, to PDF page 3
                  {QRectF(700, 100, 100, 50), QString(), 0}}; // on the right half, to PDF page 1
    MiniPdfPage last = page(600);
    last.links = {{QRectF(300, 400, 150, 100), QString(), 1}}; // to the spread: its left half
    // The entries are out of page order on purpose: "Last" stands before "Start", and the import
    // has to turn them round.
    const std::vector<MiniPdfOutline> outline = {
        {QStringLiteral("Last"), 2, {}},
        {QStringLiteral("Start"), 0, {{QStringLiteral("Spread"), 1, {}}, {QStringLiteral("End"), 2, {}}}},
    };
    ASSERT_TRUE(project->addDoc(writePdf({first, wide, last}, outline, QStringLiteral("My Book (2nd ed.)"))));
    // Only the letters and digits of the PDF's title are left. Blanks, brackets and the full stop
    // are dropped.
    EXPECT_EQ(project->title(), QStringLiteral("MyBook2nded"));
    ASSERT_EQ(project->pages().size(), 4u);

    const auto &links = project->links();
    ASSERT_EQ(links.size(), 5u) << "each link of the spread lands once, on its own half";
    // Page 1 is a right page: spread 0, x in the right half.
    const auto web = std::dynamic_pointer_cast<BWWeblinkAction>(links[0]->action());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->linkURL(), QStringLiteral("https://example.org/a"));
    // A link's page number names the left page of its spread, not the page it lies on. Page 1
    // stands on the right of spread 0, pages 2 and 3 both give 2, and page 4 gives 4.
    EXPECT_EQ(links[0]->pageNumber(), 0);
    // Frames are fractions of the whole spread, which is 1200 points wide and 800 high. A right
    // page starts at 0.5, so x = 60 becomes 0.5 + 0.05 = 0.55.
    EXPECT_NEAR(links[0]->frame().x(), 0.5 + 60.0 / 1200, 1e-6);
    // The frame counts y from the top, the PDF from the bottom. The link's upper edge lies at 700
    // + 40 = 740, so y is 60 / 800 = 0.075.
    EXPECT_NEAR(links[0]->frame().y(), (800.0 - 740) / 800, 1e-6);
    EXPECT_NEAR(links[0]->frame().width(), 120.0 / 1200, 1e-6);
    EXPECT_NEAR(links[0]->frame().height(), 40.0 / 800, 1e-6);
    const auto mail = std::dynamic_pointer_cast<BWEmailAction>(links[1]->action());
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->email(), QStringLiteral("someone@example.org"));

    // The left half is book page 2 (a left page), the right half book page 3.
    const auto toLast = std::dynamic_pointer_cast<BWGotoPageAction>(links[2]->action());
    ASSERT_TRUE(toLast);
    EXPECT_EQ(toLast->pageNumber(), 4) << "PDF page 3 is book page 4 after the split";
    EXPECT_EQ(links[2]->pageNumber(), 2);
    EXPECT_NEAR(links[2]->frame().x(), 100.0 / 1200, 1e-6);
    const auto toFirst = std::dynamic_pointer_cast<BWGotoPageAction>(links[3]->action());
    ASSERT_TRUE(toFirst);
    EXPECT_EQ(toFirst->pageNumber(), 1);
    EXPECT_EQ(links[3]->pageNumber(), 2);
    // On the wide page the link starts at x = 700, which is 100 points into the right half. In the
    // spread that gives 0.5 + 100 / 1200, about 0.583, the same place as on the uncut page.
    EXPECT_NEAR(links[3]->frame().x(), 0.5 + 100.0 / 1200, 1e-6);
    const auto toSpread = std::dynamic_pointer_cast<BWGotoPageAction>(links[4]->action());
    ASSERT_TRUE(toSpread);
    // A target that was split leads to its left half, so a link to PDF page 2 opens book page 2
    // and not 3.
    EXPECT_EQ(toSpread->pageNumber(), 2);
    EXPECT_EQ(links[4]->pageNumber(), 4);

    // The outline: sorted by page at the top level, nested entries kept, book page numbers.
    const auto &contents = project->contents();
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents[0]->label(), QStringLiteral("Start"));
    EXPECT_EQ(contents[0]->pageNumber(), 1);
    ASSERT_EQ(contents[0]->children().size(), 2u);
    EXPECT_EQ(contents[0]->children()[0]->pageNumber(), 2);
    EXPECT_EQ(contents[0]->children()[1]->pageNumber(), 4);
    EXPECT_EQ(contents[1]->label(), QStringLiteral("Last"));
    EXPECT_EQ(contents[1]->pageNumber(), 4);

    // A second PDF brings only its own links, and its outline counts from its first page.
    MiniPdfPage again = page(600);
    again.links = {{QRectF(10, 10, 50, 20), QStringLiteral("https://example.org/b"), -1}};
    ASSERT_TRUE(project->addDoc(writePdf({again}, {{QStringLiteral("Again"), 0, {}}})));
    EXPECT_EQ(project->links().size(), 6u);
    // The book already has four pages, so the new PDF's page 0 is book page 5. Its outline entry
    // comes after the existing ones and is not sorted in among them.
    EXPECT_EQ(project->contents().back()->pageNumber(), 5);
}

TEST(SwitchPDF, KeepsTheOtherObjectsAndOptionallyTheLinks)
{
    auto project = freshProject();
    MiniPdfPage linked = page(600);
    linked.links = {{QRectF(10, 10, 10, 10), QStringLiteral("https://example.org/"), -1}};
    ASSERT_TRUE(project->addDoc(writePdf({linked, page(600)})));
    auto bookmark = std::make_shared<BWBookmark>();
    bookmark->setPageNumber(2);
    project->bookmarks().push_back(bookmark);
    ASSERT_EQ(project->links().size(), 1u);

    project->switchPDF(writePdf({page(600), page(1300), page(600)}, {}, QString(), QStringLiteral("new.pdf")), false,
                       false);
    // Added with addDoc(), the 1300 point page would be split, as 1300 - 600 = 700 is more than
    // 300. Here each PDF page gives one book page, so the bookmark on page 2 still names the
    // second PDF page.
    EXPECT_EQ(project->pages().size(), 3u) << "no split when switching";
    EXPECT_EQ(project->docs().size(), 1u);
    // The new PDF has no links, so the one counted here is the old document's. The call with true
    // below removes it.
    EXPECT_EQ(project->links().size(), 1u);
    EXPECT_EQ(project->bookmarks().size(), 1u);
    EXPECT_EQ(project->pageCount(), 3);

    project->switchPDF(writePdf({page(600)}), true, true);
    EXPECT_TRUE(project->links().empty());
    EXPECT_EQ(project->pages().size(), 1u);

    project->switchPDF(QStringLiteral("/no/such.pdf"), true, true);
    // The old pages and document go even though the new file does not exist. Nothing is restored,
    // so a caller who wants to keep them must check the file beforehand.
    EXPECT_TRUE(project->pages().empty());
    EXPECT_TRUE(project->docs().empty());
}

TEST(AddFlash, AMoviePageShowsAFrameOfTheMovie)
{
    auto project = freshProject();
    const QString movie = makeTempFolder(QStringLiteral("movie")) + QStringLiteral("/clip.flv");
    QByteArray out;
    // Makes one second of a test pattern, 320 x 240 at ten frames a second, as an FLV movie. The
    // test needs an ffmpeg program that can be started by name and fails without one.
    ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                          QStringLiteral("-i"), QStringLiteral("testsrc=size=320x240:rate=10"), QStringLiteral("-t"),
                          QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("flv"), movie},
                         &out),
              0)
        << out.constData();
    ASSERT_TRUE(project->addDoc(movie));
    ASSERT_EQ(project->pages().size(), 1u);
    const auto &page = project->pages()[0];
    EXPECT_EQ(page->type(), int(BWPage::MoviePage));
    EXPECT_EQ(page->fileName(), movie) << "a movie page names the movie where it was";
    EXPECT_EQ(page->storedBounds(), QRectF(0, 0, 320, 240));
    // The assets folder gets a still picture named after the movie, while the page itself goes on
    // naming the movie.
    EXPECT_EQ(project->docs()[0]->assetsFileName(), project->path() + QStringLiteral("/assets/clip.jpg"));
    const QString medium = makeTempFolder(QStringLiteral("moviepic")) + QStringLiteral("/m.jpg");
    ASSERT_TRUE(page->saveImage(medium, BWPage::Medium));
    // 658 * 240 / 320 = 493.5, and the half pixel is dropped.
    EXPECT_EQ(sizeOf(medium), QSize(658, 493));
}

TEST(AddImage, APictureThatCannotBeDrawnNamesTheUsersFile)
{
    auto project = freshProject();
    // Its header says a picture of 300 x 200; the pixels are cut off.
    const QString picture = makeTempFolder(QStringLiteral("liar")) + QStringLiteral("/liar2.png");
    ASSERT_TRUE(makePicture(picture, QSize(300, 200), Qt::blue));
    QByteArray bytes = readFile(picture);
    // Keeps the file up to the four letters of the first IDAT chunk and eight bytes of its data.
    // The header chunk with the size comes earlier in a PNG and stays whole, so addDoc() still
    // accepts the file and the fault shows only when the page is drawn.
    ASSERT_TRUE(writeFile(picture, bytes.left(bytes.indexOf("IDAT") + 12)));
    ASSERT_TRUE(project->addDoc(picture));
    ASSERT_EQ(project->pages().size(), 1u);
    const auto &page = project->pages()[0];
    EXPECT_EQ(page->shownFileName(), picture);
    const QString out = makeTempFolder(QStringLiteral("liar-out"));
    QString why;
    // Only the first of the three paths is filled, so only the full picture is asked for, and
    // entry 0 of the answer tells whether it was made.
    const auto saved = page->saveImages({out + QStringLiteral("/full.jpg"), QString(), QString()}, nullptr, &why);
    EXPECT_FALSE(saved[0]);
    EXPECT_TRUE(why.startsWith(QStringLiteral("the picture %1 cannot be read").arg(picture))) << why.toStdString();
    // The page is drawn from the copy in the assets folder, but the message must name the file the
    // user chose. The two lie in different temporary folders, so the project's path could only get
    // in by way of the copy.
    EXPECT_FALSE(why.contains(project->path())) << why.toStdString();
}
