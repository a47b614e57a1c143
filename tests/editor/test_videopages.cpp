// The video property page and the play-video action page in the property editor,
// offscreen: local files brought into the assets (copied or through the conversion
// window), web video ids checked with a stand-in service on 127.0.0.1.
#include "editor/properties/propertyeditor.h"

#include "editor/core/requests.h"
#include "editor/core/videoposter.h"
#include "editor/core/videoidcheck.h"
#include "model/action.h"
#include "model/entity.h"
#include "model/globalconfig.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/credentials.h"
#include "platform/ui.h"
#include "publishing/mediaexport.h"

#include "../import/clips.h"
#include "../import/fakevideoservice.h"
#include "support/minipdf.h"
#include "support/testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QLineEdit>
#include <QProgressBar>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace bw::test;

namespace {

const QString kId = QStringLiteral("dQw4w9WgXc_");
const QString kKey = QStringLiteral("AIzaPAGES-key_0123456789abcdefghijklmno");
const QString kKnown = QStringLiteral(R"({"pageInfo": {"totalResults": 1}})");
const QString kUnknown = QStringLiteral(R"({"pageInfo": {"totalResults": 0}})");

BWPropertyEditor request(const BWEntityPtr &entity, bool enableAction)
{
    BWPropertyEditor r;
    r.entity = entity;
    r.showOKButton = true;
    r.enableAction = enableAction;
    return r;
}

// A book, the pages, scripted answers and the stand-in service, which the bundle's settings point at.
class VideoPages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        service = new FakeVideoService;
        port = service->port();
        const QString here = QStringLiteral("http://127.0.0.1:%1").arg(port);
        service->useAsBundle(here, QStringLiteral("<key>BWYouTubeWatchAddress</key><string>%1/</string>").arg(here));
    }
    static void TearDownTestSuite()
    {
        delete service;
        bw::Bundle::setFolderForTesting(QString());
        bw::Bundle::reload();
    }
    void SetUp() override
    {
        ASSERT_GT(port, 0);
        BWShare::setProject(project);
        QDir().mkpath(project->path() + QStringLiteral("/assets"));
        // The user's key for the service, kept in this run's memory.
        qputenv("BRAMWICK_CREDENTIAL_STORE", "memory");
        bw::credentials::resetForTesting();
        BWGlobalConfig::reset();
        BWGlobalConfig::getInstance()->setWebVideoKey(kKey);
    }
    void TearDown() override
    {
        BWGlobalConfig::reset();
        BWShare::setProject(nullptr);
    }

    static void plan(const QString &data, double delay = 0)
    {
        service->plan(QJsonObject{{"body", data}, {"delay", delay}},
                      QJsonObject{{"hex", QString::fromLatin1(FakeVideoService::previewJpeg().toHex())}});
    }

    static inline FakeVideoService *service = nullptr;
    static inline int port = 0;
    std::shared_ptr<BWProject> project = std::make_shared<BWProject>();
    bw::ui::ScriptedUi ui;
    bw::ui::CurrentScope scope{ui};
};

std::shared_ptr<BWVideo> serviceVideo(const QString &id)
{
    auto video = std::make_shared<BWVideo>();
    video->setIsYouTube(true);
    video->setVideoFile(id);
    return video;
}

} // namespace

TEST_F(VideoPages, ALocalVideoIsCheckedThenCopiedOrConverted)
{
    const QString clip = clipPath(Clip::SilentMp4);
    auto video = std::make_shared<BWVideo>();
    video->setVideoFile(QFileInfo(clip).absolutePath() + QStringLiteral("/gone.mp4"));
    {
        auto r = request(video, false);
        BWPropertyEditorDialog dialog(r);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Video Properties"));
        EXPECT_FALSE(dialog.actionView()->isVisible());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("fileInput"));
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(ui.alerts().last().messageText, QStringLiteral("Please select a valid video file"));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("fileInput"));
        EXPECT_TRUE(dialog.isVisible());

        // The browse button: one file of the video types.
        ui.planOpen(QStringList{clip});
        dialog.findChild<QToolButton *>(QStringLiteral("selectFile"))->click();
        EXPECT_EQ(video->videoFile(), clip);
        EXPECT_EQ(ui.openPanels().last().allowedExtensions.first(), QStringLiteral("flv"));
        EXPECT_EQ(ui.openPanels().last().allowedExtensions.size(), 24);
        EXPECT_FALSE(ui.openPanels().last().multipleSelection);

        // Conversion off: copied with its poster before the editor closes.
        dialog.findChild<QCheckBox *>(QStringLiteral("convertEnable"))->click();
        EXPECT_FALSE(video->convertEnable());
        dialog.ok();
        EXPECT_EQ(dialog.result(), 1);
    }
    const QString videos = project->path() + QStringLiteral("/assets/videos/");
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(videos + "clip.mp4"); }, 30000));
    EXPECT_EQ(readFile(videos + "clip.mp4"), readFile(clip));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(videos + "clip.jpg"); }, 30000));

    EXPECT_EQ(video->importedFile(), QStringLiteral("clip.mp4"));

    // Conversion turned on: the conversion window runs.
    auto r = request(video, false);
    BWPropertyEditorDialog dialog(r);
    dialog.findChild<QCheckBox *>(QStringLiteral("convertEnable"))->click();
    ui.planModal(0);
    dialog.ok();
    EXPECT_EQ(ui.modalWindows().last(), QStringLiteral("BWVideoConvert"));
    EXPECT_EQ(dialog.result(), 1);
}

TEST_F(VideoPages, TwoVideosOfOneNameEachKeepAndPublishTheirOwnFile)
{
    project->setPath(makeTempFolder(QStringLiteral("samename")) + QStringLiteral("/Book"));
    project->clearTemplate();
    const QString pdf = makeTempFolder(QStringLiteral("samename-pdf")) + QStringLiteral("/p.pdf");
    writeFile(pdf, makeMiniPdf({{600, 800}, {600, 800}}));
    ASSERT_TRUE(project->addDoc(pdf));
    const QString videos = project->path() + QStringLiteral("/assets/videos/");

    // Two different clips, both named clip.avi, each converted in the conversion window.
    const std::pair<Clip, QSize> sources[] = {{Clip::PatternWithSound, {160, 120}}, {Clip::LongPattern, {320, 240}}};
    for (const auto &[clip, size] : sources) {
        ASSERT_EQ(QFileInfo(clipPath(clip)).fileName(), QStringLiteral("clip.avi"));
        auto video = std::make_shared<BWVideo>();
        video->setFrame(QRectF(0.6, 0.2, 0.3, 0.3));
        auto r = request(video, false);
        BWPropertyEditorDialog dialog(r);
        ui.planOpen(QStringList{clipPath(clip)});
        dialog.findChild<QToolButton *>(QStringLiteral("selectFile"))->click();
        int converted = -1;
        ui.planModal(1, [&converted](bw::ui::ModalWindow &window) { converted = window.exec(); });
        dialog.ok();
        ASSERT_EQ(converted, 1);
        EXPECT_EQ(dialog.result(), 1);
        project->addEntity(video);
    }
    const auto first = project->videos().at(0), second = project->videos().at(1);
    EXPECT_EQ(first->importedFile(), QStringLiteral("clip.mp4"));
    EXPECT_EQ(second->importedFile(), QStringLiteral("1_clip.mp4"));
    const QByteArray firstBytes = readFile(videos + QStringLiteral("clip.mp4"));
    const QByteArray secondBytes = readFile(videos + QStringLiteral("1_clip.mp4"));
    ASSERT_FALSE(firstBytes.isEmpty());
    ASSERT_FALSE(secondBytes.isEmpty());
    EXPECT_NE(firstBytes, secondBytes);
    EXPECT_EQ(streamOf(probe(videos + QStringLiteral("1_clip.mp4")), QStringLiteral("video"))[QStringLiteral("width")]
                  .toInt(),
              320);

    // Each shows its own poster, publishes its own bytes, and keeps its files through a save.
    const auto check = [&](BWProject &book, const char *when) {
        for (size_t k = 0; k < 2; ++k)
            EXPECT_EQ(QImageReader(videoPosterPath(book, *book.videos().at(k))).size(), sources[k].second) << when << k;
        BWFlashVideoExport step(&book);
        ASSERT_TRUE(step.doExport()) << step.error().toStdString();
        const QByteArray xml = readFile(book.path() + QStringLiteral("/template/data/videos.xml"));
        EXPECT_LT(xml.indexOf("url=\"content/videos/clip.mp4\""), xml.indexOf("url=\"content/videos/1_clip.mp4\""))
            << when << xml.constData();
        const QString content = book.path() + QStringLiteral("/template/content/videos/");
        EXPECT_EQ(readFile(content + QStringLiteral("clip.mp4")), firstBytes) << when;
        EXPECT_EQ(readFile(content + QStringLiteral("1_clip.mp4")), secondBytes) << when;
    };
    check(*project, "imported");
    writeFile(videos + QStringLiteral("2_clip.mp4"), "named by nobody");
    const QString folder = QFileInfo(project->path()).absolutePath();
    ASSERT_TRUE(project->saveDocument(folder + QStringLiteral("/Book.bwp"), false));
    EXPECT_EQ(QDir(videos).entryList(QDir::Files, QDir::Name),
              (QStringList{"1_clip.jpg", "1_clip.mp4", "clip.jpg", "clip.mp4"}));

    // Saved elsewhere and opened from there, with the first folder gone.
    const QString elsewhere = makeTempFolder(QStringLiteral("samename-moved")) + QStringLiteral("/Moved.bwp");
    ASSERT_TRUE(project->saveDocument(elsewhere, true));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    auto reopened = std::make_shared<BWProject>();
    BWShare::setProject(reopened);
    ASSERT_TRUE(reopened->openDocument(elsewhere));
    ASSERT_EQ(reopened->videos().size(), 2u);
    EXPECT_EQ(reopened->videos().at(1)->importedFile(), QStringLiteral("1_clip.mp4"));
    EXPECT_EQ(reopened->videos().at(1)->videoFile(), reopened->path() + QStringLiteral("/assets/videos/1_clip.mp4"));
    reopened->clearTemplate();
    check(*reopened, "reopened");
}

TEST_F(VideoPages, ASecondOkOnAnUnchangedVideoBringsNothingInAgain)
{
    project->setPath(makeTempFolder(QStringLiteral("oktwice")) + QStringLiteral("/Book"));
    const QString videos = project->path() + QStringLiteral("/assets/videos/");
    const QString clip = clipPath(Clip::PatternWithSound);
    auto video = std::make_shared<BWVideo>();
    auto r = request(video, false);
    BWPropertyEditorDialog dialog(r);
    ui.planOpen(QStringList{clip});
    dialog.findChild<QToolButton *>(QStringLiteral("selectFile"))->click();
    int converted = -1;
    ui.planModal(1, [&converted](bw::ui::ModalWindow &window) { converted = window.exec(); });
    dialog.ok();
    ASSERT_EQ(converted, 1);
    const qsizetype windows = ui.modalWindows().size();
    const QStringList imported{"clip.jpg", "clip.mp4"};
    ASSERT_EQ(QDir(videos).entryList(QDir::Files, QDir::Name), imported);

    // The same page asked again, and the page opened anew: nothing is converted again.
    EXPECT_TRUE(dialog.propertyView()->validateInput());
    {
        auto again = request(video, false);
        BWPropertyEditorDialog second(again);
        second.ok();
        EXPECT_EQ(second.result(), 1);
    }
    EXPECT_EQ(ui.modalWindows().size(), windows);
    EXPECT_EQ(QDir(videos).entryList(QDir::Files, QDir::Name), imported);
    EXPECT_EQ(video->importedFile(), QStringLiteral("clip.mp4"));

    // Another conversion choice brings the file in again: now copied as it is, beside the conversion.
    {
        auto again = request(video, false);
        BWPropertyEditorDialog third(again);
        third.findChild<QCheckBox *>(QStringLiteral("convertEnable"))->click();
        third.ok();
    }
    EXPECT_EQ(ui.modalWindows().size(), windows);
    EXPECT_EQ(QFileInfo(video->importedFile()).suffix(), QStringLiteral("avi"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(video->importedPath()) == readFile(clip); }, 5000));

    // A recorded file that has gone is brought in again.
    video->setConvertEnable(true);
    video->setImportedFile(videos + QStringLiteral("clip.mp4"));
    QFile::remove(videos + QStringLiteral("clip.mp4"));
    {
        auto again = request(video, false);
        BWPropertyEditorDialog fourth(again);
        ui.planModal(1, [](bw::ui::ModalWindow &window) { window.exec(); });
        fourth.ok();
    }
    EXPECT_EQ(ui.modalWindows().size(), windows + 1);
    EXPECT_TRUE(QFileInfo(video->importedPath()).isFile());
}

TEST_F(VideoPages, AServiceVideoIsCheckedBeforeTheEditorCloses)
{
    { // OK starts the check and the check's success closes the editor.
        plan(kKnown);
        auto r = request(serviceVideo(kId), false);
        BWPropertyEditorDialog dialog(r);
        dialog.show();
        EXPECT_FALSE(dialog.findChild<QProgressBar *>(QStringLiteral("checkYouTubeProgress"))->isVisible());
        dialog.ok();
        EXPECT_TRUE(dialog.isVisible());
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("checkYouTubeButton"));
        EXPECT_EQ(button->text(), QStringLiteral("Stop Checking"));
        EXPECT_TRUE(dialog.findChild<QLineEdit *>(QStringLiteral("fileInput"))->isReadOnly());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_TRUE(ui.alerts().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(project->path() + "/assets/youtube/" + kId + ".jpg"));
    }
    { // A failing check shows the alert and keeps the editor; "Check" then confirms, opens the
        // watch page, and closes the editor as OK would.
        plan(kUnknown);
        auto r = request(serviceVideo(kId), false);
        BWPropertyEditorDialog dialog(r);
        dialog.show();
        dialog.ok();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.alerts().isEmpty(); }, 10000));
        EXPECT_EQ(ui.alerts().last().messageText,
                  QStringLiteral("Invalid video ID. Please input a valid 11-character YouTube ID"));
        EXPECT_TRUE(dialog.isVisible());
        plan(kKnown);
        dialog.findChild<QPushButton *>(QStringLiteral("checkYouTubeButton"))->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
        EXPECT_EQ(dialog.result(), 1);
    }
    { // "Check" alone confirms and opens the watch page; OK then closes at once.
        plan(kKnown);
        auto r = request(serviceVideo(kId), false);
        BWPropertyEditorDialog dialog(r);
        dialog.show();
        dialog.findChild<QPushButton *>(QStringLiteral("checkYouTubeButton"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.openedUrls().isEmpty(); }, 10000));
        EXPECT_EQ(ui.openedUrls().last(), QStringLiteral("http://127.0.0.1:%1/watch?v=%2").arg(port).arg(kId));
        EXPECT_TRUE(dialog.isVisible());
        dialog.ok();
        EXPECT_FALSE(dialog.isVisible());
    }
    { // "Stop Checking" is at once; the stopped check's answer is dropped.
        plan(kUnknown, 1.0);
        const int alerts = int(ui.alerts().size());
        const int urls = int(ui.openedUrls().size());
        auto r = request(serviceVideo(kId), false);
        BWPropertyEditorDialog dialog(r);
        dialog.show();
        auto *button = dialog.findChild<QPushButton *>(QStringLiteral("checkYouTubeButton"));
        button->click();
        EXPECT_EQ(button->text(), QStringLiteral("Stop Checking"));
        button->click();
        EXPECT_EQ(button->text(), QStringLiteral("Check"));
        EXPECT_FALSE(dialog.findChild<QLineEdit *>(QStringLiteral("fileInput"))->isReadOnly());
        // The service answers after a second: nothing may come of it once that time is past.
        QTest::qWait(1300);
        EXPECT_EQ(ui.alerts().size(), alerts);
        EXPECT_EQ(ui.openedUrls().size(), urls);
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST_F(VideoPages, ThePlayVideoActionTakesAFileAddressOrId)
{
    const QString clip = clipPath(Clip::PatternWithSound);
    auto action = std::make_shared<BWPlayVideoAction>();
    auto link = std::make_shared<BWLink>();
    link->setAction(action);
    auto r = request(link, true);
    BWPropertyEditorDialog dialog(r);
    dialog.show();
    ASSERT_EQ(dialog.actionView()->actionList()->currentIndex(), 4);
    ASSERT_EQ(dialog.actionView()->actionView()->objectName(), QStringLiteral("BWPlayVideoActionView"));
    auto *page = dialog.actionView()->actionView();
    auto *field = page->findChild<QLineEdit *>(QStringLiteral("fileInput"));
    auto *browse = page->findChild<QToolButton *>(QStringLiteral("openFile"));

    // The conversion is quit: the size and the copy are taken, the address stays.
    ui.planOpen(QStringList{clip});
    ui.planModal(0);
    browse->click();
    EXPECT_EQ(ui.modalWindows().last(), QStringLiteral("BWVideoConvert"));
    EXPECT_EQ(action->videoURL(), QString(""));
    EXPECT_EQ(action->width(), 160u);
    EXPECT_EQ(action->height(), 120u);
    EXPECT_EQ(action->assetsPath(), project->path() + QStringLiteral("/assets/clip.avi"));
    // Converted to the end: the action names the file.
    ui.planOpen(QStringList{clip});
    ui.planModal(1);
    browse->click();
    EXPECT_EQ(action->videoURL(), clip);
    EXPECT_EQ(field->text(), clip);

    // An address is taken as it is; an empty one is refused.
    auto *type = page->findChild<QComboBox *>(QStringLiteral("typeView"));
    type->setCurrentIndex(1);
    EXPECT_EQ(action->type(), 1);
    field->clear();
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_TRUE(page->validateInput());
    field->clear();
    action->setVideoURL(QString());
    EXPECT_FALSE(page->validateInput());
    EXPECT_EQ(ui.alerts().last().messageText, QStringLiteral("Please input video URL"));

    // An id: OK checks it first and the check's success closes the editor.
    type->setCurrentIndex(2);
    EXPECT_EQ(action->type(), 2);
    EXPECT_TRUE(page->findChild<QLabel *>(QStringLiteral("sourceExplainText"))
                    ->text()
                    .startsWith("Please input an 11-character"));
    QTest::keyClicks(field, kId);
    plan(kKnown);
    dialog.ok();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(page->findChild<QProgressBar *>(QStringLiteral("checkingProgress"))->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(action->videoURL(), kId);
}

TEST_F(VideoPages, APlayedVideoRecordsTheNameItsConversionGot)
{
    project->setPath(makeTempFolder(QStringLiteral("playsame")) + QStringLiteral("/Book"));
    const QString videos = project->path() + QStringLiteral("/assets/videos/");
    writeFile(videos + QStringLiteral("clip.mp4"), "another video of that name");
    writeFile(videos + QStringLiteral("clip.jpg"), "its poster");
    auto action = std::make_shared<BWPlayVideoAction>();
    auto link = std::make_shared<BWLink>();
    link->setAction(action);
    auto r = request(link, true);
    BWPropertyEditorDialog dialog(r);
    auto *page = dialog.actionView()->actionView();
    ui.planOpen(QStringList{clipPath(Clip::PatternWithSound)});
    int converted = -1;
    ui.planModal(1, [&converted](bw::ui::ModalWindow &window) { converted = window.exec(); });
    page->findChild<QToolButton *>(QStringLiteral("openFile"))->click();
    ASSERT_EQ(converted, 1);
    EXPECT_EQ(action->convertedFile(), QStringLiteral("1_clip.mp4"));
    EXPECT_EQ(streamOf(probe(action->convertedPath()), QStringLiteral("video"))[QStringLiteral("width")].toInt(), 160);
    EXPECT_EQ(readFile(videos + QStringLiteral("clip.mp4")), "another video of that name");

    // A file typed in by hand was not converted: the record goes.
    QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("fileInput")), QStringLiteral("x"));
    EXPECT_TRUE(action->convertedFile().isNull());
}

TEST_F(VideoPages, AnIdThatCannotBeOneAsksNothingOfTheService)
{
    EXPECT_EQ(bw::props::videoWatchAddress(QStringLiteral("a&b=c")),
              QStringLiteral("http://127.0.0.1:%1/watch?v=a%26b%3Dc").arg(port));
    service->plan({}, {});
    bw::props::VideoIdCheck check;
    std::optional<bw::props::VideoIdAnswer> answer;
    QObject::connect(&check, &bw::props::VideoIdCheck::finished, [&](bw::props::VideoIdAnswer a) { answer = a; });
    check.start(QStringLiteral("../../etc/x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    EXPECT_EQ(*answer, bw::props::VideoIdAnswer::Invalid);
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(VideoPages, WithoutAKeyTheCheckSaysSoAndTheUserGivesOne)
{
    BWGlobalConfig::getInstance()->setWebVideoKey(QString());
    const QStringList before = service->requests();
    auto r = request(serviceVideo(kId), false);
    BWPropertyEditorDialog dialog(r);
    dialog.show();
    dialog.ok();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.alerts().isEmpty(); }, 10000));
    EXPECT_EQ(ui.alerts().last().messageText, QStringLiteral("No YouTube data key is set"));
    EXPECT_EQ(ui.alerts().last().informativeText, bw::props::missingVideoKeyInformative());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(service->requests(), before) << "nothing is asked of the service without a key";

    // The key given on the page is kept (in the credential store, not in user.cfg) and used.
    auto *keyField = dialog.findChild<QLineEdit *>(QStringLiteral("webVideoKey"));
    ASSERT_TRUE(keyField);
    EXPECT_EQ(keyField->echoMode(), QLineEdit::Password);
    keyField->setText(kKey);
    emit keyField->editingFinished();
    EXPECT_EQ(BWGlobalConfig::getInstance()->webVideoKey(), kKey);
    EXPECT_EQ(bw::credentials::lookup(QStringLiteral("web video key"), BWGlobalConfig::pathForConfig()), kKey);
    EXPECT_FALSE(readFile(BWGlobalConfig::pathForConfig()).contains(kKey.toUtf8()));
    plan(kKnown);
    dialog.ok();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 10000));
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(service->requests().last().startsWith(QStringLiteral("/vi/")));
    EXPECT_TRUE(service->requests().at(service->requests().size() - 2).endsWith(QStringLiteral("&key=") + kKey));
}

TEST_F(VideoPages, AFileThatIsNoPlayableVideoIsRefusedAndNothingIsAdded)
{
    project->setPath(makeTempFolder(QStringLiteral("refuse")) + QStringLiteral("/Book"));
    QDir().mkpath(project->path() + QStringLiteral("/assets"));
    const QString folder = makeTempFolder(QStringLiteral("refused"));
    writeFile(folder + QStringLiteral("/clip.mp4"), "These are my notes, not a video.\n");
    writeFile(folder + QStringLiteral("/empty.mp4"), "");
    const QStringList files = {folder + QStringLiteral("/clip.mp4"), folder + QStringLiteral("/empty.mp4"),
                               clipPath(Clip::SoundOnlyMp4)};
    const auto assets = [&] {
        return QDir(project->path() + QStringLiteral("/assets"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    for (const QString &file : files) {
        for (bool convert : {true, false}) {
            SCOPED_TRACE(file.toStdString() + (convert ? " converted" : " copied"));
            auto video = std::make_shared<BWVideo>();
            video->setVideoFile(file);
            video->setConvertEnable(convert);
            auto r = request(video, false);
            BWPropertyEditorDialog dialog(r);
            dialog.show();
            const int windows = int(ui.modalWindows().size());
            dialog.ok();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(ui.alerts().last().messageText, QStringLiteral("Please select a valid video file"));
            EXPECT_TRUE(ui.alerts().last().informativeText.startsWith(
                QStringLiteral("\u201c%1\u201d is not a video that can be played: ").arg(QFileInfo(file).fileName())));
            EXPECT_EQ(ui.modalWindows().size(), windows) << "no conversion window";
            EXPECT_TRUE(video->importedFile().isNull());
        }
    }
    // The play-video action takes nothing of such a file either.
    auto action = std::make_shared<BWPlayVideoAction>();
    auto link = std::make_shared<BWLink>();
    link->setAction(action);
    auto r = request(link, true);
    BWPropertyEditorDialog dialog(r);
    dialog.show();
    ui.planOpen(QStringList{files.first()});
    dialog.actionView()->actionView()->findChild<QToolButton *>(QStringLiteral("openFile"))->click();
    EXPECT_EQ(ui.alerts().last().messageText, QStringLiteral("Please select a valid video file"));
    EXPECT_TRUE(action->assetsPath().isEmpty());
    EXPECT_EQ(action->width(), 0u);
    // Nothing started, so there is nothing to wait for; a moment shows no copy turns up late.
    QTest::qWait(300);
    EXPECT_EQ(assets(), QStringList()) << "nothing was added to the assets";
}
