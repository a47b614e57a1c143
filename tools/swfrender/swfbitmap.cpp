#include "swfbitmap.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace bw::swf {

namespace {

// Tags that define or help define bitmaps.
enum TagCode : int {
    kEnd = 0,
    kDefineBits = 6,
    kJpegTables = 8,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
    kDefineBitsJpeg4 = 90,
};

// Bounds-checked reading of little-endian fields.
class Reader
{
public:
    Reader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t remaining() const { return m_size - m_pos; }
    std::size_t position() const { return m_pos; }
    const std::uint8_t *here() const { return m_data + m_pos; }

    bool skip(std::size_t n)
    {
        if (n > remaining())
            return false;
        m_pos += n;
        return true;
    }
    bool u8(int &out)
    {
        if (remaining() < 1)
            return false;
        out = m_data[m_pos++];
        return true;
    }
    bool u16(int &out)
    {
        if (remaining() < 2)
            return false;
        out = m_data[m_pos] | (m_data[m_pos + 1] << 8);
        m_pos += 2;
        return true;
    }
    bool u32(std::uint32_t &out)
    {
        if (remaining() < 4)
            return false;
        out = std::uint32_t(m_data[m_pos]) | (std::uint32_t(m_data[m_pos + 1]) << 8)
              | (std::uint32_t(m_data[m_pos + 2]) << 16) | (std::uint32_t(m_data[m_pos + 3]) << 24);
        m_pos += 4;
        return true;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

int bigEndian16(const std::uint8_t *p)
{
    return (p[0] << 8) | p[1];
}

std::uint32_t bigEndian32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// Inflates a zlib stream into at most maxOut bytes. Answers false when nothing sensible came out;
// a stream that is damaged or cut short after some output keeps that output (and answers true).
bool inflateBounded(const std::uint8_t *in, std::size_t inSize, std::size_t maxOut, std::vector<std::uint8_t> &out)
{
    out.clear();
    if (inSize == 0 || maxOut == 0)
        return false;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return false;
    constexpr std::size_t kChunk = 1u << 20;
    std::size_t inUsed = 0;
    int status = Z_OK;
    while (out.size() < maxOut) {
        const std::size_t before = out.size();
        const std::size_t room = std::min(kChunk, maxOut - before);
        out.resize(before + room);
        const std::size_t inNow = std::min<std::size_t>(inSize - inUsed, 1u << 30);
        zs.next_in = const_cast<Bytef *>(in + inUsed);
        zs.avail_in = uInt(inNow);
        zs.next_out = out.data() + before;
        zs.avail_out = uInt(room);
        status = inflate(&zs, Z_NO_FLUSH);
        inUsed += inNow - zs.avail_in;
        out.resize(before + (room - zs.avail_out));
        if (status == Z_STREAM_END || status != Z_OK)
            break;
        if (out.size() == before && zs.avail_in == 0 && inUsed == inSize)
            break; // input used up, the stream is cut short
    }
    inflateEnd(&zs);
    return !out.empty()
           && (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_DATA_ERROR);
}

bool isPng(const std::uint8_t *p, std::size_t n)
{
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return n >= 8 && std::memcmp(p, sig, 8) == 0;
}

bool isGif(const std::uint8_t *p, std::size_t n)
{
    return n >= 6 && std::memcmp(p, "GIF8", 4) == 0;
}

// An encoded picture (JPEG, PNG or GIF) as a bitmap; false when it is none of these or has no size.
bool encodedBitmap(const std::uint8_t *p, std::size_t n, Bitmap &bitmap)
{
    if (isPng(p, n)) {
        // The first chunk is IHDR: width and height, 4 bytes each, big-endian.
        if (n < 24 || std::memcmp(p + 12, "IHDR", 4) != 0)
            return false;
        const std::uint32_t w = bigEndian32(p + 16), h = bigEndian32(p + 20);
        if (w == 0 || h == 0 || w > 65535 || h > 65535)
            return false;
        bitmap.kind = BitmapKind::Png;
        bitmap.width = int(w);
        bitmap.height = int(h);
        bitmap.data.assign(p, p + n);
        return true;
    }
    if (isGif(p, n)) {
        if (n < 10)
            return false;
        bitmap.kind = BitmapKind::Gif;
        bitmap.width = p[6] | (p[7] << 8);
        bitmap.height = p[8] | (p[9] << 8);
        bitmap.data.assign(p, p + n);
        return bitmap.width > 0 && bitmap.height > 0;
    }
    std::optional<JpegInfo> jpeg = normalizeJpeg(p, n);
    if (!jpeg)
        return false;
    bitmap.kind = BitmapKind::Jpeg;
    bitmap.width = jpeg->width;
    bitmap.height = jpeg->height;
    bitmap.data = std::move(jpeg->file);
    return true;
}

std::uint32_t argb(int a, int r, int g, int b)
{
    return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

// Lossless colours with alpha are stored premultiplied.
std::uint32_t unpremultiplied(int a, int r, int g, int b)
{
    if (a == 0)
        return 0;
    if (a == 255)
        return argb(a, r, g, b);
    const auto un = [a](int c) { return std::min(255, (c * 255 + a / 2) / a); };
    return argb(a, un(r), un(g), un(b));
}

} // namespace

std::optional<JpegInfo> normalizeJpeg(const std::uint8_t *bytes, std::size_t size)
{
    JpegInfo info;
    bool started = false;
    std::size_t pos = 0;
    while (pos + 1 < size) {
        if (bytes[pos] != 0xFF)
            return std::nullopt;
        const int marker = bytes[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xD8) { // start of image: only the first one is kept
            if (!started)
                info.file.insert(info.file.end(), {0xFF, 0xD8});
            started = true;
            pos += 2;
            continue;
        }
        if (marker == 0xD9) { // end of image before the scan: the end of the tables part, or the stray pair
            pos += 2;
            continue;
        }
        if (!started)
            return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a length
            info.file.insert(info.file.end(), bytes + pos, bytes + pos + 2);
            pos += 2;
            continue;
        }
        if (pos + 4 > size)
            return std::nullopt;
        const std::size_t length = std::size_t(bigEndian16(bytes + pos + 2));
        if (length < 2 || pos + 2 + length > size)
            return std::nullopt;
        const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameHeader) {
            if (length < 7)
                return std::nullopt;
            info.height = bigEndian16(bytes + pos + 5);
            info.width = bigEndian16(bytes + pos + 7);
        }
        if (marker == 0xDA) { // start of scan: the rest is the image data, kept as it is
            info.file.insert(info.file.end(), bytes + pos, bytes + size);
            if (info.width <= 0 || info.height <= 0)
                return std::nullopt;
            return info;
        }
        info.file.insert(info.file.end(), bytes + pos, bytes + pos + 2 + length);
        pos += 2 + length;
    }
    return std::nullopt; // no scan: no picture
}

Movie readMovie(const std::uint8_t *bytes, std::size_t size, const Limits &limits)
{
    Movie movie;
    if (!bytes || size < 8) {
        movie.error = "too short to be an SWF movie";
        return movie;
    }
    const bool plain = std::memcmp(bytes, "FWS", 3) == 0;
    const bool zlibbed = std::memcmp(bytes, "CWS", 3) == 0;
    if (std::memcmp(bytes, "ZWS", 3) == 0) {
        movie.error = "LZMA-compressed SWF movies are not supported";
        return movie;
    }
    if (!plain && !zlibbed) {
        movie.error = "not an SWF movie";
        return movie;
    }
    movie.version = bytes[3];
    Reader header(bytes + 4, 4);
    std::uint32_t fileLength = 0;
    header.u32(fileLength);
    // The length in the header counts the 8 header bytes. It only bounds what a compressed
    // movie may inflate to; an uncompressed one is read as far as its data goes.
    const std::size_t declared = fileLength >= 8 ? std::size_t(fileLength) - 8 : limits.maxMovieBytes;
    const std::size_t wanted = std::min(declared, limits.maxMovieBytes);

    std::vector<std::uint8_t> inflated;
    const std::uint8_t *body = bytes + 8;
    std::size_t bodySize = std::min(size - 8, limits.maxMovieBytes);
    if (zlibbed) {
        if (!inflateBounded(bytes + 8, size - 8, wanted, inflated)) {
            movie.error = "the compressed SWF movie is damaged";
            return movie;
        }
        body = inflated.data();
        bodySize = inflated.size();
    }

    // The frame rectangle (bit-packed: 5 bits of field size, then four fields), rate and count.
    if (bodySize < 1) {
        movie.error = "the SWF movie has no header";
        return movie;
    }
    const int fieldBits = body[0] >> 3;
    const std::size_t rectBytes = (5 + 4 * std::size_t(fieldBits) + 7) / 8;
    Reader tags(body, bodySize);
    if (!tags.skip(rectBytes) || !tags.skip(4)) {
        movie.error = "the SWF movie's header is cut short";
        return movie;
    }
    movie.ok = true;

    std::vector<std::uint8_t> jpegTables;
    while (tags.remaining() >= 2) {
        int codeAndLength = 0;
        tags.u16(codeAndLength);
        const int code = codeAndLength >> 6;
        std::size_t length = std::size_t(codeAndLength & 0x3F);
        if (length == 0x3F) {
            std::uint32_t longLength = 0;
            if (!tags.u32(longLength))
                break;
            length = longLength;
        }
        if (code == kEnd)
            break;
        if (length > tags.remaining())
            break; // cut short: keep what came before
        const std::uint8_t *tag = tags.here();
        tags.skip(length);

        Reader r(tag, length);
        Bitmap bitmap;
        bitmap.tagCode = code;
        switch (code) {
        case kJpegTables:
            if (jpegTables.empty())
                jpegTables.assign(tag, tag + length);
            break;
        case kDefineBits: {
            if (!r.u16(bitmap.characterId))
                break;
            // The image without its tables: the movie's JPEGTables go in front.
            std::vector<std::uint8_t> whole = jpegTables;
            whole.insert(whole.end(), r.here(), r.here() + r.remaining());
            std::optional<JpegInfo> jpeg = normalizeJpeg(whole.data(), whole.size());
            if (!jpeg)
                break;
            bitmap.kind = BitmapKind::Jpeg;
            bitmap.width = jpeg->width;
            bitmap.height = jpeg->height;
            bitmap.data = std::move(jpeg->file);
            if (bitmap.area() <= limits.maxPixels)
                movie.bitmaps.push_back(std::move(bitmap));
            break;
        }
        case kDefineBitsJpeg2:
            if (r.u16(bitmap.characterId) && encodedBitmap(r.here(), r.remaining(), bitmap)
                && bitmap.area() <= limits.maxPixels)
                movie.bitmaps.push_back(std::move(bitmap));
            break;
        case kDefineBitsJpeg3:
        case kDefineBitsJpeg4: {
            std::uint32_t imageLength = 0;
            int deblocking = 0;
            if (!r.u16(bitmap.characterId) || !r.u32(imageLength) || (code == kDefineBitsJpeg4 && !r.u16(deblocking)))
                break;
            if (imageLength > r.remaining())
                break;
            const std::uint8_t *image = r.here();
            r.skip(imageLength);
            if (!encodedBitmap(image, imageLength, bitmap) || bitmap.area() > limits.maxPixels)
                break;
            // Only a JPEG image has a separate alpha plane; PNG and GIF carry their own.
            if (bitmap.kind == BitmapKind::Jpeg)
                bitmap.alphaZlib.assign(r.here(), r.here() + r.remaining());
            movie.bitmaps.push_back(std::move(bitmap));
            break;
        }
        case kDefineBitsLossless:
        case kDefineBitsLossless2: {
            int format = 0, tableSize = 0;
            if (!r.u16(bitmap.characterId) || !r.u8(format) || !r.u16(bitmap.width) || !r.u16(bitmap.height))
                break;
            bitmap.losslessAlpha = code == kDefineBitsLossless2;
            const bool known = format == 3 || format == 5 || (format == 4 && !bitmap.losslessAlpha);
            if (!known || bitmap.width == 0 || bitmap.height == 0 || bitmap.area() > limits.maxPixels)
                break;
            if (format == 3) {
                if (!r.u8(tableSize))
                    break;
                bitmap.colorTableSize = tableSize + 1;
            }
            bitmap.kind = BitmapKind::Lossless;
            bitmap.losslessFormat = format;
            bitmap.data.assign(r.here(), r.here() + r.remaining());
            movie.bitmaps.push_back(std::move(bitmap));
            break;
        }
        default:
            break;
        }
    }
    return movie;
}

int largestBitmap(const std::vector<Bitmap> &bitmaps)
{
    int best = -1;
    for (std::size_t i = 0; i < bitmaps.size(); ++i)
        if (bitmaps[i].area() > 0 && (best < 0 || bitmaps[i].area() > bitmaps[std::size_t(best)].area()))
            best = int(i);
    return best;
}

std::optional<std::vector<std::uint32_t>> decodeLossless(const Bitmap &bitmap, std::string *error, const Limits &limits)
{
    const auto failure = [error](const char *why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (bitmap.kind != BitmapKind::Lossless || bitmap.width <= 0 || bitmap.height <= 0)
        return failure("not a lossless bitmap");
    if (bitmap.area() > limits.maxPixels)
        return failure("the bitmap is too large");
    const std::size_t w = std::size_t(bitmap.width), h = std::size_t(bitmap.height);

    // Rows of colour indexes and of 15-bit pixels are padded to whole 32-bit words.
    std::size_t tableBytes = 0, rowBytes = 0;
    switch (bitmap.losslessFormat) {
    case 3:
        if (bitmap.colorTableSize < 1 || bitmap.colorTableSize > 256)
            return failure("bad colour table");
        tableBytes = std::size_t(bitmap.colorTableSize) * (bitmap.losslessAlpha ? 4 : 3);
        rowBytes = (w + 3) & ~std::size_t(3);
        break;
    case 4:
        rowBytes = (w * 2 + 3) & ~std::size_t(3);
        break;
    case 5:
        rowBytes = w * 4;
        break;
    default:
        return failure("unknown bitmap format");
    }
    const std::size_t needed = tableBytes + rowBytes * h;
    std::vector<std::uint8_t> raw;
    if (!inflateBounded(bitmap.data.data(), bitmap.data.size(), needed, raw) || raw.size() < needed)
        return failure("the bitmap data is damaged or short");

    std::vector<std::uint32_t> pixels(w * h);
    if (bitmap.losslessFormat == 3) {
        std::uint32_t table[256] = {};
        for (int i = 0; i < bitmap.colorTableSize; ++i) {
            const std::uint8_t *c = raw.data() + std::size_t(i) * (bitmap.losslessAlpha ? 4 : 3);
            table[i] = bitmap.losslessAlpha ? unpremultiplied(c[3], c[0], c[1], c[2]) : argb(255, c[0], c[1], c[2]);
        }
        // An index past the table draws nothing (transparent) or black.
        const std::uint32_t missing = bitmap.losslessAlpha ? 0u : argb(255, 0, 0, 0);
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t *row = raw.data() + tableBytes + y * rowBytes;
            for (std::size_t x = 0; x < w; ++x)
                pixels[y * w + x] = row[x] < bitmap.colorTableSize ? table[row[x]] : missing;
        }
    } else if (bitmap.losslessFormat == 4) {
        const auto wide = [](int v) { return (v << 3) | (v >> 2); };
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t *row = raw.data() + y * rowBytes;
            for (std::size_t x = 0; x < w; ++x) {
                const int v = bigEndian16(row + 2 * x);
                pixels[y * w + x] = argb(255, wide((v >> 10) & 31), wide((v >> 5) & 31), wide(v & 31));
            }
        }
    } else {
        for (std::size_t i = 0; i < w * h; ++i) {
            const std::uint8_t *p = raw.data() + 4 * i;
            pixels[i] = bitmap.losslessAlpha ? unpremultiplied(p[0], p[1], p[2], p[3]) : argb(255, p[1], p[2], p[3]);
        }
    }
    return pixels;
}

std::optional<std::vector<std::uint8_t>> decodeAlpha(const Bitmap &bitmap)
{
    if (bitmap.kind != BitmapKind::Jpeg || bitmap.alphaZlib.empty() || bitmap.area() <= 0)
        return std::nullopt;
    std::vector<std::uint8_t> alpha;
    const std::size_t needed = std::size_t(bitmap.area());
    if (!inflateBounded(bitmap.alphaZlib.data(), bitmap.alphaZlib.size(), needed, alpha) || alpha.size() < needed)
        return std::nullopt;
    return alpha;
}

} // namespace bw::swf
