// BWEditorController's page-object commands: add, edit, remove, copy and paste.
#include "editor/core/editorcontroller_p.h"

#include "editor/core/filepanel.h"
#include "editor/core/requests.h"
#include "editor/core/spreadgeometry.h"
#include "editor/core/videoposter.h"
#include "model/entity.h"
#include "model/project.h"
#include "model/share.h"

#include <QImageReader>

#include <algorithm>

namespace {

// Matches by address, so only the very same object is taken out, not another one with equal
// content. The result says whether this list held it, which lets removeEntity chain the lists with
// ||.
template<class T>
bool eraseFrom(std::vector<std::shared_ptr<T>> &list, const BWEntity *entity)
{
    const auto it = std::find_if(list.begin(), list.end(), [entity](const auto &e) { return e.get() == entity; });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

// --- page objects ---

void BWEditorController::placeNew(const BWEntityPtr &entity, double width, double height)
{
    // Each new object asks for its own position, so objects added one after another take whatever
    // nextAddPosition gives at that moment.
    const QPointF at = nextAddPosition();
    entity->setFrame(QRectF(at.x(), at.y(), width, height));
    // m_left is the 1-based number of the left page. It is 0 when the spread opens with the first
    // page on its right side; addAudio replaces that 0 itself.
    entity->setPageNumber(m_left);
}

// Shared last step for new objects. The entity is in the project before AddEntity goes out, so
// whoever receives the note can already find it there.
void BWEditorController::fileNewEntity(const BWEntityPtr &entity)
{
    m_project->addEntity(entity);
    updateEntitys();
    m_project->setIsChanged(true);
    post(bw::notes::AddEntity, entity.get());
}

// The entity joins the project only when the property editor returns 1. On any other result
// nothing has been filed, and the object goes away with the caller's pointer.
bool BWEditorController::editNewEntity(const BWEntityPtr &entity, bool enableAction, bool loadDefaultsAfter)
{
    BWPropertyEditor editor;
    editor.showOKButton = true;
    editor.enableAction = enableAction;
    editor.entity = entity;
    // Stored defaults must be in place before the dialog runs, or they would overwrite what the
    // user enters. addButton loads them itself and passes false, so they are not loaded twice.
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
    // Defaults are stored only after the user confirmed, so a cancelled dialog leaves the earlier
    // ones as they were.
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
    // QImageReader reports an invalid size for a poster it cannot read. The test below then keeps
    // the 0.4 by 0.4 frame, and it also guards front() against a project without pages.
    const QSize size = poster.size();
    if (size.width() > 0 && size.height() > 0 && !m_project->pages().empty()) {
        const QRectF f = video->frame();
        video->setFrame(QRectF(f.topLeft(),
                               bw::spread::videoFrameSize(size, m_project->pages().front()->displayBox().size(), 0.4)));
    }
    // editNewEntity has filed the video already, so one confirmed without a file has to be taken
    // out of the list again.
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

// Runs one of BWFilePanel's panels and copies the chosen file into the assets. No project, a busy
// controller, a cancelled panel and a failed copy all give nullopt, so callers need a single test.
std::optional<BWEditorController::ChosenFile> BWEditorController::chooseIntoAssets(std::optional<QString> (*choose)())
{
    if (!m_project || isBusy())
        return std::nullopt;
    // Declared outside the block so that the choice outlives the busy mark, which covers the panel
    // alone.
    std::optional<QString> file;
    {
        Busy busy(*this);
        file = choose();
    }
    if (!file)
        return std::nullopt;
    const auto copy = copyIntoAssets(*file);
    if (!copy)
        return std::nullopt;
    return ChosenFile{*file, *copy};
}

void BWEditorController::addAudio()
{
    const auto chosen = chooseIntoAssets(&BWFilePanel::openAudioFiles);
    if (!chosen)
        return;
    auto audio = std::make_shared<BWAudio>();
    audio->setAudioFile(chosen->file);
    audio->setAssetsPath(chosen->copy);
    placeNew(audio, 0.05, 0.08);

    const int count = pageCount();
    // These spreads show a single page, so there is no side to choose. In a book of 6 pages,
    // m_left 0 shows page 1 alone and m_left 6 shows page 6 alone, while m_left 2 shows pages 2
    // and 3 and leads to the other dialog.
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
                // Each page gets its own object, so the two sounds can be changed or removed
                // separately. File, path and settings are set again, so the result does not depend
                // on what copy() carries over.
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
    addFileAsButton(&BWFilePanel::openImageFiles, false);
}

void BWEditorController::addFlashAsVideo()
{
    addFileAsButton(&BWFilePanel::openFlashFiles, true);
}

// Places the file as a button that has no action, without a property dialog. The assets path is
// the copy in both cases; only the icon path differs, naming the source for a movie and the copy
// for a picture.
void BWEditorController::addFileAsButton(std::optional<QString> (*choose)(), bool iconIsChosenFile)
{
    const auto chosen = chooseIntoAssets(choose);
    if (!chosen)
        return;
    auto button = std::make_shared<BWButton>();
    button->setNoAction(true);
    button->setAssetsPath(chosen->copy);
    button->setIconPath(iconIsChosenFile ? chosen->file : chosen->copy);
    placeNew(button, 0.2, 0.3);
    fileNewEntity(button);
}

void BWEditorController::removeEntity(const BWEntityPtr &entity)
{
    if (!m_project || !entity || isBusy())
        return;
    const BWEntity *e = entity.get();
    // The || chain stops at the first list that held the entity, so at most one entry is erased.
    const bool removed = eraseFrom(m_project->links(), e) || eraseFrom(m_project->buttons(), e)
                         || eraseFrom(m_project->videos(), e) || eraseFrom(m_project->audios(), e)
                         || eraseFrom(m_project->gallerys(), e);
    // The selection is dropped before the refresh, so the refresh does not meet a selected object
    // that has left the project.
    if (m_selected == entity)
        setSelectedEntity(nullptr);
    updateEntitys();
    if (!removed)
        return;
    m_project->setIsChanged(true);
    // Runs last, and only for an entity that one of the lists really held.
    entity->remove();
}

void BWEditorController::removeSelectedEntity()
{
    // The local pointer matters: removeEntity takes a reference and clears the selection midway,
    // so passing m_selected itself could leave it with an empty pointer before entity->remove().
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
    // Copies once more for each paste, so pasting twice does not file the same object twice.
    const BWEntityPtr copy = source->copy();
    m_project->addEntity(copy);
    // A sound keeps the page number that its copy carries; other objects move to the left page of
    // the current spread.
    if (copy->kind() != BWEntity::Kind::Audio)
        copy->setPageNumber(m_left);
    const QPointF at = nextAddPosition();
    const QRectF f = copy->frame();
    copy->setFrame(QRectF(at.x(), at.y(), f.width(), f.height()));
    updateEntitys();
    post(bw::notes::AddEntity, copy.get());
    m_project->setIsChanged(true);
}
