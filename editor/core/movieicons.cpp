/*
 * Draws the still picture of a movie file on a single worker thread and caches it by path and
 * modification time. picture() records an entry and queues the drawing; the worker hands its
 * result back through a queued call to finished(), so only the object's own thread touches the
 * entries and they need no lock.
 */
#include "movieicons.h"

#include "model/importers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>

BWMovieIcons &BWMovieIcons::shared()
{
    static QPointer<BWMovieIcons> icons;
    if (!icons)
        icons = new BWMovieIcons(QCoreApplication::instance());
    return *icons;
}

BWMovieIcons::BWMovieIcons(QObject *parent) : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
}

BWMovieIcons::~BWMovieIcons()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QImage BWMovieIcons::picture(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    const QDateTime modified = info.lastModified();
    const auto it = m_entries.constFind(path);
    if (it != m_entries.constEnd() && it->modified == modified)
        return it->picture; // drawn, or on the way
    // Entered before the drawing starts, so asking again meanwhile queues nothing. A movie that
    // yields no picture keeps this null entry and is tried again only when its modification time
    // changes.
    m_entries.insert(path, Entry{modified, {}});
    if (!m_folder.isValid())
        return {};
    const QString dest = m_folder.filePath(QStringLiteral("icon%1.jpg").arg(m_next++));
    // The destructor waits for the worker, so this object outlives it.
    m_pool.start([this, path, modified, dest] {
        BWFlashPageImport import;
        import.setSource(path);
        import.setDest(dest);
        QImage picture;
        if (import.doImport()) {
            QImageReader reader(dest);
            picture = reader.read();
        }
        // The picture is in memory by now, so the temporary file can go.
        QFile::remove(dest);
        QMetaObject::invokeMethod(
            this, [this, path, modified, picture] { finished(path, modified, picture); }, Qt::QueuedConnection);
    });
    return {};
}

void BWMovieIcons::finished(const QString &path, const QDateTime &modified, const QImage &picture)
{
    const auto it = m_entries.find(path);
    if (it == m_entries.end() || it->modified != modified)
        return; // the file changed while it was drawn: the newer drawing counts
    it->picture = picture;
    emit pictureReady(path);
}

void BWMovieIcons::waitForRenders()
{
    m_pool.waitForDone();
    // The workers' results are still queued events at this point; delivering them here fills the
    // entries before returning.
    QCoreApplication::sendPostedEvents(this);
}
