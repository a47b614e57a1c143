// The user interface seam: a scripted interface answers from its plans, in
// order per kind, and records every request; without any interface installed,
// the headless one logs alerts and takes the cautious answer.
#include "platform/ui.h"

#include "platform/log.h"

#include <memory>

#include <gtest/gtest.h>

using namespace bw;
using namespace bw::ui;

namespace {

// Fails the test if anything runs it, so each runModal() call below also proves that the answer
// came from the interface and not from the window itself.
class TestWindow : public ModalWindow
{
public:
    explicit TestWindow(QString name) : m_name(std::move(name)) {}
    QString windowName() const override { return m_name; }
    // ADD_FAILURE() records the failure without leaving the function, so a value still has to be
    // returned and the test runs on.
    int exec() override
    {
        ADD_FAILURE() << "a scripted or headless interface must not run the window itself";
        return 1;
    }
    // Public so that a hook can fill it in and the test can read it back after runModal() has
    // returned.
    QString field;

private:
    QString m_name;
};

} // namespace

TEST(ScriptedUi, PlannedAnswersAreUsedInOrderPerKindThenDefaults)
{
    ScriptedUi ui;
    ui.planAlert(0);
    ui.planAlert(-1);
    ui.planModal(1);
    ui.planOpen(QStringList{QStringLiteral("/a"), QStringLiteral("/b")});
    // A planned nullopt looks the same to the caller as the default for nothing planned. That it
    // was taken up as a plan shows in allPlansUsed() turning true below.
    ui.planOpen(std::nullopt);
    ui.planSave(QStringLiteral("/out.book"));
    ui.planColor(QColor(Qt::red));
    EXPECT_FALSE(ui.allPlansUsed());

    TestWindow window(QStringLiteral("PublishWindow"));
    // The modal window is asked for first although two alerts were planned before it: plans of one
    // kind do not hold up those of another.
    EXPECT_EQ(ui.runModal(window), 1);
    EXPECT_EQ(ui.runAlert({}), 0);
    EXPECT_EQ(ui.runAlert({}), -1);
    // The outer parentheses are needed: the macro would take the comma inside the braces for the
    // end of its argument.
    EXPECT_EQ(ui.runOpenPanel({}), (QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_EQ(ui.runOpenPanel({}), std::nullopt);
    EXPECT_EQ(ui.runSavePanel({}), QStringLiteral("/out.book"));
    EXPECT_EQ(ui.runColorPanel(Qt::blue), QColor(Qt::red));
    EXPECT_TRUE(ui.allPlansUsed());

    // Nothing planned any more.
    EXPECT_EQ(ui.runAlert({}), 1);
    // The defaults differ by kind: 1 for an alert, 0 for a modal window and no value for the
    // panels.
    EXPECT_EQ(ui.runModal(window), 0);
    EXPECT_EQ(ui.runOpenPanel({}), std::nullopt);
    EXPECT_EQ(ui.runSavePanel({}), std::nullopt);
    EXPECT_EQ(ui.runColorPanel(Qt::blue), std::nullopt);
}

TEST(ScriptedUi, EveryRequestIsRecorded)
{
    // Nothing is planned in this test, so recording must work for requests answered by default
    // too.
    ScriptedUi ui;
    Alert alert;
    alert.messageText = QStringLiteral("Save changes?");
    alert.informativeText = QStringLiteral("Your changes will be lost.");
    alert.defaultButton = QStringLiteral("Save");
    alert.alternateButton = QStringLiteral("Cancel");
    alert.otherButton = QStringLiteral("Don't Save");
    ui.runAlert(alert);

    TestWindow first(QStringLiteral("First")), second(QStringLiteral("Second"));
    ui.runModal(first);
    ui.runModal(second);

    OpenPanelOptions open;
    open.title = QStringLiteral("Import");
    open.allowedExtensions = {QStringLiteral("pdf")};
    open.chooseFolders = true;
    ui.runOpenPanel(open);
    SavePanelOptions save;
    save.fileName = QStringLiteral("book.epub");
    ui.runSavePanel(save);
    ui.runColorPanel(QColor(10, 20, 30));
    ui.openUrl(QStringLiteral("https://example.org/help"));
    ui.openUrl(QStringLiteral("/tmp/file.pdf"));

    // Must be an ASSERT: first() on an empty list is undefined, so the test has to stop here if
    // nothing was recorded.
    ASSERT_EQ(ui.alerts().size(), 1);
    const Alert recorded = ui.alerts().first();
    EXPECT_EQ(recorded.messageText, alert.messageText);
    EXPECT_EQ(recorded.informativeText, alert.informativeText);
    EXPECT_EQ(recorded.defaultButton, alert.defaultButton);
    EXPECT_EQ(recorded.alternateButton, alert.alternateButton);
    EXPECT_EQ(recorded.otherButton, alert.otherButton);
    EXPECT_EQ(ui.modalWindows(), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    ASSERT_EQ(ui.openPanels().size(), 1);
    EXPECT_EQ(ui.openPanels().first().title, QStringLiteral("Import"));
    EXPECT_EQ(ui.openPanels().first().allowedExtensions, QStringList{QStringLiteral("pdf")});
    EXPECT_TRUE(ui.openPanels().first().chooseFolders);
    ASSERT_EQ(ui.savePanels().size(), 1);
    EXPECT_EQ(ui.savePanels().first().fileName, QStringLiteral("book.epub"));
    EXPECT_EQ(ui.colorPanels(), QList<QColor>{QColor(10, 20, 30)});
    EXPECT_EQ(ui.openedUrls(),
              (QStringList{QStringLiteral("https://example.org/help"), QStringLiteral("/tmp/file.pdf")}));
}

TEST(ScriptedUi, TheHookSeesTheWindowBeforeTheAnswer)
{
    ScriptedUi ui;
    TestWindow window(QStringLiteral("Settings"));
    ui.planModal(1, [&](ModalWindow &shown) {
        EXPECT_EQ(&shown, &window);
        // The cast down from ModalWindow is right only because the object handed in is the
        // TestWindow made above.
        static_cast<TestWindow &>(shown).field = QStringLiteral("filled in");
        // A hook may itself trigger requests, as the window's own code would.
        ui.runAlert({});
    });
    EXPECT_EQ(ui.runModal(window), 1);
    EXPECT_EQ(window.field, QStringLiteral("filled in"));
    // The alert raised inside the hook was recorded by the same interface while its runModal()
    // call was still under way.
    EXPECT_EQ(ui.alerts().size(), 1);
}

TEST(UserInterface, ShowAlertGoesThroughTheCurrentInterface)
{
    ScriptedUi ui;
    ui.planAlert(-1);
    {
        // Makes ui current until the end of the inner block; the check after the block shows that
        // leaving it takes ui out again.
        CurrentScope scope(ui);
        EXPECT_EQ(&current(), &ui);
        EXPECT_EQ(showAlert(QStringLiteral("Could not publish"), QStringLiteral("The disk is full.")), -1);
    }
    EXPECT_NE(&current(), &ui);
    ASSERT_EQ(ui.alerts().size(), 1);
    const Alert alert = ui.alerts().first();
    EXPECT_EQ(alert.messageText, QStringLiteral("Could not publish"));
    EXPECT_EQ(alert.informativeText, QStringLiteral("The disk is full."));
    // The caller gave two texts and no buttons: showAlert() itself supplies the single OK button
    // and leaves the others empty.
    EXPECT_EQ(alert.defaultButton, QStringLiteral("OK"));
    EXPECT_TRUE(alert.alternateButton.isEmpty());
    EXPECT_TRUE(alert.otherButton.isEmpty());
}

TEST(UserInterface, HeadlessInterfaceLogsAlertsAndTakesTheCautiousAnswer)
{
    // Clears whatever may be current, so that current() falls back to the headless interface.
    setCurrent(nullptr);
    // Has to exist before showAlert() is called, since it is to catch what that call logs.
    log::Capture capture;
    EXPECT_EQ(showAlert(QStringLiteral("Nothing to publish"), QStringLiteral("Add a page first.")), 1);
    EXPECT_TRUE(capture.contains(QStringLiteral("Nothing to publish")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Add a page first.")));

    TestWindow window(QStringLiteral("Export"));
    EXPECT_EQ(current().runModal(window), 0);
    EXPECT_EQ(current().runOpenPanel({}), std::nullopt);
    EXPECT_EQ(current().runSavePanel({}), std::nullopt);
    EXPECT_EQ(current().runColorPanel(Qt::green), std::nullopt);
}

TEST(UserInterface, SettingAndDestroyingTheCurrentInterface)
{
    setCurrent(nullptr);
    // Kept for its address: the later comparisons hold only if current() falls back to the same
    // headless object each time.
    UserInterface &headless = current();
    ScriptedUi outer;
    setCurrent(&outer);
    EXPECT_EQ(&current(), &outer);
    {
        ScriptedUi inner;
        // Declared after inner, so it is destroyed first and puts outer back while inner still
        // exists.
        CurrentScope scope(inner);
        EXPECT_EQ(&current(), &inner);
    }
    EXPECT_EQ(&current(), &outer);
    setCurrent(nullptr);
    EXPECT_EQ(&current(), &headless);

    // An interface destroyed while current must not be left dangling.
    auto shortLived = std::make_unique<ScriptedUi>();
    setCurrent(shortLived.get());
    // No setCurrent() comes before this, so the interface's own destruction has to withdraw it.
    // Otherwise the next current() would refer to freed memory.
    shortLived.reset();
    EXPECT_EQ(&current(), &headless);
    EXPECT_EQ(showAlert(QStringLiteral("still answered")), 1);
}
