// The vector-page library: PDF pages made into SWF pages whose picture is the page drawn at
// the asked resolution and JPEG quality, and the frame size of SWF movies. Loaded at run time
// by path; the only exported symbols are the two factories of corvel.h.

#include "corvel.h"
#include "swfpage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <poppler-qt6.h>

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Renders PDF pages with Poppler, packs the pictures as JPEG into one-page SWF files, and reads
// frame sizes back from SWF headers. Both conversions take the same path: openPdf, settingsOf,
// pictureSize, drawPage, writeMovie, where an empty size, a null image or a false result ends the
// call as failed. The factories at the end fill the function pointers through which callers reach
// the static-style functions here. What lasts between calls is the file list and the last answer
// held by a Converter. The conversions and the size query catch exceptions themselves, so that
// none crosses the C interface.
#define CORVEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// In pixels. Besides limiting a page's sides, it bounds the rectangle coordinates in
// convertOnePage, which keeps their conversion to int in range.
constexpr int kMaxPictureSide = 16384;
constexpr qint64 kMaxPicturePixels = 100'000'000;
constexpr std::size_t kMaxMovieBytes = 256u << 20;

struct Settings
{
    bool smooth = true;
    int quality = 80;
    double dpi = 72;
};

// Brings the caller's raw numbers into range. Quality is capped while still unsigned, so a huge
// value becomes 100 and not a negative int.
Settings settingsOf(int32_t smooth, uint32_t quality, uint32_t dpi)
{
    Settings s;
    s.smooth = smooth != 0;
    s.quality = int(std::min<uint32_t>(quality, 100));
    // A dpi of 0 stands for 72, which gives one pixel per point.
    s.dpi = dpi == 0 ? 72.0 : double(std::min<uint32_t>(dpi, 2400));
    return s;
}

QString text(const char *utf8)
{
    // Null gives a null QString, for which isEmpty() is true, so callers test for null and "" at
    // once.
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

// The document, unlocked with the password; the answer tells why there is none.
std::unique_ptr<Poppler::Document> openPdf(const char *path, const char *password, int32_t *answer)
{
    // The one password is offered both as owner and as user password, so either kind opens the
    // document.
    const QByteArray pw = password ? QByteArray(password) : QByteArray();
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(text(path), pw, pw);
    if (!doc) {
        *answer = CORVEL_FAILED;
        return nullptr;
    }
    // Poppler hands back a document even when the password does not fit, only locked. This is what
    // tells a password problem from a file that cannot be read.
    if (doc->isLocked()) {
        *answer = CORVEL_NEED_PASSWORD;
        return nullptr;
    }
    doc->setPaperColor(Qt::white);
    *answer = CORVEL_DONE;
    return doc;
}

// The page as shown, `whole` pixels in all, of which the part `area` is drawn on white.
QImage drawPage(Poppler::Document &doc, Poppler::Page &page, const QSize &whole, const QRect &area, bool smooth)
{
    const QSizeF points = page.pageSizeF(); // rotation applied
    // The negated comparisons also turn away NaN, and sizes of zero would be divided by below.
    if (!(points.width() > 0) || !(points.height() > 0) || area.isEmpty())
        return {};
    doc.setRenderHint(Poppler::Document::Antialiasing, smooth);
    doc.setRenderHint(Poppler::Document::TextAntialiasing, smooth);
    // Poppler wants a resolution for each axis, so it is worked back from the whole pixel size,
    // which was rounded down. A page 595 points wide at 100 dpi is 826 pixels, drawn here at about
    // 99.95 dpi so that it fills them exactly.
    const QImage drawn =
        page.renderToImage(whole.width() * 72.0 / points.width(), whole.height() * 72.0 / points.height(), area.x(),
                           area.y(), area.width(), area.height());
    if (drawn.isNull())
        return {};
    // This format has no transparency, as JPEG has none; see-through pixels of the drawn page
    // blend with the white fill.
    QImage out(area.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), drawn);
    // The painter must let go of the image before the image is returned.
    painter.end();
    return out;
}

bool writeMovie(const QImage &picture, int quality, const QString &path)
{
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(picture))
            return false;
    }
    bw::swfpage::PageMovie movie;
    // Frame sizes are in twips, so an 800 pixel picture gets a frame of 16000. swfSize() divides
    // by the same factor and gets the pixels back.
    movie.frameWidth = picture.width() * bw::swfpage::kTwipsPerPixel;
    movie.frameHeight = picture.height() * bw::swfpage::kTwipsPerPixel;
    movie.pictureWidth = picture.width();
    movie.pictureHeight = picture.height();
    movie.jpeg.assign(jpeg.begin(), jpeg.end());
    const std::vector<std::uint8_t> bytes = bw::swfpage::writePageMovie(movie);
    if (bytes.empty())
        return false;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // The data goes to a temporary file that takes the final name only on commit(), so a failed
    // write leaves an earlier file at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        return false;
    return file.commit();
}

// The page's whole picture size in pixels at the resolution; empty when absurd.
QSize pictureSize(Poppler::Page &page, double dpi)
{
    // Letter paper, 612 x 792 points, at 150 dpi gives 1275 x 1650. At 2400 dpi its width would be
    // 20400, over the side limit, so the size comes back empty. The limits are tested on the
    // doubles, before the casts to int.
    const QSizeF points = page.pageSizeF();
    const double w = std::floor(points.width() * dpi / 72.0);
    const double h = std::floor(points.height() * dpi / 72.0);
    if (!(w >= 1) || !(h >= 1) || w > kMaxPictureSide || h > kMaxPictureSide)
        return {};
    return QSize(int(w), int(h));
}

// Derives from the C struct, so the pointer given to callers can be cast back to reach the
// strings.
struct Converter : CorvelPDFVectorConvert
{
    std::vector<std::string> files; // of the last whole-document conversion, by page index
    std::string answer;             // what pageFile() last handed out
};

// The old list is dropped first and the new one stored only after the last page, so pageFile()
// gives "" after a failed or stopped run. Pages already written stay on disk.
int32_t convert(CorvelPDFVectorConvert *self, const char *pdfPath, const char *destPath, const char *password,
                int32_t smooth, uint32_t quality, uint32_t dpi, const CorvelDelegate *delegate)
{
    auto *me = static_cast<Converter *>(self);
    try {
        me->files.clear();
        int32_t answer = CORVEL_FAILED;
        auto doc = openPdf(pdfPath, password, &answer);
        if (!doc)
            return answer;
        const Settings settings = settingsOf(smooth, quality, dpi);
        const QString folder = text(destPath);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            return CORVEL_FAILED;
        std::vector<std::string> files;
        for (int i = 0; i < doc->numPages(); ++i) {
            std::unique_ptr<Poppler::Page> page = doc->page(i);
            if (!page)
                return CORVEL_FAILED;
            const QSize size = pictureSize(*page, settings.dpi);
            if (size.isEmpty())
                return CORVEL_FAILED;
            const QImage picture = drawPage(*doc, *page, size, QRect(QPoint(0, 0), size), settings.smooth);
            const QString file = QDir(folder).filePath(QStringLiteral("page%1.swf").arg(i + 1));
            if (picture.isNull() || !writeMovie(picture, settings.quality, file))
                return CORVEL_FAILED;
            files.push_back(file.toStdString());
            // Without a delegate or callback the run goes on unreported. A 0 counts as failure
            // even after the last page.
            if (delegate && delegate->convertProgress && !delegate->convertProgress(delegate->context, i + 1))
                return CORVEL_FAILED;
        }
        me->files = std::move(files);
        return CORVEL_DONE;
    } catch (...) {
        return CORVEL_FAILED;
    }
}

// The text is copied into the converter because the returned pointer must outlive this call. The
// sign is tested before the cast, which would turn a negative index into a huge one.
const char *pageFile(CorvelPDFVectorConvert *self, int32_t pageIndex)
{
    auto *me = static_cast<Converter *>(self);
    me->answer =
        pageIndex >= 0 && std::size_t(pageIndex) < me->files.size() ? me->files[std::size_t(pageIndex)] : std::string();
    return me->answer.c_str();
}

int32_t convertOnePage(CorvelPDFVectorConvert *, const char *pdfPath, const char *destFile, const char *password,
                       int32_t pageIndex, int32_t smooth, uint32_t quality, uint32_t dpi, const float rect[4])
{
    try {
        int32_t answer = CORVEL_FAILED;
        auto doc = openPdf(pdfPath, password, &answer);
        if (!doc)
            return answer;
        // Pages count from 1 here but from 0 in pageFile(). A locked document has been answered by
        // now, so the password answer comes before complaints about the other arguments.
        if (pageIndex < 1 || pageIndex > doc->numPages() || !rect || text(destFile).isEmpty())
            return CORVEL_FAILED;
        const Settings settings = settingsOf(smooth, quality, dpi);
        std::unique_ptr<Poppler::Page> page = doc->page(pageIndex - 1);
        if (!page)
            return CORVEL_FAILED;
        const QSize size = pictureSize(*page, settings.dpi);
        if (size.isEmpty())
            return CORVEL_FAILED;
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(rect[i]) || std::fabs(rect[i]) > kMaxPictureSide)
                return CORVEL_FAILED;
        // The rectangle's corners, rounded to whole pixels and kept on the page.
        const QRect cut = QRect(QPoint(int(std::lround(rect[0])), int(std::lround(rect[1]))),
                                QPoint(int(std::lround(rect[2])) - 1, int(std::lround(rect[3])) - 1))
                              .intersected(QRect(QPoint(0, 0), size));
        // Both corners of a QRect lie inside it, hence the -1 above: {10, 20, 110, 70} spans 10 to
        // 109 and 20 to 69, so 100 x 50 pixels. A rectangle wholly off the page leaves nothing and
        // fails. The product is taken in 64 bits.
        if (cut.isEmpty() || qint64(cut.width()) * cut.height() > kMaxPicturePixels)
            return CORVEL_FAILED;
        // The scale comes from the whole page's size, so a cut matches the same region of a full
        // conversion at that dpi.
        const QImage picture = drawPage(*doc, *page, size, cut, settings.smooth);
        if (picture.isNull() || !writeMovie(picture, settings.quality, text(destFile)))
            return CORVEL_FAILED;
        return CORVEL_DONE;
    } catch (...) {
        return CORVEL_FAILED;
    }
}

void releaseConverter(CorvelPDFVectorConvert *self)
{
    // The cast matters: the C struct has no virtual destructor, and deleting through it would not
    // destroy the strings.
    delete static_cast<Converter *>(self);
}

void swfSize(CorvelSWFDump *, const char *swfPath, float *width, float *height)
{
    float w = 0, h = 0;
    try {
        QFile file(text(swfPath));
        if (file.open(QIODevice::ReadOnly)) {
            // The frame sits right after the header; a compressed movie needs a little of its
            // stream, so a few kilobytes always suffice.
            const QByteArray start = file.read(qint64(std::min<std::size_t>(kMaxMovieBytes, 64 * 1024)));
            const auto header = bw::swfpage::readMovieHeader(reinterpret_cast<const std::uint8_t *>(start.constData()),
                                                             std::size_t(start.size()));
            if (header) {
                w = float(header->frame.width()) / bw::swfpage::kTwipsPerPixel;
                h = float(header->frame.height()) / bw::swfpage::kTwipsPerPixel;
            }
        }
    } catch (...) {}
    // Reached after an exception too, so the caller gets 0 x 0 and not stale values; either
    // pointer may be null.
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void releaseDump(CorvelSWFDump *self)
{
    delete self;
}

} // namespace

// The delegate given here is not kept; progress goes to the one passed to convert(). The function
// pointers hold no value until assigned below, so one added to the struct must be set here too.
CORVEL_EXPORT CorvelPDFVectorConvert *createPDFVectorConvert(const CorvelDelegate *)
{
    auto *converter = new (std::nothrow) Converter;
    if (!converter)
        return nullptr;
    converter->convert = convert;
    converter->pageFile = pageFile;
    converter->convertOnePage = convertOnePage;
    converter->release = releaseConverter;
    return converter;
}

CORVEL_EXPORT CorvelSWFDump *createSWFDump(void)
{
    auto *dump = new (std::nothrow) CorvelSWFDump;
    if (!dump)
        return nullptr;
    dump->swfSize = swfSize;
    dump->release = releaseDump;
    return dump;
}
