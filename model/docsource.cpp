#include "docsource.h"

#include "model/project.h"
#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

#include <QFileInfo>

namespace {
// PDF sources are recognised by their extension in any case ("scan.PDF" too), as when they are added.
bool isPdfName(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}
} // namespace

void BWDocSource::updateAssetsPath(const QString &projectFolder)
{
    const QString name = BWProject::lastPathComponent(m_assetsFileName.isNull() ? m_fileName : m_assetsFileName);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return;
    m_assetsFileName = projectFolder + QStringLiteral("/assets/") + name;
}

void BWDocSource::encodeWithCoder(bw::archive::KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("fileName"), m_fileName);
    if (!m_assetsFileName.isNull())
        coder.encodeString(QStringLiteral("assetsFileName"), m_assetsFileName);
}

void BWDocSource::initWithCoder(bw::archive::KeyedUnarchiver &coder)
{
    m_fileName = coder.decodeString(QStringLiteral("fileName"));
    const QString stored = coder.decodeString(QStringLiteral("assetsFileName"));
    m_assetsFileName = QString();
    m_pdfDocument.reset();
    // The copy lies in the assets folder of the project that reads the archive,
    // wherever the archive was written.
    const QString copy = stored.isNull() ? QString() : BWProject::currentAssetsPath(stored);
    if (copy.isNull()) {
        if (isPdfName(m_fileName))
            m_pdfDocument = bw::pdf::Document::open(m_fileName);
        return;
    }
    m_assetsFileName = copy;
    if (isPdfName(stored))
        m_pdfDocument = bw::pdf::Document::open(copy);
    else
        m_fileName = copy; // picture and movie sources name their copy
}
