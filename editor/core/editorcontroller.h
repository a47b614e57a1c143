#pragma once
// The editor's state and its commands: which two-page spread is shown, the page
// objects on it, the selected one, the mode flags, and every editing and book
// command of the main window. Widget-free: windows bind to its properties and
// signals, tests drive it directly. Dialogs, panels and alerts go through the
// platform ui (bw::ui::current()); the dialogs are the requests of requests.h.
//
// Spread rule: pages are numbered from 1; spread L (0, 2, 4, ...) shows the page at
// index L - 1 on the left and the page at index L on the right. The first spread
// has the cover alone on the right.

#include "model/records.h"
#include "platform/notifications.h"

#include <QObject>
#include <QPointF>
#include <QStringList>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

namespace bw::ui {
class ModalWindow;
}

class BWEditorController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int leftPageIndex READ leftPageIndex NOTIFY spreadChanged)
    Q_PROPERTY(bool isPreviewMode READ isPreviewMode WRITE setIsPreviewMode NOTIFY modeChanged)
    Q_PROPERTY(bool isEditorMode READ isEditorMode WRITE setIsEditorMode NOTIFY modeChanged)
    Q_PROPERTY(bool isPageAdded READ isPageAdded NOTIFY isPageAddedChanged)
    Q_PROPERTY(bool zoomLeftPage READ zoomLeftPage WRITE setZoomLeftPage NOTIFY zoomChanged)
    Q_PROPERTY(bool zoomRightPage READ zoomRightPage WRITE setZoomRightPage NOTIFY zoomChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY busyChanged)
public:
    explicit BWEditorController(QObject *parent = nullptr);
    ~BWEditorController() override;

    // The book being edited (the run's one project). Setting it shows the first spread.
    void setProject(std::shared_ptr<BWProject> project);
    BWProject *project() const { return m_project.get(); }

    // --- state ---
    int leftPageIndex() const { return m_left; }
    BWPagePtr leftPage() const { return m_leftPage; }
    BWPagePtr rightPage() const { return m_rightPage; }
    // The page objects of the shown spread: videos, sounds, galleries, buttons, links.
    const std::vector<BWEntityPtr> &entitys() const { return m_entitys; }
    BWEntityPtr selectedEntity() const { return m_selected; }
    void setSelectedEntity(const BWEntityPtr &entity);
    // The staggering position of the next new object (before the first spread's shift).
    QPointF lastAddPosition() const { return {m_lastX, m_lastY}; }
    const std::vector<BWBookmarkPtr> &leftBookmarks() const { return m_leftBookmarks; }
    const std::vector<BWBookmarkPtr> &rightBookmarks() const { return m_rightBookmarks; }
    bool isPreviewMode() const { return m_previewMode; }
    void setIsPreviewMode(bool on);
    bool isEditorMode() const { return m_editorMode; }
    void setIsEditorMode(bool on);
    bool isPageAdded() const { return m_pageAdded; }
    bool zoomLeftPage() const { return m_zoomLeft; }
    void setZoomLeftPage(bool on);
    bool zoomRightPage() const { return m_zoomRight; }
    void setZoomRightPage(bool on);
    // A dialog, panel or page import of a command is running: other commands are refused
    // and "AddPage" requests wait.
    bool isBusy() const { return m_busy > 0; }

    // "bwp" or "kvp" for the running branding, and with its dot.
    static QString fileExtension();
    static QString fileDotExtension();

    // --- spread navigation ---
    void nextPage();
    void prevPage();
    void firstPage();
    void endPage();
    // Shows the spread holding page n; ignored when n is negative or past the book.
    void gotoPage(int n);
    // Recomputes entitys and the bookmark lists of the shown spread.
    void updateEntitys();
    // Recomputes only the bookmark lists (the tabs beside the spread).
    void updateBookmarks();
    // Advances lastAddPosition and answers where the next object goes.
    QPointF nextAddPosition();

    // --- page objects ---
    void addLink();
    void addButton();
    void addVideo();
    void addYoutube();
    void addGallery();
    void addAudio();
    void addPicture();
    void addFlashAsVideo();
    // Removes a page object from the book (no question asked).
    void removeEntity(const BWEntityPtr &entity);
    // Delete (the menu command and the Delete and Backspace keys on the spread): removes
    // the selected object; nothing when none is selected or the editor is busy.
    void removeSelectedEntity();
    // The selected object goes on the clipboard; nothing selected copies nothing.
    void copyEntity();
    // A fresh copy of the clipboard's object on the shown spread.
    void pasteEntity();

    // --- pages ---
    void addPDF();
    void addPDFFile(const QString &path);
    void addPictureAsPage();
    void addFlashAsPage();
    void switchPDF();
    void removeLeftPage();
    void removeRightPage();
    // "AddPage" from outside: each file is checked like a command-line source and added;
    // while a command runs or a modal window is up the files wait their turn.
    void addPageFiles(const QStringList &files);
    // How many files of "AddPage" requests wait.
    int pendingPageFiles() const { return int(m_pendingPages.size()); }
    // Tells whether a window outside the controller is modal now (set by the windows layer).
    void setModalCheck(std::function<bool()> check) { m_modalCheck = std::move(check); }

    // --- book commands ---
    // Closes the book, asking to save a changed one; false when the user cancels or the
    // save that was asked for did not happen (then nothing is closed).
    bool close();
    // Whether the program may end now: asks to save a changed book like close(), without closing it.
    bool mayQuit();
    void closeDocument();
    void newDocument();
    void loadDocument();
    // Opens a package project folder "<Name>.bwp"; false when nothing was opened.
    bool loadDocumentPackage(const QString &packagePath);
    // Opens a project from a path (open event, recent files): a package or an archive.
    bool loadDocumentWithPathString(const QString &path);
    bool loadDocumentWithPath(const QString &path);
    // Saves in place, or runs Save As for a book never saved; true when written.
    bool saveDocument();
    // Asks for a new place and saves there; true when written, false when cancelled or failed.
    bool saveAsDocument();

    // Whether the path is a package project folder (a folder with the project extension).
    static bool isPackage(const QString &path);

signals:
    void spreadChanged();
    void entitysChanged();
    void selectedEntityChanged();
    void bookmarksChanged();
    void modeChanged();
    void isPageAddedChanged();
    void zoomChanged();
    void busyChanged();

private:
    class Busy;
    friend class Busy;

    void showSpread(int left);
    void setIsPageAdded(bool on);
    void refreshPageAdded();
    int pageCount() const;
    void post(const QString &name, const void *object = nullptr);
    int runModal(bw::ui::ModalWindow &window);
    // Tells the user that a file was not added to the book, and why; nothing of it was added.
    void alertNotAdded(const QString &path, const QString &why);
    // The project's copy of a file the user chose for an object, made in its assets folder;
    // nullopt, after telling the user why, when it could not be made whole.
    std::optional<QString> copyIntoAssets(const QString &path);
    int alert(const QString &message, const QString &defaultButton = QStringLiteral("OK"),
              const QString &alternateButton = {}, const QString &otherButton = {});
    void resetToUntitled(bool prepareFolder);
    // Asks whether to save a changed book and saves when told to; false: stop (cancelled or not saved).
    bool askSaveChanges();
    // Runs the property editor for a new object and files it on OK; false on cancel.
    bool editNewEntity(const BWEntityPtr &entity, bool enableAction, bool loadDefaultsAfter);
    void fileNewEntity(const BWEntityPtr &entity);
    void placeNew(const BWEntityPtr &entity, double width, double height);
    // A file the user chose with `choose`'s panel and the project's copy of it in the assets;
    // nullopt when the panel was cancelled or the copy could not be made (the user was told why).
    struct ChosenFile
    {
        QString file;
        QString copy;
    };
    std::optional<ChosenFile> chooseIntoAssets(std::optional<QString> (*choose)());
    // A file chosen into the assets, placed as a button without an action; its icon names the
    // copy, or with `iconIsChosenFile` the file chosen.
    void addFileAsButton(std::optional<QString> (*choose)(), bool iconIsChosenFile);
    void addVideoOfKind(bool webVideo);
    void addPageFilesNow(const QStringList &files);
    // After pages came or went: the spread's objects, the spread at `page`, the page marks, and the news.
    void pagesChanged(int page);
    void schedulePendingPages();
    bool openSideBySide(const QString &archivePath, bool postClose);
    // Reads the project's archive as a package or a side-by-side project; false, after telling
    // the user why (naming `shown`), when it could not be read.
    bool readArchive(const QString &archive, const QString &shown, bool singlePackage);
    bool finishOpen(const QString &recentPath);
    bool saveAs(bool package);

    std::shared_ptr<BWProject> m_project;
    int m_left = 0;
    BWPagePtr m_leftPage;
    BWPagePtr m_rightPage;
    std::vector<BWEntityPtr> m_entitys;
    BWEntityPtr m_selected;
    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
    std::vector<BWBookmarkPtr> m_leftBookmarks;
    std::vector<BWBookmarkPtr> m_rightBookmarks;
    bool m_previewMode = false;
    bool m_editorMode = true;
    bool m_pageAdded = false;
    bool m_zoomLeft = false;
    bool m_zoomRight = false;
    int m_busy = 0;
    QStringList m_pendingPages;
    bool m_flushScheduled = false;
    std::function<bool()> m_modalCheck;
    QMetaObject::Connection m_listConnection;
};
