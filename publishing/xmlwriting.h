#pragma once

#include <QByteArray>
#include <QString>

namespace bw::xml {

// The text without the characters XML 1.0 cannot carry: C0 controls other than tab,
// newline and return, U+FFFE, U+FFFF and unpaired surrogates. Every attribute and
// text we write passes through it, so that every file we write parses.
QString clean(const QString &text);

// Writes bytes to a file through a temporary file and a rename; false on failure.
bool writeFileAtomically(const QString &path, const QByteArray &bytes);

} // namespace bw::xml
