/*
 * Pins two rules of Color: hexString() clamps each component to 0..1 and cuts off the fraction
 * after scaling by 255, and space conversions carry components over as they are, with white spread
 * to red and blue.
 */
#include "platform/color.h"

#include <gtest/gtest.h>

using bw::Color;

TEST(Color, HexStringTruncatesEachComponentTimes255)
{
    struct Case
    {
        Color color;
        const char *hex;
    };
    const Case cases[] = {
        {Color::calibratedRGB(1, 1, 1), "#ffffff"},
        {Color::calibratedRGB(0, 0, 0), "#000000"},
        {Color::calibratedRGB(0.5, 0.999, 0.0039), "#7ffe00"}, // 127.5 -> 7f, 254.7 -> fe, 0.99 -> 00
        {Color::deviceWhite(0.5), "#7f7f7f"},
        {Color::calibratedRGB(2.0, -1.0, 0.2), "#ff0033"}, // out of range is clamped
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.color.hexString(), QString::fromLatin1(c.hex));
}

TEST(Color, SpacesConvertKeepingComponents)
{
    const Color white = Color::calibratedWhite(0.25, 0.5);
    const Color rgb = white.toDeviceRGB();
    EXPECT_EQ(rgb.space(), Color::Space::DeviceRGB);
    EXPECT_DOUBLE_EQ(rgb.red(), 0.25);
    EXPECT_DOUBLE_EQ(rgb.blue(), 0.25);
    EXPECT_DOUBLE_EQ(rgb.alpha(), 0.5);
    EXPECT_EQ(Color::deviceRGB(0.1, 0.2, 0.3).toCalibratedRGB(), Color::calibratedRGB(0.1, 0.2, 0.3));
    // Equality takes in the space as well as the numbers, so equal components in different spaces
    // still compare unequal.
    EXPECT_NE(Color::deviceRGB(0.1, 0.2, 0.3), Color::calibratedRGB(0.1, 0.2, 0.3));
}
