#pragma once
// Our PDF layer: what the program needs of a PDF document, on poppler. Nothing of
// poppler is visible past this header. One Document per thread.

#include <QRectF>
#include <QString>

#include <memory>

namespace bw::pdf {

class Document
{
public:
    ~Document();
    // Opens a PDF file (with a password when it is locked); nullptr when it cannot be opened.
    static std::shared_ptr<Document> open(const QString &path, const QString &password = QString());

    // The path the document was opened from.
    QString path() const;
    int pageCount() const;
    // The crop box of a page in PDF units (points, origin bottom left); empty for a bad index.
    QRectF cropBox(int index) const;
    // The page's rotation in degrees: 0, 90, 180 or 270.
    int rotation(int index) const;
    // The page's plain text; empty for a bad index.
    QString text(int index) const;

private:
    Document();
    struct Private;
    std::unique_ptr<Private> d;
};

using DocumentPtr = std::shared_ptr<Document>;

} // namespace bw::pdf
