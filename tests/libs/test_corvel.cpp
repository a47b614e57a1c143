// The vector-page library as the program sees it: opened by path from the bundle folder, its
// two factories, whole-document and one-page conversions of real PDFs, the password answers,
// and the frame size of movies. Pages are checked through their header (also with python3),
// their frame and their picture.
#include "corvel.h"
#include "lockedpdf.h"
#include "swfcheck.h"
#include "swfpage.h"

#include "platform/bundle.h"
#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <QFileInfo>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace bw;

namespace {

// Keeps the library open for the length of one test. Converters run code inside it, so they must
// be released before it is closed; the tests hold theirs as locals of the test body, which end
// before the fixture's member does.
class Library
{
public:
    Library()
    {
        // RTLD_NOW resolves every function at once, so a missing dependency shows up here as a
        // null handle and not later in the middle of a call. RTLD_LOCAL keeps the library's
        // symbols away from others loaded afterwards.
        m_handle = dlopen(QFile::encodeName(Bundle::resourcePath(QStringLiteral(CORVEL_LIBRARY_FILE))).constData(),
                          RTLD_NOW | RTLD_LOCAL);
    }
    ~Library()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    bool loaded() const { return m_handle != nullptr; }
    // Looks the factory up by name and gives null when the library does not export it. The caller
    // owns the result and has to release it, which Converter does.
    CorvelPDFVectorConvert *converter(const CorvelDelegate *delegate) const
    {
        auto create =
            reinterpret_cast<CorvelCreatePDFVectorConvertFn>(dlsym(m_handle, CORVEL_CREATE_PDF_VECTOR_CONVERT));
        return create ? create(delegate) : nullptr;
    }
    // Gives -1 x -1 when the factory is missing. Width and height also start at -1, so a call that
    // leaves them untouched cannot pass for the 0 x 0 expected of unreadable files.
    QSizeF swfSize(const QString &path) const
    {
        auto create = reinterpret_cast<CorvelCreateSWFDumpFn>(dlsym(m_handle, CORVEL_CREATE_SWF_DUMP));
        if (!create)
            return QSizeF(-1, -1);
        CorvelSWFDump *dump = create();
        float w = -1, h = -1;
        dump->swfSize(dump, QFile::encodeName(path).constData(), &w, &h);
        dump->release(dump);
        return QSizeF(w, h);
    }

private:
    void *m_handle = nullptr;
};

// Owns one converter and releases it at the end of the scope. The destructor accepts a null
// converter, but the calls below need a real one.
struct Converter
{
    explicit Converter(const Library &library, const CorvelDelegate *delegate = nullptr)
        : c(library.converter(delegate))
    {}
    ~Converter()
    {
        if (c)
            c->release(c);
    }
    // The encoded paths are temporaries that live until the call returns. At the default 72 dpi
    // one point of the page becomes one pixel.
    int convert(const QString &pdf, const QString &dest, const char *password, int quality = 80, int dpi = 72,
                const CorvelDelegate *delegate = nullptr)
    {
        return c->convert(c, QFile::encodeName(pdf).constData(), QFile::encodeName(dest).constData(), password, 1,
                          quint32(quality), quint32(dpi), delegate);
    }
    // The rectangle is left, top, right, bottom in pixels at the given dpi, so the same cut has
    // doubled numbers at 144 dpi. Despite its name pageIndex counts from 1, unlike the index of
    // pageFile, which counts from 0.
    int onePage(const QString &pdf, const QString &dest, const char *password, int pageIndex, std::array<float, 4> rect,
                int dpi = 72)
    {
        return c->convertOnePage(c, QFile::encodeName(pdf).constData(), QFile::encodeName(dest).constData(), password,
                                 pageIndex, 1, 80, quint32(dpi), rect.data());
    }
    QString pageFile(int index) { return QFile::decodeName(c->pageFile(c, index)); }
    CorvelPDFVectorConvert *c;
};

// The frame in twips, or -1 x -1 when the header cannot be read, so that a bad file fails the
// comparison.
QSize frameOf(const QString &path)
{
    const QByteArray bytes = test::readFile(path);
    const auto h =
        swfpage::readMovieHeader(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    return h ? QSize(h->frame.width(), h->frame.height()) : QSize(-1, -1);
}

// Signature, version, file length and frame of an SWF as python3 reads them from the first bytes.
QString pythonHeader(const QString &path)
{
    // A second reading that shares no code with the library. The frame is a 5-bit width n and four
    // signed n-bit values, at most 5 + 4 * 31 = 129 bits, so 17 bytes are enough. They come out as
    // xMin, xMax, yMin, yMax.
    const QString script =
        QStringLiteral("import sys, struct, zlib\n"
                       "d = open(sys.argv[1], 'rb').read()\n"
                       "sig, ver, length = d[:3].decode(), d[3], struct.unpack('<I', d[4:8])[0]\n"
                       "body = zlib.decompressobj().decompress(d[8:], 64) if sig == 'CWS' else d[8:]\n"
                       "bits = ''.join(format(b, '08b') for b in body[:17])\n"
                       "n = int(bits[:5], 2)\n"
                       "def f(i):\n"
                       "    v = int(bits[5 + i * n:5 + (i + 1) * n], 2)\n"
                       "    return v - (1 << n) if v >> (n - 1) else v\n"
                       "print(sig, ver, length, f(0), f(1), f(2), f(3))\n");
    QByteArray out;
    if (test::runProgram(QStringLiteral("python3"), {QStringLiteral("-c"), script, path}, &out) != 0)
        return QStringLiteral("python3 failed");
    return QString::fromUtf8(out).trimmed();
}

// The context behind the delegate. The delegate holds only a pointer to it, so it must outlive the
// conversion.
struct ProgressLog
{
    std::vector<int> pages;
    int stopAfter = -1; // answer 0 once this many pages were reported
};

// Notes the page before deciding, so the page that triggers the stop is in the log too: with
// stopAfter 1 the log holds page 1 and the answer is already 0. A negative stopAfter never stops.
int32_t logProgress(void *context, int32_t page)
{
    auto *log = static_cast<ProgressLog *>(context);
    log->pages.push_back(page);
    return log->stopAfter < 0 || int(log->pages.size()) < log->stopAfter ? 1 : 0;
}

// Width and height are those before the turn: 400 x 500 with rotate 90 is shown as 500 x 400.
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

// Samples the middle row at the fraction fx of the width. The clamp keeps 1.0 inside: in a picture
// 600 wide it reads column 599. The image must have at least one pixel.
QColor colourAt(const QImage &image, double fx)
{
    return image.pixelColor(std::clamp(int(fx * image.width()), 0, image.width() - 1), image.height() / 2);
}

} // namespace

// A failed ASSERT in SetUp keeps the test body from running, so the tests use the library without
// checking it again.
class CorvelLibrary : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(library.loaded()) << "the library is built into the bundle folder"; }
    Library library;
};

TEST_F(CorvelLibrary, ConvertsEveryPageOfADocument)
{
    // Pages of several sizes, one turned a quarter: frames follow the page as shown.
    const QString folder = test::makeTempFolder();
    const QString pdf = folder + QStringLiteral("/book.pdf");
    ASSERT_TRUE(test::writeFile(
        pdf, test::makeMiniPdf({page(600, 800, 0, Qt::red, Qt::blue), page(300, 200, 0, Qt::green, Qt::green),
                                page(400, 500, 90, Qt::white, Qt::black)})));
    struct Case
    {
        int dpi;
        std::vector<QSize> frames; // twips
    };
    // A pixel is 20 twips. 600 points at 72 dpi are 600 pixels or 12000 twips, at 144 dpi 1200
    // pixels or 24000 twips. The third page has its sides swapped by the turn.
    const Case cases[] = {
        {72, {{12000, 16000}, {6000, 4000}, {10000, 8000}}},
        {144, {{24000, 32000}, {12000, 8000}, {20000, 16000}}},
        {0, {{12000, 16000}, {6000, 4000}, {10000, 8000}}}, // no resolution: the page's own size
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        // A fresh log for each case, since pages are only ever appended.
        ProgressLog log;
        const CorvelDelegate delegate{&log, logProgress};
        Converter converter(library, &delegate);
        const QString dest = folder + QStringLiteral("/out%1").arg(c.dpi);
        ASSERT_EQ(converter.convert(pdf, dest, nullptr, 80, c.dpi, &delegate), CORVEL_DONE);
        // Progress counts pages from 1, while pageFile below counts from 0.
        EXPECT_EQ(log.pages, (std::vector<int>{1, 2, 3}));
        for (int i = 0; i < 3; ++i) {
            const QString file = converter.pageFile(i);
            EXPECT_TRUE(file.startsWith(dest + QLatin1Char('/'))) << file.toStdString();
            EXPECT_EQ(frameOf(file), c.frames[std::size_t(i)]) << i;
            EXPECT_EQ(swfpage::kTwipsPerPixel * test::swfPicture(test::readFile(file)).size(),
                      c.frames[std::size_t(i)]);
        }
        // One past the last page and one before the first: both give an empty name.
        EXPECT_EQ(converter.pageFile(3), QString());
        EXPECT_EQ(converter.pageFile(-1), QString());
    }

    // The page's own colours, left and right.
    Converter converter(library);
    ASSERT_EQ(converter.convert(pdf, folder + QStringLiteral("/colours"), nullptr), CORVEL_DONE);
    const QImage first = test::swfPicture(test::readFile(converter.pageFile(0)));
    // JPEG does not keep colours exactly, hence limits and not equality. A tenth in from either
    // side is well clear of the seam between the halves.
    EXPECT_GT(colourAt(first, 0.1).red(), 200);
    EXPECT_LT(colourAt(first, 0.1).blue(), 60);
    EXPECT_GT(colourAt(first, 0.9).blue(), 200);
    EXPECT_LT(colourAt(first, 0.9).red(), 60);

    // python3 reads the same header from the first bytes.
    EXPECT_EQ(pythonHeader(converter.pageFile(1)),
              QStringLiteral("FWS 10 %1 0 6000 0 4000").arg(QFileInfo(converter.pageFile(1)).size()));
}

TEST_F(CorvelLibrary, DelegateStopsTheConversion)
{
    const QString folder = test::makeTempFolder();
    const QString pdf = folder + QStringLiteral("/three.pdf");
    ASSERT_TRUE(test::writeFile(pdf, test::makeMiniPdf({{}, {}, {}})));
    ProgressLog log;
    // The delegate answers 0 on the first of three pages, so page 2 must never be reported.
    log.stopAfter = 1;
    const CorvelDelegate delegate{&log, logProgress};
    Converter converter(library, &delegate);
    EXPECT_EQ(converter.convert(pdf, folder + QStringLiteral("/out"), nullptr, 80, 72, &delegate), CORVEL_FAILED);
    EXPECT_EQ(log.pages, std::vector<int>{1});
    EXPECT_EQ(converter.pageFile(0), QString()) << "a stopped conversion hands out no pages";
}

TEST_F(CorvelLibrary, ConvertsOnePageCutToARectangle)
{
    // A wide page of 1200 x 800 points: red left half, blue right half.
    const QString folder = test::makeTempFolder();
    const QString pdf = folder + QStringLiteral("/spread.pdf");
    ASSERT_TRUE(test::writeFile(pdf, test::makeMiniPdf({page(600, 800), page(1200, 800, 0, Qt::red, Qt::blue)})));
    struct Case
    {
        const char *what;
        int dpi;
        std::array<float, 4> rect;
        QSize frame;   // twips
        QColor colour; // of the whole picture
    };
    // Rectangles are in pixels at the case's dpi: the right half starts at 600 for 72 dpi and at
    // 1200 for 144. In the last case 900 to 1500 is cut at the page's edge, 1200, which leaves 300
    // pixels or 6000 twips.
    const Case cases[] = {
        {"left half", 72, {0, 0, 600, 800}, {12000, 16000}, Qt::red},
        {"right half", 72, {600, 0, 1200, 800}, {12000, 16000}, Qt::blue},
        {"right half at 144 dpi", 144, {1200, 0, 2400, 1600}, {24000, 32000}, Qt::blue},
        {"a rectangle past the page is kept on it", 72, {900, 0, 1500, 800}, {6000, 16000}, Qt::blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Converter converter(library);
        const QString target = folder + QStringLiteral("/vector/%1.swf").arg(c.what);
        ASSERT_EQ(converter.onePage(pdf, target, nullptr, 2, c.rect, c.dpi), CORVEL_DONE);
        EXPECT_EQ(frameOf(target), c.frame);
        const QImage picture = test::swfPicture(test::readFile(target));
        ASSERT_FALSE(picture.isNull());
        // The samples close to both edges would show a strip of the other half if the cut were
        // shifted.
        for (double fx : {0.05, 0.5, 0.95}) {
            const QColor seen = colourAt(picture, fx);
            EXPECT_NEAR(seen.red(), c.colour.red(), 40) << fx;
            EXPECT_NEAR(seen.blue(), c.colour.blue(), 40) << fx;
        }
    }

    // Requests that must be refused. They share one target, so the single check at the end shows
    // that none of them left a file behind.
    Converter converter(library);
    const QString target = folder + QStringLiteral("/bad.swf");
    EXPECT_EQ(converter.onePage(pdf, target, nullptr, 0, {0, 0, 10, 10}), CORVEL_FAILED) << "pages count from 1";
    EXPECT_EQ(converter.onePage(pdf, target, nullptr, 3, {0, 0, 10, 10}), CORVEL_FAILED);
    EXPECT_EQ(converter.onePage(pdf, target, nullptr, 1, {10, 10, 10, 10}), CORVEL_FAILED) << "empty rectangle";
    EXPECT_EQ(converter.onePage(pdf, target, nullptr, 1, {5000, 0, 6000, 10}), CORVEL_FAILED) << "off the page";
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(CorvelLibrary, AnswersByPassword)
{
    const QString folder = test::makeTempFolder();
    const QString locked = folder + QStringLiteral("/locked.pdf");
    ASSERT_TRUE(test::writeFile(locked, test::makeLockedPdf(QStringLiteral("right"), 300, 400, Qt::red, Qt::blue)));
    const QString notPdf = folder + QStringLiteral("/note.pdf");
    ASSERT_TRUE(test::writeFile(notPdf, "this is no PDF"));
    struct Case
    {
        const char *what;
        QString pdf;
        const char *password;
        int answer;
    };
    // A missing, an empty and a wrong password get the same answer, while a file that cannot be
    // read at all gets CORVEL_FAILED. That lets a caller tell when asking for a password is of
    // use.
    const Case cases[] = {
        {"no password", locked, nullptr, CORVEL_NEED_PASSWORD},
        {"empty password", locked, "", CORVEL_NEED_PASSWORD},
        {"wrong password", locked, "wrong", CORVEL_NEED_PASSWORD},
        {"right password", locked, "right", CORVEL_DONE},
        {"not a PDF", notPdf, nullptr, CORVEL_FAILED},
        {"missing file", folder + QStringLiteral("/missing.pdf"), nullptr, CORVEL_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Converter converter(library);
        EXPECT_EQ(converter.convert(c.pdf, folder + QStringLiteral("/out"), c.password), c.answer);
        // Both ways of converting must agree. The rectangle is the whole 300 x 400 page, so it
        // cannot be the cause of a failure.
        EXPECT_EQ(converter.onePage(c.pdf, folder + QStringLiteral("/one.swf"), c.password, 1, {0, 0, 300, 400}),
                  c.answer);
    }
    // The answer alone would not prove that the content was decrypted; the colours do.
    Converter converter(library);
    ASSERT_EQ(converter.convert(locked, folder + QStringLiteral("/open"), "right"), CORVEL_DONE);
    const QImage picture = test::swfPicture(test::readFile(converter.pageFile(0)));
    EXPECT_GT(colourAt(picture, 0.1).red(), 200) << "the unlocked page is drawn";
    EXPECT_GT(colourAt(picture, 0.9).blue(), 200);
}

TEST_F(CorvelLibrary, QualityGoesIntoThePicture)
{
    // A page with fine detail: text drawn by QPdfWriter.
    const QString folder = test::makeTempFolder();
    const QString pdf = folder + QStringLiteral("/text.pdf");
    ASSERT_TRUE(
        test::makePdf(pdf, {{QSizeF(400, 400), QStringLiteral("Many words make fine detail for the picture")}}));
    // Filled in the order of the loop: quality 10 first, then 95. Everything else is equal, so
    // only the quality can make the second file larger.
    qint64 sizes[2] = {};
    int i = 0;
    for (int quality : {10, 95}) {
        Converter converter(library);
        ASSERT_EQ(converter.convert(pdf, folder + QStringLiteral("/q%1").arg(quality), nullptr, quality, 144),
                  CORVEL_DONE);
        sizes[i++] = QFileInfo(converter.pageFile(0)).size();
    }
    EXPECT_LT(sizes[0], sizes[1]);
}

TEST_F(CorvelLibrary, MeasuresMovies)
{
    const QString folder = test::makeTempFolder();
    const QString pdf = folder + QStringLiteral("/page.pdf");
    ASSERT_TRUE(test::writeFile(pdf, test::makeMiniPdf({page(468, 60)})));
    Converter converter(library);
    ASSERT_EQ(converter.convert(pdf, folder + QStringLiteral("/out"), nullptr), CORVEL_DONE);

    // The same movie compressed.
    const QByteArray fws = test::readFile(converter.pageFile(0));
    // swfBody drops the 8 header bytes. The compressed twin gets them back with a new signature,
    // while version and length (bytes 3 to 7) stay as they are, because the length field counts
    // the uncompressed file.
    const auto body = test::swfBody(fws);
    ASSERT_TRUE(body.has_value());
    QByteArray packed = qCompress(*body).mid(4); // zlib stream without Qt's length prefix
    const QString cws = folder + QStringLiteral("/banner.swf");
    ASSERT_TRUE(test::writeFile(cws, "CWS" + fws.mid(3, 5) + packed));
    // Only the signature, so the file ends before its header does.
    ASSERT_TRUE(test::writeFile(folder + QStringLiteral("/junk.swf"), "FWS"));

    struct Case
    {
        QString path;
        QSizeF size;
    };
    // Sizes are in pixels here, not twips. Whatever is not a readable movie measures 0 x 0, be it
    // cut short, missing or a PDF.
    const Case cases[] = {
        {converter.pageFile(0), QSizeF(468, 60)},
        {cws, QSizeF(468, 60)},
        {folder + QStringLiteral("/junk.swf"), QSizeF(0, 0)},
        {folder + QStringLiteral("/missing.swf"), QSizeF(0, 0)},
        {pdf, QSizeF(0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(library.swfSize(c.path), c.size);
    }
    EXPECT_EQ(pythonHeader(cws).section(QLatin1Char(' '), 0, 0), QStringLiteral("CWS"));
    // Fields from 3 on are the frame, after signature, version and length: 468 * 20 = 9360 and 60
    // * 20 = 1200 twips.
    EXPECT_EQ(pythonHeader(cws).section(QLatin1Char(' '), 3), QStringLiteral("0 9360 0 1200"));
}

TEST_F(CorvelLibrary, MoviePageRendererDrawsOurPages)
{
    // A page made here, imported later as a movie page, is drawn by the movie page renderer.
    const QString folder = test::makeTempFolder();
    const QString pdf = folder + QStringLiteral("/page.pdf");
    ASSERT_TRUE(test::writeFile(pdf, test::makeMiniPdf({page(200, 100, 0, Qt::red, Qt::blue)})));
    Converter converter(library);
    const QString movie = folder + QStringLiteral("/page.swf");
    ASSERT_EQ(converter.onePage(pdf, movie, nullptr, 1, {0, 0, 200, 100}), CORVEL_DONE);
    const QString png = folder + QStringLiteral("/page.png");
    // The renderer is a separate program in the bundle folder, so the movie is handed over as a
    // file and the result read back from the PNG.
    ASSERT_EQ(test::runProgram(Bundle::resourcePath(QStringLiteral("swfrender")), {movie, QStringLiteral("-o"), png}),
              0);
    const QImage drawn(png);
    // Must hold before the colours are sampled; it also shows that the renderer draws one pixel
    // for every 20 twips.
    ASSERT_EQ(drawn.size(), QSize(200, 100));
    EXPECT_GT(colourAt(drawn, 0.1).red(), 200);
    EXPECT_GT(colourAt(drawn, 0.9).blue(), 200);
}
