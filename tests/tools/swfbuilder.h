#pragma once
// SWF movies put together byte by byte for the tests.

#include <QByteArray>
#include <QList>
#include <QRgb>

#include <zlib.h>

namespace bw::test {

inline QByteArray le16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char((v >> 8) & 0xFF));
}
inline QByteArray le32(quint32 v)
{
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

inline QByteArray zlibbed(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
             uLong(data.size()));
    out.resize(qsizetype(size));
    return out;
}

// One tag, always in the long form (any length).
inline QByteArray swfTag(int code, const QByteArray &body)
{
    return le16((code << 6) | 0x3F) + le32(quint32(body.size())) + body;
}

// A movie of the given tags, closed by the end tag: "FWS", or "CWS" with the body compressed.
inline QByteArray swfMovie(const QList<QByteArray> &tags, bool compressed = false, int version = 10)
{
    // An empty frame rectangle (field size 0), 24 frames a second, one frame.
    QByteArray body = QByteArray(1, '\0') + le16(24 << 8) + le16(1);
    for (const QByteArray &t : tags)
        body += t;
    body += le16(0);
    QByteArray out = compressed ? QByteArray("CWS") : QByteArray("FWS");
    out += char(version);
    out += le32(quint32(8 + body.size()));
    out += compressed ? zlibbed(body) : body;
    return out;
}

// DefineBitsLossless (format 5: 32-bit pixels) or, with alpha, DefineBitsLossless2 (premultiplied).
inline QByteArray losslessTag(int id, int width, int height, const QList<QRgb> &pixels, bool alpha = false)
{
    QByteArray raw;
    for (QRgb p : pixels) {
        const int a = alpha ? qAlpha(p) : 0;
        const auto pre = [&](int c) { return alpha ? (c * qAlpha(p) + 127) / 255 : c; };
        raw += char(a);
        raw += char(pre(qRed(p)));
        raw += char(pre(qGreen(p)));
        raw += char(pre(qBlue(p)));
    }
    const QByteArray body = le16(id) + QByteArray(1, char(5)) + le16(width) + le16(height) + zlibbed(raw);
    return swfTag(alpha ? 36 : 20, body);
}

// A picture of two colours: the left half and the right half.
inline QList<QRgb> halves(int width, int height, QRgb left, QRgb right)
{
    QList<QRgb> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.append(x < width / 2 ? left : right);
    return out;
}

} // namespace bw::test
