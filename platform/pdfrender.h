#pragma once
// The page renderer: one PDF page, or one half of a wide page, written as a JPEG picture of
// a given size. The page-renderer tool is a thin command line around renderPageJpeg().

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace bw::pdf {

class Document;

struct PageRenderRequest
{
    QString pdfPath;   // the PDF file (opened unless a document is handed in)
    int pageIndex = 0; // 0-based page of the document
    int fullWidth = 0; // size of the whole (possibly wide) page picture, in pixels
    int fullHeight = 0;
    int outputWidth = 0; // size of the written picture, in pixels
    int outputHeight = 0;
    bool isDoublePage = false; // the picture is one half of a wide page
    int quality = 80;          // JPEG quality percentage, 0 to 100 (values outside are clamped)
    int xOffset = 0;           // for a half page: 0 selects the left half; fullWidth (or anything from
                               // fullWidth / 2 on) the right half. Not used for a whole page.
    QString outputPath;        // where the JPEG goes; written to a temporary file, then renamed
    bool smooth = true;        // antialiased text and line art
};

// The picture limit: no page picture is made with a side above kMaxPictureSide pixels or
// with more than kMaxPicturePixels pixels (a larger page is drawn smaller, same shape).
inline constexpr int kMaxPictureSide = 16384;
// (A picture at the limit also stays within what Qt's picture reader takes by default.)
inline constexpr qint64 kMaxPicturePixels = qint64(30) * 1000 * 1000;

// Promises the largest whole-pixel size within the picture limit with the shape of
// `wanted`: wanted itself, truncated, when it fits (each side at least 1); an empty size
// when wanted has no area or is not finite.
QSize fitPictureLimit(const QSizeF &wanted);

// Promises to draw the page (the half selected for a double page) scaled to outputWidth x
// outputHeight and write it as a JPEG with the quality percentage, atomically, at outputPath;
// false with nothing written when an output size is zero or negative or beyond the picture
// limit (or a whole page side beyond twice its side), the PDF cannot
// be opened, the page does not exist or the file cannot be written. The page is drawn at the
// output's scale directly (the same picture as drawing it at fullWidth x fullHeight and scaling,
// only sharper and faster). With openDocument given, pdfPath is not opened again: the document
// is used as it is (its calls are serialised; give each thread its own for parallel work).
bool renderPageJpeg(const PageRenderRequest &request, const Document *openDocument = nullptr);

// The same, answering why it failed in *errorMessage (when given).
bool renderPageJpeg(const PageRenderRequest &request, const Document *openDocument, QString *errorMessage);

// The picture renderPageJpeg writes (outputPath is not used); a null image, and why in
// *errorMessage, on failure.
QImage renderPage(const PageRenderRequest &request, const Document *openDocument, QString *errorMessage = nullptr);

// Writes a picture as a JPEG with the quality percentage (clamped to 0..100) to a temporary
// file beside path, renamed over it when complete; false, and nothing written, on failure.
bool writeJpeg(const QImage &picture, int quality, const QString &path, QString *errorMessage = nullptr);

// A page picture made smaller: every output pixel averages the area of the picture it
// covers, so text and thin lines stay sharp and nothing flickers into jagged steps.
// A picture asked for at its own size comes back as it is.
QImage scaledDown(const QImage &picture, const QSize &size);

} // namespace bw::pdf
