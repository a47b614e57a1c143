#include "import/videoimport.h"

#include "import/clips.h"
#include "import/importtesting.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/log.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>

using namespace bw::test;

namespace {

struct EndRecorder : BWVideoImportDelegate
{
    std::optional<bool> result;
    int calls = 0;
    void importEnd(bool succeeded) override
    {
        result = succeeded;
        ++calls;
    }
};

// The temporary files that an import leaves while it runs.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

class VideoImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        project = makeCurrentProject(QStringLiteral("video"));
        QDir().mkpath(project->path() + QStringLiteral("/assets"));
        videos = project->path() + QStringLiteral("/assets/videos");
    }
    void TearDown() override { BWShare::setProject(nullptr); }

    // A copy of a clip under another name, in a folder of its own.
    QString copyOf(Clip clip, const QString &name)
    {
        const QString path = makeTempFolder(QStringLiteral("src")) + QLatin1Char('/') + name;
        QFile::copy(clipPath(clip), path);
        return path;
    }

    std::shared_ptr<BWProject> project;
    QString videos;
};

} // namespace

TEST_F(VideoImportTest, TheProbeReadsContainerSizeAndDuration)
{
    const QString notVideo = makeTempFolder(QStringLiteral("nv")) + QStringLiteral("/notes.mov");
    writeFile(notVideo, "not a video at all");
    struct Case
    {
        QString path;
        QString container;
        quint32 width, height;
        float duration;
        bool convert;
    };
    const Case cases[] = {
        {clipPath(Clip::PatternWithSound), "avi", 160, 120, 1.0f, true},
        {clipPath(Clip::SilentMp4), "mov,mp4,m4a,3gp,3g2,mj2", 176, 144, 1.0f, true},
        {clipPath(Clip::OddSize), "matroska,webm", 160, 120, 1.0f, true},
        {clipPath(Clip::Coded1088), "mov,mp4,m4a,3gp,3g2,mj2", 1920, 1080, 0.4f, true},
        {copyOf(Clip::PatternWithSound, QStringLiteral("Fériés 映像 #1.avi")), "avi", 160, 120, 1.0f, true},
        {clipPath(Clip::SoundOnly), "", 0, 0, 0, false},
        {notVideo, "", 0, 0, 0, false},
        {notVideo + QStringLiteral(".missing"), "", 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        BWVideoImport import;
        import.setSource(c.path);
        EXPECT_EQ(import.encoderName(), c.container);
        EXPECT_EQ(import.width(), c.width);
        EXPECT_EQ(import.height(), c.height);
        EXPECT_NEAR(import.duration(), c.duration, 0.1);
        EXPECT_EQ(import.isNeedConvert(), c.convert);
    }
}

TEST_F(VideoImportTest, ConvertsIntoTheAssetsWithPosterAndProgress)
{
    const QString source = copyOf(Clip::LongPattern, QStringLiteral("Holiday.mov.avi"));
    BWVideoImport import;
    import.setSource(source);
    ASSERT_TRUE(import.isNeedConvert());
    import.setDest(videos + QStringLiteral("/Holiday.mov.mp4"));
    EndRecorder end;
    import.setDelegate(&end);
    std::vector<float> progress;
    QObject::connect(
        &import, &BWVideoImport::progressReported, &import, [&](float p) { progress.push_back(p); },
        Qt::DirectConnection);
    ASSERT_TRUE(import.doImport());
    EXPECT_FALSE(import.doImport()) << "one import at a time";
    ASSERT_TRUE(waitFor([&] { return end.result.has_value(); }));
    EXPECT_TRUE(*end.result);
    EXPECT_EQ(import.dest(), videos + QStringLiteral("/Holiday.mov.mp4"));

    const QJsonObject probed = probe(import.dest());
    EXPECT_EQ(streamOf(probed, "video").value("codec_name").toString(), "h264");
    EXPECT_EQ(streamOf(probed, "audio").value("codec_name").toString(), "aac");
    EXPECT_EQ(QImageReader(videos + QStringLiteral("/Holiday.mov.jpg")).size(), QSize(320, 240));
    EXPECT_EQ(leftovers(videos), QStringList());

    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(import.progress(), 1.0f);
    for (float p : progress)
        EXPECT_TRUE(p >= 0 && p <= 1) << p;

    // The delegate hears once, and not before the 0.2 second pause.
    QCoreApplication::processEvents();
    EXPECT_EQ(end.calls, 1);
}

TEST_F(VideoImportTest, ClipsFromPhonesCamerasAndOtherProgramsConvertUprightAndWhole)
{
    struct Case
    {
        Clip clip;
        int width, height; // as shown upright, made even
        double seconds;
        int frames; // at 25 per second; -1: not counted
        bool sound;
    };
    const Case cases[] = {
        {Clip::Portrait90, 180, 320, 1.0, 25, true},    {Clip::Portrait270, 180, 320, 1.0, 25, true},
        {Clip::UltraHd, 3840, 2160, 0.2, 5, true},      {Clip::TenBit, 320, 240, 1.0, 25, false},
        {Clip::VariableRate, 320, 240, 1.0, 25, false}, {Clip::Vp9WebM, 320, 240, 1.0, 25, true},
        {Clip::Odd1279, 1278, 718, 0.5, -1, true},      {Clip::SilentMp4, 176, 144, 1.0, 25, false},
        {Clip::OddSize, 160, 120, 1.0, 25, false},
    };
    int k = 0;
    for (const Case &c : cases) {
        const QString source = clipPath(c.clip);
        ASSERT_FALSE(source.isEmpty());
        SCOPED_TRACE(source.toStdString());
        BWVideoImport import;
        import.setSource(source);
        ASSERT_TRUE(import.isNeedConvert()) << import.problem().toStdString();
        EXPECT_EQ(import.width(), quint32(c.width));
        EXPECT_EQ(import.height(), quint32(c.height));
        import.setDest(videos + QStringLiteral("/clip%1.mp4").arg(k++));
        EndRecorder end;
        import.setDelegate(&end);
        ASSERT_TRUE(import.doImport());
        ASSERT_TRUE(waitFor([&] { return end.result.has_value(); }, 240000));
        ASSERT_TRUE(*end.result) << import.error().toStdString();
        EXPECT_EQ(import.warning(), QString());

        const QJsonObject probed = probe(import.dest());
        const QJsonObject video = streamOf(probed, "video");
        EXPECT_EQ(video.value("codec_name").toString(), "h264");
        EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
        EXPECT_EQ(video.value("width").toInt(), c.width);
        EXPECT_EQ(video.value("height").toInt(), c.height);
        EXPECT_FALSE(video.contains("side_data_list")) << "the pictures are upright: nothing asks to turn them";
        if (c.frames > 0) {
            EXPECT_EQ(video.value("nb_frames").toString().toInt(), c.frames) << "every frame is kept";
        }
        EXPECT_NEAR(probed.value("format").toObject().value("duration").toString().toDouble(), c.seconds, 0.08);
        EXPECT_EQ(streamOf(probed, "audio").value("codec_name").toString(), c.sound ? "aac" : "");
        EXPECT_EQ(QImageReader(BWVideoImport::posterPathFor(import.dest())).size(), QSize(c.width, c.height));
    }
}

TEST_F(VideoImportTest, APhonesPortraitVideoIsShownAsThePhoneShowsIt)
{
    // The pattern as the phone's user saw it, and turned upside down.
    const QByteArray upright = patternPicture(180, 320);
    QByteArray upsideDown = upright;
    std::reverse(upsideDown.begin(), upsideDown.end());
    ASSERT_EQ(upright.size(), 180 * 320);
    for (Clip clip : {Clip::Portrait90, Clip::Portrait270}) {
        BWVideoImport import;
        import.setSource(clipPath(clip));
        import.setDest(videos + QStringLiteral("/phone.mp4"));
        EndRecorder end;
        import.setDelegate(&end);
        ASSERT_TRUE(import.doImport());
        ASSERT_TRUE(waitFor([&] { return end.result.has_value(); }));
        ASSERT_TRUE(*end.result);
        for (const QString &made : {import.dest(), BWVideoImport::posterPathFor(import.dest())}) {
            SCOPED_TRACE(made.toStdString());
            const QByteArray first = firstPicture(made, 180, 320);
            EXPECT_LT(meanDifference(first, upright), 12.0);
            EXPECT_GT(meanDifference(first, upsideDown), 3 * meanDifference(first, upright));
        }
        QFile::remove(import.dest());
        QFile::remove(BWVideoImport::posterPathFor(import.dest()));
    }
}

TEST_F(VideoImportTest, ProgressIsSecondsOverTheDurationClamped)
{
    const QString source = clipPath(Clip::LongPattern);
    BWVideoImport import;
    import.setSource(source);
    ASSERT_NEAR(import.duration(), 4.0f, 0.01f);
    const std::pair<float, float> cases[] = {{2.0f, 0.5f}, {0.01f, 0.0025f}, {5.0f, 1.0f}, {1e10f, 0.0f}};
    for (const auto &[seconds, expected] : cases) {
        import.reportProgress(seconds);
        EXPECT_FLOAT_EQ(import.progress(), expected) << seconds;
    }
    import.endConvert();
    EXPECT_EQ(import.progress(), 1.0f);
    import.beginConvert();
    EXPECT_EQ(import.progress(), 0.0f);

    BWVideoImport unknown; // nothing probed: no duration
    unknown.reportProgress(3.0f);
    EXPECT_EQ(unknown.progress(), 0.0f);
}

TEST_F(VideoImportTest, CopiesWhenNoConversionIsWanted)
{
    const QString source = copyOf(Clip::SilentMp4, QStringLiteral("kept.mp4"));
    BWVideoImport import;
    import.setSource(source);
    import.setIsNeedConvert(false);
    import.setDest(videos + QStringLiteral("/kept.mp4"));
    EndRecorder end;
    import.setDelegate(&end);
    ASSERT_TRUE(import.doImport());
    ASSERT_TRUE(waitFor([&] { return end.result.has_value(); }));
    EXPECT_TRUE(*end.result);
    EXPECT_EQ(readFile(import.dest()), readFile(source));
    EXPECT_TRUE(QFileInfo::exists(BWVideoImport::posterPathFor(import.dest())));
}

TEST_F(VideoImportTest, AFileThatIsNoPlayableVideoIsRefusedAtOnce)
{
    const QString folder = makeTempFolder(QStringLiteral("notvideo"));
    writeFile(folder + QStringLiteral("/text.mp4"), "These are my notes, not a video.\n");
    writeFile(folder + QStringLiteral("/empty.mp4"), "");
    // Cut in the middle after its index in front was written: the index names what is gone.
    const QByteArray whole = readFile(clipPath(Clip::IndexFirstMp4));
    writeFile(folder + QStringLiteral("/cut.mp4"), whole.left(whole.size() / 2));
    struct Case
    {
        QString path;
        QString problem;
    };
    const Case cases[] = {
        {folder + QStringLiteral("/text.mp4"), QStringLiteral("it is no video file that can be read")},
        {folder + QStringLiteral("/empty.mp4"), QStringLiteral("the file is empty")},
        {folder + QStringLiteral("/cut.mp4"),
         QStringLiteral("the file is cut short: it ends before the pictures its index names")},
        {clipPath(Clip::SoundOnlyMp4), QStringLiteral("it holds sound only, no picture")},
        {clipPath(Clip::SoundOnly), QStringLiteral("it holds sound only, no picture")},
    };
    for (const Case &c : cases) {
        for (bool convert : {true, false}) {
            SCOPED_TRACE(c.path.toStdString() + (convert ? " converted" : " copied"));
            BWVideoImport import;
            import.setSource(c.path);
            EXPECT_FALSE(import.isNeedConvert());
            EXPECT_EQ(import.width(), 0u);
            const QString message = QStringLiteral("\u201c%1\u201d is not a video that can be played: %2.")
                                        .arg(QFileInfo(c.path).fileName(), c.problem);
            EXPECT_EQ(import.problem(), message);
            import.setIsNeedConvert(convert);
            import.setDest(videos + QStringLiteral("/clip.mp4"));
            EndRecorder end;
            import.setDelegate(&end);
            EXPECT_FALSE(import.doImport());
            EXPECT_EQ(import.error(), message);
            EXPECT_FALSE(import.isRunning());
        }
    }
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(QFileInfo::exists(videos)) << "nothing was added to the assets";
}

TEST_F(VideoImportTest, AConversionMuchShorterThanItsSourceEndsInAWarning)
{
    // Cut after its header, which says 4 seconds; no index names the pictures that are gone.
    const QByteArray whole = readFile(clipPath(Clip::LongMatroska));
    const QString source = makeTempFolder(QStringLiteral("cut")) + QStringLiteral("/cut.mkv");
    writeFile(source, whole.left(whole.size() / 2));
    bw::log::Capture log;
    BWVideoImport import;
    import.setSource(source);
    ASSERT_TRUE(import.isNeedConvert()) << import.problem().toStdString();
    EXPECT_NEAR(import.duration(), 4.0, 0.05);
    import.setDest(videos + QStringLiteral("/cut.mp4"));
    EndRecorder end;
    import.setDelegate(&end);
    ASSERT_TRUE(import.doImport());
    ASSERT_TRUE(waitFor([&] { return end.result.has_value(); }));
    EXPECT_TRUE(*end.result);
    const double converted = probe(import.dest()).value("format").toObject().value("duration").toString().toDouble();
    EXPECT_LT(converted, 3.0);
    // Both durations named, as the converted file and the source's header give them.
    static const QRegularExpression said(QStringLiteral(
        "^The converted video plays (\\d+\\.\\d\\d) s, but \u201ccut\\.mkv\u201d says it plays (\\d+\\.\\d\\d) s: "
        "the source may be damaged or cut short\\.$"));
    const QString warning = import.warning();
    const QRegularExpressionMatch match = said.match(warning);
    ASSERT_TRUE(match.hasMatch()) << warning.toStdString();
    EXPECT_NEAR(match.captured(1).toDouble(), converted, 0.05);
    EXPECT_NEAR(match.captured(2).toDouble(), 4.0, 0.05);
    EXPECT_TRUE(log.contains(warning));

    // A whole clip converts without one.
    BWVideoImport whole4;
    whole4.setSource(clipPath(Clip::LongMatroska));
    whole4.setDest(videos + QStringLiteral("/whole.mp4"));
    EndRecorder wholeEnd;
    whole4.setDelegate(&wholeEnd);
    ASSERT_TRUE(whole4.doImport());
    ASSERT_TRUE(waitFor([&] { return wholeEnd.result.has_value(); }));
    EXPECT_EQ(whole4.warning(), QString());
}

TEST_F(VideoImportTest, NeitherTheSourceNorAnotherVideoOfThatNameIsOverwritten)
{
    auto importOnce = [&](const QString &source, bool convert) {
        BWVideoImport import;
        import.setSource(source);
        import.setIsNeedConvert(convert);
        import.setDest(videos + QLatin1Char('/') + QFileInfo(source).completeBaseName()
                       + (convert ? QStringLiteral(".mp4") : QLatin1Char('.') + QFileInfo(source).suffix()));
        EndRecorder end;
        import.setDelegate(&end);
        EXPECT_TRUE(import.doImport());
        EXPECT_TRUE(waitFor([&] { return end.result.has_value(); }));
        EXPECT_TRUE(end.result.value_or(false));
        return import.dest();
    };
    // Two different files of the same name.
    const QString first = copyOf(Clip::PatternWithSound, QStringLiteral("clip.avi"));
    const QString second = copyOf(Clip::LongPattern, QStringLiteral("clip.avi"));
    EXPECT_EQ(importOnce(first, true), videos + QStringLiteral("/clip.mp4"));
    const QByteArray firstVideo = readFile(videos + QStringLiteral("/clip.mp4"));
    const QByteArray firstPoster = readFile(videos + QStringLiteral("/clip.jpg"));
    EXPECT_EQ(importOnce(second, true), videos + QStringLiteral("/1_clip.mp4"));
    EXPECT_EQ(readFile(videos + QStringLiteral("/clip.mp4")), firstVideo);
    EXPECT_EQ(readFile(videos + QStringLiteral("/clip.jpg")), firstPoster);
    EXPECT_EQ(QImageReader(videos + QStringLiteral("/1_clip.jpg")).size(), QSize(320, 240));

    // The converted file imported again converts into a new name and keeps its source.
    EXPECT_EQ(importOnce(videos + QStringLiteral("/clip.mp4"), true), videos + QStringLiteral("/2_clip.mp4"));
    EXPECT_EQ(readFile(videos + QStringLiteral("/clip.mp4")), firstVideo);

    // A copy: the assets file itself, or the same bytes again, stays where it is.
    EXPECT_EQ(importOnce(videos + QStringLiteral("/1_clip.mp4"), false), videos + QStringLiteral("/1_clip.mp4"));
    const QString again = makeTempFolder(QStringLiteral("again")) + QStringLiteral("/1_clip.mp4");
    QFile::copy(videos + QStringLiteral("/1_clip.mp4"), again);
    EXPECT_EQ(importOnce(again, false), videos + QStringLiteral("/1_clip.mp4"));
    EXPECT_EQ(leftovers(videos), QStringList());
}

TEST_F(VideoImportTest, ImportsRunningAtOnceNeverShareADestination)
{
    // The conversion's file appears only at its end; a copy of another file of that name
    // started meanwhile must not take the same name.
    BWVideoImport converting;
    converting.setSource(copyOf(Clip::LongPattern, QStringLiteral("clip.avi")));
    converting.setDest(videos + QStringLiteral("/clip.mp4"));
    EndRecorder convertEnd;
    converting.setDelegate(&convertEnd);
    ASSERT_TRUE(converting.doImport());
    BWVideoImport copying;
    copying.setSource(copyOf(Clip::SilentMp4, QStringLiteral("clip.mp4")));
    copying.setIsNeedConvert(false);
    copying.setDest(videos + QStringLiteral("/clip.mp4"));
    EndRecorder copyEnd;
    copying.setDelegate(&copyEnd);
    ASSERT_TRUE(copying.doImport());
    EXPECT_EQ(converting.dest(), videos + QStringLiteral("/clip.mp4"));
    EXPECT_EQ(copying.dest(), videos + QStringLiteral("/1_clip.mp4"));
    ASSERT_TRUE(waitFor([&] { return convertEnd.result.has_value() && copyEnd.result.has_value(); }));
    EXPECT_EQ(readFile(videos + QStringLiteral("/1_clip.mp4")), readFile(clipPath(Clip::SilentMp4)));
    EXPECT_EQ(
        streamOf(probe(videos + QStringLiteral("/clip.mp4")), QStringLiteral("video"))[QStringLiteral("width")].toInt(),
        320);
}

TEST_F(VideoImportTest, StopInTheMiddleLeavesNoVideoAndReportsNothing)
{
    QDir().mkpath(videos);
    writeFile(videos + QStringLiteral("/clip.mp4"), "earlier asset");
    BWVideoImport import;
    import.setSource(clipPath(Clip::LongPattern));
    import.setDest(videos + QStringLiteral("/clip.mp4"));
    EndRecorder end;
    import.setDelegate(&end);
    std::atomic<bool> converting{false};
    QObject::connect(
        &import, &BWVideoImport::progressReported, &import, [&](float) { converting = true; }, Qt::DirectConnection);
    ASSERT_TRUE(import.doImport());
    const QString dest = import.dest();
    EXPECT_EQ(dest, videos + QStringLiteral("/1_clip.mp4"));
    ASSERT_TRUE(waitFor([&] { return converting.load(); }));
    import.stop();
    EXPECT_FALSE(import.isRunning());
    ASSERT_TRUE(waitFor([&] { return leftovers(videos).isEmpty(); }));
    waitFor([] { return false; }, 500);
    EXPECT_FALSE(end.result.has_value()) << "a stopped import reports no end";
    EXPECT_FALSE(QFileInfo::exists(dest));
    EXPECT_EQ(readFile(videos + QStringLiteral("/clip.mp4")), "earlier asset");
    EXPECT_TRUE(QFileInfo::exists(videos + QStringLiteral("/1_clip.jpg"))) << "the poster was complete";
}

TEST_F(VideoImportTest, FailuresAreReportedAsFailures)
{
    // A destination folder that cannot be made: a file stands where it should be.
    {
        const QString blocked = project->path() + QStringLiteral("/assets/blocked");
        writeFile(blocked, "a file");
        BWVideoImport import;
        import.setSource(clipPath(Clip::PatternWithSound));
        import.setDest(blocked + QStringLiteral("/clip.mp4"));
        EndRecorder end;
        import.setDelegate(&end);
        ASSERT_TRUE(import.doImport());
        ASSERT_TRUE(waitFor([&] { return end.result.has_value(); }));
        EXPECT_FALSE(*end.result);
        EXPECT_EQ(import.error(), QStringLiteral("cannot create the folder %1").arg(blocked));
    }
}

TEST_F(VideoImportTest, AnImportDroppedByItsCallerFinishesItsWork)
{
    const QString source = copyOf(Clip::PatternWithSound, QStringLiteral("dropped.avi"));
    {
        BWVideoImport import;
        import.setSource(source);
        import.setIsNeedConvert(false);
        import.setDest(videos + QStringLiteral("/dropped.avi"));
        ASSERT_TRUE(import.doImport());
    }
    EXPECT_TRUE(waitFor([&] { return readFile(videos + QStringLiteral("/dropped.avi")) == readFile(source); }));
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(videos + QStringLiteral("/dropped.jpg")); }));
}

TEST_F(VideoImportTest, PosterOnlyImport)
{
    const QString dest = project->path() + QStringLiteral("/assets/new/folder/Holiday.mp4");
    BWFlashVideoImport poster;
    poster.setSource(clipPath(Clip::Coded1088));
    poster.setDest(dest);
    EXPECT_TRUE(poster.doImport());
    QImageReader picture(project->path() + QStringLiteral("/assets/new/folder/Holiday.jpg"));
    EXPECT_EQ(picture.format(), QByteArray("jpeg"));
    EXPECT_EQ(picture.size(), QSize(1920, 1080));

    // No picture in the file: a failure, and the earlier poster stays.
    const QByteArray earlier = readFile(picture.fileName());
    BWFlashVideoImport none;
    none.setSource(clipPath(Clip::SoundOnly));
    none.setDest(dest);
    EXPECT_FALSE(none.doImport());
    EXPECT_FALSE(none.error().isEmpty());
    EXPECT_EQ(readFile(picture.fileName()), earlier);

    EXPECT_EQ(BWVideoImport::destPathForVideo(QStringLiteral("/somewhere/else/Holiday.mov")),
              project->path() + QStringLiteral("/assets/videos/Holiday.jpg"));
}
