// The publish panel in the main window: the editor's windows put it in its place, Publish
// shows it with the book's title, and leaving it for the editor keeps its entries.
#include "editor/core/editorcontroller.h"
#include "editor/editorwindows.h"
#include "editor/mainwindow.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/ui.h"
#include "publishing/publishview.h"
#include "publishing/ui/publishpanel.h"

#include "support/minipdf.h"
#include "support/testenv.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace bw::test;

// Drives one real main window over a two-page book built from a small generated PDF. The panel is
// fetched from its place before publishClick, so the same widget is inspected while shown and
// edited just before designClick hides it. What the fields hold on leaving must reach the project:
// the name becomes its title, the folder its last publish path.
TEST(MainWindowPublishPanel, ShownOnPublishAndKeptOnLeaving)
{
    bw::editor::installEditorWindows();
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    auto project = std::make_shared<BWProject>();
    BWShare::setProject(project);
    project->setPath(makeTempFolder(QStringLiteral("place")) + QStringLiteral("/Book"));
    const QString pdf = makeTempFolder(QStringLiteral("place-src")) + QStringLiteral("/Field Notes.pdf");
    ASSERT_TRUE(writeFile(pdf, makeMiniPdf({MiniPdfPage(300, 400), MiniPdfPage(300, 400)})));
    {
        // The inner block destroys the window before BWShare lets go of the project below.
        BWMainWindowController window(project);
        window.resize(1100, 720);
        window.show();
        window.editor()->addPDFFile(pdf);
        ASSERT_TRUE(window.editor()->isPageAdded());
        auto *panel = qobject_cast<BWPublishPanel *>(window.placeView(BWMainWindowController::Place::PublishPanel));
        ASSERT_NE(panel, nullptr);

        // Set after the window exists, so the field matches only if the panel takes the title when
        // it is shown.
        project->setTitle(QStringLiteral("Field Notes"));
        window.publishClick();
        EXPECT_TRUE(window.isPublishPanelShown());
        EXPECT_EQ(panel->bookNameField()->text(), QStringLiteral("Field Notes"));
        EXPECT_EQ(panel->pathField()->text(), QDir::homePath() + QStringLiteral("/Documents"));
        bw::test::saveScreenshot(window.grab().toImage(), QStringLiteral("main-window-publish"));

        // Selecting first makes the typed keys replace "Field Notes" instead of adding to it.
        panel->bookNameField()->selectAll();
        QTest::keyClicks(panel->bookNameField(), QStringLiteral("Notes 2"));
        window.designClick();
        EXPECT_FALSE(window.isPublishPanelShown());
        EXPECT_EQ(project->title(), QStringLiteral("Notes 2"));
        EXPECT_EQ(project->config()->lastPublishPath(), QDir::homePath() + QStringLiteral("/Documents"));
    }
    BWShare::setProject(nullptr);
}
