#include "videofiles.h"

#include "model/entity.h"
#include "model/importers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>

namespace bw::video {

namespace {

// A fresh, empty file with a unique name in folder, ending in suffix; "" when none could be made.
QString temporaryFile(const QString &folder, const QString &suffix)
{
    QTemporaryFile file(folder + QStringLiteral("/.import-XXXXXX") + suffix);
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    return file.fileName();
}

// Runs the converter into a temporary file and renames it to target when it succeeded.
template <class Arguments>
int runInto(const QString &target, const QString &suffix, FFVideoConvertDelegate *delegate, Arguments arguments,
            const bw::converter::CancelTest &cancelled, QString *why)
{
    const QString temporary = temporaryFile(QFileInfo(target).absolutePath(), suffix);
    if (temporary.isEmpty()) {
        *why = QStringLiteral("cannot write in %1").arg(QFileInfo(target).absolutePath());
        return bw::converter::Failed;
    }
    int status = bw::converter::run(delegate, arguments(temporary), cancelled);
    if (status == bw::converter::Succeeded && QFileInfo(temporary).size() > 0
        && std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0)
        return status;
    QFile::remove(temporary);
    if (status == bw::converter::Succeeded)
        status = bw::converter::Failed;
    return status;
}

} // namespace

Probe probe(const QString &path)
{
    Probe result;
    AVFormatContext *input = nullptr;
    AVDictionary *settings = nullptr;
    av_dict_set(&settings, "protocol_whitelist", "file", 0);
    const QByteArray url = QByteArrayLiteral("file:") + path.toUtf8();
    const int opened = avformat_open_input(&input, url.constData(), nullptr, &settings);
    av_dict_free(&settings);
    if (opened < 0)
        return result;
    if (avformat_find_stream_info(input, nullptr) >= 0) {
        for (unsigned k = 0; k < input->nb_streams; ++k) {
            const AVCodecParameters *stream = input->streams[k]->codecpar;
            if (stream->codec_type != AVMEDIA_TYPE_VIDEO)
                continue;
            result.hasVideo = true;
            result.containerName = QString::fromLatin1(input->iformat->name);
            // The picture as shown (an H.264 1080 picture is coded 1088 high), made even for 4:2:0.
            result.width = quint32(std::max(2, stream->width & ~1));
            result.height = quint32(std::max(2, stream->height & ~1));
            result.duration = input->duration == AV_NOPTS_VALUE || input->duration < 0
                                  ? 0.0f
                                  : float(double(input->duration) / 1000 / 1000);
            break;
        }
    }
    avformat_close_input(&input);
    return result;
}

int makePoster(const QString &source, const QString &poster, const bw::converter::CancelTest &cancelled, QString *why)
{
    const int status = runInto(
        poster, QStringLiteral(".jpg"), nullptr,
        [&source](const QString &file) {
            return QStringList{QString(), "-i", source, "-y", "-f", "image2", "-ss", "0.001", "-vframes", "1", file};
        },
        cancelled, why);
    if (status == bw::converter::Failed && why->isEmpty())
        *why = QStringLiteral("no poster picture could be made of %1").arg(source);
    return status;
}

int convertToMp4(FFVideoConvertDelegate *delegate, const QString &source, const QString &size, const QString &dest,
                 const bw::converter::CancelTest &cancelled, QString *why)
{
    const int status = runInto(
        dest, QStringLiteral(".mp4"), delegate,
        [&](const QString &file) {
            return QStringList{QString(),    "-i",          source,     "-y",         "-acodec",
                               "libfaac",    "-ab",         "128k",     "-ar",        "44100",
                               "-vcodec",    "libx264",     "-b",       "768k",       "-r",
                               "25",         "-subq",       "6",        "-me_range",  "32",
                               "-trellis",   "2",           "-chromaoffset", "-2",    "-nr",
                               "0",          "-bf",         "2",        "-b_strategy", "1",
                               "-bframebias", "0",          "-directpred", "3",       "-g",
                               "250",        "-i_qfactor",  "1.3",      "-b_qfactor", "1.4",
                               "-flags2",    "+bpyramid+wpred+mixed_refs", "-er",     "23",
                               "-s",         size,          file};
        },
        cancelled, why);
    if (status == bw::converter::Failed && why->isEmpty())
        *why = QStringLiteral("the video %1 could not be converted").arg(source);
    return status;
}

QString posterPath(const QString &dest) { return QFileInfo(dest).path() + QLatin1Char('/') + BWVideo::posterNameFor(dest); }

bool copyInPlace(const QString &source, const QString &dest, QString *why)
{
    const QFileInfo from(source), to(dest);
    if (to.exists() && (from.canonicalFilePath() == to.canonicalFilePath() || bw::assets::sameContents(source, dest)))
        return true;
    return bw::assets::copyFile(source, dest, why);
}

QString freeDestination(const QString &source, const QString &dest, bool convert,
                        const std::function<bool(const QString &)> &reserved)
{
    const QFileInfo info(dest);
    return bw::assets::firstFreeName(info.path(), info.fileName(), [&](const QString &candidate) {
        if (reserved && reserved(candidate))
            return true;
        const bool exists = QFileInfo::exists(candidate);
        if (!convert && exists) {
            const QFileInfo from(source), to(candidate);
            return from.canonicalFilePath() != to.canonicalFilePath() && !bw::assets::sameContents(source, candidate);
        }
        // A poster without its video may belong to another video of that name.
        return exists || QFileInfo::exists(posterPath(candidate));
    });
}

} // namespace bw::video
