/*
 * Turns a frame given in fractions of a two-page spread into whole pixels on one page, which
 * callers then write as XML attributes or name in an error message.
 */
#include "placement.h"

#include "model/page.h"
#include "model/project.h"

#include <QXmlStreamWriter>

std::optional<BWPlacement> placeOnPage(const BWProject &project, int pageNumber, const QRectF &frame)
{
    const float x = float(frame.x());
    const float y = float(frame.y());
    const float w = float(frame.width());
    const float h = float(frame.height());
    // An object crossing the middle counts as right, so its x can come out negative: x 0.25 with
    // width 0.5 on a 500-pixel page gives -250.
    const bool right = x + w >= 0.5f;
    const int p = right ? pageNumber + 1 : pageNumber;
    // Spread 0 has only a right page, page 1; the size check keeps the index below in range.
    if (p <= 0 || p > project.pageCount() || p > int(project.pages().size()))
        return std::nullopt;
    BWPagePtr page = project.pages()[size_t(p - 1)];
    if (page->isDoublePage())
        if (const BWPagePtr first = project.firstPage(page->source().get()))
            page = first;
    const QRectF bounds = page->bounds();
    const float pageWidth = float(bounds.width());
    const float pageHeight = float(bounds.height());
    const float shifted = right ? x - 0.5f : x;
    BWPlacement out;
    out.page = p;
    out.pageWidth = int(pageWidth);
    // Doubled because a page is half the spread: x 0.75 on a 500-pixel right page gives 0.25 * 500
    // * 2 = 250.
    out.x = int(shifted * pageWidth * 2.0f);
    out.y = int(y * pageHeight);
    out.width = int(w * pageWidth * 2.0f);
    out.height = int(h * pageHeight);
    return out;
}

void writePlacement(QXmlStreamWriter &xml, const BWPlacement &place, const std::function<void()> &afterPage)
{
    xml.writeAttribute(QStringLiteral("page"), QString::number(place.page));
    // The element must still be open here, so the callback may add attributes but no content.
    if (afterPage)
        afterPage();
    xml.writeAttribute(QStringLiteral("pagewidth"), QString::number(place.pageWidth));
    xml.writeAttribute(QStringLiteral("x"), QString::number(place.x));
    xml.writeAttribute(QStringLiteral("y"), QString::number(place.y));
    xml.writeAttribute(QStringLiteral("width"), QString::number(place.width));
    xml.writeAttribute(QStringLiteral("height"), QString::number(place.height));
}

std::optional<QString> placedObjectName(const BWProject &project, const QString &kind, const QString &name,
                                        int pageNumber, const QRectF &frame)
{
    const auto place = placeOnPage(project, pageNumber, frame);
    if (!place)
        return std::nullopt;
    return QStringLiteral("The %1 \"%2\" on page %3").arg(kind, name).arg(place->page);
}
