/*
 * Runs whole conversions and poster grabs through bw::converter::run and checks the status, the
 * delegate's messages, the log and the files on disk. Most command lines come from the import's
 * own builders and the sources from clipPath; results are read back with ffprobe and QImageReader.
 * Recorder keeps the order of the delegate calls, which tells a finished run, closed by "end",
 * from a failed or cancelled one. Some tests start another run after a failure or a cancel, to
 * show that nothing left behind spoils it.
 */
#include "import/converter/ffmain.h"
#include "import/videofiles.h"

#include "import/clips.h"
#include "platform/log.h"
#include "support/testenv.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace bw::test;

namespace {

// The two command lines that the video import runs, as it builds them.
using bw::video::conversionArguments;
using bw::video::posterArguments;

// Keeps all calls in one list for their order, and the seconds and times beside it. It has no
// lock, so each run that may overlap another needs its own Recorder.
struct Recorder : FFVideoConvertDelegate
{
    QStringList messages;
    std::vector<float> progress;
    std::chrono::steady_clock::time_point began, ended;
    void beginConvert() override
    {
        messages << "begin";
        began = std::chrono::steady_clock::now();
    }
    void reportProgress(float seconds) override
    {
        messages << "progress";
        progress.push_back(seconds);
    }
    void endConvert() override
    {
        messages << "end";
        ended = std::chrono::steady_clock::now();
    }
};

// Hears only the end of a conversion.
struct EndOnly : FFVideoConvertDelegate
{
    // The other callbacks keep the base's bodies, so this also shows that a delegate need not
    // override them all.
    int ends = 0;
    void endConvert() override { ++ends; }
};

} // namespace

// The import's command lines are fixed: the options, their values and their order; only the
// source, the size and the output vary. A change in either is seen here.
TEST(Converter, TheImportsCommandLinesAreTheFixedOnes)
{
    // The path has a space in it: it must stay one element, without quotes, since no shell splits
    // the list.
    const QStringList poster = posterArguments("/in/clip one.avi", "/out/clip.jpg");
    EXPECT_EQ(poster, (QStringList{"", "-i", "/in/clip one.avi", "-y", "-f", "image2", "-ss", "0.001", "-vframes", "1",
                                   "/out/clip.jpg"}));

    const QStringList conversion = conversionArguments("/in/clip one.avi", "640x360", "/out/clip.mp4");
    // 47 is the empty program name, three elements for the source and -y, 21 options with their
    // values (42) and the output. It is an ASSERT because the at() calls below need that many
    // elements.
    ASSERT_EQ(conversion.size(), 47);
    EXPECT_EQ(conversion.first(), "");
    EXPECT_EQ(conversion.mid(1, 3), (QStringList{"-i", "/in/clip one.avi", "-y"}));
    EXPECT_EQ(conversion.last(), "/out/clip.mp4");
    // Every option with its value, in the order the converter applies them.
    const std::pair<const char *, const char *> options[] = {
        {"-acodec", "libfaac"},
        {"-ab", "128k"},
        {"-ar", "44100"},
        {"-vcodec", "libx264"},
        {"-b", "768k"},
        {"-r", "25"},
        {"-subq", "6"},
        {"-me_range", "32"},
        {"-trellis", "2"},
        {"-chromaoffset", "-2"},
        {"-nr", "0"},
        {"-bf", "2"},
        {"-b_strategy", "1"},
        {"-bframebias", "0"},
        {"-directpred", "3"},
        {"-g", "250"},
        {"-i_qfactor", "1.3"},
        {"-b_qfactor", "1.4"},
        {"-flags2", "+bpyramid+wpred+mixed_refs"},
        {"-er", "23"},
        {"-s", "640x360"},
    };
    int at = 4;
    for (const auto &[option, value] : options) {
        EXPECT_EQ(conversion.at(at), option) << "element " << at;
        EXPECT_EQ(conversion.at(at + 1), value) << option;
        at += 2;
    }
    // 4 + 21 * 2 = 46 is the index of the output, so nothing stands between the last value and it.
    EXPECT_EQ(at, 46);
}

TEST(Converter, ConvertsEachKindOfClipToWebMp4AndPoster)
{
    struct Case
    {
        Clip clip;
        QString size;      // the size text of the command line
        int width, height; // of the converted video and the poster
        bool sound;
    };
    // The odd clip is asked for as 161x121 but expected as 160x120, because 4:2:0 video needs even
    // sides. Its poster, whose command line names no size, is expected to be cut the same way. The
    // 1080 clip must not come out with the 1088 lines it is coded with.
    const Case cases[] = {
        {Clip::PatternWithSound, "160x120", 160, 120, true},
        {Clip::OddSize, "161x121", 160, 120, false},
        {Clip::SilentMp4, "176x144", 176, 144, false},
        {Clip::Coded1088, "1920x1080", 1920, 1080, true},
    };
    for (const Case &c : cases) {
        const QString source = clipPath(c.clip);
        ASSERT_FALSE(source.isEmpty());
        SCOPED_TRACE(source.toStdString());
        const QString folder = makeTempFolder(QStringLiteral("convert"));
        const QString dest = folder + QStringLiteral("/out.mp4");
        const QString poster = folder + QStringLiteral("/out.jpg");

        // The poster run has no delegate: a null one is allowed.
        EXPECT_EQ(bw::converter::run(nullptr, posterArguments(source, poster)), bw::converter::Succeeded);
        QImageReader picture(poster);
        EXPECT_EQ(picture.format(), QByteArray("jpeg"));
        EXPECT_EQ(picture.size(), QSize(c.width, c.height));

        Recorder recorder;
        EXPECT_EQ(bw::converter::run(&recorder, conversionArguments(source, c.size, dest)), bw::converter::Succeeded);
        // At least "begin", one "progress" and "end".
        ASSERT_GE(recorder.messages.size(), 3);
        EXPECT_EQ(recorder.messages.first(), "begin");
        EXPECT_EQ(recorder.messages.last(), "end");

        const QJsonObject probed = probe(dest);
        const QJsonObject video = streamOf(probed, "video");
        EXPECT_EQ(video.value("codec_name").toString(), "h264");
        EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
        EXPECT_EQ(video.value("width").toInt(), c.width);
        EXPECT_EQ(video.value("height").toInt(), c.height);
        // The first clip has 30 frames a second and the others 25; the -r option brings them all
        // to 25.
        EXPECT_EQ(video.value("r_frame_rate").toString(), "25/1");
        // This is the depth of reordering. Two B-frames in a row need only 1; it becomes 2 when
        // one of them serves as a reference for the other.
        EXPECT_EQ(video.value("has_b_frames").toInt(), 2) << "two B-frames with a pyramid";
        const QJsonObject audio = streamOf(probed, "audio");
        if (c.sound) {
            EXPECT_EQ(audio.value("codec_name").toString(), "aac");
            EXPECT_EQ(audio.value("sample_rate").toString(), "44100");
        } else {
            // The command line names a sound codec for these clips too, but a silent source must
            // not get a sound track.
            EXPECT_TRUE(audio.isEmpty());
        }
        // ffprobe gives one comma-separated list of names for this family of containers, so the
        // test looks for a part of it.
        EXPECT_TRUE(probed.value("format").toObject().value("format_name").toString().contains("mp4"));
        EXPECT_TRUE(indexBeforeMediaData(dest)) << "the index comes first, so the video plays while it loads";
    }
}

TEST(Converter, ProgressRunsFromTheStartToTheWholeLength)
{
    Recorder recorder;
    const QString dest = makeTempFolder(QStringLiteral("progress")) + QStringLiteral("/p.mp4");
    ASSERT_EQ(bw::converter::run(&recorder, conversionArguments(clipPath(Clip::LongPattern), "320x240", dest)),
              bw::converter::Succeeded);
    ASSERT_FALSE(recorder.progress.empty());
    // The clip lasts 4 s, so times from 0.01 to 4.5 are accepted, and besides them exactly 1e10.
    // That value cannot be the last one, which must lie near 4.
    for (float seconds : recorder.progress)
        EXPECT_TRUE(seconds >= 0.01f && (seconds <= 4.5f || seconds == 1e10f)) << seconds;
    // The last line comes after the whole file was written, just before the end.
    EXPECT_NEAR(recorder.progress.back(), 4.0, 0.2);
    // "end" is the last message, so the one before it must be the final progress line.
    EXPECT_EQ(recorder.messages.at(recorder.messages.size() - 2), "progress");
}

TEST(Converter, BadCommandLinesFailAndTheNextRunWorks)
{
    const QString source = clipPath(Clip::PatternWithSound);
    const QString folder = makeTempFolder(QStringLiteral("bad"));
    struct Case
    {
        QStringList arguments;
        QString line;
    };
    // The first element is the program name that starts some messages: "prog" gives "prog: ...",
    // and an empty one is shown as "converter". The cases go from options that cannot be parsed,
    // over missing inputs and outputs, to a file and an encoder that do not exist.
    const Case cases[] = {
        {{"", "-i", source, "-bogus", "1", folder + "/a.mp4"}, "converter: unrecognized option '-bogus'"},
        {{"prog", "-i", source, folder + "/a.mp4", "-b"}, "prog: missing argument for option 'b'"},
        {{"", "-i", source, "-ab", "lots", folder + "/a.mp4"}, "Expected number for ab but found: lots"},
        {{"", "-i", source, "-s", "wide", folder + "/a.mp4"}, "Invalid frame size specification for s: wide"},
        {{"", "-i", source, "-flags2", "+turbo", folder + "/a.mp4"}, "Invalid value '+turbo' for option 'flags2'"},
        {{"", "-i", source}, "At least one output file must be specified"},
        {{"", folder + "/a.mp4"}, "At least one input file must be specified"},
        {{""}, "Use -h to get full help or, even better, run 'man ffmpeg'"},
        {{"", "-i", folder + "/missing.avi", folder + "/a.mp4"}, folder + "/missing.avi: No such file or directory"},
        {{"", "-i", source, "-vcodec", "nonesuch", folder + "/a.mp4"}, "Unknown encoder 'nonesuch'"},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so a line logged by an earlier one cannot satisfy a later one.
        bw::log::Capture log;
        Recorder recorder;
        EXPECT_EQ(bw::converter::run(&recorder, c.arguments), bw::converter::Failed) << c.line.toStdString();
        EXPECT_TRUE(log.contains(c.line)) << log.lines().join('\n').toStdString();
        // Only "end" is ruled out here; whether a failing run gets as far as "begin" is left open.
        EXPECT_FALSE(recorder.messages.contains("end"));
    }
    // The cases that name an output all name this file, so one look after the loop shows that none
    // of them created it.
    EXPECT_FALSE(QFileInfo::exists(folder + "/a.mp4"));
    EXPECT_EQ(bw::converter::run(nullptr, posterArguments(source, folder + "/ok.jpg")), bw::converter::Succeeded);
    EXPECT_TRUE(QFileInfo::exists(folder + "/ok.jpg"));
}

TEST(Converter, AnInputWithoutPictureCannotMakeAPoster)
{
    bw::log::Capture log;
    Recorder recorder;
    const QString poster = makeTempFolder(QStringLiteral("nopicture")) + QStringLiteral("/p.jpg");
    EXPECT_EQ(bw::converter::run(&recorder, posterArguments(clipPath(Clip::SoundOnly), poster)), bw::converter::Failed);
    // The WAV file has no video stream, so the poster's output stays without any. The run has
    // already begun when it finds that out, and it stops with no progress and no end.
    EXPECT_EQ(recorder.messages, QStringList{"begin"});
    EXPECT_TRUE(log.contains("Output file #0 does not contain any stream"));
}

TEST(Converter, AnExistingOutputIsReplacedWithoutAQuestion)
{
    // ffmpeg's image writer normally puts a picture number in place of %d, which would give
    // 1001.jpg and leave the old text here. The size check below would then fail, as "old" is no
    // picture.
    const QString poster = makeTempFolder(QStringLiteral("replace")) + QStringLiteral("/100%d.jpg");
    ASSERT_TRUE(writeFile(poster, "old"));
    QStringList arguments = posterArguments(clipPath(Clip::SilentMp4), poster);
    // Without -y the ffmpeg program asks before it replaces a file. A run inside the program must
    // not wait for an answer.
    arguments.removeAll("-y");
    EndOnly delegate;
    EXPECT_EQ(bw::converter::run(&delegate, arguments), bw::converter::Succeeded);
    EXPECT_EQ(delegate.ends, 1);
    EXPECT_EQ(QImageReader(poster).size(), QSize(176, 144)) << "a name with a percent sign is no pattern";
}

TEST(Converter, CancelStopsAfterAPacketAndTheNextRunConverts)
{
    const QString folder = makeTempFolder(QStringLiteral("cancel"));
    // The callback counts its calls and says stop on the 12th. The clip has 100 frames, so that is
    // well before its end.
    int packets = 0;
    Recorder recorder;
    EXPECT_EQ(bw::converter::run(&recorder,
                                 conversionArguments(clipPath(Clip::LongPattern), "320x240", folder + "/c.mp4"),
                                 [&packets] { return ++packets == 12; }),
              bw::converter::Cancelled);
    EXPECT_EQ(packets, 12) << "tested after every packet, and no further once it said so";
    EXPECT_FALSE(recorder.messages.contains("end"));
    // The index is written when an MP4 file is finished. A cancelled file has none, and the helper
    // answers false for that as well.
    EXPECT_FALSE(indexBeforeMediaData(folder + "/c.mp4")) << "no index was written";

    // A thread asked to stop stops its run in the same way.
    int status = -1;
    // The request is made inside the thread, because QThread ignores one made before the thread
    // runs.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        QThread::currentThread()->requestInterruption();
        status =
            bw::converter::run(nullptr, conversionArguments(clipPath(Clip::LongPattern), "320x240", folder + "/t.mp4"));
    }));
    thread->start();
    // After the wait the thread has ended, so status can be read without a lock.
    thread->wait();
    EXPECT_EQ(status, bw::converter::Cancelled);

    EXPECT_EQ(bw::converter::run(nullptr,
                                 conversionArguments(clipPath(Clip::PatternWithSound), "160x120", folder + "/n.mp4")),
              bw::converter::Succeeded);
    EXPECT_EQ(streamOf(probe(folder + "/n.mp4"), "audio").value("codec_name").toString(), "aac");
}

TEST(Converter, TwoCallersAtOnceRunOneAfterTheOther)
{
    const QString folder = makeTempFolder(QStringLiteral("twice"));
    // The clip is made before the threads start, so they compete for the converter alone.
    const QString source = clipPath(Clip::PatternWithSound);
    Recorder first, second;
    int firstStatus = -1, secondStatus = -1;
    std::thread a(
        [&] { firstStatus = bw::converter::run(&first, conversionArguments(source, "160x120", folder + "/a.mp4")); });
    std::thread b(
        [&] { secondStatus = bw::converter::run(&second, conversionArguments(source, "160x120", folder + "/b.mp4")); });
    a.join();
    b.join();
    EXPECT_EQ(firstStatus, bw::converter::Succeeded);
    EXPECT_EQ(secondStatus, bw::converter::Succeeded);
    // Either order will do, as long as one run ends before the other begins. The status checks
    // above matter here: a run that never began or ended would leave its times at the clock's zero
    // and could pass this line.
    EXPECT_TRUE(first.ended <= second.began || second.ended <= first.began) << "the runs overlapped";
    // The same source and options must give the same number of bytes, so neither run changed the
    // settings of the other.
    EXPECT_EQ(QFileInfo(folder + "/a.mp4").size(), QFileInfo(folder + "/b.mp4").size());
}
