// The settings window's core: each list's index map both ways, the spine-shadow check,
// export and import of settings files, and restore of the defaults.
#include "editor/core/settingscontroller.h"
#include "editortesting.h"

#include "editor/core/filepanel.h"

#include "model/globalconfig.h"
#include "model/page.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "model/theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bw::test;

// Drives the settings controller without a window: a fresh book supplies the project, controls are
// addressed by name, and results are read back from the project's configuration, from a reopened
// controller or from disk. Lists are handled by selected index and other controls by value. Where
// a panel or alert would open, a scripted interface gives the answers planned beforehand and
// records what was asked, so the plan must come before the call and the counts of alerts grow
// through a test. Later tests work on real files in temporary folders and in the application's
// data folder.
TEST(SettingsController, EveryControlNamesASettingOfTheRecord)
{
    // An object is needed just for langOrder() at the end; the table of keys is static.
    const BWProjectConfig config;
    for (const BWSettingsController::Field &f : BWSettingsController::fields()) {
        bool known = false;
        // A control is tied to its setting by the field it names. The flag stays set once one key
        // of the record matches, so a control whose field is missing from the key table fails here
        // under its own name.
        for (const BWProjectConfig::Key &key : BWProjectConfig::keys())
            known = known || key.field == f.setting;
        EXPECT_TRUE(known) << f.name.toStdString();
        EXPECT_GE(f.page, 0);
        EXPECT_LT(f.page, BWSettingsController::pages().size());
        // The shown items and the stored values run in parallel, so a selected index must be valid
        // in both. A length mismatch would leave an item without a value, or a value that no item
        // can select.
        EXPECT_EQ(f.items.size(), f.stored.size()) << f.name.toStdString();
    }
    // The order counts, not just the wording: "3X" stands at index 3, and the next test expects
    // index 3 to be stored as 3. An item inserted in front would shift that mapping.
    EXPECT_EQ(BWSettingsController::field(QStringLiteral("defaultZoom"))->items,
              (QStringList{"Fit Screen Width", "1X", "2X", "3X", "4X", "5X", "6X"}));
    EXPECT_EQ(BWSettingsController::field(QStringLiteral("defaultLang"))->items, config.langOrder());
}

TEST(SettingsController, ListsMapTheirSelectionToTheStoredValueAndBack)
{
    struct Case
    {
        const char *control;
        int index;
        const char *key; // archive key
        QVariant stored;
    };
    const BWProjectConfig languages;
    // An index is not a truth value. For renderingProfile index 1 stores true, but for
    // showVerticalToolbar and vectorMode index 0 does. Both directions of such lists are given so
    // that a swapped pair is noticed.
    const Case cases[] = {
        {"defaultZoom", 3, "DefaultZoom", 3u},
        {"navigationMode", 1, "NavigationMode", 1u},
        {"viewTypeSelect", 1, "ViewType", 1},
        {"clickToZoom", 2, "ClickToZoom", 2},
        {"horizontalToolbarType", 2, "BgOfHorizontalToolbarType", 2},
        {"topAdBannerMode", 1, "TopAdBannerMode", 1},
        {"rightAdBannerMode", 1, "RightAdBannerMode", 1},
        {"renderingProfile", 1, "EnableVectorGraphics", true},
        {"renderingProfile", 0, "EnableVectorGraphics", false},
        {"showVerticalToolbar", 0, "ShowVerticalToolbar", true},
        {"showVerticalToolbar", 1, "ShowVerticalToolbar", false},
        {"vectorMode", 0, "SmoothTextAndLineArt", true},
        {"vectorMode", 1, "SmoothTextAndLineArt", false},
        {"zoomInOutButtons", 0, "ZoomMode", QStringLiteral("normal")},
        {"zoomInOutButtons", 1, "ZoomMode", QStringLiteral("scalable")},
        {"topAdPosition", 1, "TopAdPosition", QStringLiteral("Center")},
        {"topAdPosition", 2, "TopAdPosition", QStringLiteral("Right")},
        {"rightAdPosition", 0, "RightAdPosition", QStringLiteral("Top")},
        {"rightAdPosition", 2, "RightAdPosition", QStringLiteral("Bottom")},
        {"mouseWheelZoom", 1, "MouseWheelZoom", true},
        {"mouseWheelZoom", 0, "MouseWheelZoom", false},
        {"defaultLang", 2, "DefaultLang", languages.langOrder().at(2)},
    };
    for (const Case &c : cases) {
        QString key;
        // Looks up the record's own spelling of the key, ignoring case, because value() is asked
        // with that spelling further down.
        for (const BWProjectConfig::Key &k : BWProjectConfig::keys())
            if (k.key.compare(QLatin1String(c.key), Qt::CaseInsensitive) == 0)
                key = k.key;
        // A key missing from the table ends the test here instead of comparing the value of an
        // empty name.
        ASSERT_FALSE(key.isEmpty()) << c.key;
        // A new book for each case keeps one case's selection from reaching the next, which
        // matters where a control appears twice.
        EditorBook book;
        {
            // The inner scope destroys this controller before the value is read and a second one
            // opens, so the second can't lean on the first one's state.
            BWSettingsController settings(book.project.get());
            settings.setSelection(QString::fromLatin1(c.control), c.index);
            settings.close();
        }
        const QVariant stored = book.project->config()->value(key);
        // Compared as text, so 3u matches a stored int 3 and the difference in number type is
        // ignored. A boolean still has to be one: true reads "true", while a stored 1 would read
        // "1".
        EXPECT_EQ(stored.toString(), c.stored.toString()) << c.control << " " << c.index;
        // Opening again selects the same item from the stored value.
        BWSettingsController again(book.project.get());
        EXPECT_EQ(again.selection(QString::fromLatin1(c.control)), c.index) << c.control;
    }
}

TEST(SettingsController, AnUnknownPositionKeepsTheSelectionAndIsReplacedOnClosing)
{
    EditorBook book;
    // Neither word belongs to its list. "Left" is a valid position for the top banner, but the
    // right banner's list runs from "Top" to "Bottom".
    book.project->config()->setTopAdPosition(QStringLiteral("Middle"));
    book.project->config()->setRightAdPosition(QStringLiteral("Left"));
    BWSettingsController settings(book.project.get());
    EXPECT_EQ(settings.selection(QStringLiteral("topAdPosition")), 0);
    EXPECT_EQ(settings.selection(QStringLiteral("rightAdPosition")), 0);
    // Writes back what the lists show, though nobody touched them: index 0 becomes "Left" for the
    // top and "Top" for the right, and the unknown words are lost.
    settings.updateConfig();
    EXPECT_EQ(book.project->config()->topAdPosition(), QStringLiteral("Left"));
    EXPECT_EQ(book.project->config()->rightAdPosition(), QStringLiteral("Top"));
}

TEST(SettingsController, PlainControlsStoreAtOnce)
{
    EditorBook book;
    BWSettingsController settings(book.project.get());
    settings.setValue(QStringLiteral("bookTitle"), QStringLiteral("Spring"));
    settings.setValue(QStringLiteral("showPrint"), false);
    settings.setValue(QStringLiteral("pdfDPI"), 200);
    settings.setValue(QStringLiteral("defaultRollOverOpacity"), 0.25);
    settings.setValue(QStringLiteral("tooltipBgColor"), QColor(255, 0, 0));
    // Read with neither updateConfig() nor close() before it, so the values must have been stored
    // by setValue() itself.
    const BWProjectConfigPtr config = book.project->config();
    EXPECT_EQ(config->bookTitle(), QStringLiteral("Spring"));
    EXPECT_FALSE(config->showPrint());
    EXPECT_EQ(config->pdfDPI(), 200u);
    EXPECT_FLOAT_EQ(config->defaultRollOverOpacity(), 0.25f);
    ASSERT_TRUE(config->tooltipBgColor().has_value());
    EXPECT_EQ(settings.value(QStringLiteral("tooltipBgColor")).value<QColor>(), QColor(255, 0, 0));
}

// The music and PDF choosers are the editor's sound and PDF panels: a file of another
// kind is refused and the panel comes back; a cancelled music choice clears the music.
TEST(SettingsController, FileChoicesTakeOnlyTheirKind)
{
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWSettingsController settings(book.project.get());
    // Two answers for one choose(): the .wav is refused with an alert and the panel opens again
    // within the same call, so both must be planned first. The capital .MP3 also shows that the
    // extension's case doesn't matter.
    ui.planOpen(QStringList{QStringLiteral("/in/song.wav")});
    ui.planOpen(QStringList{QStringLiteral("/in/song.MP3")});
    settings.choose(QStringLiteral("backgroundMusic"));
    EXPECT_EQ(settings.value(QStringLiteral("backgroundMusic")).toString(), QStringLiteral("/in/song.MP3"));
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().first().messageText, QStringLiteral("Selected file is unknown format"));
    // No answer is planned here, which counts as cancelling the panel.
    settings.choose(QStringLiteral("backgroundMusic"));
    EXPECT_EQ(settings.value(QStringLiteral("backgroundMusic")).toString(), QString());

    ui.planOpen(QStringList{QStringLiteral("/in/book.txt")});
    ui.planOpen(QStringList{QStringLiteral("/in/book.pdf")});
    settings.choose(QStringLiteral("downloadPDFFile"));
    EXPECT_EQ(settings.value(QStringLiteral("downloadPDFFile")).toString(), QStringLiteral("/in/book.pdf"));
    // One alert from the .wav and one from the .txt; the accepted files added none.
    EXPECT_EQ(ui.alerts().size(), 2);
    // Cancelling again, but unlike the music the PDF chosen before stays.
    settings.choose(QStringLiteral("downloadPDFFile"));
    EXPECT_EQ(settings.value(QStringLiteral("downloadPDFFile")).toString(), QStringLiteral("/in/book.pdf"));

    ui.planOpen(QStringList{QStringLiteral("/in/logo.swf")});
    settings.choose(QStringLiteral("companyLogo"));
    EXPECT_EQ(settings.value(QStringLiteral("companyLogo")).toString(), QStringLiteral("/in/logo.swf"));
    EXPECT_EQ(ui.openPanels().last().allowedExtensions, BWFilePanel::pictureTypes());
}

TEST(SettingsController, SpineShadowCheckFollowsThePages)
{
    EditorBook book;
    {
        BWSettingsController settings(book.project.get());
        // Changed after the controller was made, so gutterState() has to read the current
        // configuration, not a copy from opening.
        book.project->config()->setGutterShadow(false);
        EXPECT_EQ(settings.gutterState(), Qt::Unchecked); // no pages
        EXPECT_EQ(settings.toggleGutter(), Qt::Checked);
        EXPECT_TRUE(book.project->config()->gutterShadow());
    }
    book.addPictures(3);
    book.project->pages()[0]->setGutterShadow(true);
    book.project->pages()[1]->setGutterShadow(false);
    book.project->pages()[2]->setGutterShadow(false);
    BWSettingsController settings(book.project.get());
    // One page of three has the shadow, so the pages disagree and decide the state, although the
    // configuration was left on above.
    EXPECT_EQ(settings.gutterState(), Qt::PartiallyChecked);
    EXPECT_EQ(settings.toggleGutter(), Qt::Checked); // mixed turns on
    for (const BWPagePtr &page : book.project->pages())
        EXPECT_TRUE(page->gutterShadow());
    EXPECT_EQ(settings.toggleGutter(), Qt::Unchecked);
    // Turning the pages off takes the configuration's own setting along.
    EXPECT_FALSE(book.project->config()->gutterShadow());
    EXPECT_EQ(settings.gutterState(), Qt::Unchecked);
}

TEST(SettingsController, ExportThenChangeThenImportShowsTheExportedValues)
{
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // The name has no extension on purpose: the export must add it, turning "mine" into
    // "mine.bwcfg".
    const QString file = makeTempFolder(QStringLiteral("export")) + QStringLiteral("/mine");
    BWSettingsController settings(book.project.get());
    settings.setValue(QStringLiteral("companyName"), QStringLiteral("Harbour Press"));
    settings.setSelection(QStringLiteral("defaultZoom"), 4);
    ui.planSave(file);
    // Exported without closing first, so the pending list selection has to reach the file too; the
    // import below expects index 4 back.
    ASSERT_TRUE(settings.exportSettings());
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral(".bwcfg")));
    EXPECT_EQ(ui.savePanels().first().allowedExtensions, QStringList{QStringLiteral("bwcfg")});

    // Both settings move away from the exported values; otherwise the checks after the import
    // would pass even if it did nothing.
    settings.setValue(QStringLiteral("companyName"), QStringLiteral("Other"));
    settings.setSelection(QStringLiteral("defaultZoom"), 1);
    ui.planOpen(QStringList{file + QStringLiteral(".bwcfg")});
    ASSERT_TRUE(settings.importSettings());
    // After an import the controller and the project must hold the same record, or later edits
    // would go to one the project doesn't use.
    EXPECT_EQ(settings.config(), book.project->config());
    EXPECT_EQ(settings.value(QStringLiteral("companyName")).toString(), QStringLiteral("Harbour Press"));
    EXPECT_EQ(settings.selection(QStringLiteral("defaultZoom")), 4);
    settings.close();
    // Reads the project's configuration file from disk, which shows that the imported values were
    // saved and not just held in memory.
    const BWProjectConfigPtr saved = BWProjectConfig::readFromFile(BWProject::pathForConfig());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->companyName(), QStringLiteral("Harbour Press"));
    EXPECT_EQ(saved->defaultZoom(), 4u);
    EXPECT_TRUE(ui.alerts().isEmpty());

    // A file that cannot be written is told, not reported as exported.
    ui.planSave(QStringLiteral("/proc/no-such-folder/settings.bwcfg"));
    EXPECT_FALSE(settings.exportSettings());
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().first().messageText, QStringLiteral("The settings could not be exported."));
}

TEST(SettingsController, RestoreAsksThenRemovesOnlyTheDataFolderNotWhatALinkPointsAt)
{
    EditorBook book;
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    BWSettingsController settings(book.project.get());
    settings.setValue(QStringLiteral("companyName"), QStringLiteral("Harbour Press"));
    book.project->saveConfig();
    BWGlobalConfig::getInstance()->save();
    const QString data = BWShare::applicationSupportFolder();
    // The file must exist beforehand, or its absence after the restore would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(data + QStringLiteral("/user.cfg")));
    const QString outside = makeTempFolder(QStringLiteral("outside"));
    ASSERT_TRUE(writeFile(outside + QStringLiteral("/keep.txt"), "keep"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/themes/Mine")));
    // A link inside the data folder to a folder outside it. A removal that followed the link would
    // delete keep.txt.
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/themes/Mine/linked")));

    // Cancel (the default button) changes nothing.
    ui.planAlert(bw::ui::AlertDefault);
    EXPECT_FALSE(settings.restoreDefaults());
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().at(0).messageText, QStringLiteral("Do your want to restore all your settings"));
    EXPECT_EQ(ui.alerts().at(0).defaultButton, QStringLiteral("Cancel"));
    EXPECT_EQ(ui.alerts().at(0).alternateButton, QStringLiteral("OK"));
    EXPECT_EQ(book.project->config()->companyName(), QStringLiteral("Harbour Press"));

    // The buttons are the other way round from usual: OK is the alternate one, so this answer is
    // the one that confirms.
    ui.planAlert(bw::ui::AlertAlternate);
    EXPECT_TRUE(settings.restoreDefaults());
    EXPECT_EQ(ui.alerts().size(), 2); // no failure to tell
    EXPECT_NE(book.project->config()->companyName(), QStringLiteral("Harbour Press"));
    EXPECT_EQ(settings.config(), book.project->config());
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/user.cfg")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/themes/Mine")));
    // The theme folder went together with the link in it, while the link's target kept its
    // content.
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

TEST(SettingsController, RemovingATreeTellsWhatStayed)
{
    const QString root = makeTempFolder(QStringLiteral("tree"));
    const QString folder = root + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/locked")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/locked/file"), "x"));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/free"), "x"));
    // Without write permission on the folder its entries can be listed but not deleted, so the
    // file inside has to stay.
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner);
    const QStringList failed = BWSettingsController::removeFolderTree(folder);
    // Write permission is given back before the skip below can leave the test, so the temporary
    // folder doesn't stay locked.
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    // Just the file that refused is listed. The folders above it stay as well, being not empty,
    // but aren't reported, and the failure doesn't stop "free" from being removed.
    EXPECT_EQ(failed, QStringList{folder + QStringLiteral("/locked/file")});
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/free")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/locked/file")));
}
