#pragma once
// The text of the viewer's data files as data.js holds it: each file a single-quoted
// script string named after the file, for a book opened from disk.

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace bw::datajs {

// A file name as a script identifier: every character but letters, digits, "_" and
// "$" becomes "_", and a leading digit gets a "_" before it.
QString scriptName(const QString &name);

// A file's text as the inside of a single-quoted script string: "&" and "'" become "&amp"
// and "&apos" (the viewer undoes them), and what such a string cannot hold as it stands is
// escaped, so the value is the file's text again: backslashes, line breaks, the two line
// separators, and the slash of "</script" in any case (which would end an inline script).
// One pass, runs of plain characters copied whole.
QString scriptString(QStringView text);

// A file's UTF-8 bytes as scriptString() of their text in UTF-8, in pieces to be written one
// after the other; nothing when the bytes are not UTF-8. A big file (search.xml of a long
// book) is decoded and escaped in pieces on several threads, each cut right after a line
// break, which neither a UTF-8 sequence nor an escape reaches across; the pieces joined are
// the bytes of one pass over the whole text. Only the first piece loses a byte-order mark at
// its start, as the whole text would.
class ScriptPieces
{
public:
    explicit ScriptPieces(QByteArrayView bytes);
    // The bytes stay in use until every piece is done.
    ~ScriptPieces();
    ScriptPieces(const ScriptPieces &) = delete;
    ScriptPieces &operator=(const ScriptPieces &) = delete;

    // The escaped pieces in order; nothing when any of them is not UTF-8.
    std::optional<std::vector<QByteArray>> take();

private:
    static std::optional<QByteArray> escaped(QByteArrayView piece, bool first);

    std::vector<QFuture<std::optional<QByteArray>>> m_pieces;
};

} // namespace bw::datajs
