// The movie page renderer tool, started from the bundle folder as the program starts it:
// videos made by the ffmpeg program, SWF movies built byte by byte.
#include "platform/bundle.h"
#include "platform/tasks.h"
#include "support/testenv.h"
#include "swfbuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <random>

using namespace bw::test;

namespace {

// Runs the tool by its path in the bundle folder and hands back the whole result, so that each
// test can judge the exit code, the crash flag and standard error for itself. One run may take two
// minutes.
bw::TaskResult runSwfRender(const QStringList &arguments)
{
    bw::TaskOptions options;
    options.timeoutMs = 120000;
    return bw::runTask(bw::Bundle::resourcePath(QStringLiteral("swfrender")), arguments, options);
}

// Runs the ffmpeg program quietly; true when it made the file.
bool ffmpeg(const QStringList &arguments, const QString &output)
{
    // A missing program gives false without recording a failure; the callers' ASSERT_TRUE turns
    // that into one.
    const std::optional<QString> program = bw::findExecutable(QStringLiteral("ffmpeg"));
    if (!program)
        return false;
    bw::TaskOptions options;
    options.timeoutMs = 120000;
    // "-nostdin" keeps ffmpeg from reading the terminal and "-y" overwrites an old file without
    // asking. The output path goes last, because ffmpeg applies options to the file name that
    // follows them.
    const bw::TaskResult result = bw::runTask(
        *program,
        QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")}
            + arguments + QStringList{output},
        options);
    // ADD_FAILURE records ffmpeg's own error text but does not leave the function, so the caller
    // still gets its false.
    if (!result.succeeded())
        ADD_FAILURE() << "ffmpeg: " << result.standardError.toStdString();
    // A successful exit is not enough: an output that is missing or empty counts as failure too.
    return result.succeeded() && QFileInfo(output).size() > 0;
}

// Averages qGray over the pixels: 0 is all black, 255 all white. An image without pixels would
// divide zero by zero, so callers check the size or isNull() first.
double meanGray(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (double(image.width()) * image.height());
}

// Compares red, green and blue one by one and ignores alpha. The tolerance is for JPEG, which does
// not keep colours exactly: at 40, a red of 215 still passes for 255 and 214 does not.
bool closeTo(QRgb pixel, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance
           && std::abs(qGreen(pixel) - expected.green()) <= tolerance
           && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

class SwfRenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool shows up as
        // this one message and not as a string of failed runs.
        ASSERT_TRUE(QFileInfo(bw::Bundle::resourcePath(QStringLiteral("swfrender"))).isExecutable())
            << "the tool belongs in the bundle folder: " << bw::Bundle::folder().toStdString();
        folder = bw::test::makeTempFolder(QStringLiteral("swfrender"));
    }
    QString folder;
};

} // namespace

// ---- Videos ---------------------------------------------------------------------------------------

TEST_F(SwfRenderToolTest, VideosGiveAPictureOfTheirSize)
{
    // Checked up front because ffmpeg() says nothing when the program is missing; without this,
    // the first case would fail with no reason given.
    ASSERT_TRUE(bw::findExecutable(QStringLiteral("ffmpeg")))
        << "the ffmpeg program (scripts/bootstrap) makes the videos";
    struct Case
    {
        const char *name;
        QString file;
        QStringList ffmpegArgs;
        QString output;
        QSize size;
        QByteArray format;
    };
    const QStringList testsrc320 = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc=size=320x240:rate=25:duration=2")};
    // The wide case stores 160x120 pixels, and setsar=2 makes each twice as wide as it is high.
    // The picture must have the display size: 160 x 2 = 320 across, with the 120 lines unchanged.
    const Case cases[] = {
        {"FLV", QStringLiteral("clip.flv"), testsrc320 + QStringList{QStringLiteral("-c:v"), QStringLiteral("flv")},
         QStringLiteral("clip.jpg"), QSize(320, 240), "jpeg"},
        {"FLV to a PNG picture", QStringLiteral("clip2.flv"),
         testsrc320 + QStringList{QStringLiteral("-c:v"), QStringLiteral("flv")}, QStringLiteral("clip2.png"),
         QSize(320, 240), "png"},
        {"MP4 with wide pixels: display size",
         QStringLiteral("wide.mp4"),
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=size=160x120:rate=25:duration=1,setsar=2"), QStringLiteral("-c:v"),
          QStringLiteral("mpeg4")},
         QStringLiteral("wide.jpg"),
         QSize(320, 120),
         "jpeg"},
        {"SWF holding a video and no bitmap",
         QStringLiteral("video.swf"),
         {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=size=176x144:rate=25:duration=1"), QStringLiteral("-c:v"), QStringLiteral("flv")},
         QStringLiteral("video.jpg"),
         QSize(176, 144),
         "jpeg"},
    };
    for (const Case &c : cases) {
        // Adds the case name to each failure below. The ASSERT macros still end the whole test, so
        // the cases after a fatal failure do not run.
        SCOPED_TRACE(c.name);
        const QString movie = folder + QLatin1Char('/') + c.file;
        ASSERT_TRUE(ffmpeg(c.ffmpegArgs, movie));
        const QString output = folder + QLatin1Char('/') + c.output;
        const bw::TaskResult result = runSwfRender({movie, QStringLiteral("-o"), output});
        ASSERT_TRUE(result.succeeded()) << result.standardError.toStdString();
        QImageReader reader(output);
        // Qt looks at the data as well as the file name, so a JPEG written under a ".png" name
        // fails here.
        EXPECT_EQ(reader.format(), c.format);
        EXPECT_EQ(reader.size(), c.size);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull());
        EXPECT_GT(meanGray(image), 60) << "the test pattern is bright";
    }
}

TEST_F(SwfRenderToolTest, BlackStartIsPassedOver)
{
    struct Case
    {
        const char *name;
        QString filter;
        bool black;
    };
    // The first filter makes two clips of 1.5 seconds and joins them with concat: two segments,
    // one video stream, no audio. At 25 frames a second some 37 black frames come first, so a tool
    // that took the first frame would give a black picture.
    const Case cases[] = {
        {"black for a second and a half, then the pattern",
         QStringLiteral(
             "color=c=black:size=160x120:rate=25:duration=1.5[a];testsrc=size=160x120:rate=25:duration=1.5[b];"
             "[a][b]concat=n=2:v=1:a=0"),
         false},
        {"black throughout: the black picture", QStringLiteral("color=c=black:size=160x120:rate=25:duration=2"), true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the second name raises n, so a movie and its picture share a number: dark0.flv goes
        // with dark0.jpg.
        const QString movie = folder + QStringLiteral("/dark%1.flv").arg(n);
        const QString output = folder + QStringLiteral("/dark%1.jpg").arg(n++);
        ASSERT_TRUE(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), c.filter,
                            QStringLiteral("-c:v"), QStringLiteral("flv")},
                           movie));
        const bw::TaskResult result = runSwfRender({movie, QStringLiteral("-o"), output});
        ASSERT_TRUE(result.succeeded()) << result.standardError.toStdString();
        const QImage image(output);
        // A picture that did not load has the size 0x0 and stops here, before meanGray() would
        // divide by its pixel count.
        ASSERT_EQ(image.size(), QSize(160, 120));
        // The two limits leave a gap on purpose wide enough to tell the cases apart: a mean of 40
        // fails both ways.
        if (c.black)
            EXPECT_LT(meanGray(image), 20);
        else
            EXPECT_GT(meanGray(image), 60);
    }
}

// ---- SWF movies -----------------------------------------------------------------------------------

TEST_F(SwfRenderToolTest, SwfBitmapIsWritten)
{
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0);
    // Green in both halves, a colour that no case expects, so picking this bitmap by mistake fails
    // on the colours as well as the size.
    const QByteArray small = losslessTag(1, 8, 8, halves(8, 8, green, green));
    const QByteArray large = losslessTag(2, 64, 48, halves(64, 48, red, blue));
    // Left half fully transparent, right half opaque blue.
    const QByteArray seeThrough = losslessTag(3, 40, 20, halves(40, 20, qRgba(0, 0, 0, 0), blue), true);
    struct Case
    {
        const char *name;
        QByteArray movie;
        QString output;
        QSize size;
        QColor left, right;
        bool exact;
    };
    // In the first case the large bitmap stands between two small ones, so neither the first nor
    // the last place wins: 64 x 48 = 3072 pixels against 64. In the last case the transparent
    // pixels have black colour values, so merely dropping the alpha would give black on the left
    // where white is expected.
    const Case cases[] = {
        {"largest of several, PNG exactly", swfMovie({small, large, small}), QStringLiteral("a.png"), QSize(64, 48),
         red, blue, true},
        {"largest of several, JPEG", swfMovie({small, large}), QStringLiteral("b.jpg"), QSize(64, 48), red, blue,
         false},
        {"zlib-compressed movie", swfMovie({large}, true), QStringLiteral("c.png"), QSize(64, 48), red, blue, true},
        {"transparency lies on white in a JPEG", swfMovie({seeThrough}), QStringLiteral("d.jpg"), QSize(40, 20),
         Qt::white, blue, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString movie = folder + QStringLiteral("/m%1.swf").arg(n++);
        ASSERT_TRUE(writeFile(movie, c.movie));
        const QString output = folder + QLatin1Char('/') + c.output;
        const bw::TaskResult result = runSwfRender({movie, QStringLiteral("-o"), output});
        ASSERT_TRUE(result.succeeded()) << result.standardError.toStdString();
        // In RGB32 pixel() reports an alpha of 255, as QColor::rgb() does. Without the conversion
        // the exact comparison could fail on alpha alone.
        const QImage image = QImage(output).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), c.size);
        const int w = image.width(), h = image.height();
        // PNG loses nothing, so every pixel is compared right up to the colour edge: at width 64,
        // columns 0 to 31 are left and 32 to 63 right.
        if (c.exact) {
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(image.pixel(x, y), (x < w / 2 ? c.left : c.right).rgb()) << x << "," << y;
        } else {
            // JPEG smears colours near the edge between the halves, so only points away from it
            // are tested. At 64x48 the edge is at x = 32 and the points are (1,1), (16,24) and
            // (1,46) here, then (62,1), (48,24) and (62,46).
            for (const QPoint p : {QPoint(1, 1), QPoint(w / 4, h / 2), QPoint(1, h - 2)})
                EXPECT_TRUE(closeTo(image.pixel(p), c.left)) << p.x() << "," << p.y();
            for (const QPoint p : {QPoint(w - 2, 1), QPoint(3 * w / 4, h / 2), QPoint(w - 2, h - 2)})
                EXPECT_TRUE(closeTo(image.pixel(p), c.right)) << p.x() << "," << p.y();
        }
    }
    // One picture for each case, a.png to d.jpg. A new case that writes its own file must raise
    // this count.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg")}, QDir::Files).size(), 4)
        << "written by way of temporary files: nothing else is left";
}

TEST_F(SwfRenderToolTest, FailsWithoutAPictureAndWritesNothing)
{
    QByteArray garbage;
    // The fixed seed gives the same 4096 bytes in every run, so a failure can be repeated.
    std::mt19937 random(99);
    for (int i = 0; i < 4096; ++i)
        garbage += char(random() & 0xFF);
    const QByteArray bitmap = losslessTag(1, 4, 4, halves(4, 4, qRgb(1, 2, 3), qRgb(4, 5, 6)));
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // The damaged bitmap claims 9x9 pixels but has just the two letters "xx" for data. The cut
    // movie keeps 9 bytes, one more than the signature, version and length fields of an SWF header
    // take up.
    const Case cases[] = {
        {"SWF without bitmaps", swfMovie({swfTag(9, QByteArray("\xFF\xFF\xFF", 3)), swfTag(1, QByteArray())})},
        {"SWF whose only bitmap is damaged",
         swfMovie({swfTag(20, le16(1) + QByteArray(1, char(5)) + le16(9) + le16(9) + "xx")})},
        {"LZMA-compressed SWF", QByteArray("ZWS\x0A", 4) + le32(200) + garbage.left(100)},
        {"SWF cut in its header", swfMovie({bitmap}).left(9)},
        {"compressed SWF with a garbage body", QByteArray("CWS\x0A", 4) + le32(5000) + garbage},
        {"garbage", garbage},
        {"empty file", QByteArray()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString movie = folder + QStringLiteral("/bad%1.swf").arg(n);
        const QString output = folder + QStringLiteral("/bad%1.jpg").arg(n++);
        ASSERT_TRUE(writeFile(movie, c.bytes));
        const bw::TaskResult result = runSwfRender({movie, QStringLiteral("-o"), output});
        // The tool must start, end by itself with an error code and put its name in the message. A
        // crash is no accepted way to refuse a movie.
        EXPECT_TRUE(result.started);
        EXPECT_FALSE(result.crashed);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.standardError.contains("swfrender: ")) << result.standardError.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
    }

    // The usage cases need a movie that works, so that a failure comes from the arguments or paths
    // and not from the movie's bytes.
    const QString good = folder + QStringLiteral("/good.swf");
    ASSERT_TRUE(writeFile(good, swfMovie({bitmap})));
    const QString out = folder + QStringLiteral("/out.jpg");
    struct Usage
    {
        const char *name;
        QStringList args;
    };
    const Usage usages[] = {
        {"no arguments", {}},
        {"no output", {good}},
        {"-o without a path", {good, QStringLiteral("-o")}},
        {"two movies", {good, good, QStringLiteral("-o"), out}},
        {"missing movie", {folder + QStringLiteral("/missing.flv"), QStringLiteral("-o"), out}},
        {"output folder missing", {good, QStringLiteral("-o"), folder + QStringLiteral("/no/such/out.jpg")}},
    };
    for (const Usage &u : usages) {
        SCOPED_TRACE(u.name);
        const bw::TaskResult result = runSwfRender(u.args);
        EXPECT_FALSE(result.crashed);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_TRUE(result.standardError.contains("swfrender: "));
        // The path is shared by all the usage cases, so a file made by one of them would also fail
        // the later ones.
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    // Shows that the refusals above were not caused by this movie or this output path. It has to
    // come after the loop, which expects the output not to exist.
    ASSERT_TRUE(runSwfRender({good, QStringLiteral("-o"), out}).succeeded()) << "the same movie and output do work";
}
