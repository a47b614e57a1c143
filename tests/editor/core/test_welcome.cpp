// The welcome view's content without widgets: the recent books, the version texts
// of each edition, the help addresses, the switch, the about window's texts and
// the check of plain names.
#include "editor/core/recentdocuments.h"
#include "editor/core/requests.h"
#include "editor/core/welcome.h"
#include "editor/core/nameformatter.h"
#include "model/projectconfig.h"
#include "platform/bundle.h"

#include "editortesting.h"
#include "support/bundletesting.h"
#include "recenttesting.h"

#include <gtest/gtest.h>

using namespace bw::test;

// Checks the texts and lists that the welcome and about windows show, by calling BWWelcome and
// BWAbout without opening either. What these return depends on state that a test sets up first:
// the list of recent books, the bundle in force, or a project's settings. BundleScope and
// CurrentScope hold such state for a block, so the calls under test are made inside it. The name
// check at the end stands apart and needs no such state.
TEST(Welcome, RecentBooksAtMostTenNewestFirstAndGoneOnesMarked)
{
    // No books, fewer than the limit of ten, and more than it.
    for (int count : {0, 3, 12}) {
        const QStringList noted = noteRecentBooks(count);
        const QList<BWWelcome::Recent> books = BWWelcome::recentBooks();
        ASSERT_EQ(books.size(), std::min(count, 10)) << count;
        for (int i = 0; i < books.size(); ++i) {
            EXPECT_EQ(books[i].path, noted[i]);
            // Of the noted books those numbered 3, 6, 9 and 12 count as missing. Matching by
            // ending works because the numbers stop at 12; a name ending in "13.bwp" would match
            // "3.bwp" as well.
            EXPECT_EQ(books[i].missing,
                      noted[i].endsWith(QStringLiteral("3.bwp")) || noted[i].endsWith(QStringLiteral("6.bwp"))
                          || noted[i].endsWith(QStringLiteral("9.bwp")) || noted[i].endsWith(QStringLiteral("12.bwp")))
                << noted[i].toStdString();
        }
    }
    BWRecentDocuments::clear();
}

TEST(Welcome, VersionTextsAndLinksOfEachEdition)
{
    struct Case
    {
        const char *identifier;
        QString versionTitle;
        QString aboutTitle;
        QString aboutName;
        QString aboutVersion;
    };
    const Case cases[] = {
        {"com.bramwick", "Bramwick (Version: 4.2.7.815)", "About Bramwick", "Bramwick for Linux",
         "Version :4.2.7.815 32-bit Edition"},
        {"com.kestrova", "Kestrova (Version: 4.2.7.815)", "About Kestrova", "Kestrova for Linux",
         "Version :4.2.7.815 32-bit Edition"},
        {"com.bramwick.professional", "Bramwick (Version: 2.7.4)", "About Bramwick", "Bramwick for Linux",
         "Version :2.7.4"},
    };
    for (const Case &c : cases) {
        // The bundle must be in force before BWAbout is made, since its texts are fields filled in
        // at construction.
        BundleScope bundle(c.identifier);
        EXPECT_EQ(BWWelcome::versionTitle(), c.versionTitle) << c.identifier;
        const BWAbout about;
        EXPECT_EQ(about.title, c.aboutTitle);
        EXPECT_EQ(about.softwareName, c.aboutName);
        EXPECT_EQ(about.version, c.aboutVersion);
        // No addresses in the bundle: every link is empty, so the views hide it.
        EXPECT_EQ(BWWelcome::manualAddress(), QString());
        EXPECT_EQ(BWWelcome::tutorialsAddress(), QString());
        EXPECT_EQ(BWWelcome::webSiteAddress(), QString());
        EXPECT_EQ(about.webSite, QString());
        EXPECT_EQ(about.supportMail, QString());
    }

    BundleScope bundle("com.bramwick", "<key>BWWebSite</key><string>https://www.example.org/</string>\n"
                                       "<key>BWSupportMail</key><string>help@example.org</string>\n");
    // The address in the bundle ends in a slash. It is cut off for the site itself, and the page
    // addresses have a single one in its place; the mail address gains "mailto:".
    EXPECT_EQ(BWWelcome::manualAddress(), QStringLiteral("https://www.example.org/onlinemanual/index.html"));
    EXPECT_EQ(BWWelcome::tutorialsAddress(), QStringLiteral("https://www.example.org/tutorials.html"));
    EXPECT_EQ(BWWelcome::webSiteAddress(), QStringLiteral("https://www.example.org"));
    const BWAbout about;
    EXPECT_EQ(about.webSite, QStringLiteral("https://www.example.org"));
    EXPECT_EQ(about.supportMail, QStringLiteral("mailto:help@example.org"));
}

TEST(Welcome, TurningTheViewOffTellsHowToBringItBackAndIsKept)
{
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    book.project->config()->setShowWelcome(true);

    // The argument is the opposite of the stored setting: true means showWelcome becomes false.
    // Only this direction tells the user something, so the alert count is still 1 after the switch
    // back.
    BWWelcome::setNeverShow(*book.project, true);
    EXPECT_FALSE(book.project->config()->showWelcome());
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts()[0].messageText,
              QStringLiteral(
                  "To turn the Welcome Screen on, please choose \"Show Welcome Screen\" from \"Settings\" menu item."));
    EXPECT_EQ(ui.alerts()[0].defaultButton, QStringLiteral("OK"));

    // The settings were saved: a fresh project reads the switch back.
    EXPECT_FALSE(BWProject().config()->showWelcome());

    BWWelcome::setNeverShow(*book.project, false);
    EXPECT_TRUE(book.project->config()->showWelcome());
    EXPECT_EQ(ui.alerts().size(), 1);
    EXPECT_TRUE(BWProject().config()->showWelcome());
}

TEST(NameFormatter, OnlyPlainAsciiNamesAreTyped)
{
    const std::pair<QString, bool> cases[] = {
        {"", true},
        {"My Book-2_final", true},
        {"ABCxyz 0123456789", true},
        {QStringLiteral("Caf\u00e9"), false}, // accented letter
        {"book.bwp", false},
        {"a/b", false},
        {"tab\there", false},
        {QStringLiteral("\uff21"), false}, // full-width A
    };
    BWAscStringFormatter formatter;
    for (const auto &[text, valid] : cases) {
        EXPECT_EQ(BWAscStringFormatter::isValidName(text), valid) << text.toStdString();
        // validate() takes its text by reference and may change it, so it gets a copy that can be
        // compared with the original. Anything but Acceptable counts as refused, be it Invalid or
        // Intermediate.
        QString typed = text;
        int pos = int(typed.size());
        EXPECT_EQ(formatter.validate(typed, pos) == QValidator::Acceptable, valid) << text.toStdString();
        EXPECT_EQ(typed, text); // the text is kept as typed
    }
}
