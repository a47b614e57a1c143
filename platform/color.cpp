/*
 * Builds colours whose components are held to 0..1 and converts them to and from QColor and hex
 * text. The factories and conversions all pass through the private constructor, which clamps each
 * component. Switching between the RGB spaces only changes the label; the numbers stay as they
 * are.
 */
#include "color.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {
// NaN and both infinities become 0, so positive infinity does not end up as 1. They are caught
// first because std::clamp would hand NaN back unchanged.
double clamp01(double v)
{
    if (!std::isfinite(v))
        return 0.0;
    return std::clamp(v, 0.0, 1.0);
}
} // namespace

Color::Color(Space space, double r, double g, double b, double a)
    : m_space(space), m_red(clamp01(r)), m_green(clamp01(g)), m_blue(clamp01(b)), m_alpha(clamp01(a))
{}

Color Color::calibratedRGB(double red, double green, double blue, double alpha)
{
    return Color(Space::CalibratedRGB, red, green, blue, alpha);
}

Color Color::deviceRGB(double red, double green, double blue, double alpha)
{
    return Color(Space::DeviceRGB, red, green, blue, alpha);
}

Color Color::calibratedWhite(double white, double alpha)
{
    return Color(Space::CalibratedWhite, white, white, white, alpha);
}

Color Color::deviceWhite(double white, double alpha)
{
    return Color(Space::DeviceWhite, white, white, white, alpha);
}

Color Color::fromQColor(const QColor &color, Space space)
{
    const QColor c = color.toRgb();
    if (space == Space::CalibratedWhite || space == Space::DeviceWhite) {
        // The luma weights add up to 1: pure red gives grey 0.299, and white stays white.
        const double w = 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
        return Color(space, w, w, w, c.alphaF());
    }
    return Color(space, c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

Color Color::toCalibratedRGB() const
{
    return Color(Space::CalibratedRGB, m_red, m_green, m_blue, m_alpha);
}

Color Color::toDeviceRGB() const
{
    return Color(Space::DeviceRGB, m_red, m_green, m_blue, m_alpha);
}

QString Color::hexString() const
{
    // The cast cuts the fraction off: 0.5 gives 127.5, then 127, written 7f.
    const auto byte = [](double v) { return static_cast<int>(v * 255.0); };
    return QString::asprintf("#%02x%02x%02x", byte(m_red), byte(m_green), byte(m_blue));
}

QColor Color::toQColor() const
{
    return QColor::fromRgbF(float(m_red), float(m_green), float(m_blue), float(m_alpha));
}

} // namespace bw
