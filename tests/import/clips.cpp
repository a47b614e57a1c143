/*
 * Makes test clips by running ffmpeg on its synthetic sources, and reads files back with ffmpeg
 * and ffprobe so that tests can compare them. clipPath takes the arguments for a clip, runs them
 * in a fresh folder and, for the two portrait clips, runs a second, copying pass that adds the
 * turn. Finished paths stay in a map behind a mutex, so a later call gets the same file. The
 * picture helpers reduce one frame to width times height grey bytes, which meanDifference
 * compares. Failures come back as empty values or false, so callers must test for them.
 */
#include "clips.h"

#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>

#include <cmath>
#include <map>
#include <optional>

namespace bw::test {

namespace {

// The last element is the bare output name, whose extension picks the container. clipPath takes it
// off and puts its folder in front, so each list must end with a name, not with an option.
QStringList clipArguments(Clip clip)
{
    // A generated picture, and a generated picture with generated sound, as inputs.
    const auto pictures = [](const QString &source) { return QStringList{"-f", "lavfi", "-i", source}; };
    // The picture is input 0 and the sound input 1. With one stream of each type ffmpeg picks both
    // without a -map option.
    const auto withSound = [&](const QString &video, const QString &sound) {
        return pictures(video) + pictures(sound);
    };
    // H.264 as phones and cameras write it, quickly.
    const auto h264 = [](const QString &pixels = QStringLiteral("yuv420p")) {
        // The pixel format is named because testsrc gives RGB, from which libx264 would otherwise
        // keep full-size colour (4:4:4).
        return QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", pixels};
    };
    const QStringList aac{"-c:a", "aac"};
    // There is no default label, so a compiler with switch warnings on names a Clip that was added
    // without its case.
    switch (clip) {
    case Clip::PatternWithSound:
        return withSound("testsrc=size=160x120:rate=30:duration=1", "sine=frequency=440:sample_rate=48000:duration=1")
               + QStringList{"-ac", "2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "clip.avi"};
    case Clip::OddSize:
        return pictures("testsrc=size=161x121:rate=25:duration=1") + QStringList{"-c:v", "ffv1", "clip.mkv"};
    case Clip::SilentMp4:
        return pictures("testsrc=size=176x144:rate=25:duration=1") + h264() + QStringList{"clip.mp4"};
    // H.264 codes in blocks of 16 rows, and 1080 / 16 is 67.5. So 68 rows of blocks are stored,
    // 1088 lines, of which the last 8 are cropped on display.
    case Clip::Coded1088:
        return withSound("testsrc=size=1920x1080:rate=25:duration=0.4",
                         "sine=frequency=300:sample_rate=44100:duration=0.4")
               + h264() + aac + QStringList{"clip.mp4"};
    case Clip::SoundOnly:
        return pictures("sine=frequency=440:sample_rate=22050:duration=1") + QStringList{"clip.wav"};
    // transpose swaps the sides, so 180x320 is stored as 320x180. The name is "stored" because
    // clipPath writes its second pass as "clip" in the same folder, and ffmpeg cannot write over
    // its own input.
    case Clip::Portrait90:
        return withSound("testsrc=size=180x320:rate=30:duration=1", "sine=frequency=440:sample_rate=48000:duration=1")
               + QStringList{"-vf", "transpose=clock"} + h264() + aac + QStringList{"stored.mov"};
    case Clip::Portrait270:
        return withSound("testsrc=size=180x320:rate=30:duration=1", "sine=frequency=440:sample_rate=44100:duration=1")
               + QStringList{"-vf", "transpose=cclock"} + h264() + aac + QStringList{"stored.mp4"};
    case Clip::UltraHd:
        return withSound("testsrc=size=3840x2160:rate=25:duration=0.2",
                         "sine=frequency=300:sample_rate=48000:duration=0.2")
               + h264() + aac + QStringList{"clip.mp4"};
    // x265 logs on its own, so ffmpeg's -loglevel does not quiet it. Without the tag, ffmpeg would
    // mark HEVC in MP4 as hev1.
    case Clip::TenBit:
        return pictures("testsrc=size=320x240:rate=25:duration=1")
               + QStringList{"-c:v",        "libx265", "-x265-params", "log-level=error", "-pix_fmt",
                             "yuv420p10le", "-tag:v",  "hvc1",         "clip.mp4"};
    // Frame 7 shows at 0.233 s and the next one kept, frame 18, at 0.6 s. The vfr mode lets that
    // gap stand, where a constant rate would fill it with repeated frames.
    case Clip::VariableRate:
        return pictures("testsrc=size=320x240:rate=30:duration=1")
               + QStringList{"-vf", "select='not(between(n,8,17))'", "-vsync", "vfr"} + h264()
               + QStringList{"clip.mp4"};
    case Clip::Vp9WebM:
        return withSound("testsrc=size=320x240:rate=25:duration=1", "sine=frequency=440:sample_rate=48000:duration=1")
               + QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used",
                             "8",    "-c:a",       "libopus",   "clip.webm"};
    // 4:2:0 halves the colour planes, so libx264 refuses an odd width such as 1279 with it; 4:4:4
    // takes any size.
    case Clip::Odd1279:
        return withSound("testsrc=size=1279x719:rate=25:duration=0.5",
                         "sine=frequency=440:sample_rate=44100:duration=0.5")
               + h264(QStringLiteral("yuv444p")) + aac + QStringList{"clip.mp4"};
    case Clip::SoundOnlyMp4:
        return pictures("sine=frequency=440:sample_rate=44100:duration=1") + aac + QStringList{"clip.mp4"};
    case Clip::IndexFirstMp4:
    case Clip::LongMatroska:
        return withSound("testsrc=size=320x240:rate=25:duration=4", "sine=frequency=440:sample_rate=44100:duration=4")
               + h264() + aac
               + (clip == Clip::LongMatroska ? QStringList{"clip.mkv"}
                                             : QStringList{"-movflags", "+faststart", "clip.mp4"});
    case Clip::LongPattern:
        return withSound("testsrc=size=320x240:rate=25:duration=4", "sine=frequency=440:sample_rate=44100:duration=4")
               + QStringList{"-c:v", "mpeg4", "-c:a", "pcm_s16le", "clip.avi"};
    }
    return {};
}

// A phone does not turn the pictures it stores: it says how to show them. The stored clip
// is copied as it is, with that turn in its display matrix.
std::optional<int> turnOf(Clip clip)
{
    switch (clip) {
    case Clip::Portrait90:
        return 90;
    case Clip::Portrait270:
        return 270;
    default:
        return std::nullopt;
    }
}

// Both picture functions go through here, so their results have had the same scaling and grey
// conversion and can be compared byte by byte.
QByteArray grey(const QStringList &input, int width, int height)
{
    QByteArray output;
    const QStringList arguments =
        QStringList{"-hide_banner", "-loglevel", "error"} + input
        + QStringList{
            "-frames:v", "1",        "-vf",      QStringLiteral("scale=%1:%2:flags=bicubic").arg(width).arg(height),
            "-f",        "rawvideo", "-pix_fmt", "gray",
            "-"};
    // Grey takes one byte per pixel: 160x120 must give exactly 19200 bytes. A clip without a frame
    // or a cut-off output is thus a failure too.
    if (runProgram(QStringLiteral("ffmpeg"), arguments, &output) != 0 || output.size() != qsizetype(width) * height)
        return {};
    return output;
}

} // namespace

QString clipPath(Clip clip)
{
    static QMutex lock;
    static std::map<Clip, QString> made;
    // Held while ffmpeg runs, so two threads that want the same clip do not both make it. A
    // failure is not stored, and the next call tries again in a new folder.
    QMutexLocker hold(&lock);
    if (const auto found = made.find(clip); found != made.end())
        return found->second;
    const QString folder = makeTempFolder(QStringLiteral("clip"));
    QStringList arguments = clipArguments(clip);
    const QString name = arguments.takeLast();
    const QString path = folder + QLatin1Char('/') + name;
    arguments = QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments + QStringList{path};
    if (runProgram(QStringLiteral("ffmpeg"), arguments) != 0 || !QFileInfo::exists(path))
        return QString();
    // Copying the streams leaves the coded pictures untouched; only the turn is added. The suffix
    // is kept, so stored.mov becomes clip.mov.
    if (const std::optional<int> turn = turnOf(clip)) {
        const QString turned = folder + QStringLiteral("/clip.") + QFileInfo(path).suffix();
        if (runProgram(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-i", path, "-c", "copy",
                                                  "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(*turn), turned})
                != 0
            || !QFileInfo::exists(turned))
            return QString();
        made[clip] = turned;
        return turned;
    }
    made[clip] = path;
    return path;
}

QByteArray patternPicture(int width, int height)
{
    return grey({"-f", "lavfi", "-i", QStringLiteral("testsrc=size=%1x%2:rate=30").arg(width).arg(height)}, width,
                height);
}

QByteArray firstPicture(const QString &path, int width, int height)
{
    return grey({"-i", path}, width, height);
}

double meanDifference(const QByteArray &a, const QByteArray &b)
{
    // Two failed pictures are both empty and would otherwise count as equal. The largest
    // difference makes them fail a test for likeness.
    if (a.size() != b.size() || a.isEmpty())
        return 255;
    // The bytes go through quint8 because char may be signed: 200 would read as -56, and its
    // distance to 100 would be 156 instead of 100.
    double total = 0;
    for (qsizetype k = 0; k < a.size(); ++k)
        total += std::abs(int(quint8(a[k])) - int(quint8(b[k])));
    return total / double(a.size());
}

QJsonObject probe(const QString &path)
{
    QByteArray output;
    if (runProgram(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format", "-of", "json", path},
                   &output)
        != 0)
        return {};
    // Text that is not JSON gives a null document, and that an empty object.
    return QJsonDocument::fromJson(output).object();
}

QJsonObject streamOf(const QJsonObject &probed, const QString &type)
{
    for (const QJsonValue &stream : probed.value(QStringLiteral("streams")).toArray())
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return stream.toObject();
    return {};
}

bool indexBeforeMediaData(const QString &path)
{
    // ffprobe's trace names every top-level box as it reads it, in file order.
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "trace", path});
    if (!p.waitForFinished(60000))
        return false;
    // ffprobe writes its log to standard error, not to standard output.
    const QByteArray trace = p.readAllStandardError();
    const qsizetype moov = trace.indexOf("type:'moov'");
    const qsizetype mdat = trace.indexOf("type:'mdat'");
    // indexOf gives -1 for a box that is absent. Without the first test, a file with no moov would
    // pass as having it in front.
    return moov >= 0 && mdat >= 0 && moov < mdat;
}

} // namespace bw::test
