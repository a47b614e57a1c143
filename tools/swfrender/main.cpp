// swfrender <movie> -o <output>
//
// Writes a picture of a movie page: for an SWF movie the largest bitmap it carries, for a
// video (FLV or anything FFmpeg reads) a frame of it. The picture is a JPEG, or a PNG when
// the output's name ends in .png. Exit status 0 on success; otherwise non-zero with the
// reason on standard error and nothing written.
#include "movieframe.h"
#include "swfbitmap.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

constexpr qint64 kMaxMovieFileBytes = qint64(256) << 20;
constexpr int kJpegQuality = 90;

int complain(const QString &message, int status = 1)
{
    std::fprintf(stderr, "swfrender: %s\n", qPrintable(message));
    return status;
}

bool isSwf(const QByteArray &head)
{
    return head.startsWith("FWS") || head.startsWith("CWS") || head.startsWith("ZWS");
}

// A picture from one bitmap of the movie, with its transparency; null when it does not decode.
QImage bitmapImage(const bw::swf::Bitmap &bitmap, QString *why)
{
    using bw::swf::BitmapKind;
    if (bitmap.kind == BitmapKind::Lossless) {
        std::string error;
        const auto pixels = bw::swf::decodeLossless(bitmap, &error);
        if (!pixels) {
            *why = QString::fromStdString(error);
            return {};
        }
        QImage image(bitmap.width, bitmap.height, QImage::Format_ARGB32);
        if (image.isNull())
            return {};
        for (int y = 0; y < bitmap.height; ++y)
            std::copy_n(pixels->data() + qsizetype(y) * bitmap.width, bitmap.width,
                        reinterpret_cast<std::uint32_t *>(image.scanLine(y)));
        return image;
    }
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar *>(bitmap.data.data()), qsizetype(bitmap.data.size()));
    if (image.isNull()) {
        *why = QStringLiteral("the picture data does not decode");
        return {};
    }
    if (const auto alpha = bw::swf::decodeAlpha(bitmap); alpha && image.size() == QSize(bitmap.width, bitmap.height)) {
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int a = (*alpha)[std::size_t(y) * std::size_t(image.width()) + std::size_t(x)];
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a);
            }
        }
    }
    return image;
}

// The movie's largest bitmap that decodes; null with *error set when there is none.
QImage moviePicture(const QByteArray &bytes, QString *error)
{
    const bw::swf::Movie movie =
        bw::swf::readMovie(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    if (!movie.ok) {
        *error = QString::fromStdString(movie.error);
        return {};
    }
    // Largest first; a bitmap that turns out damaged gives way to the next.
    std::vector<std::size_t> order(movie.bitmaps.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return movie.bitmaps[a].area() > movie.bitmaps[b].area(); });
    QString why;
    for (std::size_t i : order) {
        QImage image = bitmapImage(movie.bitmaps[i], &why);
        if (!image.isNull())
            return image;
    }
    *error = movie.bitmaps.empty() ? QStringLiteral("the movie carries no bitmap")
                                   : QStringLiteral("no bitmap of the movie decodes (%1)").arg(why);
    return {};
}

bool writePicture(const QImage &picture, const QString &path, QString *error)
{
    const bool png = QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    QImage image = picture;
    if (!png && image.hasAlphaChannel()) {
        // JPEG has no transparency: what is see-through lies on white.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    QImageWriter writer(&file, png ? "png" : "jpeg");
    if (!png)
        writer.setQuality(kJpegQuality);
    if (!writer.write(image)) {
        file.cancelWriting();
        *error = QStringLiteral("cannot encode %1: %2").arg(path, writer.errorString());
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString output;
    const qsizetype o = args.indexOf(QStringLiteral("-o"));
    if (o >= 0 && o + 1 < args.size()) {
        output = args.at(o + 1);
        args.remove(o, 2);
    }
    if (args.size() != 1 || output.isEmpty())
        return complain(QStringLiteral("usage: swfrender <movie> -o <output picture>"), 2);
    const QString moviePath = args.first();

    QFile file(moviePath);
    if (!file.open(QIODevice::ReadOnly))
        return complain(QStringLiteral("cannot open %1: %2").arg(moviePath, file.errorString()));
    const QByteArray head = file.peek(3);

    QString error;
    QImage picture;
    if (isSwf(head)) {
        if (file.size() > kMaxMovieFileBytes)
            return complain(QStringLiteral("%1 is too large for an SWF movie").arg(moviePath));
        picture = moviePicture(file.readAll(), &error);
        // A movie without bitmaps may still hold a video stream.
        if (picture.isNull() && !head.startsWith("ZWS")) {
            QString videoError;
            picture = bw::movie::firstPicture(moviePath, &videoError);
        }
    } else {
        file.close();
        picture = bw::movie::firstPicture(moviePath, &error);
    }
    if (picture.isNull())
        return complain(error);
    if (!writePicture(picture, output, &error))
        return complain(error);
    return 0;
}
