// The spine shadow page by page: facing pages move together, the check-all state
// follows the pages, and the settings window takes the dialog's end state.
#include "editor/core/pageshadow.h"
#include "editor/core/settingscontroller.h"
#include "editortesting.h"

#include "model/page.h"
#include "model/projectconfig.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bw::test;

namespace {

// Writes on[i] straight to page i, going past the partner rule of BWPageShadowSetting, so a test
// can start from a state of its choice. A list shorter than the book leaves the later pages as
// they are; a longer one would index past the last page.
void setShadows(EditorBook &book, const std::vector<bool> &on)
{
    for (size_t i = 0; i < on.size(); ++i)
        book.project->pages()[i]->setGutterShadow(on[i]);
}

// Reads the flags back in page order, so that one comparison covers the switched page, its partner
// and the pages that must stay as they were.
std::vector<bool> shadows(const EditorBook &book)
{
    std::vector<bool> on;
    for (const BWPagePtr &page : book.project->pages())
        on.push_back(page->gutterShadow());
    return on;
}

} // namespace

TEST(PageShadow, TheFacingPageFollows)
{
    struct Case
    {
        int pages;
        int switched; // page number
        std::vector<bool> after;
    };
    const Case cases[] = {
        {6, 3, {true, false, false, true, true, true}}, // 2 and 3 face each other
        {6, 2, {true, false, false, true, true, true}},
        {6, 1, {false, true, true, true, true, true}}, // page 1 stands alone
        {5, 5, {true, true, true, false, false}},      // 4 and 5
        {4, 4, {true, true, true, false}},             // its partner would be page 5
        {1, 1, {false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " pages, page " << c.switched);
        EditorBook book;
        book.addPictures(c.pages);
        setShadows(book, std::vector<bool>(size_t(c.pages), true));
        BWPageShadowSetting setting(book.project.get());
        EXPECT_EQ(setting.checkAll(), 1);
        // The case holds a page number, the setting takes an index: page 3 becomes index 2, whose
        // partner is index 1, so pages 2 and 3 go off together.
        setting.setPageShadow(c.switched - 1, false);
        EXPECT_EQ(shadows(book), c.after);
        // -1 is the mixed state. Only the book of one page has nothing left switched on and goes
        // straight from 1 to 0.
        EXPECT_EQ(setting.checkAll(), c.pages == 1 ? 0 : -1);
    }
}

TEST(PageShadow, CheckAllFollowsThePagesAndAClickOnMixedTurnsEveryPageOn)
{
    {
        EditorBook book;
        BWPageShadowSetting none(book.project.get());
        EXPECT_EQ(none.checkAll(), 1) << "a book without pages";
    }
    EditorBook book;
    book.addPictures(4);
    setShadows(book, {false, false, false, false});
    BWPageShadowSetting setting(book.project.get());
    EXPECT_EQ(setting.checkAll(), 0);
    int told = 0;
    QObject::connect(&setting, &BWPageShadowSetting::changed, [&told] { ++told; });
    // Index 1 takes index 2 along; indexes 0 and 3 stay off, which makes the state mixed.
    setting.setPageShadow(1, true);
    EXPECT_EQ(shadows(book), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(setting.checkAll(), -1);
    // Only that a signal came is checked, not how many, since one call changes two pages and the
    // check-all state.
    EXPECT_GT(told, 0);

    // -1 stands for a click, and its effect depends on the state before it: mixed turns to all on,
    // all on turns to all off.
    setting.setCheckAll(-1); // a click on the mixed box
    EXPECT_EQ(setting.checkAll(), 1);
    EXPECT_EQ(shadows(book), std::vector<bool>(4, true));
    setting.setCheckAll(-1); // again: from on the click turns everything off
    EXPECT_EQ(setting.checkAll(), 0);
    EXPECT_EQ(shadows(book), std::vector<bool>(4, false));
    setting.setCheckAll(1);
    EXPECT_EQ(shadows(book), std::vector<bool>(4, true));
}

TEST(PageShadow, PartnerTable)
{
    // index -> partner index for a book of 5 pages
    const int expected[] = {-1, 2, 1, 4, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(BWPageShadowSetting::partnerIndex(i, 5), expected[i]) << i;
    // In a book of four pages index 3 would pair with index 4, which does not exist, so it gets
    // -1.
    EXPECT_EQ(BWPageShadowSetting::partnerIndex(3, 4), -1);
    EXPECT_EQ(BWPageShadowSetting::partnerIndex(2, 4), 1);
}

// The settings window's gutter check against books with and without the shadow,
// and what the dialog's end state does to the book setting.
TEST(PageShadow, TheSettingsWindowTakesTheDialogsEndState)
{
    struct Case
    {
        const char *label;
        std::vector<bool> before;
        Qt::CheckState shown;
        std::function<void(BWPageShadowSetting &)> user;
        bool settingAfter;
        Qt::CheckState after;
    };
    const auto allOff = [](BWPageShadowSetting &s) { s.setCheckAll(0); };
    const auto allOn = [](BWPageShadowSetting &s) { s.setCheckAll(1); };
    // Index 3 is the last of four pages and has no partner, so just this page goes off and the
    // check ends up mixed.
    const auto oneOff = [](BWPageShadowSetting &s) { s.setPageShadow(3, false); };
    const Case cases[] = {
        {"every page on, all switched off", {true, true, true, true}, Qt::Checked, allOff, false, Qt::Unchecked},
        {"every page on, one spread off", {true, true, true, true}, Qt::Checked, oneOff, true, Qt::PartiallyChecked},
        {"mixed, all switched on", {true, false, false, true}, Qt::PartiallyChecked, allOn, true, Qt::Checked},
        {"none on, left alone",
         {false, false, false, false},
         Qt::Unchecked,
         [](BWPageShadowSetting &) {},
         false,
         Qt::Unchecked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EditorBook book;
        book.addPictures(int(c.before.size()));
        setShadows(book, c.before);
        // The book setting starts on in every case, so a false at the end must have been written
        // by the call under test.
        book.project->config()->setGutterShadow(true);
        bw::ui::ScriptedUi ui;
        bw::ui::CurrentScope scope(ui);
        BWSettingsController settings(book.project.get());
        // The check shown comes from the pages: with no page on it is unchecked although the book
        // setting is on.
        EXPECT_EQ(settings.gutterState(), c.shown);
        // The plan has to be in place before pageShadowSetting() opens the dialog, because the
        // lambda plays the user while that window is up.
        ui.planModal(1, [&](bw::ui::ModalWindow &window) {
            auto *dialog = dynamic_cast<BWPageShadowSetting *>(&window);
            ASSERT_NE(dialog, nullptr);
            c.user(*dialog);
        });
        EXPECT_EQ(settings.pageShadowSetting(), c.after);
        EXPECT_EQ(ui.modalWindows(), QStringList{QStringLiteral("BWPageShadowSetting")});
        // A mixed end state still counts as on; only the unchecked one clears the book setting,
        // even when the user touched nothing.
        EXPECT_EQ(book.project->config()->gutterShadow(), c.settingAfter);
    }
}
