#include "swfpage.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace bw::swfpage {

namespace {

constexpr int kMaxSide = 1 << 30; // a frame side that still fits the rectangle's 31-bit fields
constexpr int kMaxEdge = 65535;   // the longest straight edge one shape record holds

// Tag codes used by a page movie.
enum Tag : int {
    End = 0,
    ShowFrame = 1,
    DefineShape = 2,
    SetBackgroundColor = 9,
    DefineBitsJPEG2 = 21,
    PlaceObject2 = 26,
    FileAttributes = 69,
};

class BitWriter
{
public:
    void bits(std::uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (m_used == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1u)
                m_bytes.back() |= std::uint8_t(0x80u >> m_used);
            m_used = (m_used + 1) % 8;
        }
    }
    void signedBits(int value, int count)
    {
        bits(std::uint32_t(value) & ((count == 32) ? ~0u : ((1u << count) - 1)), count);
    }
    void align() { m_used = 0; }
    void u8(int v)
    {
        align();
        m_bytes.push_back(std::uint8_t(v));
    }
    void u16(int v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v)
    {
        u16(int(v & 0xFFFF));
        u16(int(v >> 16));
    }
    void append(const std::vector<std::uint8_t> &data)
    {
        align();
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    }
    const std::vector<std::uint8_t> &bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    int m_used = 0; // bits used in the last byte
};

// The fewest bits that hold every value as a signed field.
int signedWidth(std::initializer_list<long long> values)
{
    int width = 1;
    for (long long v : values) {
        int n = 1;
        while (!(v >= -(1ll << (n - 1)) && v < (1ll << (n - 1))))
            ++n;
        width = std::max(width, n);
    }
    return width;
}

void writeRect(BitWriter &w, int xMin, int xMax, int yMin, int yMax)
{
    const int n = signedWidth({xMin, xMax, yMin, yMax});
    w.align();
    w.bits(std::uint32_t(n), 5);
    w.signedBits(xMin, n);
    w.signedBits(xMax, n);
    w.signedBits(yMin, n);
    w.signedBits(yMax, n);
    w.align();
}

void writeTag(BitWriter &out, int code, const std::vector<std::uint8_t> &body)
{
    if (body.size() < 0x3F && code != DefineBitsJPEG2) {
        out.u16((code << 6) | int(body.size()));
    } else {
        out.u16((code << 6) | 0x3F);
        out.u32(std::uint32_t(body.size()));
    }
    out.append(body);
}

// A straight edge along one axis, in pieces no longer than one record holds.
void writeEdge(BitWriter &w, bool vertical, int length)
{
    while (length != 0) {
        const int piece = std::clamp(length, -kMaxEdge, kMaxEdge);
        const int n = std::max(2, signedWidth({piece}));
        w.bits(1, 1);                    // edge record
        w.bits(1, 1);                    // straight
        w.bits(std::uint32_t(n - 2), 4); // bits per delta, less two
        w.bits(0, 1);                    // not a general line
        w.bits(vertical ? 1 : 0, 1);
        w.signedBits(piece, n);
        length -= piece;
    }
}

std::vector<std::uint8_t> shapeBody(int shapeId, int bitmapId, const PageMovie &movie)
{
    BitWriter w;
    w.u16(shapeId);
    writeRect(w, 0, movie.frameWidth, 0, movie.frameHeight);
    // One fill style: the bitmap, clipped, stretched from pixels to the frame (16.16 scale).
    w.u8(1);
    w.u8(0x41);
    w.u16(bitmapId);
    const long long scaleX = (long long)movie.frameWidth * 65536 / movie.pictureWidth;
    const long long scaleY = (long long)movie.frameHeight * 65536 / movie.pictureHeight;
    const int scaleBits = signedWidth({scaleX, scaleY});
    w.bits(1, 1); // has scale
    w.bits(std::uint32_t(scaleBits), 5);
    w.signedBits(int(scaleX), scaleBits);
    w.signedBits(int(scaleY), scaleBits);
    w.bits(0, 1); // no rotation
    w.bits(1, 5); // translation in 1-bit fields: none
    w.signedBits(0, 1);
    w.signedBits(0, 1);
    w.align();
    w.u8(0);    // no line styles
    w.u8(0x10); // one fill bit, no line bits
    // Move to the origin with fill style 1, go round the frame, end.
    w.bits(0, 1);       // not an edge
    w.bits(0b00101, 5); // flags: fill style 1, move to
    w.bits(1, 5);
    w.signedBits(0, 1);
    w.signedBits(0, 1);
    w.bits(1, 1); // fill style 1
    writeEdge(w, false, movie.frameWidth);
    writeEdge(w, true, movie.frameHeight);
    writeEdge(w, false, -movie.frameWidth);
    writeEdge(w, true, -movie.frameHeight);
    w.bits(0, 6); // end of shape
    w.align();
    return w.bytes();
}

bool zlibCompress(const std::vector<std::uint8_t> &in, std::vector<std::uint8_t> &out)
{
    uLongf size = compressBound(uLong(in.size()));
    out.resize(size);
    if (compress2(out.data(), &size, in.data(), uLong(in.size()), Z_BEST_COMPRESSION) != Z_OK)
        return false;
    out.resize(size);
    return true;
}

// The first `want` bytes of a zlib stream (fewer when it ends sooner); nullopt when damaged.
std::optional<std::vector<std::uint8_t>> inflateStart(const std::uint8_t *bytes, std::size_t size, std::size_t want)
{
    std::vector<std::uint8_t> out(want);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = const_cast<Bytef *>(bytes);
    z.avail_in = uInt(std::min<std::size_t>(size, 1u << 30));
    z.next_out = out.data();
    z.avail_out = uInt(want);
    int rc = Z_OK;
    while (z.avail_out > 0 && rc == Z_OK)
        rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = want - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return std::nullopt;
    out.resize(got);
    return out;
}

// The first `want` bytes of the LZMA stream of a "ZWS" movie: 5 property bytes, then the data.
std::optional<std::vector<std::uint8_t>> lzmaStart(const std::uint8_t *bytes, std::size_t size, std::size_t want)
{
    if (size < 5)
        return std::nullopt;
    // liblzma reads the older stand-alone form: the properties, the unpacked size (unknown), the data.
    std::vector<std::uint8_t> in(bytes, bytes + 5);
    in.insert(in.end(), 8, 0xFF);
    in.insert(in.end(), bytes + 5, bytes + size);
    lzma_stream z = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&z, 64u << 20) != LZMA_OK)
        return std::nullopt;
    std::vector<std::uint8_t> out(want);
    z.next_in = in.data();
    z.avail_in = in.size();
    z.next_out = out.data();
    z.avail_out = want;
    lzma_ret rc = LZMA_OK;
    while (z.avail_out > 0 && rc == LZMA_OK) {
        const std::size_t before = z.avail_in + z.avail_out;
        rc = lzma_code(&z, z.avail_in ? LZMA_RUN : LZMA_FINISH);
        if (rc == LZMA_OK && z.avail_in + z.avail_out == before)
            break; // no progress: the data ran out
    }
    const std::size_t got = want - z.avail_out;
    lzma_end(&z);
    if (rc != LZMA_OK && rc != LZMA_STREAM_END && rc != LZMA_BUF_ERROR && got < want)
        return std::nullopt;
    out.resize(got);
    return out;
}

std::optional<FrameRect> readRect(const std::uint8_t *bytes, std::size_t size)
{
    if (size < 1)
        return std::nullopt;
    const int n = bytes[0] >> 3;
    const std::size_t needed = (5 + 4 * std::size_t(n) + 7) / 8;
    if (size < needed)
        return std::nullopt;
    std::size_t bit = 5;
    const auto field = [&]() {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
        if (n > 0 && (v >> (n - 1)) & 1u) // sign-extend
            v |= ~0u << (n - 1);
        return std::int32_t(v);
    };
    FrameRect r;
    r.xMin = field();
    r.xMax = field();
    r.yMin = field();
    r.yMax = field();
    return r;
}

std::uint32_t le32(const std::uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

} // namespace

std::vector<std::uint8_t> writePageMovie(const PageMovie &movie)
{
    if (movie.frameWidth <= 0 || movie.frameHeight <= 0 || movie.frameWidth > kMaxSide || movie.frameHeight > kMaxSide
        || movie.pictureWidth <= 0 || movie.pictureHeight <= 0 || movie.jpeg.empty() || movie.version < 1
        || movie.version > 255)
        return {};
    // A picture so much smaller than its frame that the scale would not fit its field.
    if ((long long)movie.frameWidth / movie.pictureWidth >= (1 << 14)
        || (long long)movie.frameHeight / movie.pictureHeight >= (1 << 14))
        return {};

    const int bitmapId = 1;
    const int shapeId = 2;
    BitWriter body;
    writeRect(body, 0, movie.frameWidth, 0, movie.frameHeight);
    body.u16(1 << 8); // one frame a second (8.8)
    body.u16(1);      // one frame
    if (movie.version >= 8)
        writeTag(body, FileAttributes, {0, 0, 0, 0});
    writeTag(body, SetBackgroundColor, {0xFF, 0xFF, 0xFF});
    {
        std::vector<std::uint8_t> bits{std::uint8_t(bitmapId & 0xFF), std::uint8_t(bitmapId >> 8)};
        bits.insert(bits.end(), movie.jpeg.begin(), movie.jpeg.end());
        writeTag(body, DefineBitsJPEG2, bits);
    }
    writeTag(body, DefineShape, shapeBody(shapeId, bitmapId, movie));
    // Place the shape at depth 1, untransformed.
    writeTag(body, PlaceObject2, {0x02, 1, 0, std::uint8_t(shapeId & 0xFF), std::uint8_t(shapeId >> 8)});
    writeTag(body, ShowFrame, {});
    writeTag(body, End, {});

    const std::vector<std::uint8_t> &plain = body.bytes();
    BitWriter out;
    out.u8(movie.compressed ? 'C' : 'F');
    out.u8('W');
    out.u8('S');
    out.u8(movie.version);
    out.u32(std::uint32_t(8 + plain.size()));
    if (movie.compressed) {
        std::vector<std::uint8_t> packed;
        if (!zlibCompress(plain, packed))
            return {};
        out.append(packed);
    } else {
        out.append(plain);
    }
    return out.bytes();
}

std::optional<MovieHeader> readMovieHeader(const std::uint8_t *bytes, std::size_t size)
{
    if (!bytes || size < 9 || bytes[1] != 'W' || bytes[2] != 'S')
        return std::nullopt;
    MovieHeader header;
    header.signature = char(bytes[0]);
    header.version = bytes[3];
    header.fileLength = le32(bytes + 4);
    constexpr std::size_t kRectMax = 17; // 5 + 4 x 31 bits
    std::optional<std::vector<std::uint8_t>> start;
    switch (header.signature) {
    case 'F':
        start = std::vector<std::uint8_t>(bytes + 8, bytes + std::min(size, 8 + kRectMax));
        break;
    case 'C':
        start = inflateStart(bytes + 8, size - 8, kRectMax);
        break;
    case 'Z':
        if (size < 12)
            return std::nullopt;
        start = lzmaStart(bytes + 12, size - 12, kRectMax);
        break;
    default:
        return std::nullopt;
    }
    if (!start)
        return std::nullopt;
    const auto rect = readRect(start->data(), start->size());
    if (!rect)
        return std::nullopt;
    header.frame = *rect;
    return header;
}

} // namespace bw::swfpage
