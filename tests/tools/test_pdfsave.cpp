// The page renderer tool, started from the bundle folder as the program starts it, with its
// ten arguments, on real PDFs.
#include "platform/bundle.h"
#include "platform/tasks.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

// The tool's command line as named fields. The tests fill it by position, so the order of the
// fields is part of its use: moving one would silently shift numbers into their neighbours.
struct ToolArgs
{
    QString pdf;
    int pageIndex = 0;
    int fullWidth = 0, fullHeight = 0;
    int outputWidth = 0, outputHeight = 0;
    int doublePage = 0;
    int quality = 80;
    int xOffset = 0;
    QString output;

    // Gives the ten arguments in the order the tool takes them, which is also the order of the
    // fields. The failure cases replace entries by index, so index 1 has to stay the page and
    // index 4 the output width.
    QStringList list() const
    {
        const auto n = [](int v) { return QString::asprintf("%d", v); };
        return {pdf,           n(pageIndex), n(fullWidth), n(fullHeight), n(outputWidth), n(outputHeight),
                n(doublePage), n(quality),   n(xOffset),   output};
    }
};

bw::TaskResult runPdfSave(const QStringList &arguments)
{
    bw::TaskOptions options;
    // Two minutes for one page, so that a hanging tool ends as a failed test and does not block
    // the run.
    options.timeoutMs = 120000;
    return bw::runTask(bw::Bundle::resourcePath(QStringLiteral("BWPDFSave")), arguments, options);
}

// Page 0: 600 x 800 points of text. Page 1: a wide page of 1200 x 800 points, its left
// half red and its right half blue.
QString makeBook(const QString &folder)
{
    const QString path = folder + QStringLiteral("/book.pdf");
    QPdfWriter writer(path);
    // At 72 dots an inch a painter unit is a point, so the coordinates below are page points.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(600, 800), QPageSize::Point));
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(14);
    painter.setFont(font);
    // The baselines run from 60 to 60 + 29 * 22 = 698 points, which leaves the foot of the 800
    // point page blank. The check for white paper reads a pixel there.
    for (int line = 0; line < 30; ++line)
        painter.drawText(QPointF(40, 60 + line * 22),
                         QStringLiteral("Line %1 of a page with plenty of words to draw").arg(line));
    // The new size has to be set before newPage(), or the second page would begin with the size of
    // the first.
    writer.setPageSize(QPageSize(QSizeF(1200, 800), QPageSize::Point));
    writer.newPage();
    painter.fillRect(QRectF(0, 0, 600, 800), Qt::red);
    painter.fillRect(QRectF(600, 0, 600, 800), Qt::blue);
    // Finishes the file before its path is handed out, because another process reads it next.
    painter.end();
    return path;
}

bool closeTo(QRgb pixel, QColor expected, int tolerance = 48)
{
    // JPEG is lossy and scaling blends neighbours, so each channel may differ by the tolerance:
    // against a red of 255, 207 still passes and 206 does not.
    return std::abs(qRed(pixel) - expected.red()) <= tolerance
           && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// Each test gets a new folder with its own copy of the book, so the tests may list the folder or
// expect a file to be absent. A failed assertion in SetUp() keeps the test body from running.
class PdfSaveToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(bw::Bundle::resourcePath(QStringLiteral("BWPDFSave"))).isExecutable())
            << "the tool belongs in the bundle folder: " << bw::Bundle::folder().toStdString();
        folder = bw::test::makeTempFolder(QStringLiteral("pdfsave"));
        pdf = makeBook(folder);
        ASSERT_TRUE(QFileInfo::exists(pdf));
    }
    QString folder;
    QString pdf;
};

} // namespace

TEST_F(PdfSaveToolTest, WritesTheThreePicturesOfAPageAtTheirSizes)
{
    // A page of 600 x 800 points at 144 dpi is 1200 x 1600 pixels in full.
    struct Case
    {
        const char *name;
        int width, height;
    };
    // The sizes keep the 3 to 4 shape of the page: 658 / 1200 * 1600 is 877.3, cut to 877, and 180
    // / 3 * 4 is 240.
    const Case cases[] = {
        {"full", 1200, 1600},
        {"medium", 658, 877},
        {"thumbnail", 180, 240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolArgs a{pdf, 0, 1200, 1600, c.width, c.height, 0, 80, 0, folder + QStringLiteral("/%1.jpg").arg(c.name)};
        const bw::TaskResult result = runPdfSave(a.list());
        ASSERT_TRUE(result.succeeded()) << result.standardError.toStdString();
        // The reader gives the format and size from the file itself, so a picture of another type
        // under a .jpg name would be noticed. Both are asked before read(), which moves on through
        // the file.
        QImageReader reader(a.output);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(reader.size(), QSize(c.width, c.height));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(closeTo(image.pixel(image.width() - 2, image.height() - 2), Qt::white)) << "paper is white";
    }
    // Written by way of a temporary file: nothing else is left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({QStringLiteral("book.pdf"), QStringLiteral("full.jpg"), QStringLiteral("medium.jpg"),
                           QStringLiteral("thumbnail.jpg")}));
}

TEST_F(PdfSaveToolTest, HalvesOfAWidePageComeOutOnTheirOwnSide)
{
    // The wide page (index 1) at 72 dpi: 1200 x 800 in full, red on the left, blue on the right.
    struct Case
    {
        const char *name;
        int outW, outH;
        int doublePage;
        int xOffset;
        QColor left, right;
    };
    // With doublePage 1 the output is one half of the 1200 pixel wide page. An offset of 600, the
    // width of a half, and one of 1200, the full width, are both expected to give the right half.
    // With doublePage 0 the offset must have no effect.
    const Case cases[] = {
        {"left half, full size", 600, 800, 1, 0, Qt::red, Qt::red},
        {"right half, full size", 600, 800, 1, 1200, Qt::blue, Qt::blue},
        {"right half, medium", 658, 877, 1, 1200, Qt::blue, Qt::blue},
        {"left half, thumbnail", 180, 240, 1, 0, Qt::red, Qt::red},
        {"right half by its own offset", 600, 800, 1, 600, Qt::blue, Qt::blue},
        {"the whole wide page", 1200, 800, 0, 0, Qt::red, Qt::blue},
        {"the whole wide page ignores an offset", 1200, 800, 0, 1200, Qt::red, Qt::blue},
    };
    // Numbers the outputs, so that a case cannot pass on the picture an earlier one left behind.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ToolArgs a{pdf,          1,
                   1200,         800,
                   c.outW,       c.outH,
                   c.doublePage, 90,
                   c.xOffset,    folder + QStringLiteral("/half%1.jpg").arg(n++)};
        const bw::TaskResult result = runPdfSave(a.list());
        ASSERT_TRUE(result.succeeded()) << result.standardError.toStdString();
        const QImage image(a.output);
        ASSERT_EQ(image.size(), QSize(c.outW, c.outH));
        const int w = image.width(), h = image.height();
        // The edges too: a half cut at the wrong place shows the other colour there.
        for (const QPoint p : {QPoint(2, 2), QPoint(w / 4, h / 2), QPoint(2, h - 3)})
            EXPECT_TRUE(closeTo(image.pixel(p), c.left)) << p.x() << "," << p.y();
        // For a width of 600 these points lie at x 597 and 450, and those for the left colour at 2
        // and 150. Where a case shows one half, both colours are the same and six points must
        // agree.
        for (const QPoint p : {QPoint(w - 3, 2), QPoint(3 * w / 4, h / 2), QPoint(w - 3, h - 3)})
            EXPECT_TRUE(closeTo(image.pixel(p), c.right)) << p.x() << "," << p.y();
    }
}

TEST_F(PdfSaveToolTest, QualityPercentageReachesTheEncoder)
{
    // Page, size and text are the same in both runs, so a difference in file size comes from the
    // quality alone.
    qint64 sizes[2] = {};
    const int qualities[2] = {10, 95};
    for (int i = 0; i < 2; ++i) {
        ToolArgs a{pdf, 0, 1200,         1600, 658,
                   877, 0, qualities[i], 0,    folder + QStringLiteral("/q%1.jpg").arg(qualities[i])};
        ASSERT_TRUE(runPdfSave(a.list()).succeeded());
        sizes[i] = QFileInfo(a.output).size();
    }
    // QFileInfo gives 0 for a missing file, and 0 would pass the comparison below.
    EXPECT_GT(sizes[0], 0);
    EXPECT_LT(sizes[0] * 2, sizes[1]) << "quality 10 should give a far smaller file than 95";
}

TEST_F(PdfSaveToolTest, FailsClearlyAndWritesNothing)
{
    // The name ends in .pdf but the content is text, so this case fails on what the file holds.
    const QString text = folder + QStringLiteral("/notes.pdf");
    ASSERT_TRUE(bw::test::writeFile(text, "just some words, not a PDF\n"));
    const QString out = folder + QStringLiteral("/out.jpg");
    const ToolArgs good{pdf, 0, 1200, 1600, 658, 877, 0, 80, 0, out};
    // Shows that the arguments work as they are, so each case below fails for the one thing it
    // changes. The output is removed afterwards, because the loop takes an existing file as
    // written by the failing run.
    ASSERT_TRUE(runPdfSave(good.list()).succeeded()) << "the base case works";
    QFile::remove(out);

    // Changes a copy, so that the cases do not add up.
    const auto with = [&](auto change) {
        ToolArgs a = good;
        change(a);
        return a.list();
    };
    struct Case
    {
        const char *name;
        QStringList args;
    };
    // The book has pages 0 and 1, so index 2 is the first one past the end. Nine arguments lack
    // the output path, the last in the list.
    const Case cases[] = {
        {"no arguments", {}},
        {"nine arguments", good.list().mid(0, 9)},
        {"eleven arguments", good.list() << QStringLiteral("extra")},
        {"page index not a number",
         [&] {
             // ToolArgs holds numbers, so words have to be put into the finished list. The 12px
             // below begins with digits: a parser that stopped at the first letter would accept it
             // as 12.
             QStringList l = good.list();
             l[1] = QStringLiteral("one");
             return l;
         }()},
        {"width not a number",
         [&] {
             QStringList l = good.list();
             l[4] = QStringLiteral("12px");
             return l;
         }()},
        {"missing PDF", with([&](ToolArgs &a) { a.pdf = folder + QStringLiteral("/missing.pdf"); })},
        {"not a PDF", with([&](ToolArgs &a) { a.pdf = text; })},
        {"page after the last", with([](ToolArgs &a) { a.pageIndex = 2; })},
        {"negative page", with([](ToolArgs &a) { a.pageIndex = -1; })},
        {"zero output width", with([](ToolArgs &a) { a.outputWidth = 0; })},
        {"negative output height", with([](ToolArgs &a) { a.outputHeight = -877; })},
        {"zero page width", with([](ToolArgs &a) { a.fullWidth = 0; })},
        {"negative page height", with([](ToolArgs &a) { a.fullHeight = -1; })},
        {"output too large", with([](ToolArgs &a) { a.outputWidth = 2000000; })},
        {"output folder missing", with([&](ToolArgs &a) { a.output = folder + QStringLiteral("/no/such/out.jpg"); })},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bw::TaskResult result = runPdfSave(c.args);
        // A refusal has to be an orderly exit: the tool started, did not crash, gave a code other
        // than 0 and put its name before the message on standard error.
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.crashed);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.standardError.contains("BWPDFSave: ")) << result.standardError.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    // The tool must not create missing parent folders for its output either.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/no")));
}
