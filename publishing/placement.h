#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class BWProject;
class QXmlStreamWriter;

// Where a page object shows on its viewer page: the page (counting from 1), the
// page's width, and its rectangle in that page's pixels.
struct BWPlacement
{
    int page = 0;
    int pageWidth = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Puts an object of spread number `pageNumber` and spread frame `frame` on its page:
// the right page when x + width reaches the middle, else the left page; nothing when
// that page is not in the book. A half of a wide page is measured as one normal page
// of its document.
std::optional<BWPlacement> placeOnPage(const BWProject &project, int pageNumber, const QRectF &frame);

// How an error names a page object placed by that rule: "The <kind> "<name>" on page <n>";
// nothing when it is not placed (publishing leaves it out).
std::optional<QString> placedObjectName(const BWProject &project, const QString &kind, const QString &name,
                                        int pageNumber, const QRectF &frame);

// Writes the placement as the attributes page, pagewidth, x, y, width and height;
// `afterPage` may add attributes between page and pagewidth.
void writePlacement(QXmlStreamWriter &xml, const BWPlacement &place, const std::function<void()> &afterPage = {});
