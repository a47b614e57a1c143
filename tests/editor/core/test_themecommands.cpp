// The settings window's theme commands and the theme preview's state: copies of
// system themes and their names, the save-as prompts, the refusal to delete a
// system theme, placement and background switch, the icon editor's picks and
// their copy into the theme, and the import dialog's answers.
#include "editor/core/themecommands.h"
#include "editor/core/themeedit.h"
#include "editortesting.h"
#include "support/themetesting.h"

#include "model/projectconfig.h"
#include "platform/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// Drives the theme commands and the dialogs' state against a scripted user interface. A test first
// queues the answers to the questions a command will ask, then calls the command, which runs its
// whole dialogue before it returns. Afterwards the outcome is compared in the places that have to
// agree: the command object's theme list, BWTheme's registry, the project's settings and the files
// on disk. The list starts with three system themes, and a change to one of them goes into a user
// copy.
class ThemeCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // commands is built last because it takes a raw pointer to the book's project and because
        // reloadThemes needs the themes in place; the scope goes before it so that the commands'
        // questions reach ui.
        m_themes = std::make_unique<FreshThemes>();
        m_book = std::make_unique<EditorBook>();
        m_scope = std::make_unique<bw::ui::CurrentScope>(ui);
        commands = std::make_unique<BWThemeCommands>(m_book->project.get());
        commands->reloadThemes();
    }
    void TearDown() override
    {
        // Written out because the members' own destruction order would not do: commands is
        // declared above the private members, so it would be destroyed after m_book and outlive
        // the project it was given.
        commands.reset();
        m_scope.reset();
        m_book.reset();
        m_themes.reset();
    }

    BWProjectConfigPtr config() const { return m_book->project->config(); }
    QStringList names() const { return texts(commands->themes(), &BWTheme::name); }
    QStringList registryNames() const { return texts(BWTheme::getAllThemes(), &BWTheme::name); }
    QString selectedName() const { return commands->themes().value(commands->lastThemeIndex())->name(); }
    // The name must match exactly, case included; an unlisted one turns into index -1, which is
    // passed on to selectTheme.
    void select(const QString &name) { commands->selectTheme(int(names().indexOf(name))); }
    // Plans the answers of the name question: a text, or nullopt for Cancel.
    void planNames(const QList<std::optional<QString>> &answers)
    {
        // Each answer queues one window, so the list must be as long as the number of times the
        // question is asked. The lambda copies the answer because it runs later, when the loop is
        // over. A window of another type makes the dynamic_cast throw std::bad_cast.
        for (const auto &answer : answers)
            ui.planModal(answer ? 1 : 0, [answer](bw::ui::ModalWindow &window) {
                if (answer)
                    dynamic_cast<BWInputDialog &>(window).text = *answer;
            });
    }
    QStringList prompts;

    bw::ui::ScriptedUi ui;
    std::unique_ptr<BWThemeCommands> commands;

private:
    std::unique_ptr<FreshThemes> m_themes;
    std::unique_ptr<EditorBook> m_book;
    std::unique_ptr<bw::ui::CurrentScope> m_scope;
};

} // namespace

// Follows the copy through its three ends: dropped when another theme is selected, kept after OK
// in the icon editor, and dropped on Cancel there. The steps build on each other, since the copy
// kept in the middle step takes the plain "(Modified)" name.
TEST_F(ThemeCommandsTest, AChangedSystemThemeBecomesAnEditableCopyThatStaysOnlyWhenConfirmed)
{
    ASSERT_EQ(names(), (QStringList{"Default", "Ocean", "Paper"}));
    EXPECT_EQ(selectedName(), QStringLiteral("Default"));
    // Taken before any change and compared byte for byte later, to show that the system theme's
    // own file is not written.
    const QByteArray systemXml =
        readFile(BWTheme::getThemePath(QStringLiteral("Default")) + QStringLiteral("/theme.xml"));

    // The colour of a system theme goes into its copy.
    ui.planColor(QColor(255, 0, 0));
    commands->selectColor(4);
    EXPECT_EQ(selectedName(), QStringLiteral("Default (Modified)"));
    EXPECT_EQ(config()->lastSelectedThemeName(), QStringLiteral("Default (Modified)"));
    const BWThemePtr copy = commands->lastNewTheme();
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isSystem());
    // Builds a second object from the folder, so the checks see what was saved and not what copy
    // holds in memory. The name "x" gives way to the one stored in the theme file.
    BWThemePtr reread = BWTheme::create(QStringLiteral("x"), copy->path(), false);
    EXPECT_EQ(reread->name(), QStringLiteral("Default (Modified)"));
    EXPECT_EQ(BWTheme::stringFromColor(reread->bgColor()), QStringLiteral("#ff0000"));
    EXPECT_EQ(readFile(BWTheme::getThemePath(QStringLiteral("Default")) + QStringLiteral("/theme.xml")), systemXml);

    // Another theme selected before confirming: the copy leaves the list, its folder stays.
    select(QStringLiteral("Paper"));
    EXPECT_EQ(names(), (QStringList{"Default", "Ocean", "Paper"}));
    EXPECT_EQ(registryNames(), names());
    EXPECT_EQ(selectedName(), QStringLiteral("Paper"));
    EXPECT_TRUE(QFileInfo::exists(copy->getFullPath()));
    EXPECT_FALSE(commands->lastNewTheme());

    // Confirmed through the icon editor's OK: the copy stays; the next copy is numbered.
    select(QStringLiteral("Default"));
    // Answer 1 stands for OK. The folder left behind by the dropped copy does not block the name:
    // this copy is called "Default (Modified)" again, without a number.
    ui.planModal(1);
    commands->themeEdit();
    EXPECT_EQ(ui.modalWindows().last(), QStringLiteral("BWThemeEditWindow"));
    select(QStringLiteral("Paper"));
    EXPECT_TRUE(names().contains(QStringLiteral("Default (Modified)")));
    select(QStringLiteral("Default"));
    ui.planColor(QColor(0, 0, 255));
    commands->selectColor(5);
    EXPECT_EQ(selectedName(), QStringLiteral("Default (Modified1)"));
    EXPECT_EQ(BWTheme::stringFromColor(commands->currentTheme()->windowColor()), QStringLiteral("#0000ff"));

    // The icon editor cancelled on a system theme: the copy goes and the system theme is selected again.
    select(QStringLiteral("Ocean"));
    // Counted after Ocean is selected, because that selection drops the unconfirmed "Default
    // (Modified1)". The count is then 4, the three system themes and the confirmed "Default
    // (Modified)"; taken before, it would be 5 and the comparison after Cancel would fail.
    const int count = int(names().size());
    ui.planModal(0);
    commands->themeEdit();
    EXPECT_EQ(names().size(), count);
    EXPECT_EQ(selectedName(), QStringLiteral("Ocean"));
    EXPECT_EQ(registryNames(), names());
}

TEST_F(ThemeCommandsTest, SaveAsAsksUntilTheNameIsNewInAnyCase)
{
    struct Case
    {
        const char *label;
        QList<std::optional<QString>> answers;
        QStringList prompts;
        const char *created; // nullptr: nothing made
    };
    const QString first = QStringLiteral("Please enter a new theme name:");
    const QString again = QStringLiteral("This name already exists, please enter a new theme name:");
    // The order matters, as the cases share one fixture: "Harbour", made by the third, is what
    // makes the second answer of the fourth a taken name. There the two taken names and the Cancel
    // add up to three windows.
    const QList<Case> cases = {
        {"cancelled", {std::nullopt}, {first}, nullptr},
        {"an empty name", {QString()}, {first}, nullptr},
        {"a name taken in another case, then a new one",
         {QStringLiteral("paper"), QStringLiteral("Harbour")},
         {first, again},
         "Harbour"},
        {"taken twice, then cancelled",
         {QStringLiteral("OCEAN"), QStringLiteral("Harbour"), std::nullopt},
         {first, again, again},
         nullptr},
        {"a name with a slash", {QStringLiteral("Spring/Summer")}, {first}, "Spring/Summer"},
    };
    select(QStringLiteral("Paper"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList before = names();
        // modalWindows() keeps growing over the cases, so the difference is what this case opened.
        // Only the number is compared with prompts; the wording is checked in PromptTextsOfSaveAs.
        const int windows = int(ui.modalWindows().size());
        planNames(c.answers);
        commands->themeSaveAs();
        EXPECT_EQ(ui.modalWindows().size() - windows, c.prompts.size());
        if (!c.created) {
            EXPECT_EQ(names(), before);
            continue;
        }
        EXPECT_EQ(names(), before + QStringList{QLatin1String(c.created)});
        EXPECT_EQ(selectedName(), QLatin1String(c.created));
        const BWThemePtr made = commands->themes().last();
        EXPECT_FALSE(made->isSystem());
        EXPECT_TRUE(made->getFullPath().startsWith(BWTheme::userThemeFolder() + QLatin1Char('/')));
        // A slash in path() would mean a nested folder, so "Spring/Summer" keeps its slash in the
        // stored name, which is read back below, but not here.
        EXPECT_FALSE(made->path().contains(QLatin1Char('/')));
        EXPECT_EQ(BWTheme::create(QStringLiteral("x"), made->path(), false)->name(), QLatin1String(c.created));
        EXPECT_EQ(BWTheme::create(QStringLiteral("x"), made->path(), false)->bgPosition(), QStringLiteral("tile"));
        select(QStringLiteral("Paper"));
    }
}

TEST_F(ThemeCommandsTest, PromptTextsOfSaveAs)
{
    QStringList seen;
    // The handler runs while the question is open, inside themeSaveAs, so it can read the prompt
    // before it fills in the answer. "default" differs from "Default" in case alone, which counts
    // as taken and brings up the second question.
    ui.planModal(1, [&seen](bw::ui::ModalWindow &window) {
        auto &input = dynamic_cast<BWInputDialog &>(window);
        seen << input.prompt;
        EXPECT_EQ(input.text, QString());
        input.text = QStringLiteral("default");
    });
    ui.planModal(0, [&seen](bw::ui::ModalWindow &window) { seen << dynamic_cast<BWInputDialog &>(window).prompt; });
    commands->themeSaveAs();
    EXPECT_EQ(seen, (QStringList{"Please enter a new theme name:",
                                 "This name already exists, please enter a new theme name:"}));
}

TEST_F(ThemeCommandsTest, DeletingRefusesSystemThemesAndMovesTheSelection)
{
    // A system theme: refused, nothing asked.
    commands->themeDelete();
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().at(0).messageText, QStringLiteral("This theme can not be deleted"));
    EXPECT_EQ(ui.alerts().at(0).defaultButton, QStringLiteral("OK"));
    EXPECT_EQ(names().size(), 3);

    for (const char *name : {"A", "B", "C"}) {
        select(QStringLiteral("Paper"));
        planNames({QString::fromLatin1(name)});
        commands->themeSaveAs();
    }
    ASSERT_EQ(names(), (QStringList{"Default", "Ocean", "Paper", "A", "B", "C"}));

    struct Case
    {
        const char *selected;
        int answer;
        QStringList after;
        const char *selectedAfter;
    };
    // Each case starts from the list the one before left. With B at place 4 deleted, C moves to 4
    // and is selected; with C then deleted the list ends at place 3, so the selection falls back
    // to A.
    const Case cases[] = {
        {"B", bw::ui::AlertDefault, {"Default", "Ocean", "Paper", "A", "B", "C"}, "B"}, // NO
        {"B", bw::ui::AlertAlternate, {"Default", "Ocean", "Paper", "A", "C"}, "C"},    // the next moves into place
        {"C", bw::ui::AlertAlternate, {"Default", "Ocean", "Paper", "A"}, "A"},         // the last: the new last
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selected);
        select(QLatin1String(c.selected));
        // Read before the deletion, because afterwards currentTheme() may be a different theme.
        const QString folder = commands->currentTheme()->getFullPath();
        ui.planAlert(c.answer);
        commands->themeDelete();
        const bw::ui::Alert question = ui.alerts().last();
        EXPECT_EQ(question.messageText,
                  QStringLiteral("Are you sure to delete theme \"%1\"?").arg(QLatin1String(c.selected)));
        EXPECT_EQ(question.defaultButton, QStringLiteral("NO"));
        EXPECT_EQ(question.alternateButton, QStringLiteral("YES"));
        EXPECT_EQ(names(), c.after);
        EXPECT_EQ(registryNames(), c.after);
        EXPECT_EQ(selectedName(), QLatin1String(c.selectedAfter));
        EXPECT_EQ(config()->lastSelectedThemeName(), QLatin1String(c.selectedAfter));
        EXPECT_EQ(QFileInfo::exists(folder), c.answer == bw::ui::AlertDefault);
    }
}

TEST_F(ThemeCommandsTest, PlacementAndBackgroundSwitch)
{
    // A system theme's placement change keeps the chosen index on the copy.
    select(QStringLiteral("Ocean"));
    commands->bgPositionChanged(2);
    EXPECT_EQ(selectedName(), QStringLiteral("Ocean (Modified)"));
    EXPECT_EQ(commands->bgPositionIndex(), 2);
    EXPECT_EQ(commands->currentTheme()->bgPosition(), QStringLiteral("fit"));

    // Placements match without regard to case; index 4 writes "tile".
    planNames({QStringLiteral("Tiles")});
    commands->themeSaveAs(); // a user theme to work on
    ASSERT_EQ(selectedName(), QStringLiteral("Tiles"));
    // Set on the theme itself and not through bgPositionChanged, so the index has to be found from
    // the upper-case text once the theme is selected again.
    commands->currentTheme()->setBgPosition(QStringLiteral("TILE"));
    select(QStringLiteral("Ocean"));
    EXPECT_EQ(commands->bgPositionIndex(), 3); // "fill"
    select(QStringLiteral("Tiles"));
    EXPECT_EQ(commands->bgPositionIndex(), 4);
    // Index 4 is already the current one; choosing it still writes the theme, and the file then
    // holds the lower-case "tile".
    commands->bgPositionChanged(4);
    EXPECT_EQ(BWTheme::create(QStringLiteral("x"), commands->currentTheme()->path(), false)->bgPosition(),
              QStringLiteral("tile"));

    // The switch on a system theme: the copy holds it off, and so does the book setting.
    select(QStringLiteral("Paper"));
    EXPECT_TRUE(config()->enableBgImage());
    EXPECT_TRUE(commands->enableBgButton());
    commands->enableBgChanged();
    EXPECT_EQ(selectedName(), QStringLiteral("Paper (Modified)"));
    EXPECT_FALSE(commands->currentTheme()->enableBgImage());
    EXPECT_FALSE(config()->enableBgImage());
    EXPECT_FALSE(commands->enableBgButton());
    // Saved first and then cleared, so that getAllThemes has to load the themes afresh and the
    // check sees the stored switch. commands still holds the earlier theme objects, which is why
    // reloadThemes follows before the next selection.
    BWTheme::saveThemes();
    BWTheme::clearAllThems();
    for (const BWThemePtr &theme : BWTheme::getAllThemes()) {
        if (theme->name() == QLatin1String("Paper (Modified)")) {
            EXPECT_FALSE(theme->enableBgImage());
        }
    }

    // Default's background picture setting is empty; another theme's names its picture.
    commands->reloadThemes();
    select(QStringLiteral("Default"));
    EXPECT_EQ(config()->bgImage(), QString());
    select(QStringLiteral("Ocean"));
    EXPECT_EQ(config()->bgImage(),
              BWTheme::getThemePath(QStringLiteral("Ocean")) + QLatin1Char('/') + commands->currentTheme()->bgImage());
}

TEST_F(ThemeCommandsTest, ImportSelectsTheNewTheme)
{
    // Cancelled: nothing changes.
    ui.planModal(0);
    commands->themeImport();
    EXPECT_EQ(names().size(), 3);

    // A theme the import made (here: a user copy standing in for it) is selected.
    bw::log::Capture log;
    // The handler plays the dialog's part while the window is open: it makes a user copy of the
    // theme at place 1, Ocean, and leaves it in newTheme, where themeImport finds it once the
    // window has closed.
    ui.planModal(1, [](bw::ui::ModalWindow &window) {
        auto &dialog = dynamic_cast<BWThemeImport &>(window);
        dialog.newTheme = BWTheme::makeUserCopy(BWTheme::getAllThemes().at(1), QStringLiteral("Imported"));
        dialog.ret = 1;
    });
    commands->themeImport();
    EXPECT_EQ(selectedName(), QStringLiteral("Imported"));
    EXPECT_TRUE(log.contains(QStringLiteral("Import theme Imported")));
}

TEST_F(ThemeCommandsTest, DefaultColoursAreTheGreyAndAreSaved)
{
    commands->defaultBgColor();
    EXPECT_EQ(selectedName(), QStringLiteral("Default (Modified)"));
    ASSERT_TRUE(config()->bgColor().has_value());
    EXPECT_EQ(config()->bgColor()->hexString(), QStringLiteral("#454545"));
    EXPECT_EQ(BWTheme::stringFromColor(
                  BWTheme::create(QStringLiteral("x"), commands->currentTheme()->path(), false)->bgColor()),
              QStringLiteral("#454545"));
    commands->defaultWindowColor();
    EXPECT_EQ(selectedName(), QStringLiteral("Default (Modified)")) << "already a copy: no second one";
    EXPECT_EQ(config()->windowColor()->hexString(), QStringLiteral("#454545"));
}

// ---- the preview's state -----------------------------------------------------

TEST_F(ThemeCommandsTest, PreviewButtonsAndThePickedIcons)
{
    const BWThemePtr system = BWTheme::getAllThemes().at(0);
    BWThemeEdit mini(system, true);
    BWThemeEdit full(system, false);
    // Tags below 20 belong to the left column, the rest to the bottom row. Comparing that test
    // with left lets one lambda count either group: 11 and 19 for the full preview, 30 buttons in
    // total.
    const auto count = [](const BWThemeEdit &edit, bool left) {
        int n = 0;
        for (const BWThemeEdit::Button &b : edit.buttons())
            n += (b.row.tag < 20) == left ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(mini, true), 7);
    EXPECT_EQ(count(mini, false), 10);
    EXPECT_EQ(count(full, true), 11);
    EXPECT_EQ(count(full, false), 19);
    // Bottom buttons from x 120; 20 more after "Infomation", "Forward" and "Last Page"; the last at 900.
    const QList<BWThemeEdit::Button> buttons = full.buttons();
    // Buttons 0 to 10 are the left ones, so 11 is the first at the bottom. The step is 40, as from
    // 120 to 160, and 60 where there is a gap, as from 160 to 220. For 19 buttons that is 18 steps
    // of 40 plus three gaps of 20, and 120 + 720 + 60 = 900.
    EXPECT_EQ(buttons.at(11).rect.x(), 120);
    EXPECT_EQ(buttons.at(12).rect.x(), 160);
    EXPECT_EQ(buttons.at(13).rect.x(), 220);
    EXPECT_EQ(buttons.last().rect.x(), 900);
    EXPECT_EQ(QLatin1String(buttons.at(12).row.toolTip), QLatin1String("Infomation"));
    EXPECT_EQ(mini.buttons().last().rect.x(), 480);
    EXPECT_EQ(full.designSize().height() - buttons.at(10).rect.bottom(), 440) << "the last left button at y 440";

    // A small preview ignores clicks.
    EXPECT_FALSE(mini.imageSelect(0));
    EXPECT_TRUE(ui.openPanels().isEmpty());
    // The same button twice keeps the last pick; an unknown tag asks nothing.
    ui.planOpen(QStringList{QStringLiteral("/p/one.png")});
    ui.planOpen(QStringList{QStringLiteral("/p/two.png")});
    // Both clicks open a panel, but the change list is keyed by the icon's file name, so the
    // second pick takes the place of the first. Tag 99 returns without opening a panel, which
    // leaves the count at 2.
    EXPECT_TRUE(full.imageSelect(2));
    EXPECT_TRUE(full.imageSelect(2));
    EXPECT_FALSE(full.imageSelect(99));
    EXPECT_EQ(ui.openPanels().size(), 2);
    EXPECT_EQ(ui.openPanels().first().allowedExtensions, QStringList{QStringLiteral("png")});
    EXPECT_EQ(full.changeList(),
              (QMap<QString, QString>{{QStringLiteral("settings.png"), QStringLiteral("/p/two.png")}}));
    EXPECT_EQ(full.iconFile(BWThemeEdit::leftMenuButton().at(2)), QStringLiteral("/p/two.png"));
    EXPECT_EQ(BWThemeEdit::findAttrSelector(QStringLiteral("exitfullscreen.png")), BWTheme::Icon::ExitFullscreen);
    EXPECT_EQ(BWThemeEdit::findAttrSelector(QStringLiteral("nothing.png")), std::nullopt);
}

TEST_F(ThemeCommandsTest, OkCopiesThePickedIconsAndAFailedCopyKeepsTheOldOne)
{
    planNames({QStringLiteral("Mine")});
    commands->themeSaveAs();
    const BWThemePtr theme = commands->currentTheme();
    ASSERT_EQ(theme->name(), QStringLiteral("Mine"));
    const QString target = theme->filePath(theme->settingsIcon());
    ASSERT_FALSE(target.isEmpty());
    ASSERT_TRUE(writeFile(target, "old icon"));
    const QString picked = makeTempFolder(QStringLiteral("icons")) + QStringLiteral("/gear.png");
    ASSERT_TRUE(makePicture(picked, QSize(27, 27), Qt::red));

    // Cancel leaves the theme's file alone.
    {
        // ok() is not called, so the pick stays in the editor's change list and ends with the
        // window.
        BWThemeEditWindow window(theme);
        ui.planOpen(QStringList{picked});
        window.editor.imageSelect(2);
        EXPECT_EQ(readFile(target), QByteArray("old icon"));
    }
    // OK copies the pick over the theme's icon file.
    {
        BWThemeEditWindow window(theme);
        ui.planOpen(QStringList{picked});
        window.editor.imageSelect(2);
        window.ok();
        EXPECT_EQ(window.ret, 1);
        EXPECT_EQ(readFile(target), readFile(picked));
        EXPECT_TRUE(ui.alerts().isEmpty());
    }
    // A pick that cannot be read: the icon stays as it was and the user is told.
    {
        ASSERT_TRUE(writeFile(target, "old icon"));
        BWThemeEditWindow window(theme);
        ui.planOpen(QStringList{QStringLiteral("/no/such/picture.png")});
        window.editor.imageSelect(2);
        EXPECT_FALSE(window.editor.applyChange());
        EXPECT_EQ(readFile(target), QByteArray("old icon"));
        ASSERT_EQ(ui.alerts().size(), 1);
        EXPECT_TRUE(ui.alerts().first().informativeText.contains(QStringLiteral("picture.png")));
        // QDir leaves out names that begin with a dot unless QDir::Hidden is given, and those are
        // the ones looked for.
        const QStringList left = QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : left)
            EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "no temporary file left: " << name.toStdString();
    }
}

TEST_F(ThemeCommandsTest, BackgroundPlacements)
{
    struct Case
    {
        const char *position;
        QRectF rect;
        bool tile;
    };
    const QSizeF view(400, 300), picture(200, 100);
    // With a picture of 200 x 100 in a view of 400 x 300 the scales are 2 and 3. "Fit" takes the
    // smaller, giving 400 x 200, and centres it at y = (300 - 200) / 2 = 50; "fill" is expected to
    // give the same rectangle. "center" keeps the size and sits at (400 - 200) / 2 = 100 and (300
    // - 100) / 2 = 100.
    const Case cases[] = {
        {"stretch", QRectF(0, 0, 400, 300), false},    {"Fit", QRectF(0, 50, 400, 200), false},
        {"center", QRectF(100, 100, 200, 100), false}, {"fill", QRectF(0, 50, 400, 200), false},
        {"TILE", QRectF(0, 0, 400, 300), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        const auto place = BWThemeEdit::placeBackground(QLatin1String(c.position), view, picture);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->rect, c.rect);
        EXPECT_EQ(place->tile, c.tile);
    }
    // An unknown placement gives no result, and neither does a picture without a size: QSizeF() is
    // -1 by -1, from which no scale can be worked out.
    EXPECT_FALSE(BWThemeEdit::placeBackground(QStringLiteral("middle"), view, picture));
    EXPECT_FALSE(BWThemeEdit::placeBackground(QStringLiteral("fit"), view, QSizeF()));
}

TEST_F(ThemeCommandsTest, TheImportDialogNeedsAFileAndShowsTheImportsMessage)
{
    BWThemeImport dialog;
    EXPECT_FALSE(dialog.import());
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().at(0).messageText, QStringLiteral("Please select a theme"));
    EXPECT_EQ(dialog.ret, 0);

    const QString zip = makeTempFolder(QStringLiteral("zip")) + QStringLiteral("/Broken.zip");
    ASSERT_TRUE(writeFile(zip, "not a zip"));
    ui.planOpen(QStringList{zip});
    EXPECT_TRUE(dialog.selectFile());
    EXPECT_EQ(ui.openPanels().last().allowedExtensions, QStringList{QStringLiteral("zip")});
    EXPECT_FALSE(dialog.import());
    EXPECT_EQ(ui.alerts().last().messageText, QStringLiteral("Can not open theme file"));
    // After a failed import both results stay at their starting values, so a caller finds no theme
    // to select.
    EXPECT_EQ(dialog.ret, 0);
    EXPECT_FALSE(dialog.newTheme);
}
