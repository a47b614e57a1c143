/*
 * Turns file text into the inside of a single-quoted script string, and file names into script
 * identifiers. ScriptPieces cuts UTF-8 bytes into pieces, has escaped() decode and escape each
 * one, and keeps the futures in file order for take() to collect. The pieces are views into the
 * caller's bytes, so those bytes must outlive the object.
 */
#include "publishing/datajsstrings.h"

#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace bw::datajs {

QString scriptName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('_') || c == QLatin1Char('$')
                   ? c
                   : QLatin1Char('_');
    // The empty test comes first because front() needs a character. An empty name becomes "_", and
    // "3d.xml" becomes "_3d_xml".
    if (out.isEmpty() || out.front().isDigit())
        out.prepend(QLatin1Char('_'));
    return out;
}

QString scriptString(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    qsizetype plain = 0; // start of the run not copied yet
    // Copies the plain run before `at`, then the replacement, and starts the next run after the
    // replaced characters. In "a&b", index 1 sends out "a" and "&amp", and "b" waits for the
    // append after the loop.
    const auto escape = [&](qsizetype at, qsizetype length, QStringView with) {
        out.append(QStringView(chars + plain, at - plain));
        out.append(with);
        plain = at + length;
    };
    for (qsizetype i = 0; i < size; ++i) {
        switch (chars[i].unicode()) {
        case u'&':
            escape(i, 1, u"&amp");
            break;
        case u'\'':
            escape(i, 1, u"&apos");
            break;
        case u'\\':
            escape(i, 1, u"\\\\");
            break;
        case u'\n':
            escape(i, 1, u"\\n");
            break;
        case u'\r':
            escape(i, 1, u"\\r");
            break;
        case 0x2028:
            escape(i, 1, u"\\u2028");
            break;
        case 0x2029:
            escape(i, 1, u"\\u2029");
            break;
        case u'<':
            if (i + 8 <= size && chars[i + 1] == u'/'
                && QStringView(chars + i + 2, 6).compare(u"script", Qt::CaseInsensitive) == 0) {
                // Only the slash is escaped: the word keeps its own letters.
                escape(i, 2, u"<\\/");
                // With the loop's own step this passes all eight characters of "</script", while
                // the word stays in the run still to be copied.
                i += 7;
            }
            break;
        default:
            break;
        }
    }
    out.append(QStringView(chars + plain, size - plain));
    return out;
}

ScriptPieces::ScriptPieces(QByteArrayView bytes)
{
    constexpr qsizetype kPiece = 512 * 1024;
    qsizetype start = 0;
    // The body runs at least once, so empty input gives one empty piece rather than none.
    do {
        qsizetype end = std::min(bytes.size(), start + kPiece);
        if (end < bytes.size()) {
            // The search starts at the piece's last byte, so a line break exactly there ends the
            // piece without making it longer. With no line break left, the rest of the bytes form
            // one piece.
            const qsizetype lineBreak = bytes.indexOf('\n', end - 1);
            end = lineBreak < 0 ? bytes.size() : lineBreak + 1;
        }
        const QByteArrayView piece = bytes.sliced(start, end - start);
        const bool first = start == 0;
        // A small file is done here and now.
        m_pieces.push_back(first && end == bytes.size()
                               ? QtFuture::makeReadyFuture(escaped(piece, first))
                               : QtConcurrent::run([piece, first] { return escaped(piece, first); }));
        start = end;
    } while (start < bytes.size());
}

ScriptPieces::~ScriptPieces()
{
    for (QFuture<std::optional<QByteArray>> &piece : m_pieces)
        piece.waitForFinished();
}

std::optional<std::vector<QByteArray>> ScriptPieces::take()
{
    std::vector<QByteArray> out;
    out.reserve(m_pieces.size());
    for (QFuture<std::optional<QByteArray>> &piece : m_pieces) {
        // Waits for this piece if it is still running. After a failure the later pieces are left
        // for the destructor to wait for.
        std::optional<QByteArray> escaped = piece.result();
        if (!escaped)
            return std::nullopt;
        out.push_back(std::move(*escaped));
    }
    return out;
}

std::optional<QByteArray> ScriptPieces::escaped(QByteArrayView piece, bool first)
{
    // By default the decoder drops a byte-order mark at the start; in a later piece the same bytes
    // are part of the text and have to stay.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        first ? QStringDecoder::Flag::Default : QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(piece);
    if (utf8.hasError())
        return std::nullopt;
    return scriptString(text).toUtf8();
}

} // namespace bw::datajs
