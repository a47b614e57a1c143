// The main window offscreen: its title, menus and shortcuts, the modes and the
// refusal of an empty book.
#include "editor/core/editorcontroller.h"
#include "editor/mainwindow.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/ui.h"

#include "support/testenv.h"

#include <QAction>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

struct Window
{
    std::shared_ptr<BWProject> project = std::make_shared<BWProject>();
    std::unique_ptr<BWMainWindowController> window;
    Window()
    {
        BWShare::setProject(project);
        window = std::make_unique<BWMainWindowController>(project);
    }
    ~Window()
    {
        window.reset();
        BWShare::setProject(nullptr);
    }
};

} // namespace

TEST(MainWindow, TitleMenusAndStandardShortcuts)
{
    Window w;
    EXPECT_EQ(w.window->windowTitle(), QStringLiteral("Bramwick - Untitle Project"));
    QStringList menus;
    for (QAction *a : w.window->menuBar()->actions())
        menus << a->text().remove(QLatin1Char('&'));
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "Insert", "Page", "Book", "Help"}));
    const std::pair<const char *, QKeySequence::StandardKey> shortcuts[] = {
        {"newDocument", QKeySequence::New},   {"loadDocument", QKeySequence::Open},
        {"saveDocument", QKeySequence::Save}, {"saveAsDocument", QKeySequence::SaveAs},
        {"copyEntity", QKeySequence::Copy},   {"pasteEntity", QKeySequence::Paste},
        {"removeSelectedEntity", QKeySequence::Delete}, {"quit", QKeySequence::Quit},
    };
    for (const auto &[name, key] : shortcuts) {
        QAction *a = w.window->action(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->shortcut(), QKeySequence(key)) << name;
    }
    EXPECT_LE(w.window->minimumSize().width(), 800);
    EXPECT_GE(w.window->minimumSize().width(), 800);
}

TEST(MainWindow, PreviewAndPublishRefuseAnEmptyBook)
{
    Window w;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    w.window->previewClick();
    w.window->publishClick();
    ASSERT_EQ(ui.alerts().size(), 2);
    for (const bw::ui::Alert &alert : ui.alerts()) {
        EXPECT_EQ(alert.messageText,
                  QStringLiteral("This book is empty now. \nPlease click \"Add PDF\" button to load PDF or images first."));
        EXPECT_EQ(alert.defaultButton, QStringLiteral("OK"));
    }
    EXPECT_TRUE(w.window->editor()->isEditorMode());
    EXPECT_FALSE(w.window->editor()->isPreviewMode());
    EXPECT_FALSE(w.window->isPreviewShown());
    EXPECT_FALSE(w.window->isPublishPanelShown());
    EXPECT_TRUE(ui.modalWindows().isEmpty());
}
