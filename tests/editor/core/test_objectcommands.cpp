// Adding sounds, videos and pages through the editor, removing pages, and the
// alerts of the page commands.
#include "editortesting.h"

#include "editor/core/requests.h"
#include "model/entity.h"
#include "model/page.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace bw::test;
using bw::ui::ScriptedUi;

namespace {

QString soundFile()
{
    const QString path = makeTempFolder(QStringLiteral("sound")) + QStringLiteral("/bell.mp3");
    writeFile(path, QByteArray(64, 'x'));
    return path;
}

} // namespace

TEST(EditorObjects, SoundsGoToTheirPagesAndBothPagesMeansTwoSounds)
{
    EditorBook book;
    book.addPictures(5);
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    int announced = 0;
    const void *announcedObject = nullptr;
    bw::ObserverGuard observers;
    observers.add(bw::notes::AddEntity, nullptr, [&](const bw::Notification &n) {
        ++announced;
        announcedObject = n.object;
    });

    // A two-page spread asks for the page; "both" adds a copy for the right page.
    book.editor.gotoPage(2);
    ui.planOpen(QStringList{soundFile()});
    ui.planModal(1, [](bw::ui::ModalWindow &window) {
        auto &dialog = dynamic_cast<BWAddAudio &>(window);
        dialog.pageDefine = 2;
        dialog.repeat = true;
        dialog.controlBar = true;
    });
    book.editor.addAudio();
    ASSERT_EQ(book.project->audios().size(), 2u);
    std::vector<int> pages;
    for (const auto &audio : book.project->audios()) {
        pages.push_back(audio->pageNumber());
        EXPECT_TRUE(audio->repeat());
        EXPECT_TRUE(audio->controlBar());
        EXPECT_TRUE(QFileInfo(audio->assetsPath()).isFile());
    }
    std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, (std::vector<int>{2, 3}));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(static_cast<const BWAudio *>(announcedObject)->pageNumber(), 2);
    EXPECT_EQ(ui.modalWindows(), QStringList{QStringLiteral("BWAddAudio")});
    EXPECT_EQ(book.editor.entitys().size(), 2u);

    // The cover's spread runs the property editor; the sound lands on page 1.
    book.editor.firstPage();
    ui.planOpen(QStringList{soundFile()});
    ui.planModal(1);
    book.editor.addAudio();
    EXPECT_EQ(ui.modalWindows().last(), QStringLiteral("BWPropertyEditor"));
    EXPECT_EQ(book.project->audios().back()->pageNumber(), 1);

    // A pasted sound keeps its page, so it does not appear on another spread.
    book.editor.setSelectedEntity(book.project->audios().back());
    book.editor.copyEntity();
    book.editor.gotoPage(4);
    const auto before = book.editor.entitys().size();
    book.editor.pasteEntity();
    EXPECT_EQ(book.project->audios().size(), 4u);
    EXPECT_EQ(book.editor.entitys().size(), before);

    // A cancelled dialog or panel adds nothing.
    ui.planOpen(std::nullopt);
    book.editor.addAudio();
    ui.planOpen(QStringList{soundFile()});
    ui.planModal(0);
    book.editor.addAudio();
    EXPECT_EQ(book.project->audios().size(), 4u);
}

TEST(EditorObjects, VideoFrameTakesItsPostersShapeAndAVideoWithoutFileGoes)
{
    EditorBook book;
    book.addPictures(2);
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    const QString clip = makeTempFolder(QStringLiteral("clip")) + QStringLiteral("/clip.mov");
    writeFile(clip, QByteArray(100, 'v'));
    QDir().mkpath(book.project->path() + QStringLiteral("/assets/videos"));
    const QSizeF page = book.project->pages().front()->displayBox().size();
    ASSERT_FALSE(page.isEmpty());
    struct Case
    {
        QSize poster;
        double width; // in fractions of the spread
    };
    // Landscape, a phone's portrait video (its poster upright), and one too tall for the page.
    const Case cases[] = {{{640, 480}, 0.4}, {{480, 640}, 0.4}, {{360, 1280}, 0.16875}};
    size_t added = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.poster.width());
        QImage poster(c.poster, QImage::Format_RGB32);
        poster.fill(Qt::blue);
        ASSERT_TRUE(poster.save(book.project->path() + QStringLiteral("/assets/videos/clip.jpg")));
        ui.planModal(1, [clip](bw::ui::ModalWindow &window) {
            auto &editor = dynamic_cast<BWPropertyEditor &>(window);
            EXPECT_FALSE(editor.enableAction);
            EXPECT_TRUE(editor.showOKButton);
            std::static_pointer_cast<BWVideo>(editor.entity)->setVideoFile(clip);
        });
        book.editor.addVideo();
        ASSERT_EQ(book.project->videos().size(), ++added);
        const QRectF frame = book.project->videos().back()->frame();
        EXPECT_NEAR(frame.width(), c.width, 1e-6);
        EXPECT_LE(frame.height(), 0.9 + 1e-9);
        // On the spread (two pages wide) the frame has the picture's shape.
        EXPECT_NEAR(frame.width() * 2 * page.width() / (frame.height() * page.height()),
                    double(c.poster.width()) / c.poster.height(), 1e-6);
    }
    EXPECT_FALSE(QFileInfo::exists(book.project->path() + QStringLiteral("/assets/clip.mov")))
        << "the property page's import is the video's one copy in the assets";

    ui.planModal(1); // OK without a file: the video is taken out again
    book.editor.addVideo();
    EXPECT_EQ(book.project->videos().size(), added);
}

TEST(EditorObjects, APictureOrAFlashMovieBecomesAButtonWithoutAction)
{
    EditorBook book;
    book.addPictures(2);
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    struct Case
    {
        const char *file;
        void (BWEditorController::*add)();
        const char *panel;
        bool iconIsChosenFile; // the movie's button names the file chosen, a picture's its copy
    };
    const Case cases[] = {{"logo.png", &BWEditorController::addPicture, "Please Select Image File", false},
                          {"intro.swf", &BWEditorController::addFlashAsVideo, "Please Select Flash File", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString chosen = makeTempFolder(QStringLiteral("chosen")) + QLatin1Char('/') + QLatin1String(c.file);
        writeFile(chosen, QByteArray(32, 'p'));
        const size_t before = book.project->buttons().size();

        ui.planOpen(std::nullopt); // a cancelled panel adds nothing
        (book.editor.*c.add)();
        EXPECT_EQ(book.project->buttons().size(), before);

        ui.planOpen(QStringList{chosen});
        (book.editor.*c.add)();
        EXPECT_EQ(ui.openPanels().last().title, QLatin1String(c.panel));
        ASSERT_EQ(book.project->buttons().size(), before + 1);
        const auto &button = book.project->buttons().back();
        EXPECT_TRUE(button->noAction());
        EXPECT_NE(button->assetsPath(), chosen);
        EXPECT_EQ(QFileInfo(button->assetsPath()).fileName(), QLatin1String(c.file));
        EXPECT_EQ(readFile(button->assetsPath()), QByteArray(32, 'p'));
        EXPECT_EQ(button->iconPath(), c.iconIsChosenFile ? chosen : button->assetsPath());
    }
}

TEST(EditorPages, RemovingPagesKeepsTheSpreadRule)
{
    { // The left page of a last spread without a right page: back to the spread before.
        EditorBook book;
        book.addPictures(4);
        book.editor.endPage();
        ASSERT_EQ(book.editor.leftPageIndex(), 4);
        book.editor.removeLeftPage();
        EXPECT_EQ(book.pageCount(), 3);
        EXPECT_EQ(book.editor.leftPageIndex(), 2);
        EXPECT_TRUE(book.project->isChanged());
    }
    { // The right page goes; the next page takes its place and the spread stays.
        EditorBook book;
        book.addPictures(5);
        book.editor.gotoPage(2);
        const BWPagePtr fourth = book.project->pageAt(3);
        book.editor.removeRightPage();
        EXPECT_EQ(book.editor.leftPageIndex(), 2);
        EXPECT_EQ(book.editor.rightPage(), fourth);
        EXPECT_EQ(book.editor.leftPage(), book.project->pageAt(1));
    }
    { // Nothing to remove on the cover's left.
        EditorBook book;
        book.addPictures(1);
        book.editor.removeLeftPage();
        EXPECT_EQ(book.pageCount(), 1);
    }
}

TEST(EditorPages, AMovieThatCannotBeAPageIsReported)
{
    EditorBook book;
    ScriptedUi ui;
    bw::ui::CurrentScope scope(ui);
    const QString swf = makeTempFolder(QStringLiteral("swf")) + QStringLiteral("/broken.swf");
    writeFile(swf, "not a movie");
    ui.planOpen(QStringList{swf});
    book.editor.addFlashAsPage();
    ASSERT_EQ(ui.alerts().size(), 1);
    EXPECT_EQ(ui.alerts().at(0).messageText, QStringLiteral("unknown flash format or file is bad"));
    EXPECT_EQ(book.pageCount(), 0);
    EXPECT_FALSE(book.editor.isPageAdded());

    // A file of another kind brings the panel back with its alert.
    const QString text = makeTempFolder(QStringLiteral("txt")) + QStringLiteral("/notes.txt");
    writeFile(text, "x");
    ui.planOpen(QStringList{text});
    ui.planOpen(std::nullopt);
    book.editor.addFlashAsPage();
    EXPECT_EQ(ui.alerts().last().messageText, QStringLiteral("Selected file is unknown format"));
    EXPECT_EQ(ui.openPanels().last().title, QStringLiteral("Please Select Flash File"));
}
