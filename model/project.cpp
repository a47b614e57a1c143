/*
 * Keeps a book's pages and the things placed on them in step, and looks after the project's
 * folders. Changes to the page order run between two calls: beginUpdatePageOrder ties objects,
 * bookmarks and contents to page objects by their numbers, and endUpdatePageOrder turns those ties
 * back into numbers and sides. removePage makes the first call itself and leaves the second to its
 * caller. Files in the assets folder are matched to the objects using them by name, not by full
 * path, and unused ones are deleted only while m_assetsAccountedFor is set.
 */
#include "project.h"

#include "model/action.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/log.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>

#include <algorithm>
#include <mutex>

namespace {

// Frames are measured across a spread of two pages, with the fold at 0.5. The right edge decides:
// x 0.1 with width 0.3 ends at 0.4 and is left, x 0.3 with width 0.3 ends at 0.6 and is right.
bool onRightPage(const QRectF &frame)
{
    return frame.x() + frame.width() >= 0.5;
}

bool isSound(const BWEntity &e)
{
    return e.kind() == BWEntity::Kind::Audio;
}

// The page at index number - 1; below the first page the first page, past the last none.
BWPagePtr clampedPage(const BWProject &p, int number)
{
    const auto &pages = p.pages();
    if (pages.empty())
        return nullptr;
    const int index = number - 1;
    // Number 0 is a regular case: endUpdatePageOrder gives it to objects on the first page, which
    // is a right page with nothing to its left.
    if (index < 0)
        return pages.front();
    return index < int(pages.size()) ? pages[size_t(index)] : nullptr;
}

void bindContents(const BWProject &p, const std::vector<BWContentPtr> &nodes, int depth)
{
    // Bounds the recursion, so a contents tree that is extremely deep or loops back on itself
    // cannot exhaust the stack. Nodes below this depth are left as they are.
    if (depth > 1000)
        return;
    for (const auto &node : nodes) {
        node->setPage(clampedPage(p, node->pageNumber()));
        bindContents(p, node->children(), depth + 1);
    }
}

void renumberContents(const BWProject &p, const std::vector<BWContentPtr> &nodes, int depth)
{
    if (depth > 1000)
        return;
    for (const auto &node : nodes) {
        // A node bound to no page, or to one no longer in the book, keeps its old number; its
        // children are still visited.
        if (const auto page = node->page(); page && p.indexOfPage(page.get()) >= 0)
            node->setPageNumber(page->pageNumber());
        renumberContents(p, node->children(), depth + 1);
    }
}

template<class T>
void removeBoundTo(std::vector<std::shared_ptr<T>> &list, const BWPage *page)
{
    // Compares page objects, not numbers, so the bindings must be up to date. Entries bound to no
    // page stay.
    list.erase(std::remove_if(list.begin(), list.end(), [page](const auto &e) { return e->page().get() == page; }),
               list.end());
}

bool isRemovableName(const QString &name)
{
    // Joined to a folder path, an empty name or "." would mean the folder itself and ".." its
    // parent.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QChar(0));
}

} // namespace

BWProject::BWProject()
{
    clear();
    loadConfig();
    m_title = QStringLiteral("");
    // The path has to be set before the folders are cleared below, as both clearing methods do
    // nothing while it is empty.
    m_path = pathForUntitleProject();
    m_fileName = QStringLiteral("");
    setIsChanged(false);
    m_isSinglePackage = true;
    // This goes before clearAssets because it also creates the assets folder, which clearAssets
    // would otherwise log as missing. Constructing a project thus empties the untitled folder's
    // assets, including those of an earlier project in this program with the same product name.
    clearTemplate();
    clearAssets();
    if (BWShare::isAppStore())
        m_config->setLastPublishPath(QStringLiteral(""));
    m_observers.add(bw::notes::DpiChanged, nullptr, [this](const bw::Notification &) { clearTemplate(); });
}

BWProject::~BWProject() = default;

namespace {
// Each lock is held for as long as its object stays in this list; destroying the object releases
// it.
std::vector<std::unique_ptr<QLockFile>> &untitledLocks()
{
    static std::vector<std::unique_ptr<QLockFile>> locks;
    return locks;
}
// Lets go of the untitled folders while the application object still exists.
void releaseUntitledLocks()
{
    untitledLocks().clear();
}
} // namespace

QString BWProject::pathForUntitleProject()
{
    // The first running program of a branding takes the untitled folder and keeps
    // it locked; a second one (another editor, a batch run) gets a folder of its own,
    // so that neither empties the other's book. The folder's last component stays
    // "Untitle Project": that is how an unsaved book is recognised.
    static std::mutex mutex;
    static QHash<QString, QString> chosen;
    std::lock_guard guard(mutex);
    const QString product = BWShare::productName();
    // The first answer holds for the whole run, even if the standard folder becomes free later.
    if (const auto it = chosen.constFind(product); it != chosen.constEnd())
        return *it;
    const QString standard = BWShare::untitledProjectFolder();
    auto lock = std::make_unique<QLockFile>(standard + QStringLiteral(".lock"));
    // The lock is kept as long as the program runs, so its age must not make it count as
    // abandoned; with the default limit another program could take it over after a while.
    lock->setStaleLockTime(0);
    QString path = standard;
    // Does not wait. Any failure leads to the other branch, including a lock file that cannot be
    // created.
    if (lock->tryLock(0)) {
        // The list is empty only before the first lock is taken, so the clean-up is registered
        // once.
        if (untitledLocks().empty() && QCoreApplication::instance())
            qAddPostRoutine(releaseUntitledLocks);
        untitledLocks().push_back(std::move(lock));
    } else {
        // The process id keeps programs running at the same time apart: process 4242 gets
        // .untitled/4242/ and the usual folder name below the documents folder.
        path = BWShare::documentsFolder() + QStringLiteral("/.untitled/")
               + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/')
               + bw::paths::kUntitledProjectName;
    }
    chosen.insert(product, path);
    return path;
}

std::vector<BWEntityPtr> BWProject::allEntities() const
{
    // A new list of shared pointers: the objects are the project's own, but adding to or removing
    // from this list does not change the book.
    std::vector<BWEntityPtr> out;
    out.insert(out.end(), m_links.begin(), m_links.end());
    out.insert(out.end(), m_buttons.begin(), m_buttons.end());
    out.insert(out.end(), m_videos.begin(), m_videos.end());
    out.insert(out.end(), m_audios.begin(), m_audios.end());
    out.insert(out.end(), m_gallerys.begin(), m_gallerys.end());
    return out;
}

void BWProject::setPageCount(int count)
{
    // Both signals are sent even when the count stays the same.
    emit listAboutToChange(List::PageCount);
    m_pageCount = count;
    emit listChanged(List::PageCount);
}

BWPagePtr BWProject::pageAt(int index) const
{
    return index >= 0 && index < int(m_pages.size()) ? m_pages[size_t(index)] : nullptr;
}

int BWProject::indexOfPage(const BWPage *page) const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].get() == page)
            return int(i);
    return -1;
}

BWPagePtr BWProject::firstPage(const BWDocSource *source) const
{
    // Sources are compared by identity. PDF page numbers start at 0, so this finds the page
    // showing the source's first one, wherever it stands in the book.
    for (const auto &page : m_pages)
        if (page->source().get() == source && page->pdfPageNumber() == 0)
            return page;
    return nullptr;
}

void BWProject::addEntity(const BWEntityPtr &entity)
{
    if (!entity)
        return;
    // The casts are unchecked and rely on kind() matching the object's class. No list signals are
    // sent from here, unlike in removePage.
    switch (entity->kind()) {
    case BWEntity::Kind::Link:
        m_links.push_back(std::static_pointer_cast<BWLink>(entity));
        break;
    case BWEntity::Kind::Button:
        m_buttons.push_back(std::static_pointer_cast<BWButton>(entity));
        break;
    case BWEntity::Kind::Video:
        m_videos.push_back(std::static_pointer_cast<BWVideo>(entity));
        break;
    case BWEntity::Kind::Audio:
        m_audios.push_back(std::static_pointer_cast<BWAudio>(entity));
        break;
    case BWEntity::Kind::Gallery:
        m_gallerys.push_back(std::static_pointer_cast<BWGallery>(entity));
        break;
    }
    setIsChanged(true);
}

void BWProject::removeContent(BWContent &node, const BWPage *page)
{
    // Looks at the node's direct children only; the top level is handled separately in removePage.
    auto &children = node.children();
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [page](const BWContentPtr &c) { return c->page().get() == page; }),
                   children.end());
}

void BWProject::removePage(const BWPagePtr &page)
{
    if (!page)
        return;
    // Has to run while the page is still in the list: the objects' numbers are turned into page
    // bindings here, and those decide below what goes with the page. After the removal the same
    // numbers would point at the wrong pages.
    beginUpdatePageOrder();
    // The argument may also refer to the very element of m_pages that is being erased, so the
    // comparison uses this copy.
    const BWPagePtr keep = page; // alive until the end, whoever else lets go of it
    const BWPage *raw = keep.get();
    emit listAboutToChange(List::Pages);
    m_pages.erase(std::remove(m_pages.begin(), m_pages.end(), keep), m_pages.end());
    emit listChanged(List::Pages);

    // Wraps each change in its pair of signals, so that a listener hears of a list both before and
    // after it changes.
    const auto announce = [this](List list, auto &&change) {
        emit listAboutToChange(list);
        change();
        emit listChanged(list);
    };
    announce(List::Links, [&] { removeBoundTo(m_links, raw); });
    announce(List::Gallerys, [&] { removeBoundTo(m_gallerys, raw); });
    announce(List::Videos, [&] { removeBoundTo(m_videos, raw); });
    announce(List::Audios, [&] { removeBoundTo(m_audios, raw); });
    announce(List::Buttons, [&] { removeBoundTo(m_buttons, raw); });
    announce(List::Bookmarks, [&] { removeBoundTo(m_bookmarks, raw); });
    announce(List::Contents, [&] {
        // Children go first, while their parents are still in the list; then the top-level entries
        // bound to the page go.
        for (const auto &node : m_contents)
            removeContent(*node, raw);
        removeBoundTo(m_contents, raw);
    });

    setPageCount(int(m_pages.size()));
    clearTemplate();
    setIsChanged(true);
}

// An object's number is that of the left page of its spread, so one on the right half belongs to
// the next page: number 2 with x 0.6 is bound to page 3. A sound's number names its page directly,
// whatever its frame.
void BWProject::beginUpdatePageOrder()
{
    for (const auto &entity : allEntities()) {
        int index = entity->pageNumber();
        if (!isSound(*entity) && onRightPage(entity->frame()))
            index += 1;
        entity->setPage(clampedPage(*this, index));
    }
    for (const auto &bookmark : m_bookmarks) {
        // Negative numbers are raised to 0, which clampedPage takes as the first page.
        if (bookmark->pageNumber() < 0)
            bookmark->setPageNumber(0);
        bookmark->setPage(clampedPage(*this, bookmark->pageNumber()));
    }
    bindContents(*this, m_contents, 0);
    bw::NotificationCenter::defaultCenter().post(bw::notes::BeginUpdatePageOrder);
}

// The reverse of beginUpdatePageOrder, working from the bindings alone. Without that call first,
// objects would be renumbered from old bindings.
void BWProject::endUpdatePageOrder()
{
    const auto entities = allEntities();
    // Pages are numbered first because the bookmarks and contents below copy their numbers.
    for (size_t k = 0; k < m_pages.size(); ++k) {
        m_pages[k]->setPageNumber(int(k) + 1);
        m_pages[k]->setName(QStringLiteral("page%1").arg(k + 1));
    }
    for (const auto &entity : entities) {
        const auto page = entity->page();
        const int c = page ? indexOfPage(page.get()) : -1;
        if (c < 0)
            continue; // bound to no page, or to one no longer in the book
        // Index 0 is a right page, index 1 a left one, index 2 a right one again.
        const bool leftPage = c % 2 == 1;
        // Example: an object at x 0.6 on page 3 has number 2. If page 1 is removed, its page moves
        // to index 1, a left page: the number is now c + 1 = 2 and x becomes 0.1.
        entity->setPageNumber(isSound(*entity) || leftPage ? c + 1 : c);
        QRectF frame = entity->frame();
        // An object that changes sides keeps its place on its own page.
        if (leftPage && onRightPage(frame))
            frame.moveLeft(frame.x() - 0.5);
        else if (!leftPage && !onRightPage(frame))
            frame.moveLeft(frame.x() + 0.5);
        entity->setFrame(frame);
    }
    // Bookmarks whose page has left the book keep their old number.
    for (const auto &bookmark : m_bookmarks)
        if (const auto page = bookmark->page(); page && indexOfPage(page.get()) >= 0)
            bookmark->setPageNumber(page->pageNumber());
    renumberContents(*this, m_contents, 0);
    bw::NotificationCenter::defaultCenter().post(bw::notes::EndUpdatePageOrder);
    clearTemplate();
}

void BWProject::clearTemplate()
{
    if (m_path.isEmpty())
        return;
    const QString folder = m_path + QStringLiteral("/template");
    const QFileInfo info(folder);
    // Tested before exists(), which follows the link and would miss one whose target is gone.
    if (info.isSymLink()) {
        QFile::remove(folder); // the link goes, never what it points at
    } else if (info.exists() && !QDir(folder).removeRecursively()) {
        bw::log::write(QStringLiteral("clear template error: %1").arg(QStringLiteral("could not remove ") + folder));
    }
    // The template folder is not made again here, but the assets folder is ensured, even when
    // there was nothing to clear.
    QDir().mkpath(m_path + QStringLiteral("/assets"));
}

void BWProject::clearAssets()
{
    if (m_path.isEmpty())
        return;
    const QString folder = m_path + QStringLiteral("/assets");
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        QFile::remove(folder);
    } else if (!info.exists()) {
        bw::log::write(QStringLiteral("clear assets err: %1").arg(QStringLiteral("no such folder ") + folder));
    } else if (!QDir(folder).removeRecursively()) {
        bw::log::write(QStringLiteral("clear assets err: %1").arg(QStringLiteral("could not remove ") + folder));
    }
    QDir().mkpath(folder);
    // From here on clearNotUsingAssets may delete files; until this is set it leaves the folder
    // alone.
    m_assetsAccountedFor = true;
}

void BWProject::clearNotUsingAssets()
{
    if (m_path.isEmpty() || !m_assetsAccountedFor)
        return;
    const QString folder = m_path + QStringLiteral("/assets");
    if (QFileInfo(folder).isSymLink())
        return;
    // Links are never followed nor removed: only plain files below the assets folder go.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The names are collected first and deleted afterwards, so the folder does not change while it
    // is being walked.
    QStringList unused;
    while (it.hasNext()) {
        const QString file = it.next();
        if (!it.fileInfo().isSymLink() && !isAssetsUsing(file))
            unused << file;
    }
    for (const QString &file : unused) {
        bw::log::write(QStringLiteral("Remove unsing assets: %1").arg(file));
        QFile::remove(file);
    }
}

bool BWProject::isAssetsUsing(const QString &file) const
{
    // Only the last path component counts, so a file in a subfolder is kept when its name matches
    // an asset in use elsewhere.
    const QString name = lastPathComponent(file);
    const QString base = QFileInfo(name).completeBaseName();
    const auto nameOf = [](const QString &path) { return lastPathComponent(path); };
    const auto baseOf = [](const QString &path) { return QFileInfo(lastPathComponent(path)).completeBaseName(); };

    if (m_config && !m_config->downloadPDFFile().isEmpty() && name == nameOf(m_config->downloadPDFFile()))
        return true;
    for (const auto &doc : m_docs)
        if (!doc->assetsFileName().isEmpty() && name == nameOf(doc->assetsFileName()))
            return true;
    for (const auto &video : m_videos) {
        // Tests for null, not for empty. A video with an imported file is matched by exact names
        // and skips the looser tests below.
        if (!video->importedFile().isNull()) {
            // The imported file, its poster, and the file it was imported from when that
            // lies in the assets folder (an earlier import, brought in again).
            const QString imported = video->importedFile();
            if (name == imported || name == BWVideo::posterNameFor(imported))
                return true;
            if (video->videoFile().startsWith(m_path + QStringLiteral("/assets/"))
                && name == nameOf(video->videoFile()))
                return true;
            continue;
        }
        // Compared without the extension, so files made alongside the video are kept too: with
        // movie.mp4 in use, movie.jpg stays as well.
        if (!video->assetsPath().isEmpty() && base == baseOf(video->assetsPath()))
            return true;
        if (video->isYouTube() && !video->videoFile().isEmpty() && base == video->videoFile())
            return true;
    }
    for (const auto &audio : m_audios)
        if (!audio->assetsPath().isEmpty() && name == nameOf(audio->assetsPath()))
            return true;
    // A button can use a file in two ways, through its action and through its own assets path.
    for (const auto &button : m_buttons)
        if (isAssetsUsing(file, *button) || (!button->assetsPath().isEmpty() && name == nameOf(button->assetsPath())))
            return true;
    for (const auto &link : m_links)
        if (isAssetsUsing(file, *link))
            return true;
    for (const auto &gallery : m_gallerys)
        for (const auto &picture : gallery->imageList())
            if (!picture->fileName().isEmpty() && name == nameOf(picture->fileName()))
                return true;
    return false;
}

bool BWProject::isAssetsUsing(const QString &file, const BWEntity &entity)
{
    const QString name = lastPathComponent(file);
    const auto action = entity.action();
    // An object without an action uses no file through it.
    if (!action)
        return false;
    switch (action->kind()) {
    case BWAction::Kind::PlayAudio: {
        const auto *audio = static_cast<const BWPlayAudioAction *>(action.get());
        return !audio->assetsPath().isEmpty() && name == lastPathComponent(audio->assetsPath());
    }
    case BWAction::Kind::OpenImage: {
        const auto *image = static_cast<const BWOpenImageAction *>(action.get());
        return !image->assetsPath().isEmpty() && name == lastPathComponent(image->assetsPath());
    }
    case BWAction::Kind::PlayVideo: {
        const auto *video = static_cast<const BWPlayVideoAction *>(action.get());
        // The recorded conversion and its poster, and the copy of the chosen file.
        if (!video->convertedFile().isNull())
            return name == video->convertedFile() || name == BWVideo::posterNameFor(video->convertedFile())
                   || (!video->assetsPath().isEmpty() && name == lastPathComponent(video->assetsPath()));
        return !video->assetsPath().isEmpty()
               && QFileInfo(name).completeBaseName()
                      == QFileInfo(lastPathComponent(video->assetsPath())).completeBaseName();
    }
    // These kinds refer to no file here. They are listed without a default, so that a compiler can
    // warn when a new kind is added.
    case BWAction::Kind::Weblink:
    case BWAction::Kind::GotoPage:
    case BWAction::Kind::Email:
    case BWAction::Kind::DisplayMessage:
        break;
    }
    return false;
}

// Empties the lists without list signals. The path, file name, configuration and changed mark stay
// as they were.
void BWProject::clear()
{
    m_docs.clear();
    m_pages.clear();
    m_bookmarks.clear();
    m_contents.clear();
    m_links.clear();
    m_buttons.clear();
    m_videos.clear();
    m_audios.clear();
    m_gallerys.clear();
    m_pdfDocs.clear();
    m_pageCount = 0;
    setTitle(QStringLiteral(""));
}

void BWProject::setTitle(const QString &title)
{
    // QString treats null and empty as equal, so they are told apart here: going from null to ""
    // still counts as a change.
    if (title == m_title && title.isNull() == m_title.isNull())
        return;
    m_title = title;
    emit titleChanged(m_title);
}

void BWProject::setIsChanged(bool changed)
{
    // The signal is sent only when the state flips, so repeated edits do not announce it again.
    if (changed == m_isChanged)
        return;
    m_isChanged = changed;
    emit isChangedChanged(changed);
}

QString BWProject::lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    // Drops trailing slashes but keeps a lone one: "/a/b//" gives "b" and "//" gives "/". A path
    // without a slash comes back whole.
    while (end > 1 && path[end - 1] == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

// Carries a stored path over to where the open project lies now: only the file name is kept and
// put below its assets folder. Whether the file exists is not tested.
QString BWProject::currentAssetsPath(const QString &storedPath)
{
    const auto project = BWShare::project();
    const QString name = lastPathComponent(storedPath);
    // The name "/" has its own test because lastPathComponent returns it for a root path and
    // isRemovableName lets it through.
    if (!project || project->path().isEmpty() || !isRemovableName(name) || name == QLatin1String("/"))
        return QString();
    return project->path() + QStringLiteral("/assets/") + name;
}
