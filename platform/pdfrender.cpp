#include "pdfrender.h"

#include "pdf.h"
#include "platform/failure.h"
#include "platform/files.h"

#include <QImage>
#include <QBuffer>
#include <QImageWriter>

#include <QColorSpace>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bw::pdf {

namespace {

QImage noImage(QString *errorMessage, const QString &message)
{
    bw::setError(errorMessage, message);
    return QImage();
}

// The whole (possibly wide) page only tells which half of a double page is drawn.
bool pageSideOk(int side)
{
    return side > 0 && side <= 2 * kMaxPictureSide;
}

bool outputOk(int width, int height)
{
    return width > 0 && height > 0 && fitPictureLimit(QSizeF(width, height)) == QSize(width, height);
}

// The JPEG encoder's failures come back here instead of ending the program.
struct JpegError
{
    jpeg_error_mgr manager;
    jmp_buf back;
};

[[noreturn]] void jpegFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->back, 1);
}

void jpegQuiet(j_common_ptr)
{}

// Settings and pixels that libjpeg takes as they are; the rest goes through Qt's writer.
bool encodableDirectly(const QImage &picture)
{
    const QImage::Format format = picture.format();
    return (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
            || format == QImage::Format_ARGB32_Premultiplied)
           && !picture.colorSpace().isValid() && picture.textKeys().isEmpty();
}

// A 32-bit picture encoded from its own pixels (the alpha byte left out) with the
// settings of Qt's writer, to the same bytes, without first copying every row into
// another pixel layout. Empty when it cannot be done so.
QByteArray encodeJpegDirectly(const QImage &picture, int quality)
{
    if (!encodableDirectly(picture))
        return {};
    // The density Qt's writer stores: dots per inch when the picture's resolution is
    // nearer a whole number of them, else dots per centimetre.
    const int dpmX = picture.dotsPerMeterX();
    const int dpmY = picture.dotsPerMeterY();
    const double diffInch =
        qAbs(dpmX * 2.54 / 100. - qRound(dpmX * 2.54 / 100.)) + qAbs(dpmY * 2.54 / 100. - qRound(dpmY * 2.54 / 100.));
    const double diffCm = (qAbs(dpmX / 100. - qRound(dpmX / 100.)) + qAbs(dpmY / 100. - qRound(dpmY / 100.))) * 2.54;

    jpeg_compress_struct info;
    JpegError error;
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFailed;
    error.manager.output_message = jpegQuiet;
    // Nothing below owns memory that a failure would leak: libjpeg's own goes with it.
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = 4;
    info.in_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    if (diffInch < diffCm) {
        info.density_unit = 1;
        info.X_density = UINT16(qRound(dpmX * 2.54 / 100.));
        info.Y_density = UINT16(qRound(dpmY * 2.54 / 100.));
    } else {
        info.density_unit = 2;
        info.X_density = UINT16((dpmX + 50) / 100);
        info.Y_density = UINT16((dpmY + 50) / 100);
    }
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

#if defined(__SSE2__)
// Which source pixels each output pixel covers along one side when a picture is made
// smaller: the first of them, how many, and where their shares start in `shares`. A share
// is how much of the output pixel a source pixel fills, in 256ths; an output pixel's shares
// add up to exactly 256.
struct Coverage
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> offset;
    std::vector<quint16> shares;
};

Coverage coverageOf(int source, int output)
{
    Coverage out;
    out.first.resize(size_t(output));
    out.count.resize(size_t(output));
    out.offset.resize(size_t(output));
    const double scale = double(source) / output;
    for (int i = 0; i < output; ++i) {
        const double from = i * scale;
        const double to = std::min(double(source), (i + 1) * scale);
        const int first = std::min(source - 1, int(std::floor(from)));
        const int end = std::max(first + 1, std::min(source, int(std::ceil(to))));
        out.first[size_t(i)] = first;
        out.count[size_t(i)] = end - first;
        out.offset[size_t(i)] = int(out.shares.size());
        int given = 0;
        double covered = 0;
        for (int k = first; k < end; ++k) {
            covered += std::max(0.0, std::min(to, double(k + 1)) - std::max(from, double(k))) / scale;
            const int upTo = k == end - 1 ? 256 : std::min(256, int(std::lround(covered * 256)));
            out.shares.push_back(quint16(upTo - given));
            given = upTo;
        }
    }
    return out;
}

// A 32-bit RGB picture made smaller on the calling thread (averagedDown below): each output
// pixel is the mean of the area of the picture it covers, every source pixel weighted by how
// much of it lies inside. Qt's smooth scaling averages about the same areas, but cuts a large
// picture into pieces for its shared pool and waits for them: page threads that scale at the
// same time then wait for each other's pieces.
//
// The rows under an output row are summed first, each byte in a 16-bit lane (in 256ths:
// 255 * 256 fits), then the columns, with SSE2: the sums of two neighbouring pixels are
// interleaved lane by lane, so that one multiply-and-add of pairs takes two shares of all four
// channels. That multiply is a signed one: the sums go in less 32768, and as an output pixel's
// shares add up to 256, its total comes out 32768 * 256 too low, which is put back.

// One output row from the column sums of its source row (four lanes a pixel, zero for two
// pixels past its end). pairShares holds each output pixel's shares two to a word, Pairs
// words a pixel (zero past its own count); interleaved is room for the row's pixels and
// 2 * Pairs more, 16 bytes each. Pairs 0: as many as `pairs` says.
template<int Pairs>
void averageColumns(const quint16 *sums, int sourceWidth, const int *first, const quint32 *pairShares, int pairs,
                    int width, quint32 *line, std::vector<quint64> &interleaved)
{
    if constexpr (Pairs > 0)
        pairs = Pairs;
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    // Pixel p's and p + 1's sums, less 32768, lane by lane, two pixels at a time: the sums of
    // p and p + 1 beside those of p + 1 and p + 2. Past the row's end there is only zero,
    // which zero shares meet.
    for (int p = 0; p < sourceWidth; p += 2) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sums + 4 * size_t(p)));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sums + 4 * size_t(p + 1)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(interleaved.data() + 2 * size_t(p)),
                         _mm_xor_si128(_mm_unpacklo_epi16(here, next), bias));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(interleaved.data() + 2 * size_t(p + 1)),
                         _mm_xor_si128(_mm_unpackhi_epi16(here, next), bias));
    }
    std::fill(interleaved.begin() + 2 * ptrdiff_t(sourceWidth), interleaved.end(), 0);
    // What the bias took, and half a step for rounding.
    const __m128i back = _mm_set1_epi32(32768 * 256 + 0x8000);
    for (int x = 0; x < width; ++x, pairShares += pairs) {
        const quint64 *from = interleaved.data() + 2 * size_t(first[x]);
        __m128i total = back;
        for (int j = 0; j < pairs; ++j) {
            const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + 4 * size_t(j)));
            total = _mm_add_epi32(total, _mm_madd_epi16(two, _mm_set1_epi32(int(pairShares[j]))));
        }
        total = _mm_srli_epi32(total, 16);
        total = _mm_packs_epi32(total, total);
        total = _mm_packus_epi16(total, total);
        // Blue, green, red in memory order on a little-endian machine, as the picture's.
        line[x] = quint32(_mm_cvtsi128_si32(total)) | 0xff000000u;
    }
}

// The bytes of `count` picture rows from `top` on, each times its share, added up lane by lane.
void sumRows(const QImage &picture, int top, int count, const quint16 *shares, int bytes, quint16 *sums)
{
    constexpr int kMostRows = 16;
    if (count > kMostRows) {
        for (int k = 0; k < count; ++k) {
            const uchar *line = picture.constScanLine(top + k);
            for (int i = 0; i < bytes; ++i)
                sums[i] = quint16((k == 0 ? 0 : sums[i]) + line[i] * shares[k]);
        }
        return;
    }
    const uchar *lines[kMostRows];
    __m128i weights[kMostRows];
    for (int k = 0; k < count; ++k) {
        lines[k] = picture.constScanLine(top + k);
        weights[k] = _mm_set1_epi16(short(shares[k]));
    }
    const __m128i zero = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i low = zero;
        __m128i high = zero;
        for (int k = 0; k < count; ++k) {
            const __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(lines[k] + i));
            low = _mm_add_epi16(low, _mm_mullo_epi16(_mm_unpacklo_epi8(bytes16, zero), weights[k]));
            high = _mm_add_epi16(high, _mm_mullo_epi16(_mm_unpackhi_epi8(bytes16, zero), weights[k]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + i), low);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(sums + i + 8), high);
    }
    for (; i < bytes; ++i) {
        quint16 sum = 0;
        for (int k = 0; k < count; ++k)
            sum = quint16(sum + lines[k][i] * shares[k]);
        sums[i] = sum;
    }
}

QImage averagedDown(const QImage &picture, const QSize &size)
{
    const int sourceWidth = picture.width();
    const int width = size.width();
    const int height = size.height();
    const Coverage across = coverageOf(sourceWidth, width);
    const Coverage down = coverageOf(picture.height(), height);
    QImage out(size, QImage::Format_RGB32);
    if (out.isNull())
        return out;
    out.setDotsPerMeterX(picture.dotsPerMeterX());
    out.setDotsPerMeterY(picture.dotsPerMeterY());
    out.setDevicePixelRatio(picture.devicePixelRatio());
    // Every output pixel of a row takes as many pairs of shares as the widest one: a loop
    // whose length does not change from pixel to pixel.
    const int taps = *std::max_element(across.count.begin(), across.count.end());
    const int pairs = (taps + 1) / 2;
    std::vector<quint32> pairShares(size_t(width) * size_t(pairs), 0);
    for (int x = 0; x < width; ++x)
        for (int j = 0; j < across.count[size_t(x)]; ++j)
            pairShares[size_t(x) * size_t(pairs) + size_t(j / 2)] |=
                quint32(across.shares[size_t(across.offset[size_t(x)] + j)]) << (16 * (j % 2));
    // The sums of two pixels past the row's end stay zero.
    std::vector<quint16> rows((size_t(sourceWidth) + 2) * 4, 0);
    std::vector<quint64> interleaved(2 * (size_t(sourceWidth) + 1 + size_t(2 * pairs)));
    const auto columns = [pairs] {
        switch (pairs) {
        case 1:
            return averageColumns<1>;
        case 2:
            return averageColumns<2>;
        case 3:
            return averageColumns<3>;
        case 4:
            return averageColumns<4>;
        default:
            return averageColumns<0>;
        }
    }();
    for (int y = 0; y < height; ++y) {
        const size_t first = size_t(down.offset[size_t(y)]);
        sumRows(picture, down.first[size_t(y)], down.count[size_t(y)], down.shares.data() + first, sourceWidth * 4,
                rows.data());
        columns(rows.data(), sourceWidth, across.first.data(), pairShares.data(), pairs, width,
                reinterpret_cast<quint32 *>(out.scanLine(y)), interleaved);
    }
    return out;
}
#endif

} // namespace

QSize fitPictureLimit(const QSizeF &wanted)
{
    const double width = wanted.width();
    const double height = wanted.height();
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return QSize();
    const double scale = std::min({1.0, kMaxPictureSide / width, kMaxPictureSide / height,
                                   std::sqrt(double(kMaxPicturePixels) / width / height)});
    const auto side = [](double value) { return int(std::clamp(std::floor(value), 1.0, double(kMaxPictureSide))); };
    QSize out(side(width * scale), side(height * scale));
    // Rounding may leave a pixel row too many: the longer side gives way.
    while (qint64(out.width()) * out.height() > kMaxPicturePixels) {
        if (out.width() >= out.height())
            out.rwidth() -= 1;
        else
            out.rheight() -= 1;
    }
    return out;
}

bool renderPageJpeg(const PageRenderRequest &request, const Document *openDocument)
{
    return renderPageJpeg(request, openDocument, nullptr);
}

bool renderPageJpeg(const PageRenderRequest &r, const Document *openDocument, QString *errorMessage)
{
    if (r.outputPath.isEmpty())
        return bw::setError(errorMessage, QStringLiteral("no output path"));
    const QImage image = renderPage(r, openDocument, errorMessage);
    return !image.isNull() && writeJpeg(image, r.quality, r.outputPath, errorMessage);
}

QImage renderPage(const PageRenderRequest &r, const Document *openDocument, QString *errorMessage)
{
    if (!pageSideOk(r.fullWidth) || !pageSideOk(r.fullHeight))
        return noImage(errorMessage, QStringLiteral("bad page size %1 x %2").arg(r.fullWidth).arg(r.fullHeight));
    if (!outputOk(r.outputWidth, r.outputHeight))
        return noImage(errorMessage, QStringLiteral("bad output size %1 x %2").arg(r.outputWidth).arg(r.outputHeight));

    std::shared_ptr<Document> opened;
    const Document *doc = openDocument;
    if (!doc) {
        opened = Document::open(r.pdfPath);
        if (!opened)
            return noImage(errorMessage, QStringLiteral("cannot open PDF %1").arg(r.pdfPath));
        doc = opened.get();
    }
    if (r.pageIndex < 0 || r.pageIndex >= doc->pageCount())
        return noImage(
            errorMessage,
            QStringLiteral("no page %1 in %2 (%3 pages)").arg(r.pageIndex).arg(r.pdfPath).arg(doc->pageCount()));

    // The output covers the whole page, or one half of it: then the whole page is drawn twice
    // as wide as the output and the selected half cut out. A right half is asked for with an
    // offset of the whole width (or at least half of it).
    const bool rightHalf = r.isDoublePage && 2 * qint64(r.xOffset) >= r.fullWidth;
    const QSize pageSize(r.isDoublePage ? 2 * r.outputWidth : r.outputWidth, r.outputHeight);
    const QRect part(rightHalf ? r.outputWidth : 0, 0, r.outputWidth, r.outputHeight);
    const QImage image = doc->render(r.pageIndex, pageSize, part, r.smooth);
    if (image.isNull() || image.size() != part.size())
        return noImage(errorMessage, QStringLiteral("cannot draw page %1 of %2").arg(r.pageIndex).arg(r.pdfPath));
    return image;
}

bool writeJpeg(const QImage &picture, int quality, const QString &path, QString *errorMessage)
{
    if (picture.isNull())
        return bw::setError(errorMessage, QStringLiteral("no picture for %1").arg(path));
    // Encoded in memory, then written in one go: a picture is never seen half written.
    QByteArray bytes = encodeJpegDirectly(picture, qBound(0, quality, 100));
    if (bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(qBound(0, quality, 100));
        if (!writer.write(picture))
            return bw::setError(errorMessage, QStringLiteral("cannot encode %1: %2").arg(path, writer.errorString()));
    }
    QString why;
    if (!bw::files::writeReplacing(path, bytes, &why))
        return bw::setError(errorMessage, why);
    return true;
}

QImage scaledDown(const QImage &picture, const QSize &size)
{
    if (picture.isNull() || size.isEmpty())
        return QImage();
    if (picture.size() == size)
        return picture;
#if defined(__SSE2__)
    // Made at least 1.75 times smaller each way (the medium and thumbnail pictures of pages
    // drawn at 140 dpi and more): averaged here. Nearer its own size, Qt's weights and ours
    // part by a few steps more than rounding, and Qt's are kept.
    if (picture.format() == QImage::Format_RGB32 && QSysInfo::ByteOrder == QSysInfo::LittleEndian
        && qint64(size.width()) * 7 <= qint64(picture.width()) * 4
        && qint64(size.height()) * 7 <= qint64(picture.height()) * 4 && !picture.colorSpace().isValid()
        && picture.textKeys().isEmpty())
        return averagedDown(picture, size);
#endif
    // Qt's smooth scaling averages the covered area when it makes a picture smaller.
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace bw::pdf
