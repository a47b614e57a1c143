#include "clips.h"

#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>

#include <map>

namespace bw::test {

namespace {

QStringList clipArguments(Clip clip)
{
    const QStringList pattern = {"-f", "lavfi", "-i"};
    switch (clip) {
    case Clip::PatternWithSound:
        return pattern + QStringList{"testsrc=size=160x120:rate=30:duration=1"} + pattern
               + QStringList{"sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", "-c:v", "mpeg4",
                             "-c:a", "pcm_s16le", "clip.avi"};
    case Clip::OddSize:
        return pattern + QStringList{"testsrc=size=161x121:rate=25:duration=1", "-c:v", "ffv1", "clip.mkv"};
    case Clip::SilentMp4:
        return pattern + QStringList{"testsrc=size=176x144:rate=25:duration=1", "-c:v", "libx264", "-preset",
                                     "ultrafast", "-pix_fmt", "yuv420p", "clip.mp4"};
    case Clip::Coded1088:
        return pattern + QStringList{"testsrc=size=1920x1080:rate=25:duration=0.4"} + pattern
               + QStringList{"sine=frequency=300:sample_rate=44100:duration=0.4", "-c:v", "libx264", "-preset",
                             "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "clip.mp4"};
    case Clip::SoundOnly:
        return pattern + QStringList{"sine=frequency=440:sample_rate=22050:duration=1", "clip.wav"};
    case Clip::LongPattern:
        return pattern + QStringList{"testsrc=size=320x240:rate=25:duration=4"} + pattern
               + QStringList{"sine=frequency=440:sample_rate=44100:duration=4", "-c:v", "mpeg4", "-c:a",
                             "pcm_s16le", "clip.avi"};
    }
    return {};
}

} // namespace

QString clipPath(Clip clip)
{
    static QMutex lock;
    static std::map<Clip, QString> made;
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
    made[clip] = path;
    return path;
}

QJsonObject probe(const QString &path)
{
    QByteArray output;
    if (runProgram(QStringLiteral("ffprobe"),
                   {"-v", "error", "-show_streams", "-show_format", "-of", "json", path}, &output) != 0)
        return {};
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
    const QByteArray trace = p.readAllStandardError();
    const qsizetype moov = trace.indexOf("type:'moov'");
    const qsizetype mdat = trace.indexOf("type:'mdat'");
    return moov >= 0 && mdat >= 0 && moov < mdat;
}

} // namespace bw::test
