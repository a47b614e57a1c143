#include "docsource.h"

#include "model/project.h"
#include "model/share.h"
#include "model/storedpaths.h"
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
    // A PDF keeps the place it was imported from; a picture or movie source names its copy.
    coder.encodeString(QStringLiteral("fileName"),
                       isPdfName(m_fileName) ? m_fileName : bw::stored::storedPath(m_fileName));
    if (!m_assetsFileName.isNull())
        coder.encodeString(QStringLiteral("assetsFileName"), bw::stored::storedPath(m_assetsFileName));
}

void BWDocSource::initWithCoder(bw::archive::KeyedUnarchiver &coder)
{
    m_fileName = coder.decodeString(QStringLiteral("fileName"));
    const QString stored = coder.decodeString(QStringLiteral("assetsFileName"));
    m_assetsFileName = QString();
    m_pdfDocument.reset();
    // The copy lies in the assets folder of the project that reads the archive,
    // wherever the archive was written.
    const QString copy = stored.isNull()                         ? QString()
                         : bw::stored::isProjectRelative(stored) ? bw::stored::placed(stored)
                                                                 : BWProject::currentAssetsPath(stored);
    // Only a file of the reading project is read: one named elsewhere is looked for in its
    // assets folder by name, and one that leads out of the folder through a link is not opened.
    const auto project = BWShare::project();
    const QString folder = project ? project->path() : QString();
    const auto openPdf = [&](const QString &path) {
        if (bw::stored::staysInProject(path, folder))
            m_pdfDocument = bw::pdf::Document::open(path);
    };
    if (copy.isNull()) {
        m_fileName = bw::stored::placed(m_fileName);
        if (isPdfName(m_fileName)) {
            const QString inside = bw::stored::confined(m_fileName, folder);
            if (!inside.isNull())
                openPdf(inside);
        }
        return;
    }
    m_assetsFileName = copy;
    if (isPdfName(stored))
        openPdf(copy);
    else
        m_fileName = copy; // picture and movie sources name their copy
}
