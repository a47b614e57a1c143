/*
 * Keeps one page's data, stores it in an archive and draws it as JPEG pictures in up to three
 * sizes. A PDF page's text is fetched lazily: setPdfPageNumber marks it pending, and the first
 * call that needs it reads it, with text and mark guarded by one lock shared between pages.
 * Drawing branches on m_type: a PDF page goes through a render request, a picture page is read
 * from its file, and a movie page uses a picture rendered from the movie. A PDF page needs its
 * source and page number set before drawing, a picture page its file name and bounds.
 */
#include "page.h"

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "model/storedpaths.h"
#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/failure.h"
#include "platform/pdfrender.h"
#include "model/importers.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <optional>

BWPage::BWPage() = default;

// No text is pending yet and the PDF page number is 0, so the page text stays empty until
// setPdfPageNumber is called, even when the source has a PDF.
BWPage::BWPage(BWDocSourcePtr source)
    : m_name(QStringLiteral("page")), m_source(std::move(source)), m_pdfContentString(QStringLiteral("")),
      m_type(PdfPage), m_gutterShadow(true), m_isLeftPage(true)
{}

namespace {

// Guards every page's text and its pending mark: the pages step reads texts on several threads.
QMutex &textLock()
{
    // QMutex is not recursive, so a method must let go of this lock before it calls another one
    // that takes it.
    static QMutex lock;
    return lock;
}

} // namespace

void BWPage::setPdfPageNumber(int number)
{
    // The old text belongs to the page chosen before, so it goes first. It goes even without a
    // source, when the number itself stays as it was.
    setPdfContentString(QStringLiteral(""));
    if (!m_source)
        return;
    const auto document = m_source->pdfDocument();
    const int count = document ? document->pageCount() : 0;
    m_pdfPageNumber = number;
    // The unsigned comparison catches negative numbers too: with 10 pages, 12 and -1 both end at
    // 9. With no document the count is 0, so every number ends at -1.
    if (unsigned(number) >= unsigned(count))
        m_pdfPageNumber = count - 1;
    // Marked only once the number is final, because the text is later read for whatever
    // m_pdfPageNumber holds.
    if (document && m_pdfPageNumber >= 0) {
        QMutexLocker locker(&textLock());
        m_textPending = true;
    }
}

QString BWPage::pdfContentString() const
{
    {
        // The inner block frees the lock before loadPdfContentString, which takes it itself;
        // holding on to it would deadlock.
        QMutexLocker locker(&textLock());
        if (!m_textPending)
            return m_pdfContentString;
    }
    const auto document = m_source ? m_source->pdfDocument() : nullptr;
    loadPdfContentString(document.get());
    QMutexLocker locker(&textLock());
    return m_pdfContentString;
}

void BWPage::setPdfContentString(const QString &text)
{
    // Clearing the mark makes a text given here win over the PDF's own: a read already under way
    // finds the mark gone and drops its result.
    QMutexLocker locker(&textLock());
    m_pdfContentString = text;
    m_textPending = false;
}

void BWPage::loadPdfContentString(const bw::pdf::Document *document) const
{
    {
        QMutexLocker locker(&textLock());
        if (!m_textPending)
            return;
    }
    // Read without the lock: other threads read their own pages' texts meanwhile.
    const QString text = document ? document->text(m_pdfPageNumber) : QString();
    QMutexLocker locker(&textLock());
    // The mark is tested again because another thread may have stored a text during the unlocked
    // read. The first text stored stays.
    if (m_textPending) {
        m_pdfContentString = text;
        m_textPending = false;
    }
}

bool BWPage::hasPdfPage() const
{
    const auto document = m_source ? m_source->pdfDocument() : nullptr;
    return document && m_pdfPageNumber >= 0 && m_pdfPageNumber < document->pageCount();
}

QRectF BWPage::displayBox() const
{
    if (m_type != PdfPage || !hasPdfPage())
        return m_bounds;
    const auto document = m_source->pdfDocument();
    const QRectF box = document->cropBox(m_pdfPageNumber);
    const int rotation = document->rotation(m_pdfPageNumber);
    // A quarter turn swaps the sides and moves the origin to 0, 0: a box of 612 x 792 turned by 90
    // becomes 792 x 612.
    if (rotation == 90 || rotation == 270)
        return QRectF(0, 0, box.height(), box.width());
    return box;
}

// Converts PDF units, 72 to the inch, to pixels: a box of 612 x 792 at 144 dpi gives 1224 x 1584.
// The origin is not scaled, and a double page is not halved here.
QRectF BWPage::bounds() const
{
    if (m_type != PdfPage || !hasPdfPage())
        return m_bounds;
    const QRectF box = displayBox();
    const auto project = BWShare::project();
    const double dpi = project && project->config() ? double(project->config()->pdfDPI()) : 72.0;
    // The height is worked out by dividing by the width, so a box without width gets an empty size
    // instead.
    if (box.width() <= 0)
        return QRectF(box.topLeft(), QSizeF(0, 0));
    const double width = dpi * box.width() / 72.0;
    return QRectF(box.x(), box.y(), width, box.height() / box.width() * width);
}

void BWPage::setBounds(const QRectF &bounds)
{
    // On a PDF page that can be read, bounds() goes on answering from the PDF box; this value
    // shows again only through storedBounds().
    m_bounds = bounds;
    emit boundsChanged();
}

void BWPage::encodeWithCoder(bw::archive::KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeConditionalObject(QStringLiteral("source"), m_source);
    coder.encodeInt(QStringLiteral("pdfPageNumber"), m_pdfPageNumber);
    coder.encodeString(QStringLiteral("fileName"), bw::stored::storedPath(m_fileName));
    coder.encodeInt(QStringLiteral("type"), m_type);
    coder.encodeInt(QStringLiteral("pageNumber"), m_pageNumber);
    coder.encodeBool(QStringLiteral("gutterShadow"), m_gutterShadow);
    // Going through the getter reads a text that is still pending, so the archive holds the real
    // text and saving may have to read the PDF.
    coder.encodeString(QStringLiteral("pdfContentString"), pdfContentString());
    coder.encodeRect(QStringLiteral("bounds"), m_bounds);
    coder.encodeBool(QStringLiteral("isLeftPage"), m_isLeftPage);
    coder.encodeBool(QStringLiteral("isDoublePage"), m_isDoublePage);
}

void BWPage::initWithCoder(bw::archive::KeyedUnarchiver &coder)
{
    // A decoded page starts from nothing: no field takes a new page's default.
    m_name = coder.decodeString(QStringLiteral("name"));
    m_source = coder.decodeObjectOfClass<BWDocSource>(QStringLiteral("source"));
    m_pdfPageNumber = coder.decodeInt32(QStringLiteral("pdfPageNumber"));
    m_fileName = bw::stored::placed(coder.decodeString(QStringLiteral("fileName")));
    m_type = coder.decodeInt32(QStringLiteral("type"));
    m_pageNumber = coder.decodeInt32(QStringLiteral("pageNumber"));
    m_gutterShadow = coder.decodeBool(QStringLiteral("gutterShadow"));
    const QString storedText = coder.decodeString(QStringLiteral("pdfContentString"));
    m_bounds = coder.decodeRect(QStringLiteral("bounds"));
    m_isLeftPage = coder.decodeBool(QStringLiteral("isLeftPage"));
    m_isDoublePage = coder.decodeBool(QStringLiteral("isDoublePage"));

    // The order matters. This call clamps the stored number to the document as it is now, but also
    // empties the text and marks it pending; setting the stored text afterwards restores it and
    // clears the mark, so loading reads no PDF text.
    setPdfPageNumber(m_pdfPageNumber);
    setPdfContentString(storedText);
    // A picture page takes its file from the source, whatever path was stored for the page itself.
    if (m_type == Picture && m_source)
        m_fileName = m_source->fileName();
}

// ------------------------------------------------------------------ pictures

namespace {

// The values here apply when there is no open project or it has no configuration.
struct RenderSettings
{
    unsigned dpi = 72;
    int quality = 80;
    bool smooth = true;
};

RenderSettings renderSettings()
{
    RenderSettings s;
    const auto project = BWShare::project();
    if (project && project->config()) {
        s.dpi = project->config()->pdfDPI();
        s.quality = int(project->config()->imageQuality());
        s.smooth = project->config()->smoothTextAndLineArt();
    }
    return s;
}

// The picture on white (transparent areas come out white), at its own size.
QImage onWhite(const QImage &picture)
{
    // A null picture has no alpha channel, so it passes through here and comes out null;
    // saveImages tests for that after the call.
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB32);
    QImage canvas(picture.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(QPoint(0, 0), picture);
    return canvas;
}

// Scales a picture to exactly `size` on white and writes it as a JPEG atomically.
bool writeJpeg(const QImage &picture, const QSize &size, int quality, const QString &path)
{
    // Also turns away the invalid size that proportional gives for a source without area.
    if (picture.isNull() || size.width() <= 0 || size.height() <= 0)
        return false;
    return bw::pdf::writeJpeg(bw::pdf::scaledDown(onWhite(picture), size), quality, path);
}

// Width, then the height in proportion (truncated), for the medium and thumbnail pictures,
// within the picture limit.
QSize proportional(int width, double sourceWidth, double sourceHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return {};
    // With width 180, a source of 612 x 792 gives a height of 792 / 612 * 180 = 232.9 before the
    // limit is applied.
    return bw::pdf::fitPictureLimit(QSizeF(width, sourceHeight / sourceWidth * width));
}

// A picture page's picture, read at most at the picture limit's size. A failure names
// shownName: the user's own file the copy was made from.
QImage readPagePicture(const QString &fileName, const QSizeF &bounds, QString *why, const QString &shownName)
{
    QImageReader reader(fileName);
    // Applies the orientation recorded in the file, such as a photo's quarter turn.
    reader.setAutoTransform(true);
    const QSize fitted = bw::pdf::fitPictureLimit(bounds);
    // The reader scales while decoding only when the limit makes the picture smaller; otherwise
    // the file is read at its own size.
    if (fitted.isValid() && (fitted.width() < bounds.width() || fitted.height() < bounds.height()))
        reader.setScaledSize(fitted);
    const QImage picture = reader.read();
    if (picture.isNull())
        bw::setError(why, QStringLiteral("the picture %1 cannot be read: %2").arg(shownName, reader.errorString()));
    return picture;
}

} // namespace

bool BWPage::saveImage(const QString &path, int detail, const bw::pdf::Document *threadDocument) const
{
    switch (m_type) {
    case Picture:
        return savePictureImage(path, detail);
    case PdfPage:
        return savePDFImage(path, detail, threadDocument);
    case MoviePage:
        return saveFlashImage(path, detail);
    default:
        return false;
    }
}

QString BWPage::shownFileName() const
{
    return m_source && !m_source->fileName().isEmpty() ? m_source->fileName() : m_fileName;
}

QString BWPage::pdfFilePath() const
{
    if (!m_source)
        return QString();
    // The assets copy comes first, but only while it exists on disk; then the file of the open
    // document, then the source's own file name.
    if (!m_source->assetsFileName().isEmpty() && QFileInfo::exists(m_source->assetsFileName()))
        return m_source->assetsFileName();
    const auto document = m_source->pdfDocument();
    return document ? document->path() : m_source->fileName();
}

std::optional<bw::pdf::PageRenderRequest> BWPage::pdfRenderRequest(int detail, QString *why) const
{
    if (!hasPdfPage()) {
        bw::setError(why, QStringLiteral("its PDF page cannot be read from %1").arg(pdfFilePath()));
        return std::nullopt;
    }
    const RenderSettings settings = renderSettings();
    const QRectF box = displayBox();
    // The size of the whole PDF page in pixels, both halves included when it is a double page.
    const float fullWidth = float(settings.dpi) * float(box.width()) / 72.0f;
    const float fullHeight = box.width() > 0 ? float(box.height()) / float(box.width()) * fullWidth : 0.0f;
    // Written as negated comparisons so that a NaN fails as well as zero and negative sizes.
    if (!(box.width() > 0) || !(box.height() > 0) || !(fullWidth > 0) || !(fullHeight > 0)) {
        bw::setError(why, QStringLiteral("the page has no size (%1 x %2 pixels at %3 dpi)")
                              .arg(double(fullWidth))
                              .arg(double(fullHeight))
                              .arg(settings.dpi));
        return std::nullopt;
    }
    // The smaller pictures take their proportions from the half shown: for a box of 1224 x 792 the
    // thumbnail follows 612 x 792, not the wide page.
    const double shownWidth = m_isDoublePage ? box.width() / 2 : box.width();
    // A page larger than the picture limit is drawn at the largest size within it, and
    // the whole (wide) page it is cut from shrinks with it.
    const QSizeF fullPicture(m_isDoublePage ? double(fullWidth) / 2 : double(fullWidth), double(fullHeight));
    const QSize fullOutput = bw::pdf::fitPictureLimit(fullPicture);
    // Compared with the truncated size, so that merely dropping the fraction does not count as a
    // reduction.
    const bool reduced = fullOutput != QSize(int(fullPicture.width()), int(fullPicture.height()));
    // Example: a double page of 12000 x 8000 pixels shows 6000 x 8000. If the limit makes that
    // 3000 x 4000, the scale is 0.5 and the whole page is drawn at 6000 x 4000.
    const double scale = reduced ? fullOutput.height() / fullPicture.height() : 1.0;
    QSize output;
    switch (detail) {
    case Thumbnail:
        output = proportional(kThumbnailWidth, shownWidth, box.height());
        break;
    case Medium:
        output = proportional(kMediumWidth, shownWidth, box.height());
        break;
    default:
        output = fullOutput;
        break;
    }
    bw::pdf::PageRenderRequest request;
    request.pdfPath = pdfFilePath();
    request.pageIndex = m_pdfPageNumber;
    // At least one pixel, as scaling down a very narrow page could otherwise truncate the width to
    // 0.
    request.fullWidth = reduced ? std::max(1, int(double(fullWidth) * scale)) : int(fullWidth);
    request.fullHeight = reduced ? fullOutput.height() : int(fullHeight);
    request.outputWidth = output.width();
    request.outputHeight = output.height();
    request.isDoublePage = m_isDoublePage;
    request.quality = settings.quality;
    request.xOffset = m_isDoublePage && !m_isLeftPage ? request.fullWidth : 0;
    request.smooth = settings.smooth;
    return request;
}

bool BWPage::savePDFImage(const QString &path, int detail, const bw::pdf::Document *threadDocument) const
{
    auto request = pdfRenderRequest(detail);
    if (!request)
        return false;
    // The request comes without an output path; it is filled in here, just before rendering.
    request->outputPath = path;
    return bw::pdf::renderPageJpeg(*request, threadDocument);
}

QSize BWPage::pictureOutputSize(int detail, const QSizeF &source)
{
    switch (detail) {
    case Thumbnail:
        return proportional(kThumbnailWidth, source.width(), source.height());
    case Medium:
        return proportional(kMediumWidth, source.width(), source.height());
    default:
        return bw::pdf::fitPictureLimit(source);
    }
}

std::array<bool, 3> BWPage::saveImages(const std::array<QString, 3> &paths, const bw::pdf::Document *threadDocument,
                                       QString *why) const
{
    std::array<bool, 3> written{};
    const auto wanted = [&](int detail) { return !paths[size_t(detail)].isEmpty(); };
    // Reads written[detail], so the result has to be stored before this is called. An empty
    // failure text is replaced by one naming the path.
    const auto noteFailure = [&](int detail, const QString &failure) {
        if (!written[size_t(detail)])
            bw::setError(why, failure.isEmpty() ? QStringLiteral("%1 cannot be written").arg(paths[size_t(detail)])
                                                : failure);
    };
    if (m_type == PdfPage) {
        // The full picture is drawn once; a smaller one that would come out larger than it
        // (a page drawn at a low resolution) is drawn at its own size instead.
        const auto full = pdfRenderRequest(Full, why);
        if (!full)
            return written;
        QImage fullPicture;
        // The thumbnail is made from the medium picture when there is one: the same
        // averaging of the page's area, from a quarter of the pixels.
        QImage mediumPicture;
        // The order from large to small is needed: the thumbnail can use the medium picture only
        // if that was made earlier in the loop.
        for (const int detail : {int(Full), int(Medium), int(Thumbnail)}) {
            if (!wanted(detail))
                continue;
            auto request = pdfRenderRequest(detail, why);
            if (!request)
                continue;
            const QString &path = paths[size_t(detail)];
            QString failure;
            // Example: a page 612 units wide at 72 dpi gives a full picture of 612 pixels. The
            // medium one needs 658 and is rendered separately, while the thumbnail of 180 is still
            // scaled from the full one.
            if (request->outputWidth > full->outputWidth || request->outputHeight > full->outputHeight) {
                request->outputPath = path;
                written[size_t(detail)] = bw::pdf::renderPageJpeg(*request, threadDocument, &failure);
                noteFailure(detail, failure);
                continue;
            }
            // Rendered at the first detail that needs it and kept for the later ones.
            if (fullPicture.isNull())
                fullPicture = bw::pdf::renderPage(*full, threadDocument, &failure);
            if (fullPicture.isNull()) {
                bw::setError(why, failure);
                // Ends the loop, so the details still to come stay false.
                break;
            }
            const QSize size(request->outputWidth, request->outputHeight);
            const bool fromMedium = detail == Thumbnail && !mediumPicture.isNull()
                                    && mediumPicture.width() >= size.width() && mediumPicture.height() >= size.height();
            const QImage picture = bw::pdf::scaledDown(fromMedium ? mediumPicture : fullPicture, size);
            if (detail == Medium)
                mediumPicture = picture;
            written[size_t(detail)] = bw::pdf::writeJpeg(picture, request->quality, path, &failure);
            noteFailure(detail, failure);
        }
        return written;
    }
    if (m_type == Picture) {
        // Read and put on white once for all three sizes. The local writeJpeg calls onWhite again,
        // but the picture then has no alpha channel left to paint over.
        const QImage picture = onWhite(readPagePicture(m_fileName, m_bounds.size(), why, shownFileName()));
        if (picture.isNull())
            return written;
        const int quality = renderSettings().quality;
        for (const int detail : {int(Full), int(Medium), int(Thumbnail)}) {
            if (!wanted(detail))
                continue;
            // The size follows the stored bounds, not the picture just read, which the limit may
            // have made smaller.
            const QSize size = pictureOutputSize(detail, m_bounds.size());
            written[size_t(detail)] = writeJpeg(picture, size, quality, paths[size_t(detail)]);
            noteFailure(detail, size.isEmpty() ? QStringLiteral("the page has no size") : QString());
        }
        return written;
    }
    // Every other type is handed to saveImage once per wanted detail; a type it does not know
    // gives false.
    for (const int detail : {int(Full), int(Medium), int(Thumbnail)}) {
        if (!wanted(detail))
            continue;
        written[size_t(detail)] = saveImage(paths[size_t(detail)], detail, threadDocument);
        noteFailure(detail, QStringLiteral("the movie %1 cannot be drawn").arg(m_fileName));
    }
    return written;
}

bool BWPage::savePictureImage(const QString &path, int detail) const
{
    // An unreadable file gives a null picture, which writeJpeg answers with false.
    return writeJpeg(readPagePicture(m_fileName, m_bounds.size(), nullptr, m_fileName),
                     pictureOutputSize(detail, m_bounds.size()), renderSettings().quality, path);
}

bool BWPage::saveFlashImage(const QString &path, int detail) const
{
    // The picture rendered from the movie when it was added lies in the assets folder;
    // the movie is rendered again only when that picture is gone.
    QString rendered = m_source ? m_source->assetsFileName() : QString();
    if (rendered.isEmpty() || !QFileInfo::exists(rendered)) {
        BWFlashPageImport import;
        import.setSource(m_fileName);
        import.setDest(path);
        if (!import.doImport())
            return false;
        // The import has put its picture at the destination itself. It is read back from there and
        // then replaced by the scaled JPEG.
        rendered = path;
    }
    QImageReader reader(rendered);
    const QImage picture = reader.read();
    if (picture.isNull())
        return false;
    // Sizes come from the picture just read, not from m_bounds as on picture pages; the full
    // detail keeps them unchanged.
    const QSize output = detail == Full ? picture.size()
                                        : proportional(detail == Medium ? kMediumWidth : kThumbnailWidth,
                                                       picture.width(), picture.height());
    return writeJpeg(picture, output, renderSettings().quality, path);
}
