#include "editorcontroller.h"

#include "editor/core/filepanel.h"
#include "editor/core/recentdocuments.h"
#include "editor/core/requests.h"
#include "editor/core/savelocation.h"
#include "editor/core/spreadgeometry.h"
#include "editor/core/videoposter.h"
#include "model/bookmark.h"
#include "model/entity.h"
#include "model/importers.h"
#include "model/page.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

#include <algorithm>

// Marks the controller busy while a command shows a dialog or imports pages. When the
// last mark goes, "AddPage" files that waited get their turn.
class BWEditorController::Busy
{
public:
    explicit Busy(BWEditorController &c) : m_c(c)
    {
        if (m_c.m_busy++ == 0)
            emit m_c.busyChanged();
    }
    ~Busy()
    {
        if (--m_c.m_busy == 0) {
            emit m_c.busyChanged();
            m_c.schedulePendingPages();
        }
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    BWEditorController &m_c;
};

namespace {

const QString kChangedQuestion = QStringLiteral("The project %1 has changed. \nDo you want to save the changes?");

template<class T>
bool eraseFrom(std::vector<std::shared_ptr<T>> &list, const BWEntity *entity)
{
    const auto it = std::find_if(list.begin(), list.end(), [entity](const auto &e) { return e.get() == entity; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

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
        m_leftPage = m_project->pageAt(left - 1);
        m_rightPage = m_project->pageAt(left);
    }
    updateEntitys();
    m_lastX = m_lastY = 0.0f;
    emit spreadChanged();
}

void BWEditorController::nextPage()
{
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
    showSpread(count >= 3 ? count - count % 2 : m_left);
}

void BWEditorController::gotoPage(int n)
{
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
    if (m_selected && std::find(m_entitys.begin(), m_entitys.end(), m_selected) == m_entitys.end())
        setSelectedEntity(nullptr);
    emit entitysChanged();
    updateBookmarks();
}

void BWEditorController::updateBookmarks()
{
    m_leftBookmarks.clear();
    m_rightBookmarks.clear();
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
    return m_left == 0 ? QPointF(double(m_lastX + 0.5f), double(m_lastY)) : QPointF(double(m_lastX), double(m_lastY));
}

// --- page objects ---

void BWEditorController::placeNew(const BWEntityPtr &entity, double width, double height)
{
    const QPointF at = nextAddPosition();
    entity->setFrame(QRectF(at.x(), at.y(), width, height));
    entity->setPageNumber(m_left);
}

void BWEditorController::fileNewEntity(const BWEntityPtr &entity)
{
    m_project->addEntity(entity);
    updateEntitys();
    m_project->setIsChanged(true);
    post(bw::notes::AddEntity, entity.get());
}

bool BWEditorController::editNewEntity(const BWEntityPtr &entity, bool enableAction, bool loadDefaultsAfter)
{
    BWPropertyEditor editor;
    editor.showOKButton = true;
    editor.enableAction = enableAction;
    editor.entity = entity;
    if (loadDefaultsAfter)
        entity->loadConfig();
    if (runModal(editor) != 1)
        return false;
    fileNewEntity(entity);
    return true;
}

void BWEditorController::addLink()
{
    if (!m_project || isBusy())
        return;
    auto link = std::make_shared<BWLink>();
    placeNew(link, 0.25, 0.07);
    if (editNewEntity(link, true, true))
        link->saveConfig();
}

void BWEditorController::addButton()
{
    if (!m_project || isBusy())
        return;
    auto button = std::make_shared<BWButton>();
    placeNew(button, 0.05, 0.075);
    button->loadConfig();
    if (editNewEntity(button, true, false))
        button->saveConfig();
}

void BWEditorController::addVideoOfKind(bool webVideo)
{
    if (!m_project || isBusy())
        return;
    auto video = std::make_shared<BWVideo>();
    video->setIsYouTube(webVideo);
    placeNew(video, 0.4, 0.4);
    if (!editNewEntity(video, false, false))
        return;
    // The frame takes the shape of the picture as it is shown: a phone's portrait video
    // stands upright (its poster is the upright picture).
    QImageReader poster(videoPosterPath(*m_project, *video));
    const QSize size = poster.size();
    if (size.width() > 0 && size.height() > 0 && !m_project->pages().empty()) {
        const QRectF f = video->frame();
        video->setFrame(QRectF(f.topLeft(),
                               bw::spread::videoFrameSize(size, m_project->pages().front()->displayBox().size(), 0.4)));
    }
    if (video->videoFile().isEmpty()) {
        eraseFrom(m_project->videos(), video.get());
        updateEntitys();
        return;
    }
    // A local video's copy in the assets is the one its property page imported (and
    // recorded as its assets path): no second copy of the source is made here.
}

void BWEditorController::addVideo()
{
    addVideoOfKind(false);
}

void BWEditorController::addYoutube()
{
    addVideoOfKind(true);
}

void BWEditorController::addGallery()
{
    if (!m_project || isBusy())
        return;
    auto gallery = std::make_shared<BWGallery>();
    placeNew(gallery, 0.4, 0.4);
    editNewEntity(gallery, false, false);
}

void BWEditorController::addAudio()
{
    if (!m_project || isBusy())
        return;
    std::optional<QString> file;
    {
        Busy busy(*this);
        file = BWFilePanel::openAudioFiles();
    }
    if (!file)
        return;
    const auto copy = copyIntoAssets(*file);
    if (!copy)
        return;
    auto audio = std::make_shared<BWAudio>();
    audio->setAudioFile(*file);
    audio->setAssetsPath(*copy);
    placeNew(audio, 0.05, 0.08);

    const int count = pageCount();
    if (m_left == 0 || m_left == count) {
        BWPropertyEditor editor;
        editor.showOKButton = true;
        editor.enableAction = false;
        editor.entity = audio;
        if (runModal(editor) != 1)
            return;
        audio->setPageNumber(m_left == 0 ? 1 : m_left);
    } else {
        BWAddAudio dialog;
        if (runModal(dialog) != 1)
            return;
        audio->setRepeat(dialog.repeat);
        audio->setControlBar(dialog.controlBar);
        if (dialog.pageDefine == BWAddAudio::RightPage) {
            audio->setPageNumber(m_left + 1);
        } else {
            audio->setPageNumber(m_left);
            if (dialog.pageDefine == BWAddAudio::BothPages) {
                const auto copy = std::static_pointer_cast<BWAudio>(audio->copy());
                copy->setAudioFile(audio->audioFile());
                copy->setAssetsPath(audio->assetsPath());
                copy->setRepeat(dialog.repeat);
                copy->setControlBar(dialog.controlBar);
                copy->setPageNumber(m_left + 1);
                m_project->audios().push_back(copy);
            }
        }
    }
    m_project->setIsChanged(true);
    m_project->audios().push_back(audio);
    updateEntitys();
    post(bw::notes::AddEntity, audio.get());
}

void BWEditorController::addPicture()
{
    if (!m_project || isBusy())
        return;
    std::optional<QString> file;
    {
        Busy busy(*this);
        file = BWFilePanel::openImageFiles();
    }
    if (!file)
        return;
    const auto copy = copyIntoAssets(*file);
    if (!copy)
        return;
    auto button = std::make_shared<BWButton>();
    button->setNoAction(true);
    button->setAssetsPath(*copy);
    button->setIconPath(*copy);
    placeNew(button, 0.2, 0.3);
    fileNewEntity(button);
}

void BWEditorController::addFlashAsVideo()
{
    if (!m_project || isBusy())
        return;
    std::optional<QString> file;
    {
        Busy busy(*this);
        file = BWFilePanel::openFlashFiles();
    }
    if (!file)
        return;
    const auto copy = copyIntoAssets(*file);
    if (!copy)
        return;
    auto button = std::make_shared<BWButton>();
    button->setNoAction(true);
    button->setIconPath(*file);
    button->setAssetsPath(*copy);
    placeNew(button, 0.2, 0.3);
    fileNewEntity(button);
}

void BWEditorController::removeEntity(const BWEntityPtr &entity)
{
    if (!m_project || !entity || isBusy())
        return;
    const BWEntity *e = entity.get();
    const bool removed = eraseFrom(m_project->links(), e) || eraseFrom(m_project->buttons(), e)
                         || eraseFrom(m_project->videos(), e) || eraseFrom(m_project->audios(), e)
                         || eraseFrom(m_project->gallerys(), e);
    if (m_selected == entity)
        setSelectedEntity(nullptr);
    updateEntitys();
    if (!removed)
        return;
    m_project->setIsChanged(true);
    entity->remove();
}

void BWEditorController::removeSelectedEntity()
{
    if (const BWEntityPtr selected = m_selected)
        removeEntity(selected);
}

void BWEditorController::copyEntity()
{
    if (m_selected)
        BWShare::setCopyEntity(m_selected);
}

void BWEditorController::pasteEntity()
{
    const BWEntityPtr source = BWShare::copyEntity();
    if (!m_project || !source || isBusy())
        return;
    const BWEntityPtr copy = source->copy();
    m_project->addEntity(copy);
    if (copy->kind() != BWEntity::Kind::Audio)
        copy->setPageNumber(m_left);
    const QPointF at = nextAddPosition();
    const QRectF f = copy->frame();
    copy->setFrame(QRectF(at.x(), at.y(), f.width(), f.height()));
    updateEntitys();
    post(bw::notes::AddEntity, copy.get());
    m_project->setIsChanged(true);
}

// --- pages ---

void BWEditorController::addPDF()
{
    if (!m_project || isBusy())
        return;
    std::optional<QStringList> files;
    {
        Busy busy(*this);
        files = BWFilePanel::openPageFiles();
    }
    if (!files)
        return;
    for (const QString &path : *files)
        addPDFFile(path);
}

void BWEditorController::addPDFFile(const QString &path)
{
    if (!m_project || isBusy())
        return;
    post(bw::notes::DocumentChange);
    QString error;
    bool added = false;
    {
        Busy busy(*this);
        added = m_project->addDoc(path, &error);
        if (!added)
            bw::log::write(QStringLiteral("Add Page error: %1").arg(error));
    }
    if (!added)
        alertNotAdded(path, error);
    updateEntitys();
    gotoPage(m_left);
    refreshPageAdded();
    post(bw::notes::DocumentChange);
}

void BWEditorController::addPictureAsPage()
{
    if (!m_project || isBusy())
        return;
    std::optional<QString> file;
    QString error;
    bool added = false;
    {
        Busy busy(*this);
        file = BWFilePanel::openImageFiles();
        if (file)
            added = m_project->addImage(*file, &error);
    }
    if (!file)
        return;
    if (!added)
        alertNotAdded(*file, error);
    updateEntitys();
    gotoPage(m_left);
    refreshPageAdded();
    post(bw::notes::DocumentChange);
}

void BWEditorController::addFlashAsPage()
{
    if (!m_project || isBusy())
        return;
    std::optional<QString> file;
    bool added = false;
    {
        Busy busy(*this);
        file = BWFilePanel::openFlashFiles();
        if (file)
            added = m_project->addFlash(*file);
    }
    if (!file)
        return;
    if (!added) {
        alert(QStringLiteral("unknown flash format or file is bad"));
        return;
    }
    updateEntitys();
    gotoPage(m_left);
    refreshPageAdded();
    post(bw::notes::DocumentChange);
}

void BWEditorController::switchPDF()
{
    if (!m_project || isBusy())
        return;
    BWSwitchPDF dialog;
    // Without a PDF there is nothing to switch to: the book keeps its pages.
    if (runModal(dialog) != 1 || dialog.file.isEmpty())
        return;
    {
        Busy busy(*this);
        m_project->switchPDF(dialog.file, dialog.importLinks, dialog.importContent);
    }
    updateEntitys();
    gotoPage(0);
    refreshPageAdded();
    post(bw::notes::DocumentChange);
}

void BWEditorController::removeLeftPage()
{
    if (!m_project || !m_leftPage || isBusy())
        return;
    m_project->beginUpdatePageOrder();
    m_project->removePage(m_leftPage);
    if (pageCount() < m_left) {
        prevPage();
    } else {
        m_leftPage = m_project->pageAt(m_left - 1);
        m_rightPage = m_project->pageAt(m_left);
        emit spreadChanged();
    }
    m_project->endUpdatePageOrder();
    m_project->setIsChanged(true);
    updateEntitys();
}

void BWEditorController::removeRightPage()
{
    if (!m_project || !m_rightPage || isBusy())
        return;
    m_project->beginUpdatePageOrder();
    m_project->removePage(m_rightPage);
    m_rightPage = m_project->pageAt(m_left);
    emit spreadChanged();
    m_project->endUpdatePageOrder();
    m_project->setIsChanged(true);
    updateEntitys();
}

void BWEditorController::addPageFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    if (isBusy() || (m_modalCheck && m_modalCheck())) {
        m_pendingPages << files;
        schedulePendingPages();
        return;
    }
    addPageFilesNow(files);
}

void BWEditorController::schedulePendingPages()
{
    if (m_pendingPages.isEmpty() || m_flushScheduled)
        return;
    m_flushScheduled = true;
    // A modal window of the windows layer ends without telling the controller: look again shortly.
    QTimer::singleShot(m_modalCheck && m_modalCheck() ? 250 : 0, this, [this] {
        m_flushScheduled = false;
        if (m_pendingPages.isEmpty())
            return;
        if (isBusy() || (m_modalCheck && m_modalCheck())) {
            schedulePendingPages();
            return;
        }
        const QStringList files = std::exchange(m_pendingPages, {});
        addPageFilesNow(files);
    });
}

void BWEditorController::addPageFilesNow(const QStringList &files)
{
    if (!m_project)
        return;
    static const QStringList accepted{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("bmp"),
                                      QStringLiteral("png")};
    QList<std::pair<QString, QString>> failed;
    {
        Busy busy(*this);
        for (const QString &path : files) {
            const QFileInfo info(path);
            if (path.isEmpty() || !info.exists()) {
                bw::log::write(QStringLiteral("source file %1 is not exist!").arg(path));
                continue;
            }
            if (!info.isFile() || !accepted.contains(info.suffix().toLower())) {
                bw::log::write(QStringLiteral("source file %1 is not PDF!").arg(path));
                continue;
            }
            bw::log::write(QStringLiteral("Add Page %1").arg(path));
            QString error;
            if (!m_project->addDoc(info.absoluteFilePath(), &error)) {
                bw::log::write(QStringLiteral("Add Page error: %1").arg(error));
                failed.append({info.absoluteFilePath(), error});
            }
        }
    }
    for (const auto &[path, error] : failed)
        alertNotAdded(path, error);
    updateEntitys();
    gotoPage(m_left);
    refreshPageAdded();
    post(bw::notes::DocumentChange);
}

// --- book commands ---

void BWEditorController::resetToUntitled(bool prepareFolder)
{
    m_project->clear();
    m_project->setFileName(QString());
    m_project->setPath(BWProject::pathForUntitleProject());
    if (prepareFolder) {
        QDir().mkpath(m_project->path());
        m_project->clearTemplate();
    }
    m_project->clearAssets();
    m_project->setIsChanged(false);
    setSelectedEntity(nullptr);
    showSpread(0);
    setIsPageAdded(false);
    setIsEditorMode(true);
    setIsPreviewMode(false);
}

bool BWEditorController::askSaveChanges()
{
    const int answer = alert(kChangedQuestion.arg(m_project->fileName()), QStringLiteral("Yes"),
                             QStringLiteral("Cancel"), QStringLiteral("No"));
    if (answer == bw::ui::AlertAlternate)
        return false;
    if (answer == bw::ui::AlertDefault) {
        // The book stays open and changed when no file was written: nothing is lost.
        return m_project->fileName().isEmpty() ? saveAsDocument() : saveDocument();
    }
    return true;
}

bool BWEditorController::mayQuit()
{
    if (!m_project)
        return true;
    if (isBusy())
        return false;
    if (pageCount() == 0 || !m_project->isChanged())
        return true;
    return askSaveChanges();
}

bool BWEditorController::close()
{
    if (!m_project || isBusy())
        return false;
    if (pageCount() == 0)
        return true;
    if (m_project->isChanged()) {
        if (!askSaveChanges())
            return false;
        resetToUntitled(true);
    } else {
        resetToUntitled(false);
    }
    return true;
}

void BWEditorController::closeDocument()
{
    if (!close())
        return;
    post(bw::notes::DocumentChange);
    post(bw::notes::CloseDocument);
    setIsPreviewMode(false);
    setIsEditorMode(true);
}

void BWEditorController::newDocument()
{
    if (!m_project || isBusy())
        return;
    if (pageCount() > 0) {
        if (!close())
            return;
        post(bw::notes::CloseDocument);
        setIsPreviewMode(false);
        setIsEditorMode(true);
    }
    if (pageCount() == 0) {
        m_project->setFileName(QString());
        m_project->setPath(BWProject::pathForUntitleProject());
        m_project->setIsSinglePackage(true);
        m_project->clearTemplate();
        m_project->clearAssets();
        addPDF();
        if (pageCount() == 0)
            return;
    }
    post(bw::notes::DocumentChange);
}

bool BWEditorController::finishOpen(const QString &recentPath)
{
    if (pageCount() > 0) {
        setIsPageAdded(true);
        showSpread(0);
    } else {
        setIsPageAdded(false);
    }
    BWRecentDocuments::note(recentPath);
    post(bw::notes::DocumentChange);
    m_lastX = m_lastY = 0.0f;
    updateEntitys();
    m_project->clearTemplate();
    // Named now, not first when the book is published.
    if (const QStringList missing = m_project->missingFiles(); !missing.isEmpty()) {
        QStringList shown;
        for (const QString &path : missing)
            shown << QDir::toNativeSeparators(path);
        bw::ui::showAlert(QStringLiteral("Some files of the book are missing."), shown.join(QLatin1Char('\n')));
    }
    return true;
}

namespace {

// Why a project's archive gave no book, for the user: missing, unreadable, empty, damaged,
// or not readable whole (lost says what the reader could not take).
QString archiveProblem(const QString &archive, const QString &lost)
{
    const QFileInfo info(archive);
    const QString shown = QDir::toNativeSeparators(archive);
    if (!lost.isEmpty())
        return QStringLiteral("its archive %1 could not be read whole: %2").arg(shown, lost);
    if (!info.exists())
        return QStringLiteral("its archive %1 is missing").arg(shown);
    QFile file(archive);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("its archive %1 cannot be read").arg(shown);
    if (info.size() == 0)
        return QStringLiteral("its archive %1 is empty").arg(shown);
    return QStringLiteral("its archive %1 is damaged").arg(shown);
}

} // namespace

bool BWEditorController::loadDocumentPackage(const QString &packagePath)
{
    if (!close())
        return false;
    post(bw::notes::CloseDocument);
    if (pageCount() > 0)
        return false;
    const QString package = QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath());
    const QString name = QFileInfo(package).completeBaseName();
    // The archive carries the package's extension as written; in any case "<name>.bwp" will do.
    QString archive = package + QLatin1Char('/') + name + QLatin1Char('.') + QFileInfo(package).suffix();
    if (!QFileInfo(archive).isFile())
        archive = package + QLatin1Char('/') + name + fileDotExtension();
    m_project->setIsSinglePackage(true);
    bool read = false;
    QString lost;
    {
        Busy busy(*this);
        read = m_project->readFromURL(archive, &lost);
    }
    if (!read) {
        alert(QStringLiteral("The project %1 could not be opened: %2.").arg(package, archiveProblem(archive, lost)));
        return false;
    }
    m_project->setFileName(archive);
    m_project->setPath(package + QLatin1Char('/') + name);
    return finishOpen(package);
}

bool BWEditorController::openSideBySide(const QString &archivePath, bool postClose)
{
    if (postClose)
        post(bw::notes::CloseDocument);
    if (pageCount() > 0)
        return false;
    if (BWShare::isAppStore()) {
        alert(QStringLiteral("This project is created by prior Bramwick"));
        return false;
    }
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    m_project->setIsSinglePackage(false);
    bool read = false;
    QString lost;
    {
        Busy busy(*this);
        read = m_project->readFromURL(archive, &lost);
    }
    if (!read) {
        alert(QStringLiteral("The project %1 could not be opened: %2.").arg(archive, archiveProblem(archive, lost)));
        return false;
    }
    return finishOpen(archive);
}

namespace {

// A file picked inside a package ("<Name>.bwp/<Name>.bwp") stands for the package.
QString packageOfArchive(const QString &path)
{
    const QFileInfo info(path);
    const QFileInfo parent(info.absolutePath());
    if (info.isFile() && BWEditorController::isPackage(parent.absoluteFilePath())
        && parent.fileName() == info.fileName())
        return parent.absoluteFilePath();
    return {};
}

} // namespace

void BWEditorController::loadDocument()
{
    if (!close())
        return;
    post(bw::notes::CloseDocument);
    if (pageCount() > 0)
        return;
    bw::ui::OpenPanelOptions options;
    options.allowedExtensions = {fileExtension()};
    options.chooseFiles = true;
    options.chooseFolders = false;
    std::optional<QStringList> chosen;
    {
        Busy busy(*this);
        chosen = bw::ui::current().runOpenPanel(options);
    }
    if (!chosen || chosen->isEmpty())
        return;
    QString path = chosen->first();
    if (const QString package = packageOfArchive(path); !package.isEmpty())
        path = package;
    if (isPackage(path))
        loadDocumentPackage(path);
    else
        openSideBySide(path, false);
}

bool BWEditorController::loadDocumentWithPathString(const QString &path)
{
    if (!close())
        return false;
    QString target = path;
    if (const QString package = packageOfArchive(path); !package.isEmpty())
        target = package;
    if (isPackage(target))
        return loadDocumentPackage(target);
    return openSideBySide(target, false);
}

bool BWEditorController::loadDocumentWithPath(const QString &path)
{
    return isPackage(path) ? loadDocumentPackage(path) : loadDocumentWithPathString(path);
}

bool BWEditorController::saveDocument()
{
    if (!m_project || isBusy())
        return false;
    if (BWProject::lastPathComponent(m_project->path()) == bw::paths::kUntitledProjectName)
        return saveAsDocument();
    const bool packaged = m_project->isSinglePackage() || BWShare::isAppStore();
    const QString archive =
        packaged ? m_project->fileName()
                 : QFileInfo(m_project->path()).absolutePath() + QLatin1Char('/') + m_project->fileName();
    bool written = false;
    QString why;
    {
        Busy busy(*this);
        m_project->clearNotUsingAssets();
        written = m_project->writeToURL(archive, &why);
    }
    if (!written) {
        // Whatever could not be written is as it was; the book stays changed.
        alert(QStringLiteral("save error: %1")
                  .arg(QStringLiteral("the project could not be written to %1: %2").arg(archive, why)));
        return false;
    }
    BWRecentDocuments::note(packaged ? QFileInfo(archive).absolutePath() : archive);
    return true;
}

bool BWEditorController::saveAsDocument()
{
    if (!m_project || isBusy())
        return false;
    return saveAs(BWShare::isAppStore() || m_project->isSinglePackage());
}

bool BWEditorController::saveAs(bool package)
{
    for (;;) {
        bw::ui::SavePanelOptions options;
        if (package)
            options.allowedExtensions = {fileExtension()};
        std::optional<QString> chosen;
        {
            Busy busy(*this);
            chosen = bw::ui::current().runSavePanel(options);
        }
        if (!chosen || chosen->isEmpty())
            return false;

        const BWSaveLocation location = BWSaveLocation::forChoice(*chosen, package, fileExtension());
        switch (location.check(m_project->path())) {
        case BWSaveLocation::Check::Free:
            break;
        case BWSaveLocation::Check::InsideProject:
            alert(QStringLiteral("you can not save project in it sub-folder"));
            continue;
        case BWSaveLocation::Check::EarlierProject:
            if (alert(QStringLiteral("the directory %1 is exist, do you want overrite it?").arg(location.base),
                      QStringLiteral("OK"), QStringLiteral("Cancel"))
                != bw::ui::AlertDefault)
                continue;
            break;
        case BWSaveLocation::Check::NotAProject:
            alert(QStringLiteral("the directory %1 is exist and is not a project, it can not be overwritten.")
                      .arg(location.base));
            continue;
        }

        QString error;
        bool saved = false;
        {
            Busy busy(*this);
            saved = location.save(*m_project, &error);
        }
        if (!saved) {
            alert(QStringLiteral("save error: %1").arg(error));
            return false;
        }
        BWRecentDocuments::note(package ? location.packageFolder : location.archive);
        post(bw::notes::DocumentChange);
        return true;
    }
}
