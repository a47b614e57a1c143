#pragma once
// The editor's one window: the toolbar, the page area with the spread, the
// navigator bar, the welcome view, the publish panel, the preview and the loading
// overlay, with the menus File, Edit, Insert, Page, Book and Help. Closing it ends
// the program.
//
// Other windows plug in here without changing this class:
// - the views of the places (spread, bookmark tabs, navigator, welcome, publish panel,
//   preview) come from factories registered with setViewFactory() before the window is
//   made, or are swapped in later with setPlaceView();
// - the side windows (bookmarks, contents, page text, page order) come from
//   setSideWindowFactory(), made on first use and kept;
// - the modal dialogs are the requests of editor/core/requests.h, shown by their presenters.

#include "model/records.h"
#include "platform/notifications.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class BWCommandStates;
class BWEditorController;
class BWPreviewView;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

class BWMainWindowController : public QMainWindow
{
    Q_OBJECT
public:
    // The places of the window that other parts of the editor fill.
    enum class Place { SpreadView, LeftBookmarks, RightBookmarks, Navigator, Welcome, PublishPanel, Preview };
    Q_ENUM(Place)
    // The side windows made on first use.
    enum class SideWindow { Bookmarks, Contents, PageText, PageOrder };
    Q_ENUM(SideWindow)

    // Makes the view of a place for a new window (parented to the window by the caller).
    using ViewFactory = std::function<QWidget *(BWMainWindowController &window)>;
    static void setViewFactory(Place place, ViewFactory factory);
    static void setSideWindowFactory(SideWindow kind, ViewFactory factory);

    // The window over the run's project. The project is made current in BWShare by the caller.
    explicit BWMainWindowController(std::shared_ptr<BWProject> project, QWidget *parent = nullptr);
    ~BWMainWindowController() override;

    BWEditorController *editor() const { return m_editor; }
    BWProject *project() const;
    std::shared_ptr<BWProject> projectPtr() const { return m_project; }

    // The view in a place (the stand-in until a real one is set).
    QWidget *placeView(Place place) const { return m_places.value(place); }
    // Puts a view in a place; the window takes it over and drops the one before.
    void setPlaceView(Place place, QWidget *view);
    // The side window of that kind, made on first use; nullptr when no factory is set.
    QWidget *sideWindow(SideWindow kind);

    // The window title: the product name, " - " and the project folder's last component.
    QString windowTitleForDocument() const;
    // The loading overlay's state.
    bool isLoadingShown() const;
    int loadingProgress() const;
    // The context menu of the spread.
    QMenu *contextMenu() const { return m_contextMenu; }
    // The menu of recently opened books (rebuilt each time it opens).
    QMenu *recentFilesMenu() const { return m_recentMenu; }
    void updateRecentFiles();
    // The command actions by object name ("newDocument", "previewClick" ...), for tests and plug-ins.
    QAction *action(const QString &name) const;
    // Whether the preview shows or the publish panel.
    bool isPreviewShown() const;
    bool isPublishPanelShown() const;
    bool isWelcomeShown() const;
    bool isNavigatorShown() const;

public slots:
    void previewClick();
    void designClick();
    void publishClick();
    void settingClick();
    void libraryClick();
    void about();
    void bookmarkClick();
    void contentClick();
    void editPageText();
    void pageOrder();
    void zoomLeftPage();
    void zoomRightPage();
    void showWelcome();
    void clearRecentFiles();
    void help();
    void gotoPageAsk();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPlaces();
    void buildActions();
    void buildMenus();
    void buildToolbar();
    void observe();
    QAction *makeAction(const QString &name, const QString &text, std::function<void()> run,
                        const QKeySequence &shortcut = {});
    void updateWindowTitle();
    void updateToolStates();
    void showLoadingProgress(int progress);
    void hideLoadingProgress();
    void setWelcomeShown(bool shown);
    void setPreviewShown(bool shown);
    void setPublishShown(bool shown);
    void setBookmarksShown(bool shown);
    bool refuseEmptyBook();
    void callPanel(const char *method);
    void showSideWindow(SideWindow kind);

    std::shared_ptr<BWProject> m_project;
    BWEditorController *m_editor;
    BWCommandStates *m_commandStates = nullptr;
    QHash<Place, QWidget *> m_places;
    QHash<Place, QWidget *> m_placeHolders; // the layout slot each place sits in
    QHash<SideWindow, QPointer<QWidget>> m_sideWindows;
    QHash<QString, QAction *> m_actions;
    QWidget *m_pageArea = nullptr;
    QWidget *m_editPage = nullptr;
    QWidget *m_welcomeBackdrop = nullptr;
    QWidget *m_loading = nullptr;
    QProgressBar *m_loadingBar = nullptr;
    QLabel *m_loadingText = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_contextMenu = nullptr;
    QMenu *m_addPDFMenu = nullptr;
    QMenu *m_addVideoMenu = nullptr;
    QAction *m_welcomeAction = nullptr;
    QString m_versionTitle;
    bw::ObserverGuard m_observers;
};
