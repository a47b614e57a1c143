/*
 * Builds the locked file in memory and returns its bytes. The owner entry is made first, because
 * the file key hashes it; the user entry and the key of the content stream then come from the file
 * key. After that the five objects are appended in number order, followed by the cross-reference
 * table and the trailer. The identifier and the permissions are both hashed into the key and
 * written to the file, so the two places must agree.
 */
#pragma once
// A one-page PDF locked with a user password (standard security handler, revision 2: 40-bit
// RC4), its left half filled with one colour and its right half with another.

#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QString>

namespace bw::test {

// RC4 undoes itself: the same call with the same key decrypts. The key must not be empty, since
// its size is a divisor below.
inline QByteArray rc4(const QByteArray &key, const QByteArray &data)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), '\0');
    for (int n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(static_cast<unsigned char>(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

// With text: one line of it (ASCII) drawn in Helvetica near the top.
inline QByteArray makeLockedPdf(const QString &userPassword, double width, double height, const QColor &left,
                                const QColor &right, const QByteArray &text = QByteArray())
{
    const QByteArray pad = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    // "right" keeps its 5 bytes and takes 27 from the pad; an empty password becomes the pad
    // alone.
    const auto padded = [&](const QByteArray &pw) { return (pw + pad).left(32); };
    const auto md5 = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Md5); };
    const QByteArray id = md5("bramwick locked test pdf");
    const qint32 permissions = -4;
    const QByteArray owner = rc4(md5(padded("owner secret")).left(5), padded(userPassword.toUtf8()));
    QByteArray p(4, '\0');
    // Low byte first, as the key hash wants it: -4 gives FC FF FF FF.
    for (int i = 0; i < 4; ++i)
        p[i] = char((quint32(permissions) >> (8 * i)) & 0xFF);
    const QByteArray key = md5(padded(userPassword.toUtf8()) + owner + p + id).left(5);
    // A reader derives the key from the password it is given and compares this entry, which is how
    // a wrong password is noticed.
    const QByteArray user = rc4(key, pad);

    const auto rgb = [](const QColor &c) {
        return QByteArray::number(c.redF(), 'f', 3) + ' ' + QByteArray::number(c.greenF(), 'f', 3) + ' '
               + QByteArray::number(c.blueF(), 'f', 3) + " rg ";
    };
    const QByteArray w = QByteArray::number(width, 'f', 2);
    const QByteArray h = QByteArray::number(height, 'f', 2);
    const QByteArray half = QByteArray::number(width / 2, 'f', 2);
    QByteArray content =
        rgb(left) + "0 0 " + half + ' ' + h + " re f " + rgb(right) + half + " 0 " + half + ' ' + h + " re f\n";
    // Sets black first, because the right half's colour is still active. The baseline lies 40
    // points below the top: 360.00 for a height of 400.
    if (!text.isEmpty())
        content += "0 0 0 rg BT /F1 14 Tf 20 " + QByteArray::number(height - 40, 'f', 2) + " Td (" + text + ") Tj ET\n";
    // The content stream is object 4: its key mixes in the object and generation numbers.
    const QByteArray objectKey = md5(key + QByteArray::fromHex("040000") + QByteArray::fromHex("0000")).left(10);
    const QByteArray stream = rc4(objectKey, content);

    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    // Numbers follow the order of the calls. The stream must stay fourth, as its key was made for
    // object 4, and the encryption dictionary fifth, as the trailer names it.
    const auto object = [&](const QByteArray &body) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + ' ' + h
           + "] /Contents 4 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
             ">> >>");
    object("<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    object("<< /Filter /Standard /V 1 /R 2 /O <" + owner.toHex() + "> /U <" + user.toHex() + "> /P "
           + QByteArray::number(permissions) + " >>");
    const qsizetype xref = pdf.size();
    // Entry 0 heads the free list, so five objects make six entries. Each entry must be exactly 20
    // bytes, hence the blank before the newline.
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R /Encrypt 5 0 R /ID [<"
           + id.toHex() + "> <" + id.toHex() + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace bw::test
