/*
 * Keeps track of the spread on show and derives the rest from it: the two pages, the objects on
 * them, the selection and the bookmark lists. Navigation works out an even left index and passes
 * it to showSpread(), which loads the pages and calls updateEntitys(), which in turn calls
 * updateBookmarks(). Changes to the project's lists arrive through the connection made in
 * setProject() and refresh the same state. The setters emit only when a value really changes,
 * while spread and list updates emit on each call.
 */
#include "editor/core/editorcontroller_p.h"

#include "model/bookmark.h"
#include "model/entity.h"
#include "model/importers.h"
#include "model/page.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/log.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Page numbers count from 1, so spread 4 takes the objects of pages 4 and 5.
template<class T>
void collectOnSpread(std::vector<BWEntityPtr> &out, const std::vector<std::shared_ptr<T>> &list, int left)
{
    for (const auto &e : list)
        if (e->pageNumber() == left || e->pageNumber() == left + 1)
            out.push_back(e);
}

} // namespace

BWEditorController::BWEditorController(QObject *parent) : QObject(parent)
{}

BWEditorController::~BWEditorController() = default;

QString BWEditorController::fileExtension()
{
    return BWShare::isBramwick() ? QStringLiteral("bwp") : QStringLiteral("kvp");
}

QString BWEditorController::fileDotExtension()
{
    return QLatin1Char('.') + fileExtension();
}

bool BWEditorController::isPackage(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.suffix().compare(fileExtension(), Qt::CaseInsensitive) == 0;
}

void BWEditorController::setProject(std::shared_ptr<BWProject> project)
{
    // The lambda below reads the current project through this, so a connection left on the former
    // book would keep triggering refreshes of the new one.
    if (m_listConnection)
        disconnect(m_listConnection);
    m_project = std::move(project);
    m_left = 0;
    m_leftPage = nullptr;
    m_rightPage = m_project ? m_project->pageAt(0) : nullptr;
    if (m_project) {
        m_listConnection = connect(m_project.get(), &BWProject::listChanged, this, [this](BWProject::List list) {
            if (list == BWProject::List::Bookmarks)
                updateBookmarks();
            else if (list != BWProject::List::Docs && list != BWProject::List::Contents)
                updateEntitys();
            if (list == BWProject::List::Pages)
                refreshPageAdded();
        });
    }
    // Also drops a selection left over from the former book, since that object is not in the new
    // lists.
    updateEntitys();
    refreshPageAdded();
    emit spreadChanged();
}

int BWEditorController::pageCount() const
{
    return m_project ? int(m_project->pages().size()) : 0;
}

void BWEditorController::post(const QString &name, const void *object)
{
    bw::NotificationCenter::defaultCenter().post(name, object);
}

int BWEditorController::runModal(bw::ui::ModalWindow &window)
{
    Busy busy(*this);
    return bw::ui::current().runModal(window);
}

std::optional<QString> BWEditorController::copyIntoAssets(const QString &path)
{
    BWImageImport import;
    import.setSource(path);
    if (import.doImport())
        return import.dest();
    bw::log::write(QStringLiteral("import error: %1").arg(import.error()));
    alertNotAdded(path, import.error());
    return std::nullopt;
}

void BWEditorController::alertNotAdded(const QString &path, const QString &why)
{
    alert(QStringLiteral("The file %1 could not be added: %2").arg(QDir::toNativeSeparators(path), why));
}

int BWEditorController::alert(const QString &message, const QString &defaultButton, const QString &alternateButton,
                              const QString &otherButton)
{
    Busy busy(*this);
    bw::ui::Alert a;
    a.messageText = message;
    a.defaultButton = defaultButton;
    a.alternateButton = alternateButton;
    a.otherButton = otherButton;
    return bw::ui::current().runAlert(a);
}

// --- state ---

void BWEditorController::setSelectedEntity(const BWEntityPtr &entity)
{
    if (m_selected == entity)
        return;
    m_selected = entity;
    emit selectedEntityChanged();
}

void BWEditorController::setIsPreviewMode(bool on)
{
    if (m_previewMode == on)
        return;
    m_previewMode = on;
    emit modeChanged();
}

void BWEditorController::setIsEditorMode(bool on)
{
    if (m_editorMode == on)
        return;
    m_editorMode = on;
    emit modeChanged();
}

void BWEditorController::setIsPageAdded(bool on)
{
    if (m_pageAdded == on)
        return;
    m_pageAdded = on;
    emit isPageAddedChanged();
}

void BWEditorController::refreshPageAdded()
{
    // Only raises the flag; resetToUntitled() and finishOpen() lower it explicitly.
    if (pageCount() > 0)
        setIsPageAdded(true);
}

void BWEditorController::setZoomLeftPage(bool on)
{
    if (m_zoomLeft == on)
        return;
    m_zoomLeft = on;
    emit zoomChanged();
}

void BWEditorController::setZoomRightPage(bool on)
{
    if (m_zoomRight == on)
        return;
    m_zoomRight = on;
    emit zoomChanged();
}

// --- spread navigation ---

void BWEditorController::showSpread(int left)
{
    m_leftPage = nullptr;
    m_rightPage = nullptr;
    m_left = left;
    if (m_project) {
        // Spread 0 asks for index -1 here, and the last spread may ask for an index just past the
        // end below, so pageAt() has to answer null for both.
        m_leftPage = m_project->pageAt(left - 1);
        m_rightPage = m_project->pageAt(left);
    }
    updateEntitys();
    // The stagger starts afresh on each spread, so new objects begin again near the top left.
    m_lastX = m_lastY = 0.0f;
    emit spreadChanged();
}

void BWEditorController::nextPage()
{
    // With 4 pages the spreads run 0, 2, 4, the last showing page 4 alone on the left; with 5
    // pages spread 4 is full. At the end the same spread is shown again, which still resets the
    // add position and emits spreadChanged().
    if (m_left < pageCount() - 1)
        showSpread(m_left + 2);
    else
        showSpread(m_left);
}

void BWEditorController::prevPage()
{
    showSpread(m_left > 0 ? m_left - 2 : m_left);
}

void BWEditorController::firstPage()
{
    showSpread(0);
}

void BWEditorController::endPage()
{
    const int count = pageCount();
    // Rounds the page count down to an even index: both 6 and 7 pages give spread 6.
    showSpread(count >= 3 ? count - count % 2 : m_left);
}

void BWEditorController::gotoPage(int n)
{
    // Pages 4 and 5 both give spread 4. Adding 2 keeps the remainder at 0 or 1 for a negative n
    // too, where C++ would give -1.
    const int left = n - ((n % 2 + 2) % 2);
    if (n < 0 || left > pageCount())
        return;
    showSpread(left);
}

void BWEditorController::updateEntitys()
{
    std::vector<BWEntityPtr> list;
    list.reserve(10);
    if (m_project) {
        collectOnSpread(list, m_project->videos(), m_left);
        collectOnSpread(list, m_project->audios(), m_left);
        collectOnSpread(list, m_project->gallerys(), m_left);
        collectOnSpread(list, m_project->buttons(), m_left);
        collectOnSpread(list, m_project->links(), m_left);
    }
    m_entitys = std::move(list);
    // Objects are matched by pointer. The new list is already in place, so listeners to
    // selectedEntityChanged() do not see the old one.
    if (m_selected && std::find(m_entitys.begin(), m_entitys.end(), m_selected) == m_entitys.end())
        setSelectedEntity(nullptr);
    emit entitysChanged();
    updateBookmarks();
}

void BWEditorController::updateBookmarks()
{
    m_leftBookmarks.clear();
    m_rightBookmarks.clear();
    // The whole book's bookmarks are split, not just those of the spread: on spread 4, pages up to
    // 4 go left and the rest go right.
    if (m_project)
        for (const auto &bookmark : m_project->bookmarks())
            (bookmark->pageNumber() <= m_left ? m_leftBookmarks : m_rightBookmarks).push_back(bookmark);
    emit bookmarksChanged();
}

QPointF BWEditorController::nextAddPosition()
{
    m_lastX += 0.01f;
    m_lastY += 0.01f;
    if (m_lastX > 1.0f)
        m_lastX = 0.0f;
    if (m_lastY > 1.0f)
        m_lastY = 0.0f;
    // The first spread has no left page, so its objects move half a unit to the right: the first
    // lands at x 0.51, not 0.01. The shift is not stored in m_lastX.
    return m_left == 0 ? QPointF(double(m_lastX + 0.5f), double(m_lastY)) : QPointF(double(m_lastX), double(m_lastY));
}
