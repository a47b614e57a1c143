// The issues library tree and its sample, the library editor's save on closing, and
// the advertising picture editor with the settings window's add and edit commands.
#include "editor/core/adbanneredit.h"
#include "editor/core/issuesmodel.h"
#include "editor/core/settingscontroller.h"
#include "editortesting.h"

#include "model/projectconfig.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

// "title <address>" of every node, children indented under their parent.
QStringList outline(const std::vector<BWIssuesItemPtr> &list, const QString &indent = {})
{
    QStringList lines;
    for (const BWIssuesItemPtr &item : list) {
        lines << indent + item->title() + QStringLiteral(" <") + item->pageURL() + QLatin1Char('>');
        // The recursion puts a node's children right after its own line, two spaces deeper for
        // each level, so a flat list of strings shows both order and nesting.
        lines << outline(item->children(), indent + QStringLiteral("  "));
    }
    return lines;
}

} // namespace

TEST(IssuesLibrary, NodesAreAddedRetitledAndRemovedInTheSettingsTree)
{
    EditorBook book;
    BWIssuesModel model;
    model.setConfig(book.project->config());
    const QModelIndex first = model.add({});
    const QModelIndex child = model.addChild(first);
    // Adding at a top-level node gives a sibling after it, so this one becomes row 1 and the child
    // above stays under the first node.
    const QModelIndex second = model.add(first);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(first), 1);
    EXPECT_EQ(child.parent(), first);
    EXPECT_TRUE(model.setData(first, QStringLiteral("Spring")));
    EXPECT_TRUE(
        model.setData(first.siblingAtColumn(BWIssuesModel::AddressColumn), QStringLiteral("https://x.test/spring")));
    // The sibling of a child is a child too, so April joins the first child under Spring and the
    // top level keeps its two rows.
    EXPECT_TRUE(model.setData(model.add(child), QStringLiteral("April")));
    // Nodes that were never edited show the default title and address, which is why "issues title
    // <issues URL>" appears at both levels.
    EXPECT_EQ(outline(book.project->config()->issues()),
              (QStringList{"Spring <https://x.test/spring>", "  issues title <issues URL>", "  April <issues URL>",
                           "issues title <issues URL>"}));
    // Spring takes both its children along, so one untouched node is left.
    EXPECT_TRUE(model.remove(first));
    EXPECT_FALSE(model.remove({}));
    EXPECT_EQ(outline(book.project->config()->issues()), QStringList{"issues title <issues URL>"});
    // The index second was made when its node was row 1. With Spring gone the node is row 0, so
    // the comparison goes through sibling(0, 0) and not through the old index itself.
    EXPECT_EQ(model.index(0, 0), second.sibling(0, 0));
}

TEST(IssuesLibrary, TheSampleReplacesEveryIssueAndClosingTheEditorSavesBothCopies)
{
    EditorBook book;
    // The project needs a folder of its own, since closing the editor writes project.config there.
    book.project->setPath(makeTempFolder(QStringLiteral("book")));
    BWIssuesModel model;
    model.setConfig(book.project->config());
    // This entry has to be gone after the sample is shown, which proves that the sample replaces
    // the list and does not add to it.
    model.setData(model.add({}), QStringLiteral("Entered before"));
    model.showSample();
    const QString site = BWIssuesModel::sampleSite();
    QStringList expected;
    // Each year gives one parent and three months, twelve lines in all. A repeated %1 is filled by
    // a single arg call, so 2008 yields "  January 2008" with an address ending in
    // "/2008/2008-01".
    for (int year = 2008; year <= 2010; ++year) {
        expected << QStringLiteral("%1 <%2/%1>").arg(year).arg(site);
        expected << QStringLiteral("  January %1 <%2/%1/%1-01>").arg(year).arg(site);
        expected << QStringLiteral("  Febuary %1 <%2/%1/%1-02>").arg(year).arg(site);
        expected << QStringLiteral("  March %1 <%2/%1/%1-03>").arg(year).arg(site);
    }
    EXPECT_EQ(outline(book.project->config()->issues()), expected);
    // Only the three years are top-level rows; the months are counted under them.
    EXPECT_EQ(model.rowCount(), 3);

    BWArchiveLibraryEditor editor;
    editor.project = book.project.get();
    libraryEditorWillClose(editor);
    // Both copies are read back from disk, the one at the common config path and the one in the
    // book's folder, so a list that is right only in memory would not pass.
    for (const QString &file : {BWProject::pathForConfig(), book.project->path() + QStringLiteral("/project.config")}) {
        SCOPED_TRACE(file.toStdString());
        const BWProjectConfigPtr saved = BWProjectConfig::readFromFile(file);
        ASSERT_TRUE(saved);
        EXPECT_EQ(outline(saved->issues()), expected);
    }
}

TEST(AdBannerEdit, OkNeedsAPictureAndTheChooserOffersPictures)
{
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWAdBannerEdit editor;
    EXPECT_EQ(editor.banner()->duration(), 5u);
    EXPECT_EQ(editor.retCode(), 0);
    // Without a picture ok() answers false, shows the alert and leaves the return code at 0, the
    // value it had from the start.
    EXPECT_FALSE(editor.ok());
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().first().messageText, QStringLiteral("please select image file."));
    EXPECT_EQ(ui.alerts().first().defaultButton, QStringLiteral("OK"));
    EXPECT_EQ(editor.retCode(), 0);

    ui.planOpen(std::nullopt);
    // A cancelled panel is reported as false, so the caller can tell that no picture was chosen.
    EXPECT_FALSE(editor.selectImage());
    ui.planOpen(QStringList{QStringLiteral("/pictures/ad.png")});
    EXPECT_TRUE(editor.selectImage());
    const bw::ui::OpenPanelOptions options = ui.openPanels().last();
    EXPECT_FALSE(options.multipleSelection);
    EXPECT_FALSE(options.chooseFolders);
    for (const char *ext : {"bmp", "jpeg", "jpg", "gif", "png", "swf"})
        EXPECT_TRUE(options.allowedExtensions.contains(QLatin1String(ext))) << ext;
    EXPECT_EQ(editor.banner()->imageFile(), QStringLiteral("/pictures/ad.png"));
    EXPECT_TRUE(editor.ok());
    EXPECT_EQ(editor.retCode(), 1);
}

TEST(AdBannerEdit, ANewPictureJoinsItsBarOnlyWithOkAnExistingOneChangesInPlace)
{
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWSettingsController settings(book.project.get());
    using Bar = BWSettingsController::AdBar;
    // The returned function runs later, when the window opens, so it keeps its own copies of file
    // and url. The cast to a reference throws if another kind of window is shown.
    const auto fill = [](const QString &file, const QString &url) {
        return [file, url](bw::ui::ModalWindow &window) {
            auto &editor = dynamic_cast<BWAdBannerEdit &>(window);
            editor.banner()->setImageFile(file);
            editor.banner()->setUrl(url);
        };
    };

    // Closed without OK: nothing added, even with a picture chosen.
    ui.planModal(0, fill(QStringLiteral("/p/a.png"), QStringLiteral("https://a.test")));
    // The answer 0 decides, although the handler has filled in both picture and address.
    EXPECT_FALSE(settings.addAdBanner(Bar::Top));
    EXPECT_TRUE(book.project->config()->topAdBanner().empty());

    // OK: a new list, the old pictures followed by the new one.
    ui.planModal(1, [&](bw::ui::ModalWindow &window) {
        fill(QStringLiteral("/p/a.png"), QStringLiteral("https://a.test"))(window);
        // Calling ok() inside the handler checks that the filled editor would really accept,
        // beside the scripted answer 1.
        ASSERT_TRUE(dynamic_cast<BWAdBannerEdit &>(window).ok());
    });
    EXPECT_TRUE(settings.addAdBanner(Bar::Top));
    ui.planModal(1, [&](bw::ui::ModalWindow &window) {
        fill(QStringLiteral("/p/b.png"), {})(window);
        ASSERT_TRUE(dynamic_cast<BWAdBannerEdit &>(window).ok());
    });
    EXPECT_TRUE(settings.addAdBanner(Bar::Right));
    // The second picture went to the right bar, so each bar holds exactly one and neither addition
    // touched the other list.
    ASSERT_EQ(book.project->config()->topAdBanner().size(), 1u);
    ASSERT_EQ(book.project->config()->rightAdBanner().size(), 1u);
    EXPECT_EQ(book.project->config()->rightAdBanner()[0]->imageFile(), QStringLiteral("/p/b.png"));

    // Editing changes the picture itself, whatever the answer.
    const BWAdBannerPtr banner = book.project->config()->topAdBanner()[0];
    ui.planModal(0, [&](bw::ui::ModalWindow &window) {
        auto &editor = dynamic_cast<BWAdBannerEdit &>(window);
        // Both pointers must name the same object: the editor works on the picture stored in the
        // config and not on a copy. That is why the new address stays even though the window is
        // answered with 0.
        EXPECT_EQ(editor.banner(), banner);
        editor.banner()->setUrl(QStringLiteral("https://new.test"));
    });
    settings.editAdBanner(Bar::Top, 0);
    EXPECT_EQ(banner->url(), QStringLiteral("https://new.test"));
    settings.editAdBanner(Bar::Top, 5); // no such picture: no window
    // Four windows were shown: the addition closed without OK, the two accepted ones and the one
    // edit. Index 5 adds none, as the top bar holds a single picture.
    EXPECT_EQ(ui.modalWindows().size(), 4);
    EXPECT_EQ(ui.modalWindows().first(), QStringLiteral("BWAdBannerEdit"));
}
