#include "plistnode.h"

#include <QLocale>

#include <cmath>

namespace bw::archive::detail {

QByteArray toXml(plist_t node)
{
    char *text = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &text, &length);
    QByteArray out(text, int(length));
    plist_to_xml_free(text);
    return out;
}

QByteArray toBinary(plist_t node)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    QByteArray out(bytes, int(length));
    plist_to_bin_free(bytes);
    return out;
}

plist_t newString(const QString &value)
{
    // Characters that XML 1.0 cannot carry would make the whole archive unreadable
    // in its XML form, so they are left out (in both forms, so both read alike).
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            text += c;
            text += value[++i];
            continue;
        }
        const bool allowed =
            (u >= 0x20 && !c.isSurrogate() && u != 0xFFFE && u != 0xFFFF) || u == 0x09 || u == 0x0A || u == 0x0D;
        if (allowed)
            text += c;
    }
    return plist_new_string(text.toUtf8().constData());
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace bw::archive::detail
