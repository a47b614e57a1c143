#pragma once
// A small PDF writer for tests: pages of any size and rotation, each half filled
// with a colour, link annotations (web, mailto, to a page) and a nested outline,
// which QPdfWriter cannot make.

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>

#include <vector>

namespace bw::test {

struct MiniPdfLink
{
    QRectF rect;       // PDF units, origin bottom left
    QString uri;       // a web or mailto: address, or empty
    int destPage = -1; // 0-based page index, or -1
};

struct MiniPdfPage
{
    MiniPdfPage(double w = 600, double h = 800) : width(w), height(h) {}
    double width = 600;
    double height = 800;
    int rotate = 0;
    QColor left = Qt::white;  // fill of the left half
    QColor right = Qt::white; // fill of the right half
    std::vector<MiniPdfLink> links;
    // Lines of text drawn from the top left in Helvetica (Latin-1 characters), one per "\n".
    QString text;
};

struct MiniPdfOutline
{
    QString title;
    int destPage = -1;
    std::vector<MiniPdfOutline> children;
};

// The bytes of a PDF with those pages, outline and document title.
QByteArray makeMiniPdf(const std::vector<MiniPdfPage> &pages, const std::vector<MiniPdfOutline> &outline = {},
                       const QString &title = QString());

} // namespace bw::test
