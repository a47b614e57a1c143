// The property editor's widget-free side: page names, the checks with their alerts and
// fields, the kind chooser's defaults, the gallery list and Cancel putting an object back.
#include "editor/core/propertyeditor.h"

#include "editortesting.h"

#include "model/action.h"
#include "model/entity.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace bw::test;
namespace props = bw::props;

namespace {

// The default bytes are no real picture or sound. The checks below accept such a file all the
// same, so they do not look into its content.
QString makeFile(const QString &name, const QByteArray &bytes = "data")
{
    const QString path = makeTempFolder(QStringLiteral("chosen")) + QLatin1Char('/') + name;
    writeFile(path, bytes);
    return path;
}

// Builds an object of type T that already carries the action. A test that later compares actions
// by identity passes a copy of its shared pointer and keeps its own.
template<class T>
std::shared_ptr<T> withAction(BWActionPtr action)
{
    auto link = std::make_shared<T>();
    link->setAction(std::move(action));
    return link;
}

} // namespace

TEST(PropertyEditorCore, PagesAreNamedAfterTheirClasses)
{
    EditorBook book;
    EXPECT_EQ(props::propertyPageName(BWLink()), QStringLiteral("BWLinkPropertyView"));
    EXPECT_EQ(props::propertyPageName(BWButton()), QStringLiteral("BWButtonPropertyView"));
    EXPECT_EQ(props::propertyPageName(BWAudio()), QStringLiteral("BWAudioPropertyView"));
    EXPECT_EQ(props::propertyPageName(BWGallery()), QStringLiteral("BWGalleryPropertyView"));
    EXPECT_EQ(props::propertyPageName(BWVideo()), QStringLiteral("BWVideoPropertyView"));
    // The position in this list is the kind index used by the chooser and by chooseKind(), so the
    // order matters as much as the names.
    const QStringList kinds{"BWWeblinkActionView",       "BWGotoPageActionView",  "BWEmailActionView",
                            "BWPlayAudioActionView",     "BWPlayVideoActionView", "BWOpenImageActionView",
                            "BWDisplayMessageActionView"};
    for (int i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(props::actionPageName(i), kinds[i]);
        // A round trip: index to class name, to a new action, and back to the index. It fails when
        // the kind tables on the two sides get out of step.
        EXPECT_EQ(props::actionKindIndex(BWAction::create(BWAction::classNameOfAction(i)).get()), i);
    }
    // Kinds run from 0 to 6; the indexes just outside give a null string instead of a page name.
    EXPECT_TRUE(props::actionPageName(-1).isNull());
    EXPECT_TRUE(props::actionPageName(7).isNull());
    EXPECT_EQ(props::actionKindIndex(nullptr), -1);

    EXPECT_EQ(props::percentText(0.5), QStringLiteral("50%"));
    // One digit is padded with a space to the width of two; 100% simply takes three digits.
    EXPECT_EQ(props::percentText(0.05), QStringLiteral(" 5%"));
    EXPECT_EQ(props::percentText(1.0), QStringLiteral("100%"));
}

TEST(PropertyEditorCore, BadInputsGiveTheirAlertAndField)
{
    EditorBook book;
    const QString existing = makeFile(QStringLiteral("there.png"));
    // A folder exists as a path, so it would pass a bare existence test; the sound check must
    // refuse it too.
    const QString folder = QFileInfo(existing).absolutePath();
    const QString gone = folder + QStringLiteral("/gone.png");

    // Sets the type and then the address through whichever cast fits, so that one helper serves
    // sound, picture and video actions.
    auto media = [](BWActionPtr action, int type, const QString &url) {
        action->setType(type);
        if (auto a = std::dynamic_pointer_cast<BWPlayAudioAction>(action))
            a->setAudioURL(url);
        if (auto a = std::dynamic_pointer_cast<BWOpenImageAction>(action))
            a->setImageURL(url);
        if (auto a = std::dynamic_pointer_cast<BWPlayVideoAction>(action))
            a->setVideoURL(url);
        return action;
    };
    auto web = std::make_shared<BWWeblinkAction>();
    // Cleared by hand, so the case has an empty address whatever a new action starts with.
    web->setLinkURL(QString());
    const auto mail = std::make_shared<BWEmailAction>();
    struct Case
    {
        const char *what;
        BWActionPtr action;
        // Either the alert text together with the name of the field it belongs to, or nullopt when
        // the input is accepted.
        props::Check expected;
    };
    // The type decides the check. Type 0 needs an existing file, type 1 only an address that is
    // not empty, so "x" passes, and a video of type 2 passes here even without an id.
    const std::vector<Case> actions{
        {"empty address", web, props::Problem{"Please input url", "urlInput"}},
        {"empty e-mail", mail, props::Problem{"Please input email address", "email"}},
        {"missing sound", media(std::make_shared<BWPlayAudioAction>(), 0, gone),
         props::Problem{"Please select a valid audio file", "fileInput"}},
        {"sound folder", media(std::make_shared<BWPlayAudioAction>(), 0, folder),
         props::Problem{"Please select a valid audio file", "fileInput"}},
        {"empty sound address", media(std::make_shared<BWPlayAudioAction>(), 1, QString()),
         props::Problem{"Please input audio URL", "fileInput"}},
        {"missing picture", media(std::make_shared<BWOpenImageAction>(), 0, QString()),
         props::Problem{"Please select a valid image file", "fileInput"}},
        {"empty picture address", media(std::make_shared<BWOpenImageAction>(), 1, QString()),
         props::Problem{"Please input image URL", "fileInput"}},
        {"missing video", media(std::make_shared<BWPlayVideoAction>(), 0, gone),
         props::Problem{"Please select a valid video file", "fileInput"}},
        {"empty video address", media(std::make_shared<BWPlayVideoAction>(), 1, QString()),
         props::Problem{"Please input video URL", "fileInput"}},
        {"any sound address", media(std::make_shared<BWPlayAudioAction>(), 1, "x"), std::nullopt},
        {"sound file", media(std::make_shared<BWPlayAudioAction>(), 0, existing), std::nullopt},
        {"video id (checked by its page)", media(std::make_shared<BWPlayVideoAction>(), 2, QString()), std::nullopt},
        {"go to page", std::make_shared<BWGotoPageAction>(), std::nullopt},
        {"message", std::make_shared<BWDisplayMessageAction>(), std::nullopt},
    };
    for (const Case &c : actions)
        EXPECT_EQ(props::checkAction(*c.action), c.expected) << c.what;

    BWButton button;
    button.setIconPath(gone);
    EXPECT_EQ(props::checkButton(button), (props::Problem{"Please select a valid image file", "fileInput"}));
    // The same button is checked again with only the path changed, so the file alone decides
    // between problem and nullopt.
    button.setIconPath(existing);
    EXPECT_EQ(props::checkButton(button), std::nullopt);
    BWAudio audio;
    EXPECT_EQ(props::checkAudio(audio), (props::Problem{"Please select a valid audio file", "fileInput"}));
    BWGallery gallery;
    EXPECT_EQ(props::checkGallery(gallery)->message, QStringLiteral("There is not any file to save!"));
    // The list works on the gallery itself, so what this temporary list adds is still there for
    // the next check.
    props::GalleryList(gallery).add({existing});
    EXPECT_EQ(props::checkGallery(gallery), std::nullopt);

    // What the lists store.
    EXPECT_EQ(props::rolloverItem("none"), 0);
    EXPECT_EQ(props::rolloverItem("zoom"), 1);
    // An unknown name such as "sparkle" gives item 2 instead of leaving the list without a
    // selection.
    EXPECT_EQ(props::rolloverItem("sparkle"), 2);
    // The way back with nothing selected: -1 is stored as "light", so the object gets a usable
    // value.
    EXPECT_EQ(props::rolloverValue(-1), QStringLiteral("light"));
    // An empty target gives nullopt, which is different from item 0, "_blank". On the way back, no
    // selection is stored as "_self".
    EXPECT_EQ(props::targetItem(QString()), std::nullopt);
    EXPECT_EQ(props::targetItem("_blank"), 0);
    EXPECT_EQ(props::targetItem("_top"), 1);
    EXPECT_EQ(props::targetValue(-1), QStringLiteral("_self"));
}

TEST(PropertyEditorCore, SourceHintsFollowTheType)
{
    BWPlayAudioAction audio;
    // No type has been set yet, and the hint is the one for a file.
    EXPECT_EQ(props::sourceExplainText(audio),
              QStringLiteral("Please input audio file name, such as /Users/my/myaudio.mp3.        You can click "
                             "\"...\" button to browse."));
    audio.setAudioURL("http://a/b.mp3");
    audio.setType(1);
    EXPECT_TRUE(
        props::sourceExplainText(audio).startsWith("Please input audio URL, don't forget http://, such as\nhttp"));
    EXPECT_TRUE(props::sourceExplainText(audio).endsWith("/myaudio.mp3."));
    // The hint is only text for the user; asking for it must leave the address in the action
    // alone.
    EXPECT_EQ(audio.audioURL(), QStringLiteral("http://a/b.mp3"));
    BWOpenImageAction image;
    image.setType(1);
    EXPECT_TRUE(props::sourceExplainText(image).startsWith("Please input image URL, don't forget http://, such as \n"));
    BWPlayVideoAction video;
    video.setType(2);
    EXPECT_EQ(
        props::sourceExplainText(video),
        QStringLiteral("Please input an 11-character YouTube video ID. You can find it in the URL of YouTube videos."));
    // A type without a hint gives an empty text. QString's comparison treats null and empty alike,
    // so either would pass.
    video.setType(5);
    EXPECT_EQ(props::sourceExplainText(video), QString());
}

TEST(PropertyEditorCore, ChoosingAKindGivesItsDefaultsButOpeningKeepsTheAction)
{
    EditorBook book;
    auto web = std::make_shared<BWWeblinkAction>();
    web->setLinkURL("http://harbour.example/");
    web->setTarget("_self");
    auto link = withAction<BWLink>(web);

    // A new session does not replace the action when a kind is chosen; that starts with
    // setUpdateAction(true) further down. Without this order, opening the editor would already
    // reset the user's address and target.
    props::Session session(link);
    EXPECT_EQ(session.typeTitle(), QStringLiteral("Link Type"));
    ASSERT_EQ(session.initialKind(), 0);
    // The editor selects the object's own kind first: the action stays as it is.
    EXPECT_EQ(session.chooseKind(session.initialKind()), QStringLiteral("BWWeblinkActionView"));
    // Compared by pointer: the action must be the same object, not an equal new one.
    EXPECT_EQ(link->action(), web);
    EXPECT_EQ(web->linkURL(), QStringLiteral("http://harbour.example/"));

    session.setUpdateAction(true);
    EXPECT_EQ(session.chooseKind(1), QStringLiteral("BWGotoPageActionView"));
    auto go = std::dynamic_pointer_cast<BWGotoPageAction>(link->action());
    ASSERT_TRUE(go);
    EXPECT_EQ(go->pageNumber(), 1);
    EXPECT_EQ(session.chooseKind(0), QStringLiteral("BWWeblinkActionView"));
    auto fresh = std::dynamic_pointer_cast<BWWeblinkAction>(link->action());
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, web);
    EXPECT_EQ(fresh->linkURL(), QStringLiteral("http://"));
    EXPECT_EQ(fresh->target(), QStringLiteral("_blank"));
    // No kind, or a kind without a page: the action is not touched.
    EXPECT_TRUE(session.chooseKind(-1).isNull());
    // The callback is asked whether there is a page for the kind. Kind 3 is valid and updating is
    // on, yet the refusal alone keeps the action from being replaced.
    EXPECT_TRUE(session.chooseKind(3, [](const QString &) { return false; }).isNull());
    EXPECT_EQ(link->action(), fresh);

    BWButton button;
    EXPECT_EQ(props::Session(std::make_shared<BWButton>()).typeTitle(), QStringLiteral("Button Type"));
}

TEST(PropertyEditorCore, CancelPutsTheObjectBackAndDropsItsNewCopies)
{
    EditorBook book;
    const QString oldIcon = makeFile(QStringLiteral("old.png"), "old");
    auto audioAction = std::make_shared<BWPlayAudioAction>();
    audioAction->setAudioURL("http://music.example/a.mp3");
    audioAction->setType(1);
    auto button = withAction<BWButton>(audioAction);
    button->setIconPath(oldIcon);
    button->setAssetsPath(oldIcon);
    button->setRollover("zoom");
    button->setFrame(QRectF(0.1, 0.2, 0.05, 0.075));
    // Written straight into the project's assets folder, so for the session this file was there
    // before and is not one of its own copies.
    const QString kept = book.project->path() + QStringLiteral("/assets/kept.png");
    writeFile(kept, "kept");

    {
        // The session must be made before the edits, since cancel() puts back the state the object
        // had at this point.
        props::Session session(button);
        session.setUpdateAction(true);
        // Reusing a file that is already in the assets folder makes no new copy.
        EXPECT_EQ(session.importFile(kept), kept);
        // This file lies outside the assets folder, so it is copied and the copy's path returned.
        // That copy alone is listed in newFiles(); the reused file is not.
        const QString copy = session.importFile(makeFile(QStringLiteral("new.png"), "new"));
        ASSERT_TRUE(QFileInfo::exists(copy));
        EXPECT_EQ(session.newFiles(), QStringList{copy});
        button->setIconPath(copy);
        button->setAssetsPath(copy);
        button->setRollover("light");
        button->setFrame(QRectF(0.5, 0.5, 0.2, 0.2));
        // The old action is edited in place before it is replaced. Cancel therefore has two things
        // to undo: which action the button holds, and what is stored in that action.
        audioAction->setAudioURL("changed");
        // Kind 3 is a sound action again, but a new object takes the place of the old one even
        // though the class is the same.
        session.chooseKind(3);
        ASSERT_NE(button->action(), audioAction);

        session.cancel();
        // Cancel removes only files the session itself brought in. Deleting the reused one would
        // take a file away that was in the book before.
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_TRUE(QFileInfo::exists(kept));
    }
    EXPECT_EQ(button->action(), audioAction);
    EXPECT_EQ(audioAction->audioURL(), QStringLiteral("http://music.example/a.mp3"));
    EXPECT_EQ(audioAction->type(), 1);
    EXPECT_EQ(button->iconPath(), oldIcon);
    EXPECT_EQ(button->assetsPath(), oldIcon);
    EXPECT_EQ(button->rollover(), QStringLiteral("zoom"));
    // Compared as floats, so that rounding in the last digits of the stored frame does not matter.
    EXPECT_FLOAT_EQ(float(button->frame().x()), 0.1f);
    EXPECT_FLOAT_EQ(float(button->frame().width()), 0.05f);

    // A gallery gets its own pictures back, in their order, with their files and links.
    auto gallery = std::make_shared<BWGallery>();
    props::GalleryList list(*gallery);
    list.add({"/a.png", "/b.png"});
    gallery->imageList()[1]->setUrl("http://b.example/");
    // A copy of the list, not of the pictures: it still points to the same picture objects, and
    // edits to them show through it.
    const auto before = gallery->imageList();
    {
        props::Session session(gallery);
        list.add({"/c.png"});
        // Starting from a, b, c, this gives b, a, c. The two edits below then hit the object of
        // /b.png: it becomes /z.png and its link is overwritten.
        list.moveUp(1);
        list.replace(0, "/z.png");
        gallery->imageList()[0]->setUrl("changed");
        gallery->setDuration(9);
        session.cancel();
    }
    // This compares pointers, so it proves the same pictures in the same order but says nothing of
    // their content. The file names and links are checked one by one for that reason.
    EXPECT_EQ(gallery->imageList(), before);
    EXPECT_EQ(gallery->imageList()[0]->fileName(), QStringLiteral("/a.png"));
    EXPECT_EQ(gallery->imageList()[1]->fileName(), QStringLiteral("/b.png"));
    EXPECT_EQ(gallery->imageList()[1]->url(), QStringLiteral("http://b.example/"));
    EXPECT_EQ(gallery->imageList()[0]->url(), QString(""));
    // The 3 is the duration the gallery had before the session, as nothing had set it until the 9.
    EXPECT_FLOAT_EQ(gallery->duration(), 3.0f);
}

TEST(PropertyEditorCore, GalleryListAddsRemovesAndMoves)
{
    BWGallery gallery;
    props::GalleryList list(gallery);
    list.add({"/1.png", "/2.png", "/3.png"});
    // Reads the gallery afresh at each call, so the checks see what the list did to the gallery
    // and not a state of the list's own.
    auto names = [&] { return texts(gallery.imageList(), &BWGalleryPicture::fileName); };
    EXPECT_EQ(names(), (QStringList{"/1.png", "/2.png", "/3.png"}));
    // The moves return the row where the picture is afterwards, so a caller can keep it selected.
    // At either end, and for -1, the row comes back unchanged and nothing moves.
    EXPECT_EQ(list.moveUp(0), 0);
    EXPECT_EQ(list.moveDown(2), 2);
    EXPECT_EQ(list.moveUp(-1), -1);
    EXPECT_EQ(names(), (QStringList{"/1.png", "/2.png", "/3.png"}));
    EXPECT_EQ(list.moveDown(0), 1);
    EXPECT_EQ(names(), (QStringList{"/2.png", "/1.png", "/3.png"}));
    EXPECT_EQ(list.moveUp(2), 1);
    EXPECT_EQ(names(), (QStringList{"/2.png", "/3.png", "/1.png"}));
    const auto second = gallery.imageList()[1];
    EXPECT_TRUE(list.replace(1, "/9.png"));
    // Replacing changes the file name inside the same picture object, so its other values, such as
    // the link, stay with the row.
    EXPECT_EQ(gallery.imageList()[1], second);
    EXPECT_TRUE(list.remove(0));
    // Two rows are left at this point, so row 5 is refused and the list stays as it is.
    EXPECT_FALSE(list.remove(5));
    EXPECT_EQ(names(), (QStringList{"/9.png", "/1.png"}));
}

TEST(PropertyEditorCore, GalleryCellPlacesThumbnailTextAndButton)
{
    const QRect cell(0, 0, 300, 40);
    const auto landscape = props::galleryCellLayout(cell, QSize(200, 100));
    // The picture is fitted into 50 by 40 with its proportions kept: 200 by 100 shrinks to 50 by
    // 25. It is centred in height, (40 - 25) / 2 rounded down to 7.
    EXPECT_EQ(landscape.thumbnail, QRect(10, 7, 50, 25));
    // The text starts 10 after the thumbnail, 10 + 50 + 10 = 70, and ends where the 50 wide button
    // begins, 250 - 70 = 180.
    EXPECT_EQ(landscape.text, QRect(70, 0, 180, 40));
    EXPECT_EQ(landscape.button, QRect(250, 0, 50, 40));
    const auto portrait = props::galleryCellLayout(cell, QSize(100, 200));
    // Here the height is the limit: 100 by 200 becomes 20 by 40, and the text moves left to 40 and
    // gains the width saved.
    EXPECT_EQ(portrait.thumbnail, QRect(10, 0, 20, 40));
    EXPECT_EQ(portrait.text, QRect(40, 0, 210, 40));
    // Without a picture size the thumbnail takes no width, but both gaps of 10 remain, so the text
    // starts at 20.
    const auto none = props::galleryCellLayout(cell, QSize());
    EXPECT_TRUE(none.thumbnail.isEmpty());
    EXPECT_EQ(none.text, QRect(20, 0, 230, 40));
}
