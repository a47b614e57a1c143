// Reading and writing the project archive and the two layouts of a saved book.
#include "project.h"

#include "model/bookmark.h"
#include "model/entity.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "model/storedpaths.h"
#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/files.h"
#include "platform/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

QString withoutExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
}

} // namespace

const bw::archive::ClassRegistry &BWProject::archiveClasses()
{
    static const bw::archive::ClassRegistry registry = [] {
        bw::archive::ClassRegistry r;
        r.add<BWDocSource>(QStringLiteral("BWDocSource"));
        r.add(QStringLiteral("BWPage"), [] { return std::make_shared<BWPage>(); });
        registerEntityArchiveClasses(r);
        return r;
    }();
    return registry;
}

bool BWProject::writeToURL(const QString &archivePath, QString *error)
{
    const QString folder = withoutExtension(archivePath);
    for (const auto &doc : m_docs)
        doc->updateAssetsPath(folder);

    bw::archive::KeyedArchiver archiver;
    // The records name the files of this folder relative to it.
    bw::stored::ArchiveScope scope(folder);
    archiver.encodeList(QStringLiteral("docs"), m_docs);
    archiver.encodeList(QStringLiteral("pages"), m_pages);
    archiver.encodeList(QStringLiteral("links"), m_links);
    archiver.encodeList(QStringLiteral("buttons"), m_buttons);
    archiver.encodeList(QStringLiteral("videos"), m_videos);
    archiver.encodeList(QStringLiteral("bookmarks"), m_bookmarks);
    archiver.encodeList(QStringLiteral("contents"), m_contents);
    archiver.encodeList(QStringLiteral("audios"), m_audios);
    archiver.encodeString(QStringLiteral("title"), m_title);
    archiver.encodeList(QStringLiteral("gallerys"), m_gallerys);
    const QByteArray data = archiver.finish(bw::archive::Format::Xml);

    // A failed save must never destroy the archive saved before: the archive is synced
    // under a temporary name and renamed over it only once whole.
    QString why;
    if (!bw::files::writeReplacing(archivePath, data, &why, bw::files::Durability::Synced)) {
        bw::log::write(QStringLiteral("save project error: %1").arg(why));
        if (error)
            *error = why;
        return false;
    }
    // From now on the book works with the files of the folder it was saved with,
    // as it would after being opened from there.
    if (!m_path.isEmpty() && QDir(folder).absolutePath() == QDir(m_path).absolutePath())
        forEachFile([this](QString &path) { path = bw::stored::relocated(path, m_path); });
    // The settings belong to the saved book: the book is saved only once they are written too.
    if (!m_path.isEmpty() && !saveConfigWithFile(m_path + QStringLiteral("/project.config"), &why)) {
        bw::log::write(QStringLiteral("save project error: %1").arg(why));
        if (error)
            *error = why;
        return false;
    }
    setIsChanged(false);
    return true;
}

void BWProject::forEachFile(const bw::stored::FileVisitor &visit)
{
    for (const auto &doc : m_docs) {
        QString copy = doc->assetsFileName();
        if (!copy.isNull()) {
            visit(copy);
            doc->setAssetsFileName(copy);
        }
        // A PDF keeps the place it was imported from.
        if (QFileInfo(doc->fileName()).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
            QString file = doc->fileName();
            visit(file);
            doc->setFileName(file);
        }
    }
    for (const auto &page : m_pages) {
        QString file = page->fileName();
        visit(file);
        page->setFileName(file);
    }
    for (const auto &entity : allEntities())
        entity->forEachFile(visit);
}

bool BWProject::readFromURL(const QString &archivePath, QString *lost)
{
    QFile file(archivePath);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();

    const QString previousPath = m_path;
    m_path = withoutExtension(archivePath);
    clear();
    bw::archive::KeyedUnarchiver unarchiver(data, archiveClasses());
    if (!unarchiver.isValid()) {
        const QString why = !file.isOpen()   ? file.errorString()
                            : data.isEmpty() ? QStringLiteral("the file is empty")
                                             : QStringLiteral("the file is damaged: %1").arg(unarchiver.errorText());
        bw::log::write(QStringLiteral("open project error: %1: %2").arg(archivePath, why));
        m_path = previousPath; // nothing was read: the project stays where it was, empty
        m_assetsAccountedFor = false;
        setIsChanged(false);
        return false;
    }

    m_docs = unarchiver.decodeList<BWDocSource>(QStringLiteral("docs")).value_or(decltype(m_docs){});
    m_pages = unarchiver.decodeList<BWPage>(QStringLiteral("pages")).value_or(decltype(m_pages){});
    m_links = unarchiver.decodeList<BWLink>(QStringLiteral("links")).value_or(decltype(m_links){});
    m_buttons = unarchiver.decodeList<BWButton>(QStringLiteral("buttons")).value_or(decltype(m_buttons){});
    m_videos = unarchiver.decodeList<BWVideo>(QStringLiteral("videos")).value_or(decltype(m_videos){});
    m_bookmarks = unarchiver.decodeList<BWBookmark>(QStringLiteral("bookmarks")).value_or(decltype(m_bookmarks){});
    m_contents = unarchiver.decodeList<BWContent>(QStringLiteral("contents")).value_or(decltype(m_contents){});
    m_audios = unarchiver.decodeList<BWAudio>(QStringLiteral("audios")).value_or(decltype(m_audios){});
    const QString title = unarchiver.decodeString(QStringLiteral("title"));
    setTitle(title.isNull() ? QStringLiteral("") : title);
    m_gallerys = unarchiver.decodeList<BWGallery>(QStringLiteral("gallerys")).value_or(decltype(m_gallerys){});

    // A book read in part is no book: saved, it would lose what was not read, and the
    // clean-up would take the files of the records left out.
    if (const QStringList losses = unarchiver.losses(); !losses.isEmpty()) {
        bw::log::write(QStringLiteral("open project error: %1: could not be read whole: %2")
                           .arg(archivePath, losses.join(QStringLiteral("; "))));
        if (lost)
            *lost = losses.join(QStringLiteral("; "));
        clear();
        m_path = previousPath;
        m_assetsAccountedFor = false;
        setIsChanged(false);
        return false;
    }
    m_assetsAccountedFor = true;
    // The archive may come from anyone: every file it names is taken in this folder.
    forEachFile([this](QString &path) { path = bw::stored::confined(path, m_path); });

    m_pageCount = int(m_pages.size());
    m_fileName = QFileInfo(archivePath).fileName();
    bw::log::write(m_fileName);
    setIsChanged(false);

    const QString config = m_path + QStringLiteral("/project.config");
    bw::log::write(QStringLiteral("config: %1").arg(config));
    loadConfigWithFile(config);
    if (BWShare::isAppStore())
        m_config->setLastPublishPath(QStringLiteral(""));
    for (List list : {List::Docs, List::Pages, List::Links, List::Buttons, List::Videos, List::Bookmarks,
                      List::Contents, List::Audios, List::Gallerys, List::PageCount})
        emit listChanged(list);
    return true;
}

QStringList BWProject::missingFiles()
{
    QStringList missing;
    const auto note = [&missing](const QString &path) {
        if (!missing.contains(path))
            missing << path;
    };
    forEachFile([&](QString &path) {
        if (!path.isEmpty() && (!QFileInfo(path).isFile() || !bw::stored::staysInProject(path, m_path)))
            note(path);
    });
    // A PDF read from nowhere else than its copy: without it the pages have nothing to show.
    for (const auto &doc : m_docs)
        if (!doc->pdfDocument()
            && QFileInfo(doc->fileName()).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            note(doc->assetsFileName().isEmpty() ? doc->fileName() : doc->assetsFileName());
    return missing;
}

bool BWProject::openDocument(const QString &documentPath)
{
    const QFileInfo info(documentPath);
    if (info.isDir()) {
        const QString name = info.completeBaseName();
        const QString inner = documentPath + QLatin1Char('/') + name;
        m_isSinglePackage = true;
        const bool ok = readFromURL(inner + QLatin1Char('.') + info.suffix());
        if (ok) {
            m_path = inner;
            m_fileName = inner + QLatin1Char('.') + info.suffix();
        }
        return ok;
    }
    m_isSinglePackage = false;
    return readFromURL(documentPath);
}

bool BWProject::saveDocument(const QString &documentPath, bool package)
{
    const QFileInfo info(documentPath);
    const QString name = info.completeBaseName();
    const QString folder =
        package ? documentPath + QLatin1Char('/') + name : info.absolutePath() + QLatin1Char('/') + name;
    const QString archive = package ? folder + QLatin1Char('.') + info.suffix() : documentPath;
    const bool madePackage = package && !QFileInfo::exists(documentPath);
    if (package && !QDir().mkpath(documentPath))
        return false;
    const QString oldPath = m_path;
    const bool oldPackage = m_isSinglePackage;
    const bool moving = QDir(folder).absolutePath() != QDir(m_path).absolutePath();
    // The project moves only onto a complete copy: a copy that fails leaves it where it was.
    if (moving) {
        // An empty folder in its place goes; anything else there is never overwritten.
        QDir().rmdir(folder);
        bw::files::FolderCopyFailure failure;
        const bool taken = QFileInfo::exists(folder) || QFileInfo(folder).isSymLink();
        if (taken || !bw::files::copyFolder(m_path, folder, &failure)) {
            bw::log::write(QStringLiteral("copy project folder error: %1: %2")
                               .arg(folder, taken ? QStringLiteral("something is there already")
                                                  : failure.entry + QLatin1Char(' ') + failure.reason));
            if (madePackage)
                QDir().rmdir(documentPath);
            return false;
        }
        m_path = folder;
    } else {
        clearNotUsingAssets();
    }
    m_isSinglePackage = package;
    if (!writeToURL(archive)) {
        if (moving) {
            QDir(folder).removeRecursively();
            if (madePackage)
                QDir().rmdir(documentPath);
            m_path = oldPath;
            for (const auto &doc : m_docs)
                doc->updateAssetsPath(oldPath);
        }
        m_isSinglePackage = oldPackage;
        setIsChanged(true);
        return false;
    }
    m_fileName = package ? archive : info.fileName();
    return true;
}
