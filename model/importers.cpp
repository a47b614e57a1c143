/*
 * Brings outside files into the current project's assets folder, or renders a movie page to a
 * picture with a helper program. Callers set the source, run doImport() and then read dest(), or
 * error() on failure. The image and PDF importers pick the destination themselves, while the movie
 * importer writes to the one set beforehand. Images reuse an identical file already present; PDFs
 * get a new copy.
 */
#include "importers.h"

#include "model/project.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/tasks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Null when there is no project or it has no path yet, which the importers treat as having nowhere
// to copy to.
QString assetsFolder()
{
    const auto project = BWShare::project();
    return project && !project->path().isEmpty() ? project->path() + QStringLiteral("/assets") : QString();
}

QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

} // namespace

namespace bw::assets {

bool sameContents(const QString &a, const QString &b)
{
    // Differing sizes settle the matter without reading either file. An unreadable file gives an
    // empty digest, and the test below keeps two such files from counting as equal. Two readable
    // files of zero bytes do match, since their SHA-256 is not empty.
    if (QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    const QByteArray da = digestOf(a);
    return !da.isEmpty() && da == digestOf(b);
}

} // namespace bw::assets

using bw::assets::firstFreeName;
using bw::assets::sameContents;

BWImport::~BWImport() = default;

bool BWImport::doImport()
{
    return false;
}

void BWImport::storeProgress(float progress)
{
    m_progress = progress;
    emit progressChanged();
}

bool BWImageImport::doImport()
{
    if (source() == dest())
        return true;
    const QString folder = assetsFolder();
    if (folder.isEmpty()) {
        storeError(QStringLiteral("no project to import into"));
        return false;
    }
    // The added slash keeps a neighbour such as "assets2/a.png" from passing as a file inside
    // "assets".
    if (source().startsWith(folder + QLatin1Char('/'))) {
        setDest(source());
        return true;
    }
    const QString name = BWProject::lastPathComponent(source());
    if (BWProject::currentAssetsPath(name).isNull()) {
        storeError(QStringLiteral("not a file name: %1").arg(source()));
        return false;
    }
    // A file of that name that holds something else is never replaced: the new one
    // takes the first free name; an identical one is used as it is.
    setDest(firstFreeName(folder, name, [this](const QString &candidate) {
        return QFileInfo::exists(candidate) && !sameContents(source(), candidate);
    }));
    // The name search stops at a free name or at an identical file. If "a.png" differs but
    // "1_a.png" matches the source, dest() is "1_a.png" and nothing is copied.
    if (QFileInfo::exists(dest()))
        return true;
    QString why;
    QDir().mkpath(folder);
    if (!bw::files::copyFile(source(), dest(), &why, bw::assets::kCopyOptions)) {
        storeError(why);
        return false;
    }
    return true;
}

QString BWImageImport::importImage(const QString &path)
{
    BWImageImport import;
    import.setSource(path);
    import.doImport();
    // Stays null when the import was refused before a destination was chosen.
    return import.dest();
}

bool BWPDFImport::doImport()
{
    if (source() == dest())
        return true;
    const QString folder = assetsFolder();
    const QString name = BWProject::lastPathComponent(source());
    if (folder.isEmpty() || BWProject::currentAssetsPath(name).isNull()) {
        storeError(QStringLiteral("cannot import %1").arg(source()));
        return false;
    }
    // Existence alone makes a name taken here, without comparing contents.
    setDest(firstFreeName(folder, name, [](const QString &candidate) { return QFileInfo::exists(candidate); }));
    QString why;
    QDir().mkpath(folder);
    if (!bw::files::copyFile(source(), dest(), &why, bw::assets::kCopyOptions)) {
        storeError(why);
        return false;
    }
    return true;
}

bool BWFlashPageImport::doImport()
{
    const bw::TaskResult result =
        bw::runTask(bw::Bundle::resourcePath(QStringLiteral("swfrender")), {source(), QStringLiteral("-o"), dest()});
    if (!result.succeeded()) {
        // The runner's own error text comes first; without one, what the program wrote to standard
        // error is the reason.
        storeError(result.errorText.isEmpty() ? QString::fromLocal8Bit(result.standardError).trimmed()
                                              : result.errorText);
        return false;
    }
    return true;
}
