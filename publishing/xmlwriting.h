#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QXmlStreamWriter;

namespace bw::xml {

// The text without the characters XML 1.0 cannot carry: C0 controls other than tab,
// newline and return, U+FFFE, U+FFFF and unpaired surrogates. Every attribute and
// text we write passes through it, so that every file we write parses.
QString clean(const QString &text);

// A pretty-printed document with the declaration (version "1.0", UTF-8) and one root
// element whose content `body` writes.
QByteArray document(const QString &root, const std::function<void(QXmlStreamWriter &)> &body);

// Writes bytes to a file through a temporary file and a rename (its folder made when
// missing); false on failure, with *error (when given) naming the file and the system's reason.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace bw::xml
