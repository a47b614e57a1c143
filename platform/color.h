#pragma once

#include <QColor>
#include <QString>

namespace bw {

// A colour as the program stores it: the colour space it was chosen in and its
// components in 0..1. White spaces keep their grey level in red, green and blue alike.
class Color
{
public:
    enum class Space { CalibratedRGB = 1, DeviceRGB = 2, CalibratedWhite = 3, DeviceWhite = 4 };

    Color() = default;
    static Color calibratedRGB(double red, double green, double blue, double alpha = 1.0);
    static Color deviceRGB(double red, double green, double blue, double alpha = 1.0);
    static Color calibratedWhite(double white, double alpha = 1.0);
    static Color deviceWhite(double white, double alpha = 1.0);
    // The colour space and components of a QColor, taken in the given space.
    static Color fromQColor(const QColor &color, Space space = Space::CalibratedRGB);

    Space space() const { return m_space; }
    bool isWhiteSpace() const { return m_space == Space::CalibratedWhite || m_space == Space::DeviceWhite; }
    double red() const { return m_red; }
    double green() const { return m_green; }
    double blue() const { return m_blue; }
    double white() const { return m_red; } // meaningful for the white spaces
    double alpha() const { return m_alpha; }

    // The same colour in calibrated or device RGB (white becomes equal components).
    Color toCalibratedRGB() const;
    Color toDeviceRGB() const;

    // "#%02x%02x%02x" of the RGB components times 255, truncated (as the viewer files want).
    QString hexString() const;
    QColor toQColor() const;

    bool operator==(const Color &other) const = default;

private:
    Color(Space space, double r, double g, double b, double a);
    Space m_space = Space::CalibratedRGB;
    double m_red = 0, m_green = 0, m_blue = 0, m_alpha = 1;
};

} // namespace bw
