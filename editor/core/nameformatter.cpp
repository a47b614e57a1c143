/*
 * Checks names against a fixed set of characters. An empty text passes, since the loop finds
 * nothing to refuse, so callers needing a name must test for that.
 */
#include "nameformatter.h"

bool BWAscStringFormatter::isValidName(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u' '
                        || u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

QValidator::State BWAscStringFormatter::validate(QString &input, int &) const
{
    return isValidName(input) ? Acceptable : Invalid;
}
