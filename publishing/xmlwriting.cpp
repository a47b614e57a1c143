#include "xmlwriting.h"

#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <algorithm>

namespace bw::xml {

namespace {

// Whether XML can carry the character, a surrogate aside.
bool carried(char16_t u)
{
    return (u >= 0x20 && u != 0xFFFE && u != 0xFFFF) || u == 0x09 || u == 0x0A || u == 0x0D;
}

// Where the character at i goes with the one after it: 2 for a surrogate pair, 1 for a
// character XML can carry, 0 for one it cannot.
qsizetype keptAt(const QChar *chars, qsizetype i, qsizetype size)
{
    const char16_t u = chars[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < size && chars[i + 1].isLowSurrogate())
        return 2;
    return !QChar::isSurrogate(u) && carried(u) ? 1 : 0;
}

constexpr qsizetype kBlock = 32;

// How many whole blocks at the start of the text hold only characters XML carries and no
// surrogates, in characters: a test without a branch per character.
qsizetype plainBlocks(const QChar *chars, qsizetype size)
{
    qsizetype i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        // Counted rather than or-ed: the count is what the compiler turns into vector code.
        int odd = 0;
        for (qsizetype j = 0; j < kBlock; ++j) {
            const char16_t u = chars[i + j].unicode();
            odd += ((u < 0x20) & (u != 0x09) & (u != 0x0A) & (u != 0x0D)) | (u >= 0xD800);
        }
        if (odd > 0)
            break;
    }
    return i;
}

} // namespace

QString clean(const QString &text)
{
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    // Most texts lose nothing: they are answered as they are, without a copy.
    qsizetype i = 0;
    for (bool dropped = false; i < size && !dropped;) {
        i += plainBlocks(chars + i, size - i);
        // Then a block with something to look at (or the last, short one) character by character.
        for (const qsizetype end = std::min(size, i + kBlock); i < end;) {
            const qsizetype kept = keptAt(chars, i, size);
            if ((dropped = kept == 0))
                break;
            i += kept;
        }
    }
    if (i == size && size > 0)
        return text;
    QString out;
    out.reserve(size);
    out.append(chars, i);
    while (i < size) {
        const qsizetype kept = keptAt(chars, i, size);
        out.append(chars + i, kept);
        i += std::max<qsizetype>(kept, 1);
    }
    return out;
}

QByteArray document(const QString &root, const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    xml.writeStartElement(root);
    body(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return bw::files::writeReplacing(path, bytes, error);
}

} // namespace bw::xml
