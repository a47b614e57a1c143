// The open panels by media kind: which chosen files each one takes, the alert and
// the panel again for a file it does not take, and what the panel offers.
#include "editor/core/filepanel.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The single-file panels and the page panel are all expected to refuse with this same text.
const QString kUnknown = QStringLiteral("Selected file is unknown format");

// One chosen file and the answer expected for it. The panel name serves only the trace of a
// failing row, while open is what runs.
struct Case
{
    const char *panel;
    std::function<std::optional<QString>()> open;
    const char *file;
    bool accepted;
};

} // namespace

// Each row is told apart by what is left behind: an accepted file means one panel and no alert, a
// refused one means one alert and a second panel.
TEST(FilePanel, EachPanelTakesItsOwnExtensionsIgnoringCaseByTheLastDottedPart)
{
    const auto image = [] { return BWFilePanel::openImageFiles(); };
    const auto audio = [] { return BWFilePanel::openAudioFiles(); };
    const auto flash = [] { return BWFilePanel::openFlashFiles(); };
    const auto video = [] { return BWFilePanel::openVideoFiles(); };
    const auto pdf = [] { return BWFilePanel::openPDFFile(); };
    // The part after the last dot decides, whatever its case: "photo.png.txt" gives "txt" and is
    // refused, "photo.txt.png" gives "png" and is taken. The rows also pin files that a panel may
    // offer but its check turns down.
    const Case cases[] = {
        {"image", image, "/in/photo.JPG", true},  // through the plain entry "jpg"
        {"image", image, "/in/photo.jpeg", true}, // through the JPEG type
        {"image", image, "/in/photo.Png", true},
        {"image", image, "/in/photo.gif", true},
        {"image", image, "/in/photo.bmp", true},
        {"image", image, "/in/movie.swf", true},
        {"image", image, "/in/photo.jp2", false},      // the panel offers it, the check refuses it
        {"image", image, "/in/photo.jpeg-2000", true}, // the JPEG 2000 type's own last part
        {"image", image, "/in/photo.png.txt", false},  // only the last dotted part counts
        {"image", image, "/in/photo.txt.png", true},
        {"image", image, "/in/png", false}, // no extension at all
        {"audio", audio, "/in/song.mp3", true},
        {"audio", audio, "/in/song.MP3", true},
        {"audio", audio, "/in/song.wav", false},
        {"audio", audio, "/in/song.aiff", false},
        {"audio", audio, "/in/song.m4a", false},
        {"flash", flash, "/in/clip.FLV", true},
        {"flash", flash, "/in/clip.mp4", false},
        {"video", video, "/in/clip.MKV", true},
        {"video", video, "/in/clip.m2ts", true},
        {"video", video, "/in/clip.webm", false},
        {"pdf", pdf, "/in/book.PDF", true},
        {"pdf", pdf, "/in/book.pdfx", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.panel) + " " + c.file);
        // A fresh script for each row starts the alert and panel counts at zero, so the exact
        // sizes below hold for that row alone.
        bw::ui::ScriptedUi ui;
        bw::ui::CurrentScope scope(ui);
        ui.planOpen(QStringList{QString::fromUtf8(c.file)});
        // This answer is used only when the file is refused. It ends the asking, since a refusal
        // opens the panel again; for an accepted file it stays unused, which is why this test does
        // not check that all plans were used.
        ui.planOpen(std::nullopt); // the panel again, cancelled
        const std::optional<QString> chosen = c.open();
        if (c.accepted) {
            EXPECT_EQ(chosen, QString::fromUtf8(c.file));
            EXPECT_TRUE(ui.alerts().isEmpty());
            EXPECT_EQ(ui.openPanels().size(), 1);
        } else {
            EXPECT_EQ(chosen, std::nullopt);
            // An assertion that stops the test is needed here, because the next lines index the
            // first alert.
            ASSERT_EQ(ui.alerts().size(), 1);
            EXPECT_EQ(ui.alerts()[0].messageText, kUnknown);
            EXPECT_EQ(ui.alerts()[0].defaultButton, QStringLiteral("OK"));
            EXPECT_EQ(ui.openPanels().size(), 2);
        }
    }
}

TEST(FilePanel, ARefusedFileBringsThePanelBackUntilAnAcceptedOne)
{
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // The three answers are used in order: "jp2" and "tiff" are each refused with an alert, then
    // "JPG" is returned. That makes two alerts and three panels.
    ui.planOpen(QStringList{QStringLiteral("/in/a.jp2")});
    ui.planOpen(QStringList{QStringLiteral("/in/b.tiff")});
    ui.planOpen(QStringList{QStringLiteral("/in/c.JPG")});
    EXPECT_EQ(BWFilePanel::openImageFiles(), QStringLiteral("/in/c.JPG"));
    ASSERT_EQ(ui.alerts().size(), 2);
    const QList<bw::ui::OpenPanelOptions> panels = ui.openPanels();
    ASSERT_EQ(panels.size(), 3);
    // Every opening is checked, not just the first, so the panel that comes back after a refusal
    // must carry the same title and options.
    for (const bw::ui::OpenPanelOptions &panel : panels) {
        EXPECT_EQ(panel.title, QStringLiteral("Please Select Image File"));
        EXPECT_TRUE(panel.chooseFiles);
        EXPECT_FALSE(panel.chooseFolders);
        EXPECT_FALSE(panel.multipleSelection);
        // What the panel lets the user pick, the check's refusals included.
        for (const char *ext : {"png", "jpeg", "jpg", "bmp", "jp2", "swf", "gif"})
            EXPECT_TRUE(panel.allowedExtensions.contains(QString::fromLatin1(ext))) << ext;
    }
}

TEST(FilePanel, SoundPanelOffersOtherSoundsButTakesOnlyMp3)
{
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // The panel lists "wav" among its extensions, yet choosing such a file still ends in the
    // alert. Offering and accepting are two separate lists, and a change to one does not carry
    // over to the other.
    ui.planOpen(QStringList{QStringLiteral("/in/a.wav")});
    ui.planOpen(QStringList{QStringLiteral("/in/b.mp3")});
    EXPECT_EQ(BWFilePanel::openAudioFiles(), QStringLiteral("/in/b.mp3"));
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts()[0].messageText, kUnknown);
    const bw::ui::OpenPanelOptions panel = ui.openPanels().first();
    EXPECT_TRUE(panel.title.contains(QStringLiteral("Audio")));
    EXPECT_TRUE(panel.allowedExtensions.contains(QStringLiteral("mp3")));
    EXPECT_TRUE(panel.allowedExtensions.contains(QStringLiteral("wav")));
}

TEST(FilePanel, PagePanelKeepsThePassingFilesInOrderAndAsksAgainWhenNonePasses)
{
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    // One text file among three: the other two come back, no alert.
    ui.planOpen(QStringList{QStringLiteral("/in/b.PDF"), QStringLiteral("/in/notes.txt"), QStringLiteral("/in/a.jpg")});
    // The result keeps the order of choosing, b before a, and is not sorted. One refused file does
    // not spoil the others as long as at least one passes.
    EXPECT_EQ(BWFilePanel::openPageFiles(), (QStringList{QStringLiteral("/in/b.PDF"), QStringLiteral("/in/a.jpg")}));
    EXPECT_TRUE(ui.alerts().isEmpty());
    EXPECT_TRUE(ui.openPanels().first().multipleSelection);
    EXPECT_EQ(ui.openPanels().first().title, QStringLiteral("Please Select PDF or Image File"));

    // None passes: the alert, the panel again; then cancel answers nothing.
    ui.planOpen(QStringList{QStringLiteral("/in/notes.txt"), QStringLiteral("/in/x.jp2")});
    ui.planOpen(std::nullopt);
    // Cancelling gives no value at all rather than an empty list, so a caller can tell it from a
    // choice of files.
    EXPECT_EQ(BWFilePanel::openPageFiles(), std::nullopt);
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts()[0].messageText, kUnknown);
    // The script is shared with the first half of the test, so its one panel counts too: one
    // there, then the refused choice and the cancelled one here, three in all.
    EXPECT_EQ(ui.openPanels().size(), 3);
    EXPECT_TRUE(ui.allPlansUsed());
}
