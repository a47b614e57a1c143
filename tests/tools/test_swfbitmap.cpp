// The SWF reader on its own: movies built byte by byte, real JPEG data made with Qt.
#include "swfbitmap.h"
#include "swfbuilder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <random>

using namespace bw::swf;
using namespace bw::test;

namespace {

// Passes the length along with the pointer, since movies contain zero bytes and cannot be read as
// C strings.
Movie read(const QByteArray &bytes)
{
    return readMovie(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
}

// Turns the char values into unsigned bytes for comparison with decoded data: 0x80 becomes 128
// even where char is signed.
std::vector<std::uint8_t> bytesOf(const QByteArray &b)
{
    return {b.begin(), b.end()};
}

QByteArray jpegOf(const QImage &image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // High quality keeps the flat colours close enough to the originals for the checks on decoded
    // pixels.
    writer.setQuality(95);
    writer.write(image);
    return out;
}

// The halves meet at w / 2, rounded down: a width of 7 gives 3 columns of the left colour and 4 of
// the right.
QImage twoColours(int w, int h, QColor left, QColor right)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x < w / 2 ? left : right).rgb());
    return image;
}

// A real JPEG split as SWF movies store it: the tables (quantisation and Huffman) apart
// from the image, each with its own start and end markers.
std::pair<QByteArray, QByteArray> splitJpeg(const QByteArray &jpeg)
{
    // Both parts begin with a start marker of their own, so the walk starts at 2, behind the one
    // in the source.
    QByteArray tables("\xFF\xD8", 2), image("\xFF\xD8", 2);
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size()) {
        const uchar marker = uchar(jpeg[pos + 1]);
        const int length = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
        // From the start of scan on, the data is no longer a chain of segments with lengths. The
        // rest is copied whole, and it brings the end marker with it, which is why just the tables
        // get one added below.
        if (marker == 0xDA) {
            image += jpeg.mid(pos);
            break;
        }
        (marker == 0xDB || marker == 0xC4 ? tables : image) += jpeg.mid(pos, 2 + length);
        // A segment's length counts its own two bytes but not the two of the marker: a length of
        // 67 means 69 bytes in the file.
        pos += 2 + length;
    }
    tables += QByteArray("\xFF\xD9", 2);
    return {tables, image};
}

// Builds the body of a lossless tag from raw bytes, where losslessTag() starts from pixels. The
// caller lays out colour table, rows and padding, so a test can also give a wrong amount of data
// or an unknown format.
QByteArray losslessBody(int id, int format, int w, int h, const QByteArray &raw, int tableSize = -1)
{
    QByteArray body = le16(id) + QByteArray(1, char(format)) + le16(w) + le16(h);
    // The byte holds the number of colours less one, so a table of 3 is stored as 2. With the
    // default of -1 the byte is left out, as in the formats without a table.
    if (tableSize >= 0)
        body += char(tableSize - 1);
    return body + zlibbed(raw);
}

} // namespace

// ---- Containers ---------------------------------------------------------------------------------

TEST(SwfReaderTest, ContainersAndTheirFaults)
{
    const QByteArray bitmap = losslessTag(1, 4, 2, halves(4, 2, qRgb(255, 0, 0), qRgb(0, 0, 255)));
    QByteArray noise; // does not compress
    // The fixed seed gives the same noise on each run. Because its 2000 bytes do not shrink,
    // cutting 300 bytes off the end of the compressed movie stays inside the second tag and leaves
    // the bitmap before it whole.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i)
        noise += char(random() & 0xFF);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool ok;
        size_t bitmaps;
    };
    // Damage to the container makes the reading fail, while a cut among the tags keeps what came
    // before it. Cut at 40 bytes, the movie has 13 bytes of header and 6 of tag header, leaving 21
    // for a body that needs more. In the short header, 0xF8 starts with five set bits, a field
    // size of 31: the rectangle would need 5 + 4 * 31 = 129 bits, and one byte is there.
    const Case cases[] = {
        {"uncompressed", swfMovie({bitmap}), true, 1},
        {"zlib-compressed", swfMovie({bitmap}, true), true, 1},
        {"no bitmap", swfMovie({swfTag(9, QByteArray("\xFF\xFF\xFF", 3))}), true, 0},
        {"LZMA-compressed", QByteArray("ZWS\x0A", 4) + le32(100) + QByteArray(40, 'x'), false, 0},
        {"not a movie", QByteArray("GIF89a this is not a movie at all"), false, 0},
        {"too short", QByteArray("FWS"), false, 0},
        {"header cut short", QByteArray("FWS\x0A", 4) + le32(30) + QByteArray(1, char(0xF8)), false, 0},
        {"compressed body is garbage", QByteArray("CWS\x0A", 4) + le32(100) + QByteArray(60, 'x'), false, 0},
        {"tag longer than the movie", swfMovie({bitmap}).left(40), true, 0},
        {"bitmap kept before a cut", swfMovie({bitmap, swfTag(21, QByteArray(500, 'j'))}).left(120), true, 1},
        {"compressed and cut short", swfMovie({bitmap, swfTag(21, le16(2) + noise)}, true).chopped(300), true, 1},
        {"uncompressed with a wrong length in the header",
         [&] {
             // The length field follows three bytes of signature and one of version. A length of 9
             // would end inside the frame rectangle data, yet the bitmap is expected, so the
             // reader must go by the bytes it was given.
             QByteArray b = swfMovie({bitmap});
             b.replace(4, 4, le32(9));
             return b;
         }(),
         true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = read(c.bytes);
        EXPECT_EQ(movie.ok, c.ok) << movie.error;
        // An error text has to be present exactly when the reading failed.
        EXPECT_EQ(movie.ok, movie.error.empty());
        EXPECT_EQ(movie.bitmaps.size(), c.bitmaps);
    }
    EXPECT_EQ(read(swfMovie({bitmap}, false, 7)).version, 7);
}

TEST(SwfReaderTest, LargestBitmapIsChosen)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<int, int>> sizes;
        int largest;
    };
    // The result is an index into the list, or -1 for an empty one. An area of 5 * 5 = 25 beats 20
    // * 1 = 20, and of three bitmaps with area 16 the first is kept.
    const Case cases[] = {
        {"none", {}, -1},
        {"one", {{3, 3}}, 0},
        {"largest last", {{2, 2}, {3, 3}, {10, 10}}, 2},
        {"largest first", {{10, 10}, {3, 3}}, 0},
        {"by area, not width", {{20, 1}, {5, 5}}, 1},
        {"first of equals", {{4, 4}, {2, 8}, {8, 2}}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bitmap> bitmaps;
        for (auto [w, h] : c.sizes) {
            // The choice is made on width and height, so the bitmaps need no data.
            Bitmap b;
            b.width = w;
            b.height = h;
            bitmaps.push_back(b);
        }
        EXPECT_EQ(largestBitmap(bitmaps), c.largest);
    }
}

// ---- Lossless bitmaps ---------------------------------------------------------------------------

TEST(SwfReaderTest, LosslessFormatsDecodeToPixels)
{
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    // The expected pixels are not premultiplied, unlike the stored ones with alpha, and those of
    // tags without alpha are opaque.
    struct Case
    {
        const char *name;
        int tag;
        QByteArray body;
        int width, height;
        std::vector<std::uint32_t> pixels;
    };
    // 5 x 2 colour-mapped: rows of 5 indexes padded to 8 bytes.
    const QByteArray rgbTable = QByteArray("\xFF\x00\x00"
                                           "\x00\x00\xFF"
                                           "\xFF\xFF\xFF",
                                           9);
    // Index 7 lies past the table of three and must come out as opaque black. The padding of the
    // first row is 0 and of the second 9: a reader that forgot it would start the second row with
    // three reds.
    const QByteArray indexes = QByteArray("\x00\x01\x02\x00\x07"
                                          "\x00\x00\x00",
                                          8)
                               + QByteArray("\x02\x02\x01\x01\x00"
                                            "\x09\x09\x09",
                                            8);
    // With alpha: premultiplied RGBA entries: red, half-transparent blue, nothing.
    const QByteArray rgbaTable = QByteArray("\xFF\x00\x00\xFF"
                                            "\x00\x00\x80\x80"
                                            "\x00\x00\x00\x00",
                                            12);
    // 3 x 1 of 15-bit pixels (big-endian, 0RRRRRGGGGGBBBBB), padded to 8 bytes.
    const QByteArray pix15 = QByteArray("\x7C\x00"
                                        "\x03\xE0"
                                        "\x00\x1F"
                                        "\x00\x00",
                                        8);
    // 2 x 1 of 32-bit pixels with alpha, premultiplied: opaque green, half-transparent white.
    const QByteArray argb = QByteArray("\xFF\x00\xFF\x00"
                                       "\x80\x80\x80\x80",
                                       8);
    // Stored colours are divided by their alpha: a blue of 128 at alpha 128 gives 128 * 255 / 128
    // = 255. In 15 bits, 0x7C00 sets the five red bits, and 31 of 31 becomes 255. In the 32-bit
    // case without alpha the first byte is 0, and the pixel must still be opaque.
    const Case cases[] = {
        {"colour-mapped, padded rows",
         20,
         losslessBody(1, 3, 5, 2, rgbTable + indexes, 3),
         5,
         2,
         {red, blue, white, red, qRgb(0, 0, 0), white, white, blue, blue, red}},
        {"colour-mapped with alpha",
         36,
         losslessBody(1, 3, 3, 1, rgbaTable + QByteArray("\x00\x01\x02\x00", 4), 3),
         3,
         1,
         {red, qRgba(0, 0, 255, 128), 0}},
        {"15-bit", 20, losslessBody(1, 4, 3, 1, pix15), 3, 1, {red, qRgb(0, 255, 0), blue}},
        {"32-bit",
         20,
         losslessBody(1, 5, 2, 1,
                      QByteArray("\x00\xFF\x00\x00"
                                 "\x00\x01\x02\x03",
                                 8)),
         2,
         1,
         {red, qRgb(1, 2, 3)}},
        {"32-bit with alpha", 36, losslessBody(1, 5, 2, 1, argb), 2, 1, {qRgb(0, 255, 0), qRgba(255, 255, 255, 128)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = read(swfMovie({swfTag(c.tag, c.body)}));
        // Has to stop the test when it fails, since the next line takes the first element.
        ASSERT_EQ(movie.bitmaps.size(), 1u);
        const Bitmap &b = movie.bitmaps[0];
        EXPECT_EQ(b.kind, BitmapKind::Lossless);
        EXPECT_EQ(b.width, c.width);
        EXPECT_EQ(b.height, c.height);
        std::string error;
        const auto pixels = decodeLossless(b, &error);
        ASSERT_TRUE(pixels) << error;
        EXPECT_EQ(*pixels, c.pixels);
    }
}

TEST(SwfReaderTest, DamagedLosslessBitmapsAreRefused)
{
    // listed tells where the damage is noticed: true when the header is sound and decoding fails,
    // false when the reader must leave the bitmap out of the movie.
    struct Case
    {
        const char *name;
        QByteArray tag;
        bool listed;
    };
    // Eight bytes are two pixels of 32 bits, so a size of 2 x 2, which needs 16, comes up short.
    // The huge bitmap would need 65535 * 65535 * 4 bytes, about 17 GB, and has to be refused
    // before memory is taken for it.
    const QByteArray twoPixels("\x00\xFF\x00\x00\x00\x00\xFF\x00", 8);
    const Case cases[] = {
        {"pixels short of the size", swfTag(20, losslessBody(1, 5, 2, 2, twoPixels)), true},
        {"not zlib at all", swfTag(20, le16(1) + QByteArray(1, char(5)) + le16(2) + le16(1) + "garbage!"), true},
        {"zero width", swfTag(20, losslessBody(1, 5, 0, 1, twoPixels)), false},
        {"unknown format", swfTag(20, losslessBody(1, 7, 2, 1, twoPixels)), false},
        {"15-bit with alpha does not exist", swfTag(36, losslessBody(1, 4, 2, 1, twoPixels)), false},
        {"header cut short", swfTag(20, le16(1) + QByteArray(1, char(5)) + le16(2)), false},
        {"huge", swfTag(20, losslessBody(1, 5, 65535, 65535, twoPixels)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = read(swfMovie({c.tag}));
        // A bad bitmap does not make the movie bad: it stays ok with or without the entry.
        ASSERT_TRUE(movie.ok);
        ASSERT_EQ(movie.bitmaps.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            std::string error;
            EXPECT_FALSE(decodeLossless(movie.bitmaps[0], &error));
            EXPECT_FALSE(error.empty());
        }
    }
}

// ---- JPEG bitmaps -------------------------------------------------------------------------------

TEST(SwfReaderTest, JpegBitmapsBecomePlainJpegFiles)
{
    const QImage picture = twoColours(48, 32, Qt::red, Qt::blue);
    const QByteArray jpeg = jpegOf(picture);
    const auto [tables, image] = splitJpeg(jpeg);
    // An end marker directly followed by a start marker, which some movies have in front of the
    // real stream. A decoder that stopped at the first end marker would find no picture.
    const QByteArray strayPair("\xFF\xD9\xFF\xD8", 4);

    struct Case
    {
        const char *name;
        QList<QByteArray> tags;
    };
    // The same picture is wrapped in six ways, with character id 3 throughout. DefineBits holds no
    // tables, so the tag with the tables comes before it. In JPEG3 the length equals the JPEG size
    // and nothing follows, which means no alpha; JPEG4 has two more bytes between length and data.
    const Case cases[] = {
        {"JPEG2, one stream", {swfTag(21, le16(3) + jpeg)}},
        {"JPEG2, with the stray end-and-start pair in front", {swfTag(21, le16(3) + strayPair + jpeg)}},
        {"JPEG2, tables and image in one tag", {swfTag(21, le16(3) + tables + image)}},
        {"DefineBits with the movie's tables", {swfTag(8, tables), swfTag(6, le16(3) + image)}},
        {"JPEG3 without alpha data", {swfTag(35, le16(3) + le32(quint32(jpeg.size())) + jpeg)}},
        {"JPEG4", {swfTag(90, le16(3) + le32(quint32(jpeg.size())) + le16(0) + jpeg)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = read(swfMovie(c.tags));
        ASSERT_EQ(movie.bitmaps.size(), 1u);
        const Bitmap &b = movie.bitmaps[0];
        EXPECT_EQ(b.kind, BitmapKind::Jpeg);
        EXPECT_EQ(b.characterId, 3);
        EXPECT_EQ(b.width, 48);
        EXPECT_EQ(b.height, 32);
        // Qt decodes the result as an independent check that tables and image were joined into a
        // complete file.
        const QImage decoded =
            QImage::fromData(QByteArray(reinterpret_cast<const char *>(b.data.data()), qsizetype(b.data.size())));
        ASSERT_EQ(decoded.size(), QSize(48, 32));
        // The colours meet at x 24. Columns 5 and 42 are 19 and 18 pixels away, clear of the blur
        // JPEG leaves at an edge.
        EXPECT_GT(qRed(decoded.pixel(5, 16)), 200);
        EXPECT_GT(qBlue(decoded.pixel(42, 16)), 200);
    }
}

TEST(SwfReaderTest, JpegAlphaPlaneAndOtherEncodings)
{
    const QByteArray jpeg = jpegOf(twoColours(4, 2, Qt::red, Qt::blue));
    // One byte for each of the 4 x 2 pixels. The length in front of the JPEG tells the reader
    // where the compressed alpha begins.
    const QByteArray alpha("\x00\x40\x80\xFF\xFF\xFF\xFF\xFF", 8);
    const Movie withAlpha = read(swfMovie({swfTag(35, le16(1) + le32(quint32(jpeg.size())) + jpeg + zlibbed(alpha))}));
    ASSERT_EQ(withAlpha.bitmaps.size(), 1u);
    const auto plane = decodeAlpha(withAlpha.bitmaps[0]);
    ASSERT_TRUE(plane);
    EXPECT_EQ(*plane, bytesOf(alpha));

    // Three alpha bytes for eight pixels: the bitmap stays in the list, but its alpha must be
    // refused and not filled up.
    const Movie shortAlpha =
        read(swfMovie({swfTag(35, le16(1) + le32(quint32(jpeg.size())) + jpeg + zlibbed(alpha.left(3)))}));
    ASSERT_EQ(shortAlpha.bitmaps.size(), 1u);
    EXPECT_FALSE(decodeAlpha(shortAlpha.bitmaps[0]));

    // Newer movies put PNG (or GIF) data in the JPEG tags.
    QByteArray png;
    {
        // The block closes the buffer before the bytes are used in the tags.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        twoColours(7, 5, Qt::green, Qt::yellow).save(&buffer, "PNG");
    }
    // Only the signature and the size of 9 x 6 are real, the rest is zeros. The case passes when
    // the reader takes the size from the header without decoding.
    const QByteArray gif = QByteArray("GIF89a") + le16(9) + le16(6) + QByteArray(20, '\0');
    struct Case
    {
        const char *name;
        QByteArray tag;
        BitmapKind kind;
        int w, h;
    };
    // The PNG in JPEG3 is followed by compressed alpha data, which the reader has to drop.
    const Case cases[] = {
        {"PNG in JPEG2", swfTag(21, le16(2) + png), BitmapKind::Png, 7, 5},
        {"PNG in JPEG3", swfTag(35, le16(2) + le32(quint32(png.size())) + png + zlibbed("xx")), BitmapKind::Png, 7, 5},
        {"GIF in JPEG2", swfTag(21, le16(2) + gif), BitmapKind::Gif, 9, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Movie movie = read(swfMovie({c.tag}));
        ASSERT_EQ(movie.bitmaps.size(), 1u);
        EXPECT_EQ(movie.bitmaps[0].kind, c.kind);
        EXPECT_EQ(movie.bitmaps[0].width, c.w);
        EXPECT_EQ(movie.bitmaps[0].height, c.h);
        EXPECT_TRUE(movie.bitmaps[0].alphaZlib.empty()) << "PNG and GIF carry their own transparency";
    }
}

TEST(SwfReaderTest, NotJpegDataIsNoBitmap)
{
    const QByteArray jpeg = jpegOf(twoColours(8, 8, Qt::red, Qt::blue));
    struct Case
    {
        const char *name;
        QByteArray data;
    };
    // The second case ends right before the start of scan marker, so its segments are whole but no
    // image data follows.
    const Case cases[] = {
        {"text", QByteArray("hello, this is not a picture")},
        {"JPEG without its scan", jpeg.left(jpeg.indexOf(QByteArray("\xFF\xDA", 2)))},
        {"segment longer than the data", jpeg.left(30)},
        {"empty", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Tries the data on the function itself and then inside a movie, where the refusal must
        // leave the list empty.
        EXPECT_FALSE(
            normalizeJpeg(reinterpret_cast<const std::uint8_t *>(c.data.constData()), std::size_t(c.data.size())));
        EXPECT_TRUE(read(swfMovie({swfTag(21, le16(1) + c.data)})).bitmaps.empty());
    }
}

// ---- Damage -------------------------------------------------------------------------------------

TEST(SwfReaderTest, RandomDamageNeverCrashes)
{
    const QByteArray jpeg = jpegOf(twoColours(16, 16, Qt::red, Qt::blue));
    const auto [tables, image] = splitJpeg(jpeg);
    // One movie with several kinds of bitmap, so that the damage reaches different decoders. The
    // colour-mapped one has 3 * 3 bytes of table and two rows of 5 padded to 8, and the alpha
    // plane has 16 * 16 = 256 bytes.
    const QList<QByteArray> tags = {
        losslessTag(1, 6, 4, halves(6, 4, qRgb(1, 2, 3), qRgb(4, 5, 6))),
        losslessTag(2, 3, 3, halves(3, 3, qRgba(9, 9, 9, 99), qRgb(4, 5, 6)), true),
        swfTag(20, losslessBody(3, 3, 5, 2, QByteArray(3 * 3, 'c') + QByteArray(16, '\x01'), 3)),
        swfTag(8, tables),
        swfTag(6, le16(4) + image),
        swfTag(35, le16(5) + le32(quint32(jpeg.size())) + jpeg + zlibbed(QByteArray(256, '\x80'))),
    };
    // The seed is fixed, so a failing round comes back on the next run.
    std::mt19937 random(20240611);
    for (bool compressed : {false, true}) {
        const QByteArray whole = swfMovie(tags, compressed);
        for (int round = 0; round < 1500; ++round) {
            QByteArray bytes = whole;
            // 0 cuts the movie short, 1 overwrites bytes behind the three of the signature, and 2
            // may hit the signature as well.
            const int damage = int(random() % 3);
            if (damage == 0) {
                // The new size runs from 0 to one less than the whole, so an empty movie can occur
                // too.
                bytes.truncate(qsizetype(random() % std::uint32_t(bytes.size())));
            } else {
                // One to eight bytes are overwritten. The new value is random and may equal the
                // old one, so a round can leave the movie unchanged.
                const int flips = 1 + int(random() % 8);
                for (int i = 0; i < flips; ++i) {
                    // Keep the signature now and then, so that the damage reaches the tags.
                    const qsizetype at = (damage == 1 ? 3 : 0) + qsizetype(random() % std::uint32_t(bytes.size() - 3));
                    bytes[at] = char(random() & 0xFF);
                }
            }
            const Movie movie = read(bytes);
            for (const Bitmap &b : movie.bitmaps) {
                // Whatever the damage, a bitmap without pixels must not be listed.
                EXPECT_GT(b.area(), 0);
                // Starts at the expected count, so a decoder that refuses damaged data passes. The
                // check below fails when decoding succeeds with a number of pixels or alpha bytes
                // other than width times height.
                std::size_t decoded = std::size_t(b.area());
                if (b.kind == BitmapKind::Lossless) {
                    if (const auto pixels = decodeLossless(b))
                        decoded = pixels->size();
                } else if (const auto alpha = decodeAlpha(b)) {
                    decoded = alpha->size();
                }
                EXPECT_EQ(decoded, std::size_t(b.area()));
            }
        }
    }
}
