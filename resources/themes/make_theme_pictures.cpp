// Draws the pictures of one system theme into a folder: the thirty toolbar icons
// named in the theme's theme.xml and its background picture "bg.jpg". Every shape
// is drawn here, so the system themes carry no pictures from elsewhere.
//
//   bw_make_theme_pictures <Default|Ocean|Paper> <folder>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

// Paints one theme's toolbar icons and background with QPainter and writes them as PNG files and
// one JPEG. main looks up a Style by its name, then passes each entry of the glyph table through
// drawIcon and save, and last calls the style's background function. Glyph functions only draw:
// they count on drawIcon having set the scale, the ink pen and an empty brush before it calls
// them. The first picture that cannot be written ends the run with status 1.
constexpr int kIconSize = 32;

// How one theme draws: the icon's plate (none, a rounded square or a disc), the ink
// of the glyph and the background picture.
struct Style
{
    // With None the two plate colours are never read, and the glyph gets more of the icon's area.
    enum class Plate { None, Square, Disc };
    Plate plate;
    QColor plateTop, plateBottom;
    QColor ink;
    // Kept as a function rather than a finished picture, so only the chosen theme's background is
    // painted.
    std::function<QImage()> background;
};

// The glyphs live in a 24 x 24 box; a pen of 2 units reads well at every icon size.
using Glyph = std::function<void(QPainter &, const QColor &)>;

// The width is in glyph units and grows or shrinks with the painter's scale: 2 units come out at
// about 2.3 pixels without a plate and 1.7 on one. Round caps reach half the width beyond a line's
// end points, so glyphs must leave that room inside the box.
QPen inkPen(const QColor &ink, double width = 2.0)
{
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void line(QPainter &p, double x1, double y1, double x2, double y2)
{
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void polyline(QPainter &p, std::initializer_list<QPointF> points)
{
    // The last point is not joined to the first; an outline that should close has to repeat its
    // starting point.
    p.drawPolyline(points.begin(), int(points.size()));
}

void filledPolygon(QPainter &p, const QColor &ink, std::initializer_list<QPointF> points)
{
    // The current pen still strokes the edge, so the shape grows by half the pen's width and gets
    // rounded corners. The restore brings back the empty brush; without it, circles and boxes
    // drawn later in the same glyph would be filled.
    p.save();
    p.setBrush(ink);
    p.drawPolygon(points.begin(), int(points.size()));
    p.restore();
}

void dot(QPainter &p, const QColor &ink, double x, double y, double r)
{
    p.save();
    // Without an outline r is the exact radius; the pen would add half its width.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(x, y), r, r);
    p.restore();
}

void magnifier(QPainter &p, const QColor &ink)
{
    p.drawEllipse(QPointF(10, 10), 6, 6);
    // The handle starts on the rim, which at 45 degrees lies at 10 + 6 * 0.707, about 14.2. The
    // normal pen is set again afterwards because the zoom glyphs go on to draw their plus or minus
    // with it.
    p.setPen(inkPen(ink, 3));
    line(p, 14.5, 14.5, 20, 20);
    p.setPen(inkPen(ink));
}

// A direction of 1 points right and -1 left, with the arms opening 6 units behind the tip: tipX 15
// and direction 1 run from (9, 6) to (15, 12) to (9, 18).
void chevron(QPainter &p, double tipX, double direction)
{
    polyline(p, {{tipX - 6 * direction, 6}, {tipX, 12}, {tipX - 6 * direction, 18}});
}

// Keeps to x 3 to 12, which leaves the right half of the box for the sound waves or the cross.
void speaker(QPainter &p, const QColor &ink)
{
    filledPolygon(p, ink, {{3, 9}, {7, 9}, {12, 5}, {12, 19}, {7, 15}, {3, 15}});
}

// The keys are used unchanged as file names in the output folder. The table is built on the first
// call and lives until the program ends, so the returned reference stays valid. A glyph may leave
// the painter's pen changed, since each icon gets a painter of its own.
const std::map<QString, Glyph> &glyphs()
{
    static const std::map<QString, Glyph> table = {
        {"close.png",
         [](QPainter &p, const QColor &) {
             line(p, 6, 6, 18, 18);
             line(p, 18, 6, 6, 18);
         }},
        {"about.png",
         [](QPainter &p, const QColor &ink) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             dot(p, ink, 12, 7.5, 1.4);
             line(p, 12, 11, 12, 17);
         }},
        {"info.png",
         [](QPainter &p, const QColor &ink) {
             p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 4, 4);
             dot(p, ink, 12, 7.5, 1.4);
             line(p, 12, 11, 12, 17);
             line(p, 10, 11, 12, 11);
         }},
        {"help.png",
         [](QPainter &p, const QColor &ink) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             QPainterPath hook;
             hook.moveTo(9, 9.5);
             hook.cubicTo(9, 5.8, 15, 5.8, 15, 9.5);
             hook.cubicTo(15, 11.8, 12, 12, 12, 14.2);
             // The curve is open, but a set brush would still fill it; it stays a bare stroke
             // because the brush is empty here.
             p.drawPath(hook);
             dot(p, ink, 12, 17.3, 1.3);
         }},
        {"settings.png",
         [](QPainter &p, const QColor &ink) {
             p.drawEllipse(QPointF(12, 12), 5, 5);
             p.setPen(inkPen(ink, 2.6));
             for (int i = 0; i < 8; ++i) {
                 // Eight teeth, 45 degrees apart. Each starts at radius 6.6, and its round cap
                 // reaches back 1.3 to 5.3, which overlaps the ring's stroke (4 to 6) so that no
                 // gap shows.
                 const double a = i * M_PI / 4;
                 line(p, 12 + 6.6 * std::cos(a), 12 + 6.6 * std::sin(a), 12 + 9 * std::cos(a), 12 + 9 * std::sin(a));
             }
         }},
        {"library.png",
         [](QPainter &p, const QColor &) {
             p.drawRect(QRectF(4, 5, 4, 14));
             p.drawRect(QRectF(9, 7, 4, 12));
             p.save();
             // Moves the origin to the book's lower left corner so that it tilts about its foot.
             // Negative angles turn counter-clockwise: the upper left corner lands near (13.4,
             // 6.4), leaning on the second book, whose right side is at x 13. The restore must
             // come before the shelf is drawn, or that would tilt too.
             p.translate(16.5, 19);
             p.rotate(-14);
             p.drawRect(QRectF(0, -13, 4, 13));
             p.restore();
             line(p, 3, 21, 21, 21);
         }},
        {"pdf.png",
         [](QPainter &p, const QColor &) {
             // One stroke draws the sheet back to (14, 3) and then goes on through (14, 7) to (18,
             // 7) for the folded corner.
             polyline(p, {{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}, {14, 3}, {14, 7}, {18, 7}});
             line(p, 9, 11, 15, 11);
             line(p, 9, 14, 15, 14);
             line(p, 9, 17, 13, 17);
         }},
        {"download.png",
         [](QPainter &p, const QColor &) {
             line(p, 12, 4, 12, 15);
             polyline(p, {{7, 10}, {12, 15}, {17, 10}});
             polyline(p, {{4, 15}, {4, 20}, {20, 20}, {20, 15}});
         }},
        {"print.png",
         [](QPainter &p, const QColor &ink) {
             p.drawRect(QRectF(7, 3.5, 10, 5));
             p.drawRoundedRect(QRectF(3.5, 8.5, 17, 8), 2, 2);
             p.drawRect(QRectF(7, 13.5, 10, 7));
             dot(p, ink, 17.5, 11, 1);
         }},
        {"share.png",
         [](QPainter &p, const QColor &ink) {
             line(p, 6, 12, 17, 6);
             line(p, 6, 12, 17, 18);
             dot(p, ink, 6, 12, 3);
             dot(p, ink, 17, 6, 3);
             dot(p, ink, 17, 18, 3);
         }},
        {"email.png",
         [](QPainter &p, const QColor &) {
             p.drawRoundedRect(QRectF(3, 6, 18, 12), 1.5, 1.5);
             polyline(p, {{3.5, 7}, {12, 13.5}, {20.5, 7}});
         }},
        {"thumb.png",
         [](QPainter &p, const QColor &ink) {
             p.save();
             p.setPen(Qt::NoPen);
             p.setBrush(ink);
             // With no outline the tiles keep their 7 units, 4 to 11 and 13 to 20, and the gap
             // stays 2 units wide.
             for (const QPointF corner : {QPointF(4, 4), QPointF(13, 4), QPointF(4, 13), QPointF(13, 13)})
                 p.drawRoundedRect(QRectF(corner, QSizeF(7, 7)), 1.2, 1.2);
             p.restore();
         }},
        {"toc.png",
         [](QPainter &p, const QColor &ink) {
             for (const double y : {6.0, 12.0, 18.0}) {
                 dot(p, ink, 5, y, 1.6);
                 line(p, 9, y, 20, y);
             }
         }},
        {"back.png",
         [](QPainter &p, const QColor &) {
             QPainterPath turn;
             turn.moveTo(6, 10);
             turn.lineTo(14, 10);
             turn.cubicTo(21, 10, 21, 19, 14, 19);
             turn.lineTo(10, 19);
             p.drawPath(turn);
             polyline(p, {{10, 5}, {5, 10}, {10, 15}});
         }},
        {"forward.png",
         [](QPainter &p, const QColor &) {
             QPainterPath turn;
             // The back arrow mirrored about x = 12 (each x becomes 24 - x); a change to one needs
             // the same change in the other to keep the pair matching.
             turn.moveTo(18, 10);
             turn.lineTo(10, 10);
             turn.cubicTo(3, 10, 3, 19, 10, 19);
             turn.lineTo(14, 19);
             p.drawPath(turn);
             polyline(p, {{14, 5}, {19, 10}, {14, 15}});
         }},
        {"first.png",
         [](QPainter &p, const QColor &) {
             line(p, 6, 6, 6, 18);
             chevron(p, 10, -1);
         }},
        {"previous.png", [](QPainter &p, const QColor &) { chevron(p, 9, -1); }},
        {"next.png", [](QPainter &p, const QColor &) { chevron(p, 15, 1); }},
        {"last.png",
         [](QPainter &p, const QColor &) {
             line(p, 18, 6, 18, 18);
             chevron(p, 14, 1);
         }},
        {"zoomin.png",
         [](QPainter &p, const QColor &ink) {
             magnifier(p, ink);
             line(p, 7, 10, 13, 10);
             line(p, 10, 7, 10, 13);
         }},
        {"zoomout.png",
         [](QPainter &p, const QColor &ink) {
             magnifier(p, ink);
             line(p, 7, 10, 13, 10);
         }},
        {"search.png", [](QPainter &p, const QColor &ink) { magnifier(p, ink); }},
        {"autoflip.png",
         [](QPainter &p, const QColor &ink) {
             p.drawEllipse(QPointF(12, 12), 9, 9);
             filledPolygon(p, ink, {{10, 8}, {16, 12}, {10, 16}});
         }},
        {"bookmark.png",
         [](QPainter &p, const QColor &ink) {
             filledPolygon(p, ink, {{7, 3}, {17, 3}, {17, 21}, {12, 16.5}, {7, 21}});
         }},
        {"note.png",
         [](QPainter &p, const QColor &) {
             polyline(p, {{14, 20}, {4, 20}, {4, 4}, {20, 4}, {20, 14}, {14, 20}, {14, 14}, {20, 14}});
             line(p, 8, 9, 16, 9);
             line(p, 8, 13, 11, 13);
         }},
        {"highlight.png",
         [](QPainter &p, const QColor &ink) {
             filledPolygon(p, ink, {{14, 3}, {20, 9}, {11, 18}, {5, 12}});
             polyline(p, {{5, 12}, {3.5, 17.5}, {11, 18}});
             line(p, 3, 21, 21, 21);
         }},
        {"fullscreen.png",
         [](QPainter &p, const QColor &) {
             polyline(p, {{4, 9}, {4, 4}, {9, 4}});
             polyline(p, {{15, 4}, {20, 4}, {20, 9}});
             polyline(p, {{20, 15}, {20, 20}, {15, 20}});
             polyline(p, {{9, 20}, {4, 20}, {4, 15}});
         }},
        {"exitfullscreen.png",
         [](QPainter &p, const QColor &) {
             polyline(p, {{4, 9}, {9, 9}, {9, 4}});
             polyline(p, {{15, 4}, {15, 9}, {20, 9}});
             polyline(p, {{20, 15}, {15, 15}, {15, 20}});
             polyline(p, {{9, 20}, {9, 15}, {4, 15}});
         }},
        {"audiooff.png",
         [](QPainter &p, const QColor &ink) {
             speaker(p, ink);
             line(p, 15.5, 9, 21, 15);
             line(p, 21, 9, 15.5, 15);
         }},
        {"audioon.png",
         [](QPainter &p, const QColor &ink) {
             speaker(p, ink);
             // Qt counts arc angles in sixteenths of a degree from three o'clock,
             // counter-clockwise. Starting at -50 and spanning 100 gives an arc open towards the
             // speaker. Both boxes are centred on (13, 12), so the waves are concentric, with
             // radii 4 and 7.
             p.drawArc(QRectF(9, 8, 8, 8), -50 * 16, 100 * 16);
             p.drawArc(QRectF(6, 5, 14, 14), -50 * 16, 100 * 16);
         }},
    };
    return table;
}

QImage drawIcon(const Style &style, const Glyph &glyph)
{
    QImage image(kIconSize, kIconSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; the part around the plate and glyph must be cleared to
    // be transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Without a plate the margin is 1.92 pixels, so the 24 units cover 28.16 pixels, a scale of
    // about 1.17.
    double inset = kIconSize * 0.06;
    if (style.plate != Style::Plate::None) {
        QLinearGradient fill(0, 0, 0, kIconSize);
        fill.setColorAt(0, style.plateTop);
        fill.setColorAt(1, style.plateBottom);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // One pixel stays free on each side, so the smoothed edge is not cut off at the picture's
        // border.
        const QRectF plate(1, 1, kIconSize - 2, kIconSize - 2);
        if (style.plate == Style::Plate::Disc)
            p.drawEllipse(plate);
        else
            p.drawRoundedRect(plate, 6, 6);
        // On a plate the margin grows to 5.76 pixels and the glyph shrinks to 20.48, a scale of
        // about 0.85, to stay clear of the plate's edge.
        inset = kIconSize * 0.18;
    }
    // The plate is measured in pixels and so comes before this change of coordinates. The move
    // must also precede the scale, or the margin itself would be scaled.
    p.translate(inset, inset);
    p.scale((kIconSize - 2 * inset) / 24.0, (kIconSize - 2 * inset) / 24.0);
    // Drawing a plate leaves no pen and the gradient as brush, so both are set afresh for the
    // glyph.
    p.setPen(inkPen(style.ink));
    p.setBrush(Qt::NoBrush);
    glyph(p, style.ink);
    p.end();
    return image;
}

QImage defaultBackground()
{
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The corners are 640 pixels from the centre, inside the radius of 700, so they end a little
    // lighter than the outer colour.
    QRadialGradient glow(QPointF(512, 384), 700);
    glow.setColorAt(0, QColor(0x55, 0x55, 0x55));
    glow.setColorAt(1, QColor(0x22, 0x22, 0x22));
    p.fillRect(image.rect(), glow);
    p.setPen(QPen(QColor(255, 255, 255, 10), 1));
    // The lines rise at 45 degrees, 6 pixels apart. They have to start a full height left of the
    // picture, at -768, to cover its upper left part as well.
    for (int x = -768; x < 1024; x += 6)
        p.drawLine(x, 768, x + 768, 0);
    return image;
}

QImage oceanBackground()
{
    QImage image(1280, 800, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient depth(0, 0, 0, 800);
    depth.setColorAt(0, QColor(0x1b, 0x5f, 0x86));
    depth.setColorAt(1, QColor(0x08, 0x22, 0x3a));
    p.fillRect(image.rect(), depth);
    for (int wave = 0; wave < 14; ++wave) {
        QPainterPath path;
        // Base lines run from 120 down to 770, and a swing of 18 keeps the lowest wave inside the
        // 800 pixels. Deeper waves are longer: about 565 pixels for the first, 1137 for the last.
        // The shift of 1.3 per wave keeps the crests from lining up.
        const double base = 120 + wave * 50;
        path.moveTo(0, base);
        // 1280 is a multiple of 8, so the last point falls exactly on the right edge.
        for (int x = 0; x <= 1280; x += 8)
            path.lineTo(x, base + 18 * std::sin(x / (90.0 + wave * 7) + wave * 1.3));
        // The opacity cycles through 14, 18 and 22 of 255.
        p.setPen(QPen(QColor(255, 255, 255, 14 + wave % 3 * 4), 2));
        p.drawPath(path);
    }
    return image;
}

QImage paperBackground()
{
    // A small tile: the theme repeats it.
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(QColor(0xef, 0xe6, 0xd2));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed start makes a repeated run draw the same grain.
    quint32 seed = 20240601u;
    const auto next = [&seed]() {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The lowest 8 bits
        // are dropped because they repeat after short cycles; the result is 0 to 65535.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) & 0xffff;
    };
    for (int i = 0; i < 420; ++i) {
        const double x = next() % 128, y = next() % 128;
        // Gives 150 to 209, so the blue part, 50 lower, stays within 100 to 159.
        const int shade = 150 + int(next() % 60);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(shade, shade - 20, shade - 50, 40));
        p.drawEllipse(QPointF(x, y), 0.7, 0.7);
    }
    for (int i = 0; i < 18; ++i) {
        const double x = next() % 128, y = next() % 128;
        p.setPen(QPen(QColor(120, 90, 50, 22), 0.8));
        // Each fibre runs 6 to 15 pixels right and up to 2 up or down. The cast comes before the
        // subtraction because next() is unsigned: 0 - 2 would wrap to a huge number.
        p.drawLine(QPointF(x, y), QPointF(x + 6 + next() % 10, y + double(next() % 5) - 2));
    }
    return image;
}

// The keys are the theme names accepted on the command line, matched with exact case. Paper has no
// plate, so its plate colours are left unset.
const std::map<QString, Style> &styles()
{
    static const std::map<QString, Style> table = {
        {"Default",
         {Style::Plate::Square, QColor(0x50, 0x50, 0x50), QColor(0x2c, 0x2c, 0x2c), QColor(0xf0, 0xf0, 0xf0),
          defaultBackground}},
        {"Ocean", {Style::Plate::Disc, QColor(0x2a, 0x8c, 0xb4), QColor(0x0f, 0x45, 0x6e), Qt::white, oceanBackground}},
        {"Paper", {Style::Plate::None, QColor(), QColor(), QColor(0x5a, 0x3e, 0x24), paperBackground}},
    };
    return table;
}

// Writes through a temporary file that replaces the target only on commit, so a failed write
// leaves an earlier picture in place. The format must be given, as a device offers no file
// extension to tell it by. It reports its own failures; a quality of -1 means Qt's default.
bool save(const QImage &image, const QString &path, const char *format, int quality = -1)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format, quality) || !file.commit()) {
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // image format plugins (JPEG) are found through it
    const QStringList args = app.arguments();
    // The program's own name is the first argument, hence three. The count is tested first, so
    // args[1] is read only when it exists. Wrong usage ends with 2, a failure to write with 1.
    if (args.size() != 3 || !styles().count(args[1])) {
        std::fprintf(stderr, "usage: bw_make_theme_pictures <Default|Ocean|Paper> <folder>\n");
        return 2;
    }
    const Style &style = styles().at(args[1]);
    const QString folder = args[2];
    // Also creates missing parent folders, and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(folder));
        return 1;
    }
    for (const auto &[name, glyph] : glyphs()) {
        // Icons written before a failure stay in the folder.
        if (!save(drawIcon(style, glyph), folder + QLatin1Char('/') + name, "PNG"))
            return 1;
    }
    return save(style.background(), folder + QStringLiteral("/bg.jpg"), "JPEG", 88) ? 0 : 1;
}
