/*
 * Turns the project's bookmarks and its table of contents into two XML data files for the viewer.
 * Both exports follow the same path: the document is built in memory, written to its working data
 * file in one go, and the step is set to 1 only after the write succeeds. Bookmarks form a flat
 * list, while contents are nested by recursion.
 */
#include "navigationexport.h"

#include "model/bookmark.h"
#include "model/project.h"
#include "publishing/xmlwriting.h"
#include "publishing/viewerdatafiles.h"

#include <QXmlStreamWriter>

bool BWFlashBookmarkExport::doExport()
{
    const QByteArray bytes = bw::xml::document(QStringLiteral("bookmarks"), [this](QXmlStreamWriter &xml) {
        for (const auto &bookmark : project()->bookmarks()) {
            xml.writeStartElement(QStringLiteral("bookmark"));
            xml.writeAttribute(QStringLiteral("page"), QString::number(bookmark->pageNumber()));
            xml.writeAttribute(QStringLiteral("content"), bw::xml::clean(bookmark->title()));
            // A bookmark may have no color, in which case black is written. Otherwise the color is
            // converted to calibrated RGB before its hex text is taken.
            const auto color = bookmark->color();
            xml.writeAttribute(QStringLiteral("color"),
                               color ? color->toCalibratedRGB().hexString() : QStringLiteral("#000000"));
            xml.writeEndElement();
        }
    });
    QString why;
    if (!bw::xml::writeFileAtomically(workingDataFile(bw::publish::DataFile::Bookmarks), bytes, &why))
        return fail(QStringLiteral("Write bookmarks error"), why);
    setCurrentStep(1);
    return true;
}

// The element is closed only after its children are written, which is what nests them. Top nodes
// start at depth 0 and children are followed while depth is below 256, so a chain of nodes that
// loops back on itself ends after 257 elements (depths 0 to 256).
void BWFlashContentExport::writeContent(QXmlStreamWriter &xml, const BWContent &node, int depth)
{
    xml.writeStartElement(QStringLiteral("content"));
    xml.writeAttribute(QStringLiteral("title"), bw::xml::clean(node.label()));
    xml.writeAttribute(QStringLiteral("page"), QString::number(node.pageNumber()));
    if (depth < 256) // deeper than any real table of contents; a guard against a looped tree
        for (const auto &child : node.children())
            writeContent(xml, *child, depth + 1);
    xml.writeEndElement();
}

bool BWFlashContentExport::doExport()
{
    const QByteArray bytes = bw::xml::document(QStringLiteral("contents"), [this](QXmlStreamWriter &xml) {
        for (const auto &node : project()->contents())
            writeContent(xml, *node);
    });
    const QString file = workingDataFile(bw::publish::DataFile::Contents);
    QString why;
    if (!bw::xml::writeFileAtomically(file, bytes, &why))
        return fail(QStringLiteral("Write contents error %1").arg(file), why);
    setCurrentStep(1);
    return true;
}
