/*
 * Builds a PDF in memory from page, link and outline descriptions. Objects refer to each other by
 * number, so a number is reserved first and its body set later, once the numbers it mentions are
 * known. Pages come first, then the outline, the catalog and the optional title, and finish()
 * joins all bodies in number order and adds the table of their byte offsets.
 */
#include "minipdf.h"

#include <QList>

#include <functional>

namespace bw::test {

namespace {

// Fixed notation with three decimals, because PDF numbers allow no exponent: 0.5 gives "0.500".
QByteArray num(double v)
{
    return QByteArray::number(v, 'f', 3);
}

// Parentheses delimit a PDF string and the backslash escapes, so each of the three gets a
// backslash: a(b becomes (a\(b).
QByteArray pdfString(const QString &text)
{
    QByteArray out = "(";
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

class Writer
{
public:
    // Numbers start at 1, since entry 0 of the offset table is the head of the free list. Every
    // reserved number needs a set() before finish(), or its object is written empty.
    int reserve()
    {
        m_objects.append(QByteArray());
        return int(m_objects.size());
    }
    void set(int id, const QByteArray &body) { m_objects[id - 1] = body; }

    QByteArray finish(int catalog, int info)
    {
        QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < m_objects.size(); ++i) {
            // Taken before the object is appended, so it points at the first digit of its number;
            // the first object lies at 15, right after the header.
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(m_objects.size() + 1) + "\n0000000000 65535 f \n";
        // Each entry must be exactly 20 bytes, which is why the offset is padded to ten digits and
        // a space precedes the newline; readers find entries by multiplying.
        for (qsizetype o : offsets)
            out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(m_objects.size() + 1) + " /Root " + QByteArray::number(catalog)
               + " 0 R" + (info ? " /Info " + QByteArray::number(info) + " 0 R" : QByteArray()) + " >>\nstartxref\n"
               + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> m_objects;
};

QByteArray rgb(const QColor &c)
{
    return num(c.redF()) + " " + num(c.greenF()) + " " + num(c.blueF()) + " rg\n";
}

} // namespace

QByteArray makeMiniPdf(const std::vector<MiniPdfPage> &pages, const std::vector<MiniPdfOutline> &outline,
                       const QString &title)
{
    Writer w;
    // The order fixes the numbers: catalog 1, page tree 2, pages from 3. All pages are reserved
    // before any is written, so a link can point to a later page.
    const int catalog = w.reserve();
    const int pagesId = w.reserve();
    std::vector<int> pageIds;
    for (size_t i = 0; i < pages.size(); ++i)
        pageIds.push_back(w.reserve());
    const auto pageRef = [&](int index) { return QByteArray::number(pageIds[size_t(index)]) + " 0 R"; };

    QByteArray kids;
    for (size_t i = 0; i < pages.size(); ++i) {
        const MiniPdfPage &p = pages[i];
        // Both halves are in unrotated page coordinates; /Rotate turns them only on display.
        const QByteArray content = rgb(p.left) + "0 0 " + num(p.width / 2) + " " + num(p.height) + " re f\n"
                                   + rgb(p.right) + num(p.width / 2) + " 0 " + num(p.width / 2) + " " + num(p.height)
                                   + " re f\n";
        QByteArray drawn = content;
        if (!p.text.isEmpty()) {
            // Black is set again because the text would otherwise take the right half's fill. On a
            // page 800 high the first baseline is at 750 and the next at 732.
            drawn += "0 0 0 rg\nBT /F1 14 Tf 40 " + num(p.height - 50) + " Td 18 TL\n";
            for (const QString &line : p.text.split(QLatin1Char('\n')))
                drawn += pdfString(line) + " Tj T*\n";
            drawn += "ET\n";
        }
        const int contentId = w.reserve();
        w.set(contentId, "<< /Length " + QByteArray::number(drawn.size()) + " >>\nstream\n" + drawn + "endstream");
        QByteArray annots;
        for (const MiniPdfLink &link : p.links) {
            // With the origin at the bottom left, top() is the lower edge and bottom() the upper
            // one.
            annots += "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [" + num(link.rect.left()) + " "
                      + num(link.rect.top()) + " " + num(link.rect.right()) + " " + num(link.rect.bottom()) + "]";
            // A valid page wins over the address; an index out of range falls back to the address,
            // and with neither the annotation has no target.
            if (link.destPage >= 0 && link.destPage < int(pages.size()))
                annots += " /Dest [" + pageRef(link.destPage) + " /Fit]";
            else if (!link.uri.isEmpty())
                annots += " /A << /S /URI /URI " + pdfString(link.uri) + " >>";
            annots += " >> ";
        }
        w.set(pageIds[i], "<< /Type /Page /Parent " + QByteArray::number(pagesId) + " 0 R /MediaBox [0 0 "
                              + num(p.width) + " " + num(p.height) + "] /Rotate " + QByteArray::number(p.rotate)
                              + " /Contents " + QByteArray::number(contentId) + " 0 R"
                              + (p.text.isEmpty() ? QByteArray()
                                                  : " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 "
                                                    "/BaseFont /Helvetica /Encoding /WinAnsiEncoding >> >> >>")
                              + (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " >>");
        kids += pageRef(int(i)) + " ";
    }
    w.set(pagesId, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");

    // The outline: every entry an object linked to its parent and siblings.
    int outlinesId = 0;
    if (!outline.empty()) {
        outlinesId = w.reserve();
        // Writes one level of entries and returns its first and last numbers for the parent. The
        // entries must not be empty, which both callers check.
        std::function<std::pair<int, int>(const std::vector<MiniPdfOutline> &, int)> level =
            [&](const std::vector<MiniPdfOutline> &entries, int parent) -> std::pair<int, int> {
            std::vector<int> ids;
            // The whole level is reserved before any body is written, as /Next names a sibling
            // still to come. Children get their numbers later: siblings 6 and 7, then 8 for a
            // child of 6.
            for (size_t i = 0; i < entries.size(); ++i)
                ids.push_back(w.reserve());
            for (size_t i = 0; i < entries.size(); ++i) {
                const MiniPdfOutline &e = entries[i];
                QByteArray body = "<< /Title " + pdfString(e.title) + " /Parent " + QByteArray::number(parent) + " 0 R";
                if (i > 0)
                    body += " /Prev " + QByteArray::number(ids[i - 1]) + " 0 R";
                if (i + 1 < entries.size())
                    body += " /Next " + QByteArray::number(ids[i + 1]) + " 0 R";
                if (e.destPage >= 0 && e.destPage < int(pages.size()))
                    body += " /Dest [" + pageRef(e.destPage) + " /Fit]";
                if (!e.children.empty()) {
                    const auto [first, last] = level(e.children, ids[i]);
                    body += " /First " + QByteArray::number(first) + " 0 R /Last " + QByteArray::number(last)
                            + " 0 R /Count " + QByteArray::number(e.children.size());
                }
                w.set(ids[i], body + " >>");
            }
            return {ids.front(), ids.back()};
        };
        const auto [first, last] = level(outline, outlinesId);
        w.set(outlinesId, "<< /Type /Outlines /First " + QByteArray::number(first) + " 0 R /Last "
                              + QByteArray::number(last) + " 0 R /Count " + QByteArray::number(outline.size()) + " >>");
    }
    w.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(pagesId) + " 0 R"
                       + (outlinesId ? " /Outlines " + QByteArray::number(outlinesId) + " 0 R" : QByteArray()) + " >>");
    // Zero is never a reserved number, so it tells finish() to leave out /Info.
    int info = 0;
    if (!title.isEmpty()) {
        info = w.reserve();
        w.set(info, "<< /Title " + pdfString(title) + " >>");
    }
    return w.finish(catalog, info);
}

} // namespace bw::test
