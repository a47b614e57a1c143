// What every attribute and text passes through before it is written.
#include "publishing/xmlwriting.h"

#include <gtest/gtest.h>

TEST(XmlClean, DropsWhatXmlCannotCarry)
{
    // The halves of one surrogate pair: in this order they make a single character, alone or
    // reversed they make none. In the last case, low high high low, only the final two form a pair
    // and are kept.
    const QChar high(0xD83D), low(0xDE00);
    const struct
    {
        QString text;
        QString cleaned;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("plain caf\u00e9 \u2028"), QStringLiteral("plain caf\u00e9 \u2028")},
        {QStringLiteral("tab\tline\nreturn\r"), QStringLiteral("tab\tline\nreturn\r")},
        {QStringLiteral("a\x01\x08\x0b\x0c\x1f"
                        "b"),
         QStringLiteral("ab")},
        {QStringLiteral("a") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xFFFD), QStringLiteral("a") + QChar(0xFFFD)},
        {QStringLiteral("pair ") + high + low, QStringLiteral("pair ") + high + low},
        {QStringLiteral("lone ") + high + QStringLiteral("x") + low + QStringLiteral("y") + high,
         QStringLiteral("lone xy")},
        {QString(low) + high + high + low, QString(high) + low},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bw::xml::clean(c.text), c.cleaned) << "case " << (&c - cases);
}

TEST(XmlClean, AnswersACleanTextWithoutCopyingIt)
{
    // Copies of a QString share their buffer, so equal addresses show that clean handed back the
    // same data. The pair at the end must count as clean too.
    const QString text = QString(100000, QLatin1Char('x')) + QChar(0xD83D) + QChar(0xDE00);
    EXPECT_EQ(bw::xml::clean(text).constData(), text.constData());
}
