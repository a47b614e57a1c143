// Writes the PDFs the publish benchmark publishes, with QPdfWriter:
//   text:     A4 pages of two columns of 9 pt running text under a heading, like a real book;
//   pictures: pages of three photo-like pictures each (smooth light, shapes and grain).
//
//   bw_bench_make_pdf text|pictures PAGES OUTPUT.pdf
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// The drawing range follows the array's size, so words can be added freely, but each change gives
// different text for the same seed.
const char *const kWords[] = {"book",   "page",  "the",     "of",    "light",   "turning", "reader",
                              "a",      "river", "story",   "and",   "slowly",  "paper",   "morning",
                              "in",     "was",   "letters", "quiet", "ink",     "beneath", "every",
                              "window", "town",  "old",     "she",   "through", "long",    "evening"};

// A paragraph of plausible words, different on every page and line.
QString sentence(QRandomGenerator &random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += QLatin1Char(' ');
        text += QLatin1String(kWords[random.bounded(int(std::size(kWords)))]);
    }
    return text;
}

// Sizes are in the writer's units. On a page 2480 wide the margin is 198.4 and the gutter 99.2,
// which leaves two columns of 992 each.
void drawTextPage(QPainter &p, const QRectF &page, int number, QRandomGenerator &random)
{
    const double margin = page.width() * 0.08;
    const double gutter = page.width() * 0.04;
    const double columnWidth = (page.width() - 2 * margin - gutter) / 2;
    QFont heading(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
    QFont body(QStringLiteral("DejaVu Serif"), 9);
    p.setPen(Qt::black);
    p.setFont(heading);
    p.drawText(QRectF(margin, margin, page.width() - 2 * margin, 40), Qt::AlignLeft,
               QStringLiteral("%1. %2").arg(number).arg(sentence(random, 4)));
    p.setFont(body);
    // Measured for the painter's device: the fonts are given in points, and at another resolution
    // the boxes would not match the text drawn.
    const QFontMetricsF metrics(body, p.device());
    for (int column = 0; column < 2; ++column) {
        double y = margin + 50;
        const double x = margin + column * (columnWidth + gutter);
        // Each turn either moves y down or leaves the loop, so the column ends. About one turn in
        // nine sets a subheading, the others a paragraph of 40 to 99 words.
        while (y < page.height() - margin) {
            if (random.bounded(9) == 0) {
                p.setFont(heading);
                p.drawText(QRectF(x, y, columnWidth, 30), Qt::AlignLeft, sentence(random, 3));
                p.setFont(body);
                y += 30;
                continue;
            }
            const QString paragraph = sentence(random, 40 + random.bounded(60));
            const QRectF box = metrics.boundingRect(QRectF(x, y, columnWidth, 10000), Qt::TextWordWrap, paragraph);
            // A paragraph that does not fit is dropped, not split or carried over, and ends the
            // column; columns therefore end at uneven heights.
            if (y + box.height() > page.height() - margin)
                break;
            p.drawText(QRectF(x, y, columnWidth, box.height()), Qt::TextWordWrap | Qt::AlignJustify, paragraph);
            y += box.height() + metrics.height() * 0.6;
        }
    }
    // Sits inside the bottom margin, which the columns leave free.
    p.drawText(QRectF(0, page.height() - margin * 0.7, page.width(), 20), Qt::AlignHCenter, QString::number(number));
}

// A picture that compresses like a photograph: soft light, blurred shapes, fine grain.
QImage photo(int width, int height, QRandomGenerator &random)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, height);
    // The third number is brightness: 200 to 254 at the top against 60 to 179 at the bottom, so
    // the picture is lighter above whatever hues are drawn.
    sky.setColorAt(0, QColor::fromHsv(random.bounded(360), 80 + random.bounded(80), 200 + random.bounded(55)));
    sky.setColorAt(1, QColor::fromHsv(random.bounded(360), 60 + random.bounded(120), 60 + random.bounded(120)));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 25; ++i) {
        const QPointF centre(random.bounded(width), random.bounded(height));
        // For a picture 1200 wide the radius is 20 to 419, so fine and broad shapes mix.
        const double radius = 20 + random.bounded(width / 3);
        QRadialGradient blob(centre, radius);
        QColor colour = QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255), 200);
        blob.setColorAt(0, colour);
        // The same colour fades from alpha 200 at the centre to 0 at the rim, which leaves no hard
        // edge around the shape.
        colour.setAlpha(0);
        blob.setColorAt(1, colour);
        p.setBrush(blob);
        p.drawEllipse(centre, radius, radius);
    }
    // Drawing must be over before the pixels are changed directly below.
    p.end();
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 holds one 32-bit value per pixel, which is what makes this cast valid.
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // From -8 to 8, the same for red, green and blue, so the grain changes brightness
            // rather than hue. The bounds matter at the ends: 250 + 8 becomes 255 instead of
            // running over into the next channel.
            const int grain = int(random.bounded(17)) - 8;
            const QRgb c = row[x];
            row[x] = qRgb(qBound(0, qRed(c) + grain, 255), qBound(0, qGreen(c) + grain, 255),
                          qBound(0, qBlue(c) + grain, 255));
        }
    }
    return image;
}

void drawPicturePage(QPainter &p, const QRectF &page, int number, QRandomGenerator &random)
{
    const double margin = page.width() * 0.07;
    // Three equal bands with two gaps of 20 between them. A picture gives up 14 of its band, and
    // its caption runs from 12 above the band's end to 2 below it, still clear of the next
    // picture.
    const double height = (page.height() - 2 * margin - 2 * 20) / 3;
    QFont caption(QStringLiteral("DejaVu Sans"), 8);
    p.setFont(caption);
    for (int i = 0; i < 3; ++i) {
        const QRectF box(margin, margin + i * (height + 20), page.width() - 2 * margin, height - 14);
        // The pixel height follows the box's proportions, so the picture is not stretched when
        // drawn.
        p.drawImage(box, photo(1200, int(1200 * box.height() / box.width()), random));
        p.drawText(QRectF(box.left(), box.bottom() + 2, box.width(), 14), Qt::AlignLeft,
                   QStringLiteral("Picture %1.%2 %3").arg(number).arg(i + 1).arg(sentence(random, 6)));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("text") && args[1] != QLatin1String("pictures"))) {
        std::fprintf(stderr, "usage: bw_bench_make_pdf text|pictures PAGES OUTPUT.pdf\n");
        return 2;
    }
    const bool text = args[1] == QLatin1String("text");
    const int pages = args[2].toInt();
    QPdfWriter writer(args[3]);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    // Without margins the writer's width and height cover the whole sheet; the page rectangle
    // below is read after this for that reason.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    // Text that is not a number reads as 0 pages and is refused here, before the output is opened.
    if (pages <= 0 || !painter.begin(&writer)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    // A fixed seed gives the same run of random numbers every time, so repeated benchmarks work on
    // comparable books. All pages share the generator: one more draw on a page changes what
    // follows.
    QRandomGenerator random(17);
    const QRectF page(0, 0, writer.width(), writer.height());
    for (int i = 0; i < pages; ++i) {
        // Beginning to paint has already opened the first page; a call here for page 0 would leave
        // a blank one in front.
        if (i)
            writer.newPage();
        if (text)
            drawTextPage(painter, page, i + 1, random);
        else
            drawPicturePage(painter, page, i + 1, random);
    }
    // Ending the painter completes the PDF, so its result decides the exit status.
    return painter.end() ? 0 : 1;
}
