/*
 * Reduces a text to its allowed ASCII characters in their order: "Mein Buch 2.0" gives
 * "MeinBuch20", and the result can be empty.
 */
#include "stringext.h"

QString removeNotAllowedChar(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-')
            out += c;
    }
    return out;
}
