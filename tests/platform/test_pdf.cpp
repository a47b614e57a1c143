// The PDF layer on real files: small PDFs written by hand in the tests, with link
// annotations, an outline, named destinations, crop boxes and rotated pages.
#include "platform/pdf.h"
#include "platform/pdfrender.h"
#include "libs/lockedpdf.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using bw::pdf::Document;
using bw::pdf::Link;
using bw::pdf::OutlineEntry;

namespace {

// A PDF written object by object, with a correct cross-reference table.
class HandPdf
{
public:
    // A number for an object whose body is given later with set().
    int reserve()
    {
        // PDF objects are numbered from 1, so the new size of the list is the number of the entry
        // just added.
        m_objects.append(QByteArray());
        return int(m_objects.size());
    }
    // Numbers are handed out before bodies because PDF objects refer to each other in circles: a
    // page names its parent, and the parent lists its pages. The number must come from reserve()
    // or add().
    void set(int number, const QByteArray &body) { m_objects[number - 1] = body; }
    int add(const QByteArray &body)
    {
        const int number = reserve();
        set(number, body);
        return number;
    }
    int addStream(const QByteArray &data)
    {
        // The length covers the data alone; the line break before "endstream" is not part of it.
        return add("<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }

    // The file; `shift` moves every offset of the table, to make a damaged one.
    QByteArray bytes(int root, int info = 0, int shift = 0) const
    {
        // The comment with four bytes above 127 marks the file as binary, as is the custom for
        // PDFs. It counts towards the offsets, which are measured from the start of the file.
        QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < m_objects.size(); ++i) {
            // Taken before the object is appended, so that it points at the object's number.
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
        }
        // This position is written without the shift: a damaged file still has its table found,
        // and only the entries in it are wrong.
        const qsizetype xref = out.size();
        // Entry 0 is the head of the free list and belongs to no object, hence one entry more than
        // there are objects. Entries are 20 bytes long, which is why a space stands before the
        // line break.
        out += "xref\n0 " + QByteArray::number(m_objects.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets)
            out += QByteArray::number(offset + shift).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(m_objects.size() + 1) + " /Root " + ref(root);
        // Object numbers begin at 1, so 0 can stand for no information dictionary.
        if (info)
            out += " /Info " + ref(info);
        out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

    static QByteArray ref(int number) { return QByteArray::number(number) + " 0 R"; }

private:
    // Bodies only, with object n at index n - 1; bytes() adds the number and the "obj" and
    // "endobj" lines.
    QList<QByteArray> m_objects;
};

// The rectangle is given as two opposite corners, "x1 y1 x2 y2", not as a position and a size. The
// target is a whole /Dest or /A entry.
QByteArray linkAnnot(const QByteArray &rect, const QByteArray &target)
{
    return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] /Border [0 0 0] " + target + " >>";
}

// Four pages:
//  0: 600 x 800, link annotations of every kind, a thin diagonal line;
//  1: 600 x 800, blank;
//  2: media box 700 x 900 cropped to (50, 50, 600, 800), one web link;
//  3: 800 x 600 turned by 90 degrees, left half red and right half blue, one web link.
// The outline nests three deep and reaches pages by arrays, actions and names.
QByteArray linkedBook(int xrefShift = 0, const QByteArray &titleEntry = "/Title (My Book \\(2nd ed.\\))")
{
    HandPdf pdf;
    // Catalog, page tree and pages are numbered first, as 1, 2 and 3 to 6, because the annotations
    // made below already refer to the pages.
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    // A braced list is evaluated from left to right, so the numbers rise with the page index.
    const int page[4] = {pdf.reserve(), pdf.reserve(), pdf.reserve(), pdf.reserve()};
    const auto R = HandPdf::ref;

    // The order here is the one in which the link test expects them back. The fourth rectangle has
    // its corners swapped on purpose, and the last points into another file.
    const int annots0[] = {
        pdf.add(linkAnnot("50 700 250 720", "/A << /S /URI /URI (https://example.com/a?b=1) >>")),
        pdf.add(linkAnnot("50 650 250 670", "/A << /S /URI /URI (mailto:someone@example.com) >>")),
        pdf.add(linkAnnot("50 600 150 630", "/Dest [" + R(page[2]) + " /XYZ 0 800 0]")),
        pdf.add(linkAnnot("400 200 300 100", "/A << /S /GoTo /D [" + R(page[1]) + " /Fit] >>")),
        pdf.add(linkAnnot("10 10 20 20", "/Dest /chapter4")),
        pdf.add(linkAnnot("500 10 590 40", "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >>")),
    };
    QByteArray annotList;
    for (int a : annots0)
        annotList += R(a) + " ";
    // Runs from corner to corner and so through the middle of the page, where the antialiasing
    // test looks for it.
    const int line = pdf.addStream("0 0 0 RG 1 w 0 0 m 600 800 l S");
    pdf.set(page[0], "<< /Type /Page /Parent " + R(pages) + " /MediaBox [0 0 600 800] /Resources << >> /Contents "
                         + R(line) + " /Annots [" + annotList + "] >>");
    pdf.set(page[1], "<< /Type /Page /Parent " + R(pages) + " /MediaBox [0 0 600 800] /Resources << >> >>");
    const int cropLink = pdf.add(linkAnnot("100 100 200 150", "/A << /S /URI /URI (https://example.com/crop) >>"));
    // The crop box is two corners as well: from (50, 50) to (650, 850) it is 600 x 800. The link
    // at (100, 100) is therefore at (50, 50) measured from the crop box.
    pdf.set(page[2], "<< /Type /Page /Parent " + R(pages)
                         + " /MediaBox [0 0 700 900] /CropBox [50 50 650 850] /Resources << >> /Annots [" + R(cropLink)
                         + "] >>");
    // Drawn in the unturned page's coordinates: red from x = 0 to 400, blue from 400 to 800.
    // /Rotate turns the finished page.
    const int halves = pdf.addStream("1 0 0 rg 0 0 400 600 re f 0 0 1 rg 400 0 400 600 re f");
    const int turnedLink = pdf.add(linkAnnot("100 50 300 80", "/A << /S /URI /URI (https://example.com/turned) >>"));
    pdf.set(page[3], "<< /Type /Page /Parent " + R(pages)
                         + " /MediaBox [0 0 800 600] /Rotate 90 /Resources << >> /Contents " + R(halves) + " /Annots ["
                         + R(turnedLink) + "] >>");
    pdf.set(pages, "<< /Type /Pages /Count 4 /Kids [" + R(page[0]) + " " + R(page[1]) + " " + R(page[2]) + " "
                       + R(page[3]) + "] >>");

    // Outline: Introduction (0) { Background (1), Scope (named: 3) }, Second part (2) { Deep (3) { Deeper (1) } },
    // Elsewhere (a web address: no page).
    const int outlines = pdf.reserve();
    // Outline entries name their parent, neighbours and children, so all the numbers are needed
    // before the first body is written.
    const int intro = pdf.reserve(), background = pdf.reserve(), scope = pdf.reserve();
    const int second = pdf.reserve(), deep = pdf.reserve(), deeper = pdf.reserve();
    const int elsewhere = pdf.reserve();
    pdf.set(outlines, "<< /Type /Outlines /First " + R(intro) + " /Last " + R(elsewhere) + " /Count 3 >>");
    pdf.set(intro, "<< /Title (Introduction) /Parent " + R(outlines) + " /Next " + R(second) + " /First "
                       + R(background) + " /Last " + R(scope) + " /Count 2 /Dest [" + R(page[0]) + " /XYZ 0 800 0] >>");
    pdf.set(background, "<< /Title (Background) /Parent " + R(intro) + " /Next " + R(scope) + " /Dest [" + R(page[1])
                            + " /Fit] >>");
    pdf.set(scope, "<< /Title (Scope) /Parent " + R(intro) + " /Prev " + R(background) + " /Dest /chapter4 >>");
    pdf.set(second, "<< /Title (Second part) /Parent " + R(outlines) + " /Prev " + R(intro) + " /Next " + R(elsewhere)
                        + " /First " + R(deep) + " /Last " + R(deep) + " /Count 1 /A << /S /GoTo /D [" + R(page[2])
                        + " /Fit] >> >>");
    pdf.set(deep, "<< /Title (Deep) /Parent " + R(second) + " /First " + R(deeper) + " /Last " + R(deeper)
                      + " /Count 1 /Dest [" + R(page[3]) + " /Fit] >>");
    pdf.set(deeper, "<< /Title (Deeper) /Parent " + R(deep) + " /Dest [" + R(page[1]) + " /Fit] >>");
    pdf.set(elsewhere, "<< /Title (Elsewhere) /Parent " + R(outlines) + " /Prev " + R(second)
                           + " /A << /S /URI /URI (https://example.com/) >> >>");

    // The /Dests dictionary gives the name "chapter4" its page, index 3. One link and the outline
    // entry "Scope" depend on it.
    pdf.set(catalog, "<< /Type /Catalog /Pages " + R(pages) + " /Outlines " + R(outlines) + " /Dests << /chapter4 ["
                         + R(page[3]) + " /Fit] >> >>");
    // An empty entry leaves the information dictionary out altogether, which is a different case
    // from a dictionary without a title.
    const int info = titleEntry.isEmpty() ? 0 : pdf.add("<< " + titleEntry + " /Producer (hand) >>");
    return pdf.bytes(catalog, info, xrefShift);
}

// A null answer can mean that the file was not written or that the document did not open.
std::shared_ptr<Document> openBytes(const QByteArray &bytes, const QString &name = QStringLiteral("book.pdf"))
{
    const QString path = bw::test::makeTempFolder(QStringLiteral("pdf")) + QLatin1Char('/') + name;
    if (!bw::test::writeFile(path, bytes))
        return nullptr;
    return Document::open(path);
}

// Compares channel by channel. The wide default leaves room for rounding and JPEG loss and still
// tells red from blue; a tolerance of 0 asks for the exact colour.
bool closeTo(QRgb pixel, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance
           && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// Number of pixels that are neither (nearly) black nor (nearly) white: the marks of antialiasing.
int grayPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int v = qGray(image.pixel(x, y));
            // The comparison counts as 0 or 1, so the sum grows by one for gray values from 17 to
            // 239.
            count += v > 16 && v < 240;
        }
    return count;
}

// A document of one 100 x 100 point page drawn by `content`, with the graphics states given.
std::shared_ptr<Document> squarePage(const QByteArray &content, const QByteArray &states, const QString &name)
{
    // The states are the entries of the page's /ExtGState dictionary, and the content picks one by
    // name with "gs". The caller must use the same names in both.
    HandPdf pdf;
    const int pages = pdf.reserve();
    const int stream = pdf.addStream(content);
    const int page = pdf.add("<< /Type /Page /Parent " + QByteArray::number(pages)
                             + " 0 R /MediaBox [0 0 100 100]"
                               " /Resources << /ExtGState << "
                             + states + " >> >> /Contents " + QByteArray::number(stream) + " 0 R >>");
    pdf.set(pages, "<< /Type /Pages /Kids [" + QByteArray::number(page) + " 0 R] /Count 1 >>");
    // The catalog is added while the argument is evaluated, before bytes() starts to write, so it
    // is part of the file.
    return openBytes(pdf.bytes(pdf.add("<< /Type /Catalog /Pages " + QByteArray::number(pages) + " 0 R >>")), name);
}

class PdfDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a document of its own, freshly opened. A fatal failure here keeps the
        // test body from running with a null pointer.
        doc = openBytes(linkedBook());
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->pageCount(), 4);
    }
    std::shared_ptr<Document> doc;
};

} // namespace

// ---- Boxes and rotation ---------------------------------------------------------------------------

TEST_F(PdfDocumentTest, CropBoxesAreUnrotatedAndRotationIsReported)
{
    struct Case
    {
        int index;
        QRectF box;
        int rotation;
    };
    // A box starts at (0, 0) wherever the page's crop box lies in the media box. Page 3 stays 800
    // x 600 with its turn told separately; a caller who wants the shown shape has to swap the
    // sides.
    const Case cases[] = {
        {0, QRectF(0, 0, 600, 800), 0},
        {2, QRectF(0, 0, 600, 800), 0}, // the crop box, not the media box
        {3, QRectF(0, 0, 800, 600), 90},
        {7, QRectF(), 0}, // no such page
        {-1, QRectF(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(doc->cropBox(c.index), c.box);
        EXPECT_EQ(doc->rotation(c.index), c.rotation);
    }
}

// ---- Title ----------------------------------------------------------------------------------------

TEST(PdfTitleTest, TitleAttributeIsDecoded)
{
    struct Case
    {
        const char *name;
        QByteArray entry;
        QString title;
    };
    // The hexadecimal title is a byte order mark followed by 0042, 00FC, 0063 and 0068, which
    // spell "Büch". The expected literal is split after \xBC because the "c" that follows is a
    // hexadecimal digit and would be taken into the escape.
    const Case cases[] = {
        {"literal with escaped parentheses", "/Title (My Book \\(2nd ed.\\))", QStringLiteral("My Book (2nd ed.)")},
        {"UTF-16 with byte order mark", "/Title <FEFF004200FC0063006800>",
         QString::fromUtf8("B\xC3\xBC"
                           "ch")},
        {"no title in the information dictionary", "/Author (Someone)", QString()},
        {"no information dictionary", QByteArray(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = openBytes(linkedBook(0, c.entry));
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->title(), c.title);
    }
}

// ---- Outline --------------------------------------------------------------------------------------

TEST_F(PdfDocumentTest, OutlineNestsAndResolvesDestinationsToPageIndexes)
{
    const std::vector<OutlineEntry> outline = doc->outline();
    // Sizes are asserted before elements are indexed, here and for the children below, since a
    // wrong count would otherwise read past the end.
    ASSERT_EQ(outline.size(), 3u);

    EXPECT_EQ(outline[0].title, QStringLiteral("Introduction"));
    EXPECT_EQ(outline[0].pageIndex, 0);
    ASSERT_EQ(outline[0].children.size(), 2u);
    EXPECT_EQ(outline[0].children[0].title, QStringLiteral("Background"));
    EXPECT_EQ(outline[0].children[0].pageIndex, 1);
    EXPECT_EQ(outline[0].children[1].title, QStringLiteral("Scope"));
    // "Scope" holds only a name; the index 3 comes from looking that name up in the catalog.
    EXPECT_EQ(outline[0].children[1].pageIndex, 3) << "a named destination";
    EXPECT_TRUE(outline[0].children[1].children.empty());

    EXPECT_EQ(outline[1].title, QStringLiteral("Second part"));
    EXPECT_EQ(outline[1].pageIndex, 2) << "a go-to action";
    ASSERT_EQ(outline[1].children.size(), 1u);
    EXPECT_EQ(outline[1].children[0].title, QStringLiteral("Deep"));
    EXPECT_EQ(outline[1].children[0].pageIndex, 3);
    ASSERT_EQ(outline[1].children[0].children.size(), 1u);
    EXPECT_EQ(outline[1].children[0].children[0].title, QStringLiteral("Deeper"));
    EXPECT_EQ(outline[1].children[0].children[0].pageIndex, 1);

    EXPECT_EQ(outline[2].title, QStringLiteral("Elsewhere"));
    // The entry is kept in the outline even though it leads nowhere in the document; -1 tells the
    // two cases apart.
    EXPECT_EQ(outline[2].pageIndex, -1) << "a web address leads to no page";
    EXPECT_TRUE(outline[2].children.empty());
}

TEST(PdfOutlineTest, DocumentWithoutOutlineAnswersNone)
{
    const QString path = bw::test::makeTempFolder(QStringLiteral("pdf")) + QStringLiteral("/plain.pdf");
    ASSERT_TRUE(bw::test::makePdf(path, {{QSizeF(600, 800), QStringLiteral("one")}}));
    const auto doc = Document::open(path);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->outline().empty());
    // The same plain file has no annotations either, so the answer is an empty list.
    EXPECT_TRUE(doc->links(0).empty());
}

// ---- Links ----------------------------------------------------------------------------------------

TEST_F(PdfDocumentTest, LinksCarryBoundsInPageUnitsTargetsAndAddresses)
{
    struct Expected
    {
        // PDF's y axis points up, so x and y are the lower left corner: "50 700 250 720" becomes
        // (50, 700) with a size of 200 x 20.
        QRectF bounds;
        // The index is -1 when the link leads to no page of this document, and the address is
        // empty when it leads to no address. The link into another file has both, yet is still
        // listed.
        int pageIndex;
        QString uri;
    };
    struct Case
    {
        int index;
        std::vector<Expected> links;
    };
    // The swapped corners "400 200 300 100" have to come out in order, as (300, 100) with a size
    // of 100 x 100 and not with negative sides. Pages 4 and -1 do not exist and answer an empty
    // list.
    const Case cases[] = {
        {0,
         {
             {QRectF(50, 700, 200, 20), -1, QStringLiteral("https://example.com/a?b=1")},
             {QRectF(50, 650, 200, 20), -1, QStringLiteral("mailto:someone@example.com")},
             {QRectF(50, 600, 100, 30), 2, QString()},   // a destination array
             {QRectF(300, 100, 100, 100), 1, QString()}, // a go-to action; its rectangle was given corners swapped
             {QRectF(10, 10, 10, 10), 3, QString()},     // a named destination
             {QRectF(500, 10, 90, 30), -1, QString()},   // into another file
         }},
        {1, {}},
        // The crop box starts at (50, 50): bounds are measured from there.
        {2, {{QRectF(50, 50, 100, 50), -1, QStringLiteral("https://example.com/crop")}}},
        // A page turned by 90 degrees keeps its bounds in the unturned page's units.
        {3, {{QRectF(100, 50, 200, 30), -1, QStringLiteral("https://example.com/turned")}}},
        {4, {}},
        {-1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        const std::vector<Link> links = doc->links(c.index);
        // The loop below indexes both lists by the same counter, so their lengths have to agree
        // first.
        ASSERT_EQ(links.size(), c.links.size());
        for (size_t i = 0; i < links.size(); ++i) {
            SCOPED_TRACE(i);
            const QRectF &got = links[i].bounds;
            const QRectF &want = c.links[i].bounds;
            // Within a hundredth, because the bounds are floating-point numbers that may have been
            // worked out from other units.
            EXPECT_NEAR(got.x(), want.x(), 0.01);
            EXPECT_NEAR(got.y(), want.y(), 0.01);
            EXPECT_NEAR(got.width(), want.width(), 0.01);
            EXPECT_NEAR(got.height(), want.height(), 0.01);
            EXPECT_EQ(links[i].pageIndex, c.links[i].pageIndex);
            EXPECT_EQ(links[i].uri, c.links[i].uri);
        }
    }
}

// ---- Rendering ------------------------------------------------------------------------------------

TEST_F(PdfDocumentTest, RenderAnswersExactlyTheSizeAskedFor)
{
    // The last size, 333 x 100, does not have the page's shape: width and height are scaled
    // separately and the picture is not fitted into the frame. 1 x 1 is the smallest possible
    // picture.
    const QSize sizes[] = {QSize(600, 800), QSize(1200, 1600), QSize(658, 877),
                           QSize(180, 240), QSize(1, 1),       QSize(333, 100)};
    // A plain page, a cropped one and a turned one, since each needs its size worked out
    // differently. The turned page is shown as 600 x 800, the same shape as the other two.
    for (int index : {0, 2, 3}) {
        for (const QSize &size : sizes) {
            SCOPED_TRACE(
                QStringLiteral("page %1 at %2x%3").arg(index).arg(size.width()).arg(size.height()).toStdString());
            const QImage image = doc->render(index, size);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), size);
            EXPECT_FALSE(image.hasAlphaChannel());
        }
    }
}

TEST_F(PdfDocumentTest, RenderAppliesThePagesRotation)
{
    // Unturned, the page is red on the left and blue on the right; turned by 90 degrees
    // clockwise, red comes to the top and blue to the bottom.
    const QImage image = doc->render(3, QSize(300, 400));
    ASSERT_EQ(image.size(), QSize(300, 400));
    // At this size a point is half a pixel, so the border between the colours lies at row 200. The
    // sample points keep ten pixels away from it.
    for (const QPoint p : {QPoint(10, 10), QPoint(150, 100), QPoint(290, 190)})
        EXPECT_TRUE(closeTo(image.pixel(p), Qt::red)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(10, 210), QPoint(150, 300), QPoint(290, 390)})
        EXPECT_TRUE(closeTo(image.pixel(p), Qt::blue)) << p.x() << "," << p.y();
}

TEST_F(PdfDocumentTest, RenderCutsOutThePartOfTheScaledPage)
{
    struct Case
    {
        // Measured in pixels of the whole scaled picture, 300 x 400 here, and not in page units.
        QRect part;
        QSize size;
        QColor colour;
    };
    // The last part reaches to (350, 450) in a picture of 300 x 400, so only 50 x 50 of it is
    // left. The second one starts exactly on the border between the colours: a cut one row too
    // high would begin with red.
    const Case cases[] = {
        {QRect(0, 0, 300, 200), QSize(300, 200), Qt::red},
        {QRect(0, 200, 300, 200), QSize(300, 200), Qt::blue},
        {QRect(100, 250, 50, 50), QSize(50, 50), Qt::blue},
        {QRect(250, 350, 100, 100), QSize(50, 50), Qt::blue}, // clipped to the picture
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.part.x()).arg(c.part.y()).toStdString());
        const QImage image = doc->render(3, QSize(300, 400), c.part);
        ASSERT_EQ(image.size(), c.size);
        // Opposite corners are compared, so a part that is shifted or wrongly scaled would show
        // the other colour at one of them.
        EXPECT_TRUE(closeTo(image.pixel(0, 0), c.colour));
        EXPECT_TRUE(closeTo(image.pixel(c.size.width() - 1, c.size.height() - 1), c.colour));
    }
}

TEST_F(PdfDocumentTest, EmptyAreasComeOutWhite)
{
    // Page 1 has no contents at all, so every pixel must come from the paper itself, and the
    // comparison can be exact.
    const QImage image = doc->render(1, QSize(60, 80));
    ASSERT_FALSE(image.isNull());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

TEST(PdfPaperTest, SeeThroughDrawingLiesOnOpaqueWhitePaper)
{
    // Half-opaque black on the left, half-opaque red on the right, an opaque blue bar
    // along the top, and bare paper in the middle.
    const auto doc = squarePage("/Half gs 0 0 0 rg 0 0 40 80 re f 1 0 0 rg 60 0 40 80 re f "
                                "/Whole gs 0 0 1 rg 0 80 100 20 re f",
                                "/Half << /ca 0.5 >> /Whole << /ca 1 >>", QStringLiteral("see-through.pdf"));
    ASSERT_TRUE(doc);
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "smooth" : "hard");
        // An empty part asks for the whole picture.
        const QImage image = doc->render(0, QSize(100, 100), QRect(), smooth);
        ASSERT_EQ(image.size(), QSize(100, 100));
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        // Half of 0 and half of 255 make 127.5, which gives the 128; the red side keeps 255 in red
        // and gets 128 in the other two channels. The tolerance of 2 covers rounding. Rows count
        // from the top here, so the bar drawn at y = 80 to 100 fills rows 0 to 19.
        EXPECT_TRUE(closeTo(image.pixel(20, 60), qRgb(128, 128, 128), 2));
        EXPECT_TRUE(closeTo(image.pixel(80, 60), qRgb(255, 128, 128), 2));
        EXPECT_TRUE(closeTo(image.pixel(50, 60), qRgb(255, 255, 255), 0));
        EXPECT_TRUE(closeTo(image.pixel(50, 10), qRgb(0, 0, 255), 0));
        // Every pixel's fourth byte says opaque, as the picture's format promises.
        for (int y = 0; y < image.height(); ++y) {
            // Read straight from memory because pixel() fills in an opaque alpha itself for this
            // format and would hide a wrong byte.
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(line[x] >> 24, 0xFFu) << x << "," << y;
        }
    }
}

TEST(PdfPaperTest, MarksBlendedInOtherModesKeepTheirColourOnBlankPaper)
{
    // Black in "Screen" and red in "Difference" over nothing: poppler shows them in their
    // own colour, as a see-through page laid on the paper does (on white they would vanish).
    const auto doc = squarePage("/Scr gs 0 0 0 rg 0 0 40 100 re f /Dif gs 1 0 0 rg 60 0 40 100 re f",
                                "/Scr << /BM /Screen >> /Dif << /BM /Difference >>", QStringLiteral("blended.pdf"));
    ASSERT_TRUE(doc);
    const QImage image = doc->render(0, QSize(100, 100));
    // The format is checked first because an RGB32 picture has no alpha: the marks must already
    // have been laid on the paper.
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_TRUE(closeTo(image.pixel(20, 50), qRgb(0, 0, 0), 2));
    EXPECT_TRUE(closeTo(image.pixel(80, 50), qRgb(255, 0, 0), 2));
    EXPECT_TRUE(closeTo(image.pixel(50, 50), qRgb(255, 255, 255), 0));
}

TEST_F(PdfDocumentTest, SmoothTurnsAntialiasingOnAndOff)
{
    // Page 0 carries a thin diagonal line: with antialiasing its edges are gray.
    const QImage smooth = doc->render(0, QSize(300, 400), QRect(), true);
    // The same page and size with smoothing off, so the switch is the only difference between the
    // two pictures.
    const QImage hard = doc->render(0, QSize(300, 400), QRect(), false);
    ASSERT_FALSE(smooth.isNull());
    ASSERT_FALSE(hard.isNull());
    // The line passes through all 400 rows, so 50 is a low bar. The link annotations have a border
    // of width 0 and add no marks, which is why the hard picture can be held to exactly none.
    EXPECT_GT(grayPixels(smooth), 50);
    EXPECT_EQ(grayPixels(hard), 0);
    // The page's middle, (300, 400) in points, falls on pixel (150, 200) at half size.
    EXPECT_TRUE(closeTo(hard.pixel(150, 200), Qt::black, 10)) << "the line crosses the middle";
}

TEST_F(PdfDocumentTest, RenderRefusesWhatItCannotDraw)
{
    struct Case
    {
        const char *name;
        int index;
        QSize size;
        QRect part;
    };
    // The pages run from 0 to 3, so 4 is the first index beyond them. 60000 x 60000 is 3.6
    // thousand million pixels, more than a 32-bit int holds: the size has to be judged in wider
    // numbers before memory is asked for. All refusals look the same to the caller, a null
    // picture.
    const Case cases[] = {
        {"page after the last", 4, QSize(60, 80), QRect()},
        {"negative page", -1, QSize(60, 80), QRect()},
        {"zero width", 0, QSize(0, 80), QRect()},
        {"negative height", 0, QSize(60, -80), QRect()},
        {"part outside the picture", 0, QSize(60, 80), QRect(100, 100, 10, 10)},
        {"absurd size", 0, QSize(1000000, 1000000), QRect()},
        {"part too large", 0, QSize(60000, 60000), QRect()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(doc->render(c.index, c.size, c.part).isNull());
    }
}

// ---- Pages with embedded fonts, one drawing device for the whole document -------------------------

namespace {

// Three pages of text in TrueType fonts embedded as subsets (two faces, two sizes), written
// by reportlab; nullptr when it cannot be written.
std::shared_ptr<Document> fontBook()
{
    const QString path = bw::test::makeTempFolder(QStringLiteral("fonts")) + QStringLiteral("/fonts.pdf");
    const QString script = QStringLiteral(
        "import sys\n"
        "from reportlab.pdfgen import canvas\n"
        "from reportlab.pdfbase import pdfmetrics\n"
        "from reportlab.pdfbase.ttfonts import TTFont\n"
        "d = '/usr/share/fonts/truetype/dejavu/'\n"
        "pdfmetrics.registerFont(TTFont('Serif', d + 'DejaVuSerif.ttf'))\n"
        "pdfmetrics.registerFont(TTFont('Bold', d + 'DejaVuSans-Bold.ttf'))\n"
        "c = canvas.Canvas(sys.argv[1], pagesize=(300, 400), initialFontName='Serif')\n"
        "for page in range(3):\n"
        "    c.setFont('Bold', 14)\n"
        "    c.drawString(20, 370, 'Chapter %d: caf\\u00e9 \\u00dcberfahrt' % (page + 1))\n"
        "    c.setFont('Serif', 7 + page)\n"
        "    for line in range(30):\n"
        "        c.drawString(20 + page * 3, 350 - line * 11, 'quiet letters of ink beneath the window %d' % line)\n"
        "    c.showPage()\n"
        "c.save()\n");
    // Python, the reportlab package and the two DejaVu fonts must be installed; without one of
    // them the script ends with an error and the caller gets nullptr.
    if (bw::test::runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path}) != 0)
        return nullptr;
    return Document::open(path);
}

// The largest difference of any colour channel between two pictures of one size; 256 when
// their sizes differ.
int largestDifference(const QImage &a, const QImage &b)
{
    // 256 is more than two channels can differ by, so a wrong size fails every limit the tests
    // set.
    if (a.size() != b.size())
        return 256;
    // Brought to one format first, so that the rows can be read as 32-bit pixels and a difference
    // in format alone does not count. Alpha is not compared.
    const QImage left = a.convertToFormat(QImage::Format_RGB32), right = b.convertToFormat(QImage::Format_RGB32);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x)
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return largest;
}

} // namespace

TEST(PdfFontsTest, PagesDrawnInTurnMatchPagesDrawnEachOnAFreshDevice)
{
    const auto doc = fontBook();
    ASSERT_TRUE(doc) << "reportlab wrote no PDF";
    ASSERT_EQ(doc->pageCount(), 3);
    // The page is 300 x 400 points, so the full size is two pixels to a point and the small one
    // half a pixel.
    const QSize full(600, 800), small(150, 200);
    // The old way: every page on a document of its own, so its fonts are loaded and its
    // glyphs drawn afresh on a new device and bitmap.
    std::vector<QImage> alone, aloneSmall;
    for (int i = 0; i < 3; ++i) {
        // The copy has pixels of its own, so the reference depends neither on the temporary
        // document nor on memory it might use again.
        alone.push_back(Document::open(doc->path())->render(i, full).copy());
        aloneSmall.push_back(Document::open(doc->path())->render(i, small).copy());
        // A failed render would give an empty picture, and comparing with that would say nothing
        // about the fonts.
        ASSERT_EQ(alone.back().size(), full);
    }
    // Poppler's own page renderer program draws the first page the same, within rounding.
    const QString drawn = QFileInfo(doc->path()).absolutePath() + QStringLiteral("/poppler");
    // 144 dots per inch are two pixels to a point, which gives the same 600 x 800. With
    // -singlefile only the first page is drawn and no page number is added to the file name, so
    // the picture is found as "poppler.png".
    ASSERT_EQ(bw::test::runProgram(QStringLiteral("pdftoppm"),
                                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("144"),
                                    QStringLiteral("-singlefile"), doc->path(), drawn}),
              0);
    const QImage poppler(drawn + QStringLiteral(".png"));
    EXPECT_LE(largestDifference(poppler, alone[0]), 2);
    QImage paper(full, QImage::Format_RGB32);
    paper.fill(Qt::white);
    // Two blank pictures would match as well. A difference above 200 from white paper shows that
    // there is dark ink to compare.
    EXPECT_GT(largestDifference(alone[0], paper), 200) << "the page carries text";
    // The new way: one document draws every page in turn, at changing sizes and in parts,
    // with the fonts and glyphs of the pages before.
    struct Draw
    {
        int page;
        QSize size;
        QRect part;
    };
    // The order matters: page and size keep changing, and page 0 comes back after the others, so
    // glyphs kept from one draw would show up wrongly scaled or placed in a later one. The two
    // parts are the right half of page 2 and the left half of page 1.
    const Draw draws[] = {
        {0, full, {}}, {1, full, {}},  {1, small, {}},
        {2, full, {}}, {0, small, {}}, {2, full, QRect(300, 0, 300, 800)},
        {0, full, {}}, {2, small, {}}, {1, full, QRect(0, 0, 300, 800)},
    };
    for (const Draw &d : draws) {
        SCOPED_TRACE(testing::Message() << "page " << d.page << " at " << d.size.width() << " wide, part " << d.part.x()
                                        << "+" << d.part.width());
        const QImage picture = doc->render(d.page, d.size, d.part);
        const QImage &reference = d.size == full ? alone[size_t(d.page)] : aloneSmall[size_t(d.page)];
        // A part is compared with the same piece cut from the whole reference, so it also has to
        // be drawn in the right place.
        EXPECT_LE(largestDifference(picture, d.part.isEmpty() ? reference : reference.copy(d.part)), 2);
    }
}

TEST(PdfFontsTest, APictureKeptStaysAsItWasWhileMorePagesAreDrawn)
{
    const auto doc = fontBook();
    ASSERT_TRUE(doc) << "reportlab wrote no PDF";
    const QImage first = doc->render(0, QSize(300, 400));
    // A deep copy, so it stays as it is even if the memory behind the first picture is drawn over.
    // Plain assignment would share the pixels and hide such a change.
    const QImage copy = first.copy();
    QImage other = doc->render(1, QSize(300, 400));
    // Shows that the second render really produced another page; otherwise the next check would
    // hold for no reason.
    EXPECT_NE(other, first);
    EXPECT_EQ(first, copy) << "the next page was not drawn over a picture still held";
    // Once the pictures are dropped, the next page is drawn right again.
    other = QImage();
    const QImage again = doc->render(0, QSize(300, 400));
    EXPECT_EQ(again, copy);
    // A picture outlives its document.
    QImage last;
    {
        // The document is closed at the end of this block, while the picture taken from it is read
        // afterwards. Its pixels must not lie in memory that goes with the document.
        const auto own = Document::open(doc->path());
        last = own->render(2, QSize(300, 400));
    }
    // A limit of 0 asks for equal pixels, and a wrong size would count as 256.
    EXPECT_LE(largestDifference(last, doc->render(2, QSize(300, 400))), 0);
}

// ---- Threads --------------------------------------------------------------------------------------

TEST_F(PdfDocumentTest, DocumentsOpenedPerThreadRenderInParallelAsAlone)
{
    // Drawn before the workers start and only read by them, so the references need no lock.
    std::vector<QImage> alone;
    for (int i = 0; i < doc->pageCount(); ++i)
        alone.push_back(doc->render(i, QSize(150, 200)));

    const QString path = doc->path();
    constexpr int threads = 4;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const auto own = Document::open(path);
            // A failed open is counted as a mismatch; without the count a worker that did nothing
            // would look like a success.
            if (!own) {
                ++mismatches;
                return;
            }
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < own->pageCount(); ++i) {
                    // The threads start on different pages: thread 1 draws 1, 2, 3, 0 while thread
                    // 0 draws 0, 1, 2, 3. Different pages are thus likely to be drawn at the same
                    // moment.
                    const int index = (i + t) % own->pageCount();
                    if (own->render(index, QSize(150, 200)) != alone[index])
                        ++mismatches;
                }
        });
    }
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(PdfDocumentTest, SharedDocumentAnswersFromSeveralThreads)
{
    // The expected answers are taken on one thread, before there is any contention.
    const QImage expected = doc->render(3, QSize(150, 200));
    const size_t expectedLinks = doc->links(0).size();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // All four threads use one Document, so rendering, links and outline have to keep each
        // other's calls apart inside it. The test takes no lock of its own.
        workers.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                if (doc->render(3, QSize(150, 200)) != expected)
                    ++mismatches;
                if (doc->links(0).size() != expectedLinks || doc->outline().size() != 3u)
                    ++mismatches;
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// ---- Damaged files --------------------------------------------------------------------------------

// Pictures made smaller for the medium and thumbnail sizes are the same as Qt's smooth
// scaling makes them within two steps of rounding, for a page of text (sharp black on white)
// and for fine patterns, at the shapes publishing asks for and at odd ones.
TEST(ScaledDownTest, MatchesQtsSmoothScalingWithinRounding)
{
    const auto doc = fontBook();
    ASSERT_TRUE(doc) << "reportlab wrote no PDF";
    QImage page = doc->render(0, QSize(1240, 1653)).copy();
    ASSERT_EQ(page.format(), QImage::Format_RGB32);
    // 5906 dots per metre are about 150 dots per inch. The value is set by hand so that the check
    // further down can tell whether it was carried over.
    page.setDotsPerMeterX(5906);
    page.setDotsPerMeterY(5906);
    // Odd sides, so that the reduced pixels do not line up with whole source pixels. Every third
    // diagonal is black between changing colours, which leaves no flat area where a wrong weight
    // could hide.
    QImage pattern(301, 203, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(
                x, y, (x + y) % 3 ? qRgb((x * 7) & 0xFF, (y * 3 + x) & 0xFF, ((x ^ y) * 5) & 0xFF) : qRgb(0, 0, 0));
    // Made much smaller: averaged on the calling thread, within rounding of Qt's. Near their
    // own size: Qt's own scaling.
    struct Case
    {
        const char *name;
        const QImage *picture;
        QSize size;
        // The largest difference allowed in a channel; 0 asks for the very same pixels as Qt's.
        int largest;
    };
    // Going from 1240 to 658 pixels is a reduction by about 1.88 and may differ by rounding. Going
    // to 827 is one by about 1.5, and there the result must equal Qt's. The shapes with one row or
    // one pixel average a whole column or the whole picture into a single value.
    const Case cases[] = {
        {"page to medium", &page, QSize(658, 877), 2},        {"page to thumbnail", &page, QSize(180, 239), 2},
        {"page to one pixel", &page, QSize(1, 1), 2},         {"pattern, odd shape", &pattern, QSize(97, 61), 2},
        {"pattern, one row", &pattern, QSize(150, 1), 2},     {"page a pixel narrower", &page, QSize(1239, 1653), 0},
        {"page a third smaller", &page, QSize(827, 1102), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The size is taken as given, without keeping the picture's shape, so the comparison has
        // to ignore the aspect ratio too.
        const QImage ours = bw::pdf::scaledDown(*c.picture, c.size);
        const QImage qts = c.picture->scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ASSERT_EQ(ours.size(), c.size);
        EXPECT_EQ(ours.format(), QImage::Format_RGB32);
        EXPECT_LE(largestDifference(ours, qts), c.largest);
        EXPECT_EQ(ours.dotsPerMeterX(), c.picture->dotsPerMeterX()) << "the JPEG keeps the picture's resolution";
        EXPECT_EQ(ours.dotsPerMeterY(), c.picture->dotsPerMeterY());
    }
    // The medium picture made smaller again, as the thumbnail is.
    const QImage medium = bw::pdf::scaledDown(page, QSize(658, 877));
    EXPECT_LE(largestDifference(bw::pdf::scaledDown(medium, QSize(180, 239)),
                                medium.scaled(QSize(180, 239), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
              2);
    // Larger on a side, or with an alpha channel: Qt's scaling as before.
    EXPECT_EQ(bw::pdf::scaledDown(pattern, QSize(400, 100)),
              pattern.scaled(QSize(400, 100), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // A picture with an alpha channel must come back equal to Qt's result, so no rounding is
    // allowed for it.
    const QImage withAlpha = pattern.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(bw::pdf::scaledDown(withAlpha, QSize(100, 70)),
              withAlpha.scaled(QSize(100, 70), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

TEST(PdfDamagedTest, UnreadableFilesDoNotOpen)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // The last one has the header and the end mark but neither objects nor a catalog, so even a
    // repair finds nothing to open.
    const Case cases[] = {
        {"empty file", QByteArray()},
        {"not a PDF", QByteArray("This is plain text, nothing like a PDF.\n").repeated(20)},
        {"header only", QByteArray("%PDF-1.4\n%%EOF\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(openBytes(c.bytes), nullptr);
    }
    // A missing file gets the same null answer as an unreadable one; the reason can be asked for
    // separately, as the next test does.
    EXPECT_EQ(Document::open(bw::test::makeTempFolder() + QStringLiteral("/missing.pdf")), nullptr);
}

TEST(PdfDamagedTest, AFailedOpenSaysWhy)
{
    const QString folder = bw::test::makeTempFolder(QStringLiteral("pdf-why"));
    struct Case
    {
        const char *name;
        QByteArray bytes; // none: the file is missing
        Document::OpenError error;
    };
    const QByteArray book = linkedBook();
    // The locked file is opened with an empty password below, which must be told apart from
    // damage. The shortened book keeps only its first quarter and so loses the table and the
    // trailer at its end.
    const Case cases[] = {
        {"missing", QByteArray(), Document::OpenError::CannotRead},
        {"locked", bw::test::makeLockedPdf(QStringLiteral("secret"), 600, 800, Qt::red, Qt::blue),
         Document::OpenError::PasswordNeeded},
        {"not a PDF", QByteArray("plain words").repeated(20), Document::OpenError::Damaged},
        {"cut short", book.left(book.size() / 4), Document::OpenError::Damaged},
        {"whole", book, Document::OpenError::None},
    };
    for (const Case &c : cases) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".pdf");
        // With no bytes given nothing is written, so the path stays missing. An empty file would
        // be another case.
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(bw::test::writeFile(path, c.bytes));
        }
        // Starts as None, so a failing open has to write its reason for the check to pass.
        auto error = Document::OpenError::None;
        const auto document = Document::open(path, QString(), &error);
        EXPECT_EQ(error, c.error) << c.name;
        // The pointer and the reason must agree: a document exactly when there is no error.
        EXPECT_EQ(document != nullptr, c.error == Document::OpenError::None) << c.name;
    }
}

TEST(PictureLimit, LargestSizeWithinTheLimitKeepsTheShape)
{
    using bw::pdf::fitPictureLimit;
    using bw::pdf::kMaxPicturePixels;
    using bw::pdf::kMaxPictureSide;
    enum Expect { Exactly, LargestOfItsShape, Nothing };
    struct Case
    {
        QSizeF wanted;
        Expect expect;
        // Read only for the rows that expect an exact size.
        QSize fitted = {};
    };
    const double infinite = std::numeric_limits<double>::infinity();
    // A width of 40000 is brought down to the side limit, and the height shrinks by the same
    // factor and is cut to 40. That puts the limit at 16000 or more, so 14400 x 14400 passes on
    // its sides and is too large only by its 207360000 pixels. A width of 0.3 would be cut to 0
    // and is raised to 1.
    const Case cases[] = {
        {{1200, 1600}, Exactly, {1200, 1600}}, // within the limit: as it is
        {{600.9, 800.2}, Exactly, {600, 800}}, // truncated like every picture size
        {{0.3, 10}, Exactly, {1, 10}},         // never thinner than a pixel
        {{40000, 100}, Exactly, {kMaxPictureSide, 40}},
        {{14400, 14400}, LargestOfItsShape}, // too many pixels
        {{1e9, 1e9}, LargestOfItsShape},
        {{1e9, 5e8}, LargestOfItsShape},
        {{0, 100}, Nothing}, // no area, or not a number
        {{infinite, 100}, Nothing},
        {{std::numeric_limits<double>::quiet_NaN(), 100}, Nothing},
    };
    for (const Case &c : cases) {
        const QSize fitted = fitPictureLimit(c.wanted);
        SCOPED_TRACE(QStringLiteral("%1 x %2 -> %3 x %4")
                         .arg(c.wanted.width())
                         .arg(c.wanted.height())
                         .arg(fitted.width())
                         .arg(fitted.height())
                         .toStdString());
        if (c.expect == Nothing) {
            // An empty size is the refusal. Zero, infinite and not-a-number sides must all end
            // here and not reach the conversion to whole pixels.
            EXPECT_TRUE(fitted.isEmpty());
            continue;
        }
        if (c.expect == Exactly) {
            EXPECT_EQ(fitted, c.fitted);
            continue;
        }
        EXPECT_LE(fitted.width(), kMaxPictureSide);
        EXPECT_LE(fitted.height(), kMaxPictureSide);
        // Multiplied in 64 bits, so the product cannot overflow if the fitted size is wrong.
        EXPECT_LE(qint64(fitted.width()) * fitted.height(), kMaxPicturePixels);
        // The ratio may be off a little because both sides are cut to whole pixels.
        EXPECT_NEAR(double(fitted.width()) / fitted.height(), c.wanted.width() / c.wanted.height(), 0.001);
        // As large as the limit lets it be: one pixel more on each side is beyond it.
        EXPECT_GT(qint64(fitted.width() + 1) * (fitted.height() + 1), kMaxPicturePixels);
    }
}

TEST(PdfDamagedTest, WrongCrossReferenceOffsetsAreRepaired)
{
    // Each entry of the table points 7 bytes beyond its object, while the table itself is still
    // found. The objects can then be located only by searching the file for them.
    const auto doc = openBytes(linkedBook(7));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 4);
    // The annotations are objects of their own, so finding all six shows that the repair reached
    // more than the page tree.
    EXPECT_EQ(doc->links(0).size(), 6u);
    EXPECT_EQ(doc->render(3, QSize(30, 40)).size(), QSize(30, 40));
}

TEST(PdfDamagedTest, CutOrOverwrittenFilesNeverCrash)
{
    const QByteArray whole = linkedBook();
    // Overwrites the stretch between two fractions of the file and keeps its length, so the
    // table's offsets for the objects outside it stay right.
    const auto overwrite = [&](double from, double to) {
        QByteArray bytes = whole;
        const qsizetype a = qsizetype(bytes.size() * from), b = qsizetype(bytes.size() * to);
        // The characters run from "x" to "~", which is code 120 to 126: printable text that is no
        // valid PDF syntax.
        for (qsizetype i = a; i < b; ++i)
            bytes[i] = char('x' + i % 7);
        return bytes;
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"cut at 90%", whole.left(whole.size() * 9 / 10)},  {"cut at 40%", whole.left(whole.size() * 4 / 10)},
        {"pages overwritten", overwrite(0.05, 0.25)},       {"outline overwritten", overwrite(0.55, 0.8)},
        {"a few bytes overwritten", overwrite(0.12, 0.13)},
    };
    int opened = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = openBytes(c.bytes);
        if (!doc)
            continue; // refusing is as good as repairing
        ++opened;
        // Goes from -1 up to and including the page count, so one index that does not exist is
        // tried on either side.
        for (int i = -1; i <= doc->pageCount(); ++i) {
            (void)doc->cropBox(i);
            (void)doc->links(i);
            (void)doc->text(i);
            const QImage image = doc->render(i, QSize(30, 40));
            // Either nothing or a picture of the full size; a damaged page must not give one of
            // another size.
            EXPECT_TRUE(image.isNull() || image.size() == QSize(30, 40));
        }
        (void)doc->outline();
        (void)doc->title();
    }
    // Without this the test would pass when every file was refused and none of the calls above had
    // run.
    EXPECT_GT(opened, 0) << "the damage should leave some files readable";
}

TEST(PdfDamagedTest, LoopingOutlineEnds)
{
    // An outline whose entry names itself as its next entry and its own first child.
    HandPdf pdf;
    const int catalog = pdf.reserve(), pages = pdf.reserve(), page = pdf.reserve();
    const int outlines = pdf.reserve(), loop = pdf.reserve(), other = pdf.reserve();
    const auto R = HandPdf::ref;
    pdf.set(pages, "<< /Type /Pages /Count 1 /Kids [" + R(page) + "] >>");
    pdf.set(page, "<< /Type /Page /Parent " + R(pages) + " /MediaBox [0 0 100 100] /Resources << >> >>");
    pdf.set(outlines, "<< /Type /Outlines /First " + R(loop) + " /Last " + R(loop) + " /Count 1 >>");
    // The entry is its own first child, and its next entry leads back to it, so following either
    // the children or the neighbours would not end by itself.
    pdf.set(loop, "<< /Title (Loop) /Parent " + R(outlines) + " /Next " + R(other) + " /First " + R(loop) + " /Last "
                      + R(other) + " /Count 2 /Dest [" + R(page) + " /Fit] >>");
    pdf.set(other, "<< /Title (Other) /Parent " + R(outlines) + " /Next " + R(loop) + " /First " + R(loop) + " /Dest ["
                       + R(page) + " /Fit] >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + R(pages) + " /Outlines " + R(outlines) + " >>");
    const auto doc = openBytes(pdf.bytes(catalog));
    ASSERT_TRUE(doc);
    const std::vector<OutlineEntry> outline = doc->outline();
    // How far the loop is followed is left open. The test asks only that the call returns and that
    // the first entry is read as usual.
    ASSERT_FALSE(outline.empty());
    EXPECT_EQ(outline[0].title, QStringLiteral("Loop"));
    EXPECT_EQ(outline[0].pageIndex, 0);
}

// ---- The page renderer in-process ------------------------------------------------------------------

TEST_F(PdfDocumentTest, PageRendererUsesTheDocumentItIsGiven)
{
    // The file is gone: only the open document can serve.
    const QString folder = bw::test::makeTempFolder(QStringLiteral("render"));
    bw::pdf::PageRenderRequest request;
    // This path is never written, so a renderer that opened it, and did not use the document
    // passed along, would fail.
    request.pdfPath = folder + QStringLiteral("/gone.pdf");
    request.pageIndex = 3;
    // The full size is what the page is drawn at, the output size what the file holds: here a
    // quarter of each side.
    request.fullWidth = 600;
    request.fullHeight = 800;
    request.outputWidth = 150;
    request.outputHeight = 200;
    request.quality = 90;
    request.outputPath = folder + QStringLiteral("/page.jpg");
    // A plain pointer is passed; the fixture keeps the document alive during the call.
    ASSERT_TRUE(bw::pdf::renderPageJpeg(request, doc.get()));
    QImageReader reader(request.outputPath);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    ASSERT_EQ(image.size(), QSize(150, 200));
    // Page 3 shows red above and blue below, and rows 20 and 180 of 200 lie well inside the two
    // halves. The default tolerance leaves room for the JPEG's loss.
    EXPECT_TRUE(closeTo(image.pixel(75, 20), Qt::red));
    EXPECT_TRUE(closeTo(image.pixel(75, 180), Qt::blue));

    QString error;
    EXPECT_FALSE(bw::pdf::renderPageJpeg(request, nullptr, &error)) << "without it the file is opened, and it is gone";
    // The message has to name the file, so that the user can tell which one is missing.
    EXPECT_TRUE(error.contains(QStringLiteral("gone.pdf"))) << error.toStdString();
}

TEST_F(PdfDocumentTest, FailedRenderLeavesAnEarlierPictureAlone)
{
    const QString folder = bw::test::makeTempFolder(QStringLiteral("render"));
    const QString output = folder + QStringLiteral("/page.jpg");
    // The content is no picture at all: the test compares bytes, and a single one written to the
    // file would show.
    ASSERT_TRUE(bw::test::writeFile(output, "the earlier picture"));
    bw::pdf::PageRenderRequest request;
    request.pdfPath = doc->path();
    request.fullWidth = 600;
    request.fullHeight = 800;
    request.outputWidth = 60;
    request.outputHeight = 80;
    request.outputPath = output;
    struct Case
    {
        const char *name;
        int pageIndex;
        int outputWidth;
        int fullHeight;
    };
    const Case cases[] = {
        {"no such page", 9, 60, 800},
        {"zero width", 0, 0, 800},
        {"negative page height", 0, 60, -800},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so that only that row's values are wrong and an earlier one
        // leaves no trace.
        bw::pdf::PageRenderRequest r = request;
        r.pageIndex = c.pageIndex;
        r.outputWidth = c.outputWidth;
        r.fullHeight = c.fullHeight;
        QString error;
        EXPECT_FALSE(bw::pdf::renderPageJpeg(r, doc.get(), &error));
        EXPECT_FALSE(error.isEmpty());
        // The old file must survive the failure byte for byte, which rules out emptying it before
        // the render is known to work.
        EXPECT_EQ(bw::test::readFile(output), QByteArray("the earlier picture"));
    }
    // Hidden files are listed too, so a temporary file left behind by a failed render would be
    // found.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("page.jpg")});
}

// Page pictures are encoded straight from their pixels where they can be; the file must be
// the one Qt's own writer makes of the same picture, whatever its kind and resolution.
TEST(WriteJpegTest, WritesTheBytesOfQtsWriterForEveryKindOfPicture)
{
    // Neither 301 nor 203 is a multiple of 8, so the JPEG blocks at the right and lower edges are
    // only partly filled. How they are padded shows in the bytes.
    QImage base(301, 203, QImage::Format_RGB32);
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            base.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 3 + x) & 0xFF, ((x ^ y) * 5) & 0xFF));
    const auto withResolution = [&](int dotsPerMeter) {
        // Works on a copy, so the resolution of the base picture stays as it was for the other
        // rows.
        QImage image = base.copy();
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    };
    // Qt's JPEG writer stores the texts of a picture as comments in the file, so this row has
    // bytes that do not come from the pixels.
    QImage withText = base.copy();
    withText.setText(QStringLiteral("Description"), QStringLiteral("page"));
    // The formats differ in how their pixels lie in memory and in whether they have alpha. The two
    // resolutions are a whole number of dots per inch and per centimetre, the two units a JPEG
    // header can state.
    const QList<std::pair<const char *, QImage>> cases = {
        {"RGB32", base},
        {"ARGB32", base.convertToFormat(QImage::Format_ARGB32)},
        {"premultiplied", base.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
        {"RGB888", base.convertToFormat(QImage::Format_RGB888)},
        {"grey", base.convertToFormat(QImage::Format_Grayscale8)},
        {"100 dpi", withResolution(3937)},
        {"40 dots per cm", withResolution(4000)},
        {"with a text", withText},
    };
    const QString folder = bw::test::makeTempFolder(QStringLiteral("jpegs"));
    for (const auto &[label, image] : cases) {
        // The quality changes the tables written into the file and not just the data, so both a
        // high and a low one are compared.
        for (const int quality : {80, 35}) {
            SCOPED_TRACE(std::string(label) + " " + std::to_string(quality));
            // The same path every time: each write must replace the previous picture completely,
            // or bytes of a longer one would remain at the end.
            const QString path = folder + QStringLiteral("/picture.jpg");
            ASSERT_TRUE(bw::pdf::writeJpeg(image, quality, path));
            QFile ours(path);
            ASSERT_TRUE(ours.open(QIODevice::ReadOnly));
            QByteArray qts;
            QBuffer buffer(&qts);
            buffer.open(QIODevice::WriteOnly);
            // The reference is made in memory with the same quality. Its format is named because a
            // buffer has no file name to tell it from.
            QImageWriter writer(&buffer, "jpeg");
            writer.setQuality(quality);
            ASSERT_TRUE(writer.write(image));
            // The whole files are compared, headers included. Equal pixels after decoding would
            // not be enough.
            EXPECT_EQ(ours.readAll(), qts);
        }
    }
}
