#pragma once
// Our PDF layer: what the program needs of a PDF document, on poppler. Nothing of
// poppler is visible past this header. One Document per thread.
//
// Threads: a Document may be shared, its calls are serialised (one at a time). To render
// pages in parallel, open one Document per thread from the same file: separate Documents
// render at the same time.

#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace bw::pdf {

// One entry of a document's outline; pageIndex is -1 when it leads to no page of this document.
struct OutlineEntry
{
    QString title;
    int pageIndex = -1;
    std::vector<OutlineEntry> children;
};

// One line of a page's text: its words joined (a space where the page has one), its bounds in
// points of the page as displayed (rotation applied, origin top left), and the height of its
// tallest word, which grows with the size of its type.
struct TextLine
{
    QString text;
    QRectF bounds;
    double size = 0;
};

// A page's lines in reading order, and the page's size in points as displayed.
struct PageText
{
    QSizeF pageSize;
    std::vector<TextLine> lines;
};

// One link annotation of a page.
// On a page with a rotation the bounds stay in the unrotated page's units, like cropBox().
struct Link
{
    QRectF bounds;      // in PDF units of the page, origin at the bottom left of its crop box
    int pageIndex = -1; // the page it leads to, -1 when it has no destination in this document
    QString uri;        // the web (or mailto:) address, empty when none
};

class Document
{
public:
    ~Document();
    // Why a file could not be opened as a PDF.
    enum class OpenError {
        None,
        CannotRead,     // missing, or not readable by this user
        Damaged,        // no PDF, or one too broken to read
        PasswordNeeded, // locked, and the password given (if any) does not open it
    };
    // Opens a PDF file (with a password when it is locked); nullptr when it cannot be opened.
    static std::shared_ptr<Document> open(const QString &path, const QString &password = QString());
    // The same, answering why it failed in *error (None when it opened).
    static std::shared_ptr<Document> open(const QString &path, const QString &password, OpenError *error);

    // The path the document was opened from.
    QString path() const;
    // The password it was opened with (empty for a file that is not locked), so that another
    // copy of the same file can be opened, on another thread.
    QString password() const;
    int pageCount() const;
    // The crop box of a page in PDF units (points, origin bottom left); empty for a bad index.
    QRectF cropBox(int index) const;
    // The page's rotation in degrees: 0, 90, 180 or 270.
    int rotation(int index) const;
    // The page's plain text; empty for a bad index.
    QString text(int index) const;
    // The page's text line by line, with where each line stands; empty for a bad index.
    PageText textLines(int index) const;
    // The document's title attribute; empty when it has none.
    QString title() const;
    // The document's author attribute; empty when it has none.
    QString author() const;
    // The language the document declares for its text (the catalog's /Lang, "en-GB"); empty
    // when it declares none.
    QString language() const;
    // The outline, top-level entries in order.
    std::vector<OutlineEntry> outline() const;
    // The link annotations of a page, in the page's order.
    std::vector<Link> links(int index) const;
    // Draws the page as a picture of `size` pixels (the whole page scaled to that size,
    // unrotated box then the page's rotation applied), then answers the part `part` of it
    // (the whole picture when `part` is empty). Transparent areas come out white.
    // `smooth` turns antialiasing of text and line art on or off. A null image on failure.
    // The part is clipped to the picture; only the part is drawn, so a small part of a huge
    // picture is cheap. Sides up to 65536 pixels, parts up to 100 million pixels; the picture
    // is Format_RGB32 and exactly the (clipped) part's size.
    QImage render(int index, const QSize &size, const QRect &part = QRect(), bool smooth = true) const;

private:
    Document();
    struct Private;
    std::unique_ptr<Private> d;
};

using DocumentPtr = std::shared_ptr<Document>;

} // namespace bw::pdf
