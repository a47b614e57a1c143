#include "page.h"

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

BWPage::BWPage() = default;

BWPage::BWPage(BWDocSourcePtr source)
    : m_name(QStringLiteral("page")),
      m_source(std::move(source)),
      m_pdfContentString(QStringLiteral("")),
      m_type(PdfPage),
      m_gutterShadow(true),
      m_isLeftPage(true)
{
}

void BWPage::setPdfPageNumber(int number)
{
    m_pdfContentString = QStringLiteral("");
    if (!m_source)
        return;
    const auto document = m_source->pdfDocument();
    const int count = document ? document->pageCount() : 0;
    m_pdfPageNumber = number;
    if (unsigned(number) >= unsigned(count))
        m_pdfPageNumber = count - 1;
    if (document && m_pdfPageNumber >= 0)
        m_pdfContentString = document->text(m_pdfPageNumber);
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
    if (rotation == 90 || rotation == 270)
        return QRectF(0, 0, box.height(), box.width());
    return box;
}

QRectF BWPage::bounds() const
{
    if (m_type != PdfPage || !hasPdfPage())
        return m_bounds;
    const QRectF box = displayBox();
    const auto project = BWShare::project();
    const double dpi = project && project->config() ? double(project->config()->pdfDPI()) : 72.0;
    if (box.width() <= 0)
        return QRectF(box.topLeft(), QSizeF(0, 0));
    const double width = dpi * box.width() / 72.0;
    return QRectF(box.x(), box.y(), width, box.height() / box.width() * width);
}

void BWPage::setBounds(const QRectF &bounds)
{
    m_bounds = bounds;
    emit boundsChanged();
}

void BWPage::encodeWithCoder(bw::archive::KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeConditionalObject(QStringLiteral("source"), m_source);
    coder.encodeInt(QStringLiteral("pdfPageNumber"), m_pdfPageNumber);
    coder.encodeString(QStringLiteral("fileName"), m_fileName);
    coder.encodeInt(QStringLiteral("type"), m_type);
    coder.encodeInt(QStringLiteral("pageNumber"), m_pageNumber);
    coder.encodeBool(QStringLiteral("gutterShadow"), m_gutterShadow);
    coder.encodeString(QStringLiteral("pdfContentString"), m_pdfContentString);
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
    m_fileName = coder.decodeString(QStringLiteral("fileName"));
    m_type = coder.decodeInt32(QStringLiteral("type"));
    m_pageNumber = coder.decodeInt32(QStringLiteral("pageNumber"));
    m_gutterShadow = coder.decodeBool(QStringLiteral("gutterShadow"));
    const QString storedText = coder.decodeString(QStringLiteral("pdfContentString"));
    m_bounds = coder.decodeRect(QStringLiteral("bounds"));
    m_isLeftPage = coder.decodeBool(QStringLiteral("isLeftPage"));
    m_isDoublePage = coder.decodeBool(QStringLiteral("isDoublePage"));

    setPdfPageNumber(m_pdfPageNumber);
    m_pdfContentString = storedText;
    if (m_type == Picture && m_source)
        m_fileName = m_source->fileName();
}
