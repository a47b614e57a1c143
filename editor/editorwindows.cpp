/*
 * Connects the editor's requests and the main window's places to the widgets that serve them, so
 * the code raising a request needs to know no widget class. Dialog requests get a function in
 * their presenter slot, which fills in the request and reports how it ended. The main window gets
 * factories for its views and side windows, and their widgets are made when a factory is called,
 * not at registration. Registration has to come before the first request or main window that
 * relies on it.
 */
#include "editorwindows.h"

#include "editor/aboutwindow.h"
#include "editor/adbannerwindow.h"
#include "editor/addaudiowindow.h"
#include "editor/bookmarkeditor.h"
#include "editor/bookmarkview.h"
#include "editor/gettingstartedwindow.h"
#include "editor/contentseditor.h"
#include "editor/core/requests.h"
#include "editor/librarywindow.h"
#include "editor/mainwindow.h"
#include "editor/navigator.h"
#include "editor/newdocumentwindow.h"
#include "editor/pageorderwindow.h"
#include "editor/pageshadowwindow.h"
#include "editor/properties/propertyeditor.h"
#include "editor/pagetextwindow.h"
#include "editor/spreadview.h"
#include "editor/themewindows.h"
#include "editor/switchpdfwindow.h"
#include "editor/settingswindow.h"
#include "editor/welcomeview.h"
#include "editor/widgetsui.h"
#include "publishing/ui/publishpanel.h"
#include "publishing/ui/publishwindows.h"

#include <QApplication>
#include <QInputDialog>

namespace bw::editor {

namespace {

// Returns 1 when the user accepts and 0 on cancel. The request's page is written on acceptance
// alone, so a cancelled request still holds the page it came with.
int presentGotoPage(BWGotoPageRequest &request)
{
    bool ok = false;
    // Pages count from 1. The upper bound is held to at least 1, so a book with 0 pages gives the
    // valid range 1 to 1 instead of the reversed range 1 to 0.
    const int page =
        QInputDialog::getInt(QApplication::activeWindow(), QObject::tr("Go to Page"), QObject::tr("Page number:"),
                             request.page, 1, std::max(1, request.pageCount), 1, &ok);
    if (!ok)
        return 0;
    request.page = page;
    return 1;
}

} // namespace

void installEditorWindows()
{
    BWWidgetsUi::install();
    // The presenter slot is assigned through the reference it returns, so a later assignment
    // replaces the earlier function rather than adding a second one.
    BWGotoPageRequest::presenter() = presentGotoPage;
    BWAbout::presenter() = BWAboutWindow::present;
    installPropertyEditor();
    BWAddAudio::presenter() = BWAddAudioWindow::present;
    BWGettingStarted::presenter() = BWGettingStartedWindow::present;
    BWNewDocument::presenter() = BWNewDocumentWindow::present;
    BWSwitchPDF::presenter() = BWSwitchPDFWindow::present;
    using Place = BWMainWindowController::Place;
    // The factory captures nothing and takes its window as an argument, so one registration can
    // serve several main windows, each view getting the editor of its own window. Nothing here
    // keeps the new widget; the factory's caller receives the pointer.
    BWMainWindowController::setViewFactory(
        Place::SpreadView, [](BWMainWindowController &window) -> QWidget * { return new BWPageView(window.editor()); });
    BWMainWindowController::setViewFactory(
        Place::Navigator, [](BWMainWindowController &window) -> QWidget * { return new BWNagivator(window.editor()); });
    // Both bookmark places use the same class. The side passed here is what tells the two views
    // apart, so it must match the place it is registered for.
    BWMainWindowController::setViewFactory(Place::LeftBookmarks, [](BWMainWindowController &window) -> QWidget * {
        return new BWBookmarkView(window.editor(), BWBookmarkView::Side::Left);
    });
    BWMainWindowController::setViewFactory(Place::RightBookmarks, [](BWMainWindowController &window) -> QWidget * {
        return new BWBookmarkView(window.editor(), BWBookmarkView::Side::Right);
    });
    using SideWindow = BWMainWindowController::SideWindow;
    // Side windows also receive the main window itself, unlike the views of places, which get just
    // its editor or project.
    BWMainWindowController::setSideWindowFactory(SideWindow::Bookmarks, [](BWMainWindowController &window) {
        return new BWBookmarkEditor(window.projectPtr(), window.editor(), &window);
    });
    BWMainWindowController::setSideWindowFactory(SideWindow::PageOrder, [](BWMainWindowController &window) {
        return new BWPageOrder(window.projectPtr(), window.editor(), &window);
    });
    BWMainWindowController::setSideWindowFactory(SideWindow::Contents, [](BWMainWindowController &window) {
        return new BWContentEditor(window.projectPtr(), &window);
    });
    BWMainWindowController::setSideWindowFactory(SideWindow::PageText, [](BWMainWindowController &window) {
        return new BWPDFContentEditor(window.editor(), &window);
    });
    installSettingWindow();
    BWPageShadowSetting::presenter() = BWPageShadowDialog::present;
    BWAdBannerEdit::presenter() = BWAdBannerDialog::present;
    BWArchiveLibraryEditor::presenter() = BWLibraryDialog::present;
    BWThemeEditWindow::presenter() = BWThemeEditDialog::present;
    BWThemeImport::presenter() = BWThemeImportDialog::present;
    BWInputDialog::presenter() = presentInput;
    BWMainWindowController::setViewFactory(Place::Welcome, [](BWMainWindowController &window) -> QWidget * {
        return new BWWelcomeView(window.editor(), window.project());
    });
    // The publish run's windows, the password prompt of a protected PDF among them (the preview asks too).
    bw::publishui::installWindows();
    BWMainWindowController::setViewFactory(Place::PublishPanel, [](BWMainWindowController &window) -> QWidget * {
        return new BWPublishPanel(window.projectPtr());
    });
}

} // namespace bw::editor
