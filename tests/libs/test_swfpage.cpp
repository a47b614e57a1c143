// The SWF page writer and the frame-size reader on their own: what a page movie holds, read
// back tag by tag and through the movie renderer's reader, and the frame of FWS, CWS and ZWS
// movies, including damaged ones.
#include "swfcheck.h"
#include "swfpage.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <lzma.h>

using namespace bw;
using bw::swfpage::MovieHeader;
using bw::swfpage::PageMovie;

namespace {

// Encodes in memory with Qt's JPEG plug-in and copies the bytes into the vector type that
// PageMovie takes. JPEG is lossy, so the tests compare the decoded colours with thresholds and not
// with exact values.
std::vector<std::uint8_t> jpegOf(const QImage &image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return {bytes.begin(), bytes.end()};
}

// The split column is width / 2 in whole numbers: a width of 7 gives three left columns and four
// right ones, and a width of 1 gives no left column at all.
QImage twoColours(int width, int height, QColor left, QColor right)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, x < width / 2 ? left : right);
    return image;
}

// Makes a copy, so the vector that writePageMovie returns may be a temporary. A refused movie, an
// empty vector, becomes an empty array.
QByteArray bytesOf(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// An empty QByteArray still has a non-null constData(), so it tests a size of zero; the null
// pointer needs a call of its own.
std::optional<MovieHeader> header(const QByteArray &b)
{
    return swfpage::readMovieHeader(reinterpret_cast<const std::uint8_t *>(b.constData()), std::size_t(b.size()));
}

// The same movie as "ZWS": the body packed with LZMA (properties, then the raw stream).
QByteArray toZws(const QByteArray &fws)
{
    // The first eight bytes (signature, version, length) are never packed in any kind of movie;
    // only what follows them goes through the encoder. The input must therefore be an uncompressed
    // "FWS" movie.
    const QByteArray body = fws.mid(8);
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&z, &options) != LZMA_OK)
        return {};
    // The output never grows during encoding, so the spare 1024 bytes must cover the 13 header
    // bytes and whatever JPEG data gains when it does not shrink.
    QByteArray packed(body.size() + 1024, '\0');
    z.next_in = reinterpret_cast<const uint8_t *>(body.constData());
    z.avail_in = std::size_t(body.size());
    z.next_out = reinterpret_cast<uint8_t *>(packed.data());
    z.avail_out = std::size_t(packed.size());
    // All the input is there from the start, so each call may ask to finish. The loop ends on
    // LZMA_STREAM_END, and on any error too, since both differ from LZMA_OK.
    while (lzma_code(&z, LZMA_FINISH) == LZMA_OK) {}
    // avail_out is what the encoder left unused at the end of the array.
    packed.resize(packed.size() - qsizetype(z.avail_out));
    lzma_end(&z);
    // The stand-alone form: 5 property bytes, 8 size bytes, the stream. A "ZWS" movie keeps
    // the properties and the stream, with the stream's length in front.
    const QByteArray props = packed.left(5);
    const QByteArray stream = packed.mid(13);
    QByteArray out = "ZWS";
    out += fws[3];
    // The length field is copied unchanged, because it counts the unpacked movie in every kind.
    // That is why the reader test expects fws.size() for all three.
    out += fws.mid(4, 4);
    // Counts the stream alone, without the five property bytes, and is written low byte first: 300
    // becomes 2C 01 00 00.
    const quint32 n = quint32(stream.size());
    for (int i = 0; i < 4; ++i)
        out += char((n >> (8 * i)) & 0xFF);
    return out + props + stream;
}

} // namespace

TEST(SwfPageWriter, PageMovieHoldsFramePictureAndShape)
{
    struct Case
    {
        const char *what;
        int pictureWidth, pictureHeight;
        int frameWidth, frameHeight; // twips
        bool compressed;
        int version;
    };
    // At twenty twips a pixel 595 x 842 gives 11900 x 16840. A straight edge record holds a signed
    // 17-bit distance, at most 65535, so sides of 80000 and 70000 must each be split over several
    // records.
    const Case cases[] = {
        {"A4 at 72 dpi, twenty twips a pixel", 595, 842, 11900, 16840, false, 10},
        {"compressed", 595, 842, 11900, 16840, true, 10},
        {"odd sizes", 7, 3, 140, 60, false, 10},
        {"one pixel", 1, 1, 20, 20, true, 10},
        {"sides longer than one edge record holds", 4000, 3500, 80000, 70000, false, 10},
        {"picture stretched over a frame of another shape", 100, 50, 4000, 3000, false, 10},
        {"old version without file attributes", 40, 30, 800, 600, false, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PageMovie movie;
        movie.frameWidth = c.frameWidth;
        movie.frameHeight = c.frameHeight;
        movie.pictureWidth = c.pictureWidth;
        movie.pictureHeight = c.pictureHeight;
        movie.jpeg = jpegOf(twoColours(c.pictureWidth, c.pictureHeight, Qt::red, Qt::blue));
        movie.compressed = c.compressed;
        movie.version = c.version;
        const QByteArray bytes = bytesOf(swfpage::writePageMovie(movie));
        ASSERT_FALSE(bytes.isEmpty());

        const auto h = header(bytes);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->signature, c.compressed ? 'C' : 'F');
        EXPECT_EQ(h->version, c.version);
        EXPECT_EQ(h->frame.xMin, 0);
        EXPECT_EQ(h->frame.yMin, 0);
        EXPECT_EQ(h->frame.width(), c.frameWidth);
        EXPECT_EQ(h->frame.height(), c.frameHeight);

        const auto body = test::swfBody(bytes);
        ASSERT_TRUE(body.has_value());
        // The length is the eight header bytes plus the unpacked body, so it matches the size of
        // the file only when the movie is not compressed.
        EXPECT_EQ(h->fileLength, quint32(8 + body->size())) << "the header gives the uncompressed length";
        if (!c.compressed) {
            EXPECT_EQ(h->fileLength, quint32(bytes.size()));
        }

        const auto tags = test::swfTags(*body);
        std::vector<int> codes;
        for (const auto &t : tags)
            codes.push_back(t.code);
        // The codes in file order: background colour, JPEG picture, shape, placement, show frame,
        // end. Order matters, as a character must be defined before another tag uses it: the shape
        // fills itself with the picture, and the placement names the shape.
        std::vector<int> expected{9, 21, 2, 26, 1, 0};
        // The file attributes tag belongs to version 8 and later and has to be the first tag; the
        // version 6 case expects none.
        if (c.version >= 8)
            expected.insert(expected.begin(), 69);
        EXPECT_EQ(codes, expected);

        for (const auto &t : tags) {
            if (t.code == 2) {
                const test::PageShape shape = test::readPageShape(t.body);
                ASSERT_TRUE(shape.ok);
                EXPECT_EQ(shape.fillType, 0x41) << "a clipped bitmap fill";
                EXPECT_EQ(shape.bitmapId, 1);
                // The scale is in twips per pixel, for instance 4000 / 100 = 40 across and 3000 /
                // 50 = 60 down in the stretched case. The tolerance below is one step of the 16.16
                // fixed-point number that stores it.
                EXPECT_DOUBLE_EQ(shape.scaleX, double(c.frameWidth) / c.pictureWidth);
                EXPECT_NEAR(shape.scaleY, double(c.frameHeight) / c.pictureHeight, 1.0 / 65536);
                EXPECT_EQ(shape.xMax, c.frameWidth);
                EXPECT_EQ(shape.yMax, c.frameHeight);
                EXPECT_TRUE(shape.filled);
                EXPECT_TRUE(shape.closed);
                // The drawn outline is checked apart from the declared bounds, so an edge that
                // lost a part when split would show here.
                EXPECT_EQ(shape.pathLeft, 0);
                EXPECT_EQ(shape.pathTop, 0);
                EXPECT_EQ(shape.pathRight, c.frameWidth);
                EXPECT_EQ(shape.pathBottom, c.frameHeight);
            }
            if (t.code == 26) { // place character 2 at depth 1
                // Flag byte 02 says that a character id is present, then come depth 01 00 and id
                // 02 00, low byte first. Without a matrix the shape stays at the origin.
                EXPECT_EQ(t.body.toHex(), QByteArray("0201000200"));
            }
        }

        // The movie renderer's reader finds the picture, left half red, right half blue.
        const QImage picture = test::swfPicture(bytes);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(c.pictureWidth, c.pictureHeight));
        // JPEG codes blocks of 8 x 8 pixels, so in the 7 and 1 pixel wide pictures the colours may
        // run together. The samples lie near the outer edges, far from the border between the
        // halves.
        if (c.pictureWidth >= 8) {
            EXPECT_GT(picture.pixelColor(1, c.pictureHeight / 2).red(), 200);
            EXPECT_GT(picture.pixelColor(c.pictureWidth - 2, c.pictureHeight / 2).blue(), 200);
        }
    }
}

TEST(SwfPageWriter, RefusesWhatCannotBeAMovie)
{
    const std::vector<std::uint8_t> jpeg = jpegOf(twoColours(4, 4, Qt::red, Qt::blue));
    struct Case
    {
        const char *what;
        int frameWidth, frameHeight, pictureWidth, pictureHeight;
        bool withPicture;
    };
    // In the last case the frame alone is within range, but 2^29 twips over one pixel needs a
    // scale that a 16.16 number, which stays below 32768, cannot hold.
    const Case cases[] = {
        {"zero frame width", 0, 20, 1, 1, true},
        {"negative frame height", 20, -20, 1, 1, true},
        {"frame above the rectangle's range", (1 << 30) + 1, 20, 1, 1, true},
        {"no picture size", 20, 20, 0, 1, true},
        {"no picture", 20, 20, 1, 1, false},
        {"picture far too small for its frame", 1 << 29, 20, 1, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PageMovie movie;
        movie.frameWidth = c.frameWidth;
        movie.frameHeight = c.frameHeight;
        movie.pictureWidth = c.pictureWidth;
        movie.pictureHeight = c.pictureHeight;
        if (c.withPicture)
            movie.jpeg = jpeg;
        EXPECT_TRUE(swfpage::writePageMovie(movie).empty());
    }
}

TEST(SwfFrameReader, ReadsAllThreeKindsOfMovie)
{
    PageMovie movie;
    movie.frameWidth = 12345;
    movie.frameHeight = 6789;
    movie.pictureWidth = 30;
    movie.pictureHeight = 20;
    movie.jpeg = jpegOf(twoColours(30, 20, Qt::green, Qt::white));
    const QByteArray fws = bytesOf(swfpage::writePageMovie(movie));
    movie.compressed = true;
    const QByteArray cws = bytesOf(swfpage::writePageMovie(movie));
    const QByteArray zws = toZws(fws);
    // toZws returns an empty array when the encoder cannot start, so this stops the test before
    // the loop.
    ASSERT_TRUE(zws.startsWith("ZWS"));

    for (const QByteArray &bytes : {fws, cws, zws}) {
        SCOPED_TRACE(bytes.left(3).constData());
        const auto h = header(bytes);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->signature, bytes[0]);
        EXPECT_EQ(h->frame.width(), 12345);
        EXPECT_EQ(h->frame.height(), 6789);
        EXPECT_EQ(h->fileLength, quint32(fws.size()));
    }

    // A frame that does not start at the origin, with negative corners, in a hand-made header:
    // 5-bit field size 13, then -100, 900, -20, 480.
    QByteArray rect;
    {
        std::vector<bool> bits;
        // Appends the low n bits of v, highest first. Shifting a negative number keeps its sign,
        // which gives two's complement: -100 in 13 bits is 1111110011100.
        const auto put = [&](int v, int n) {
            for (int i = n - 1; i >= 0; --i)
                bits.push_back((v >> i) & 1);
        };
        put(13, 5);
        for (int v : {-100, 900, -20, 480})
            put(v, 13);
        // 5 + 4 x 13 = 57 bits, so seven zero bits fill up the eighth byte.
        while (bits.size() % 8)
            bits.push_back(false);
        for (std::size_t i = 0; i < bits.size(); i += 8) {
            int b = 0;
            for (int k = 0; k < 8; ++k)
                b = (b << 1) | bits[i + std::size_t(k)];
            rect += char(b);
        }
    }
    // The explicit size of 8 is needed because the literal contains zero bytes, at which a plain
    // conversion would stop.
    const QByteArray offset = QByteArray("FWS\x09\x20\x00\x00\x00", 8) + rect + QByteArray(8, '\0');
    const auto h = header(offset);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->frame.xMin, -100);
    EXPECT_EQ(h->frame.xMax, 900);
    EXPECT_EQ(h->frame.yMin, -20);
    EXPECT_EQ(h->frame.yMax, 480);
    EXPECT_EQ(h->frame.width(), 1000);
    EXPECT_EQ(h->frame.height(), 500);
}

TEST(SwfFrameReader, DamagedInputAnswersNothing)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // In the cut FWS frame, F8 starts with 11111, a field size of 31, so the rectangle needs 5 + 4
    // x 31 = 129 bits and only 16 are there. The last case ends inside the four bytes of the
    // stream's length.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header alone", QByteArray("FWS\x0a", 4)},
        {"other signature", QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13)},
        {"FWS frame cut short", QByteArray("FWS\x0a\x20\x00\x00\x00\xf8\x00", 10)},
        {"CWS with no zlib stream", QByteArray("CWS\x0a\x20\x00\x00\x00", 8) + QByteArray(20, '\x55')},
        {"ZWS with no LZMA stream", QByteArray("ZWS\x0d\x20\x00\x00\x00\x10\x00\x00\x00", 12) + QByteArray(20, '\xff')},
        {"ZWS without properties", QByteArray("ZWS\x0d\x20\x00\x00\x00\x10\x00", 10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(header(c.bytes).has_value());
    }
    EXPECT_FALSE(swfpage::readMovieHeader(nullptr, 100).has_value());
}

TEST(SwfFrameReader, CutOrScrambledMoviesNeverCrash)
{
    PageMovie movie;
    movie.frameWidth = 20000;
    movie.frameHeight = 30000;
    movie.pictureWidth = 10;
    movie.pictureHeight = 15;
    movie.jpeg = jpegOf(twoColours(10, 15, Qt::black, Qt::white));
    const QByteArray fws = bytesOf(swfpage::writePageMovie(movie));
    movie.compressed = true;
    const QByteArray cws = bytesOf(swfpage::writePageMovie(movie));
    const QByteArray zws = toZws(fws);

    // A fixed seed gives the same damage in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (const QByteArray &whole : {fws, cws, zws}) {
        SCOPED_TRACE(whole.left(3).constData());
        // Every cut either answers nothing or the frame of the whole movie.
        for (qsizetype n = 0; n <= std::min<qsizetype>(whole.size(), 200); ++n) {
            // A cut movie may still give an answer, since the frame stands at the very start of
            // the body; but then it must be the right one.
            const auto h = header(whole.left(n));
            if (h) {
                EXPECT_EQ(h->frame.width(), 20000) << n;
                EXPECT_EQ(h->frame.height(), 30000) << n;
            }
        }
        // Scrambled bytes: any answer, no crash (the sanitizers watch the reads).
        for (int round = 0; round < 100; ++round) {
            // Only the start is used, as the frame is read from there. Positions are drawn from 3
            // to 63, which leaves the signature whole, so each kind of movie keeps going through
            // its own branch of the reader.
            QByteArray bytes = whole.left(64);
            for (int k = 0; k < 4; ++k)
                bytes[qsizetype(random.bounded(3, int(bytes.size())))] = char(random.bounded(256));
            (void)header(bytes);
        }
    }
}
