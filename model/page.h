#pragma once

#include "model/records.h"

#include "model/docsource.h"
#include "platform/archive/coding.h"
#include "platform/pdfrender.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

// One page of the book: a picture page, a PDF page (or one half of a wide PDF
// page) or a movie page.
class BWPage : public QObject, public bw::archive::Coding
{
    Q_OBJECT
    Q_PROPERTY(QRectF bounds READ bounds WRITE setBounds NOTIFY boundsChanged)
public:
    enum Type { Picture = 0, PdfPage = 1, MoviePage = 2 };

    // A page made by decoding: every field empty, zero or false.
    BWPage();
    // A new page of the source: name "page", type PDF page, gutter shadow on, left page.
    explicit BWPage(BWDocSourcePtr source);

    BWDocSourcePtr source() const { return m_source; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int number) { m_pageNumber = number; }
    int pdfPageNumber() const { return m_pdfPageNumber; }
    // Chooses the PDF page: clamps to the document's last page (-1 without a
    // document), takes its text as the page text. Without a source nothing is stored.
    // The text is read from the document when it is first asked for (or by
    // loadPdfContentString), not here: adding a big PDF reads no text.
    void setPdfPageNumber(int number);
    // Whether the page has a PDF page to draw (its source's document holds pdfPageNumber).
    bool hasPdfPage() const;
    QString pdfContentString() const;
    void setPdfContentString(const QString &text);
    // Reads the page's text from `document` (the page's PDF opened on the calling thread)
    // when it has not been read yet. Safe on several threads for different pages.
    void loadPdfContentString(const bw::pdf::Document *document) const;
    QString fileName() const { return m_fileName; }
    // The file the page was made from as the user chose it (its source's), for messages:
    // fileName() is the project's own copy.
    QString shownFileName() const;
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    bool gutterShadow() const { return m_gutterShadow; }
    void setGutterShadow(bool on) { m_gutterShadow = on; }
    bool isDoublePage() const { return m_isDoublePage; }
    void setIsDoublePage(bool on) { m_isDoublePage = on; }
    bool isLeftPage() const { return m_isLeftPage; }
    void setIsLeftPage(bool on) { m_isLeftPage = on; }

    // The stored bounds (picture and movie pages: (0, 0, pixel width, pixel height)).
    QRectF storedBounds() const { return m_bounds; }
    // The page's size in pixels; for a PDF page from its display box and the book's PDF resolution.
    QRectF bounds() const;
    void setBounds(const QRectF &bounds);
    // The page box in PDF units (rotated by a quarter turn when the page is); else the stored bounds.
    QRectF displayBox() const;

    // The three pictures of a page: full size, medium (658 wide), thumbnail (180 wide).
    enum Detail { Full = 0, Medium = 1, Thumbnail = 2 };
    static constexpr int kMediumWidth = 658;
    static constexpr int kThumbnailWidth = 180;

    // Writes the page's picture of that detail as a JPEG at the path, with the book's
    // resolution and quality; a PDF page is drawn from `threadDocument` when given
    // (one per rendering thread), else from its copy in the assets folder. False, and
    // no file, when no picture could be made.
    bool saveImage(const QString &path, int detail, const bw::pdf::Document *threadDocument = nullptr) const;
    // Writes the pictures of several details, paths[detail] for each (an empty path: not
    // wanted), drawing or reading the page once: the smaller pictures are scaled down from
    // the full one, unless they would be larger than it. Answers, per detail, whether the
    // picture was written (false for the ones not wanted).
    // A page larger than the picture limit is drawn at the largest size within it. When a
    // wanted picture could not be made, *why (when given) says why.
    std::array<bool, 3> saveImages(const std::array<QString, 3> &paths,
                                   const bw::pdf::Document *threadDocument = nullptr, QString *why = nullptr) const;
    bool savePDFImage(const QString &path, int detail, const bw::pdf::Document *threadDocument = nullptr) const;
    bool savePictureImage(const QString &path, int detail) const;
    bool saveFlashImage(const QString &path, int detail) const;
    // The file a PDF page is drawn from: the source's copy in the assets folder when there is one.
    QString pdfFilePath() const;
    // What the page renderer is asked for the PDF page's picture of that detail (no output
    // path), within the picture limit; none, and why in *why, when the page has no PDF page
    // or no size.
    std::optional<bw::pdf::PageRenderRequest> pdfRenderRequest(int detail, QString *why = nullptr) const;
    // A picture page's picture size for that detail, from the picture's own size, within
    // the picture limit.
    static QSize pictureOutputSize(int detail, const QSizeF &source);

    QString archiveClassName() const override { return QStringLiteral("BWPage"); }
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

signals:
    void boundsChanged();

private:
    QString m_name;
    BWDocSourcePtr m_source;
    mutable QString m_pdfContentString;
    // The text is still to be read from the PDF page.
    mutable bool m_textPending = false;
    int m_pageNumber = 0;
    int m_pdfPageNumber = 0;
    QString m_fileName;
    int m_type = 0;
    QRectF m_bounds;
    bool m_gutterShadow = false;
    bool m_isDoublePage = false;
    bool m_isLeftPage = false;
};
