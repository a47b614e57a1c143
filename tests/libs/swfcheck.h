#pragma once
// Reading back the SWF pages we write, for the tests: the tags in order, the page shape, and
// the page picture (through the movie page renderer's own SWF reader).

#include "swfbitmap.h"

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

namespace bw::test {

struct SwfTagInfo
{
    int code = 0;
    QByteArray body;
};

// The uncompressed body after the 8-byte header ("FWS"; "CWS" is inflated).
inline std::optional<QByteArray> swfBody(const QByteArray &movie)
{
    if (movie.size() < 8)
        return std::nullopt;
    if (movie.startsWith("FWS"))
        return movie.mid(8);
    if (movie.startsWith("CWS")) {
        const quint32 length =
            quint8(movie[4]) | quint8(movie[5]) << 8 | quint8(movie[6]) << 16 | quint32(quint8(movie[7])) << 24;
        QByteArray sized(4, '\0');
        for (int i = 0; i < 4; ++i)
            sized[i] = char(((length - 8) >> (24 - 8 * i)) & 0xFF);
        const QByteArray inflated = qUncompress(sized + movie.mid(8));
        return inflated.isEmpty() ? std::nullopt : std::optional<QByteArray>(inflated);
    }
    return std::nullopt;
}

class BitReader
{
public:
    explicit BitReader(const QByteArray &bytes, qsizetype offset = 0) : m_bytes(bytes), m_bit(offset * 8) {}
    quint32 bits(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i, ++m_bit) {
            if (m_bit / 8 >= m_bytes.size()) {
                m_overrun = true;
                return 0;
            }
            v = (v << 1) | ((quint8(m_bytes[m_bit / 8]) >> (7 - m_bit % 8)) & 1u);
        }
        return v;
    }
    qint32 sbits(int n)
    {
        quint32 v = bits(n);
        if (n > 0 && n < 32 && ((v >> (n - 1)) & 1u))
            v |= ~0u << n;
        return qint32(v);
    }
    void align() { m_bit = (m_bit + 7) / 8 * 8; }
    int u8()
    {
        align();
        return int(bits(8));
    }
    int u16()
    {
        const int lo = u8();
        return lo | (u8() << 8);
    }
    qsizetype bytePos() const { return m_bit / 8; }
    bool overrun() const { return m_overrun; }

private:
    const QByteArray &m_bytes;
    qint64 m_bit;
    bool m_overrun = false;
};

// The tags after the frame rectangle, rate and count, up to and with End.
inline std::vector<SwfTagInfo> swfTags(const QByteArray &body)
{
    std::vector<SwfTagInfo> tags;
    BitReader r(body);
    const int n = int(r.bits(5));
    r.bits(4 * n);
    r.align();
    qsizetype pos = r.bytePos() + 4;
    while (pos + 2 <= body.size()) {
        const int head = quint8(body[pos]) | quint8(body[pos + 1]) << 8;
        pos += 2;
        qsizetype length = head & 0x3F;
        if (length == 0x3F) {
            if (pos + 4 > body.size())
                break;
            length = qsizetype(quint8(body[pos]) | quint8(body[pos + 1]) << 8 | quint8(body[pos + 2]) << 16
                               | quint32(quint8(body[pos + 3])) << 24);
            pos += 4;
        }
        if (pos + length > body.size())
            break;
        tags.push_back({head >> 6, body.mid(pos, length)});
        pos += length;
        if (tags.back().code == 0)
            break;
    }
    return tags;
}

struct PageShape
{
    int shapeId = 0;
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0; // the shape's bounds, twips
    int fillType = -1;
    int bitmapId = -1;
    double scaleX = 0, scaleY = 0;                                // the bitmap matrix
    int pathLeft = 0, pathRight = 0, pathTop = 0, pathBottom = 0; // extent of the drawn path
    bool closed = false;                                          // the path ends where it started
    bool filled = false;                                          // drawn with fill style 1
    bool ok = false;
};

// Reads a DefineShape body made of one fill style and straight edges.
inline PageShape readPageShape(const QByteArray &body)
{
    PageShape s;
    BitReader r(body);
    s.shapeId = r.u16();
    const int n = int(r.bits(5));
    s.xMin = r.sbits(n);
    s.xMax = r.sbits(n);
    s.yMin = r.sbits(n);
    s.yMax = r.sbits(n);
    if (r.u8() != 1)
        return s;
    s.fillType = r.u8();
    s.bitmapId = r.u16();
    if (r.bits(1)) {
        const int sb = int(r.bits(5));
        s.scaleX = r.sbits(sb) / 65536.0;
        s.scaleY = r.sbits(sb) / 65536.0;
    }
    if (r.bits(1)) {
        const int rb = int(r.bits(5));
        r.bits(2 * rb);
    }
    const int tb = int(r.bits(5));
    r.sbits(tb);
    r.sbits(tb);
    if (r.u8() != 0) // line styles
        return s;
    const int counts = r.u8();
    const int fillBits = counts >> 4;
    const int lineBits = counts & 0xF;
    int x = 0, y = 0, startX = 0, startY = 0;
    for (int guard = 0; guard < 10000 && !r.overrun(); ++guard) {
        if (r.bits(1) == 0) {
            const int flags = int(r.bits(5));
            if (flags == 0) {
                s.closed = x == startX && y == startY;
                s.ok = !r.overrun();
                return s;
            }
            if (flags & 1) {
                const int mb = int(r.bits(5));
                x = startX = r.sbits(mb);
                y = startY = r.sbits(mb);
            }
            if (flags & 2)
                r.bits(fillBits);
            if (flags & 4)
                s.filled = r.bits(fillBits) == 1;
            if (flags & 8)
                r.bits(lineBits);
            if (flags & 16)
                return s; // new styles: not a page shape
        } else {
            if (r.bits(1) == 0)
                return s; // curves: not a page shape
            const int nb = int(r.bits(4)) + 2;
            if (r.bits(1)) {
                x += r.sbits(nb);
                y += r.sbits(nb);
            } else if (r.bits(1)) {
                y += r.sbits(nb);
            } else {
                x += r.sbits(nb);
            }
            s.pathLeft = std::min(s.pathLeft, x);
            s.pathRight = std::max(s.pathRight, x);
            s.pathTop = std::min(s.pathTop, y);
            s.pathBottom = std::max(s.pathBottom, y);
        }
    }
    return s;
}

// The page picture carried by a movie, decoded; a null image when it has none.
inline QImage swfPicture(const QByteArray &movie)
{
    const swf::Movie read =
        swf::readMovie(reinterpret_cast<const std::uint8_t *>(movie.constData()), std::size_t(movie.size()));
    const int index = swf::largestBitmap(read.bitmaps);
    if (!read.ok || index < 0 || read.bitmaps[std::size_t(index)].kind != swf::BitmapKind::Jpeg)
        return {};
    const auto &data = read.bitmaps[std::size_t(index)].data; // a whole JPEG file
    return QImage::fromData(reinterpret_cast<const uchar *>(data.data()), qsizetype(data.size()), "JPEG");
}

} // namespace bw::test
