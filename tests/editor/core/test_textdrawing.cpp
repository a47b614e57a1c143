// Measuring and centring text, and the characters a book name keeps.
#include "editor/core/textdrawing.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace BWCenteredDrawing;

namespace {

QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    return font;
}

} // namespace

TEST(TextDrawing, NamesKeepOnlyLettersDigitsUnderscoreAndHyphen)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Annual Report 2013.final", "AnnualReport2013final"},
        {"my_book-1", "my_book-1"},
        {"    ", ""},
        {"Caf\u00e9 \u00fcber/..\\x", "Cafberx"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(removeNotAllowedChar(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(TextDrawing, SizeOfTextInABox)
{
    const QFont font = testFont();
    const qreal line = heightForWidth(QStringLiteral("Hello"), font, 500);
    EXPECT_GT(line, 10);
    EXPECT_EQ(sizeForWidth(QString(), font, 100, 100), QSizeF(0, 0));
    // The empty line after a final break is not counted; a line between is.
    EXPECT_DOUBLE_EQ(heightForWidth(QStringLiteral("Hello\n"), font, 500), line);
    EXPECT_DOUBLE_EQ(heightForWidth(QStringLiteral("Hello\n\nWorld"), font, 500), 3 * line);
    // A narrow box breaks at words; a low box keeps only the lines that fit.
    const QString words = QStringLiteral("one two three four five six");
    EXPECT_GE(heightForWidth(words, font, 60), 3 * line);
    EXPECT_DOUBLE_EQ(sizeForWidth(words, font, 60, line * 1.5).height(), line);
    // With no limit on the width the text stays on one line, as wide as it is.
    const qreal wide = widthForHeight(words, font, line);
    EXPECT_NEAR(wide, QFontMetricsF(font).horizontalAdvance(words), 1.0);
    EXPECT_LE(sizeForWidth(words, font, 60, 1000).width(), 60);
}

TEST(TextDrawing, VerticalCentring)
{
    // A single line in a tall cell moves to the middle; taller text keeps the title rectangle.
    const QRectF bounds(0, 0, 200, 100);
    const QRectF title(4, 2, 192, 96);
    EXPECT_EQ(titleRectForBounds(title, bounds, 20), QRectF(4, 40, 192, 20));
    EXPECT_EQ(titleRectForBounds(title, bounds, 96), title);
    EXPECT_EQ(titleRectForBounds(title, bounds, 300), title);

    // Drawn text has as much room above as below it.
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::black);
        drawCenteredVerticallyInRect(painter, QStringLiteral("Centred"), testFont(), QRectF(0, 0, 200, 120));
    }
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
    ASSERT_GE(top, 0);
    EXPECT_NEAR(top, image.height() - 1 - bottom, 6);
}
