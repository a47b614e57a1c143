#include "videofiles.h"

#include "model/entity.h"
#include "model/importers.h"
#include "platform/files.h"

#include <QFile>
#include <QFileInfo>

#include "import/converter/upright.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>

namespace bw::video {

namespace {

// Runs the converter into a temporary file and renames it to target when it succeeded.
template<class Arguments>
int runInto(const QString &target, const QString &suffix, FFVideoConvertDelegate *delegate, Arguments arguments,
            const bw::converter::CancelTest &cancelled, QString *why)
{
    // Made with the usual permissions: the converter writes into it and keeps its mode.
    const QString temporary = bw::files::createBeside(target, suffix);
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

namespace {

// Opens a file for reading through the file protocol alone; nullptr when it cannot be read.
AVFormatContext *openMedia(const QString &path)
{
    AVFormatContext *input = nullptr;
    AVDictionary *settings = nullptr;
    av_dict_set(&settings, "protocol_whitelist", "file", 0);
    const QByteArray url = QByteArrayLiteral("file:") + path.toUtf8();
    const int opened = avformat_open_input(&input, url.constData(), nullptr, &settings);
    av_dict_free(&settings);
    if (opened < 0)
        return nullptr;
    if (avformat_find_stream_info(input, nullptr) < 0)
        avformat_close_input(&input);
    return input;
}

float containerSeconds(const AVFormatContext *input)
{
    return input->duration == AV_NOPTS_VALUE || input->duration < 0 ? 0.0f
                                                                    : float(double(input->duration) / 1000 / 1000);
}

// Whether the file holds all that the stream's index names: a file cut after its index
// was written (an MP4 with its index in front) names pictures it no longer has.
bool holdsItsIndex(AVFormatContext *input, AVStream *stream)
{
    const int entries = avformat_index_get_entries_count(stream);
    const int64_t size = input->pb ? avio_size(input->pb) : -1;
    if (entries <= 0 || size < 0)
        return true;
    const AVIndexEntry *last = avformat_index_get_entry(stream, entries - 1);
    return !last || last->pos + last->size <= size;
}

// Whether the stream's first picture decodes: a stream that names a picture codec over
// bytes that are none is no video.
bool firstPictureDecodes(AVFormatContext *input, AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return false;
    AVCodecContext *decoder = avcodec_alloc_context3(codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool decoded = false;
    if (decoder && packet && frame && avcodec_parameters_to_context(decoder, stream->codecpar) >= 0
        && avcodec_open2(decoder, codec, nullptr) >= 0) {
        // A few hundred packets hold the first picture of any stream a player would start.
        bool ended = false;
        for (int read = 0; read < 600 && !decoded && !ended;) {
            if (av_read_frame(input, packet) < 0) {
                ended = true;
                avcodec_send_packet(decoder, nullptr);
            } else if (packet->stream_index != stream->index) {
                av_packet_unref(packet);
                continue;
            } else {
                ++read;
                avcodec_send_packet(decoder, packet);
                av_packet_unref(packet);
            }
            decoded = avcodec_receive_frame(decoder, frame) >= 0;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    return decoded;
}

} // namespace

Probe probe(const QString &path)
{
    Probe result;
    const QFileInfo file(path);
    if (!file.isFile()) {
        result.problem = QStringLiteral("there is no such file");
        return result;
    }
    if (file.size() == 0) {
        result.problem = QStringLiteral("the file is empty");
        return result;
    }
    AVFormatContext *input = openMedia(path);
    if (!input) {
        result.problem = QStringLiteral("it is no video file that can be read");
        return result;
    }
    // The first video stream, as players take it; a cover picture in a sound file is none.
    AVStream *stream = nullptr;
    for (unsigned k = 0; k < input->nb_streams && !stream; ++k)
        if (input->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(input->streams[k]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            stream = input->streams[k];
    if (!stream) {
        result.problem = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0
                             ? QStringLiteral("it holds sound only, no picture")
                             : QStringLiteral("it holds no picture");
    } else if (!holdsItsIndex(input, stream)) {
        result.problem = QStringLiteral("the file is cut short: it ends before the pictures its index names");
    } else {
        // Read before the decoding test moves through the file.
        const AVCodecParameters *picture = stream->codecpar;
        const bw::converter::Upright upright = bw::converter::uprightOf(stream);
        const int width = upright.swapsSides ? picture->height : picture->width;
        const int height = upright.swapsSides ? picture->width : picture->height;
        result.containerName = QString::fromLatin1(input->iformat->name);
        // The picture as shown (an H.264 1080 picture is coded 1088 high), made even for 4:2:0.
        result.width = quint32(std::max(2, width & ~1));
        result.height = quint32(std::max(2, height & ~1));
        result.duration = containerSeconds(input);
        if (firstPictureDecodes(input, stream))
            result.hasVideo = true;
        else
            result.problem = QStringLiteral("its pictures cannot be decoded");
    }
    if (!result.hasVideo) {
        result.containerName.clear();
        result.width = result.height = 0;
        result.duration = 0;
    }
    avformat_close_input(&input);
    return result;
}

QString refusal(const QString &path, const QString &problem)
{
    return QStringLiteral("\u201c%1\u201d is not a video that can be played: %2.")
        .arg(QFileInfo(path).fileName(), problem);
}

QString shortnessWarning(const QString &source, float sourceSeconds, float convertedSeconds)
{
    // Encoders and containers round the ends a little; a real loss is a large share.
    if (sourceSeconds <= 0 || convertedSeconds >= sourceSeconds * 0.9f || sourceSeconds - convertedSeconds < 0.5f)
        return QString();
    return QStringLiteral("The converted video plays %1 s, but \u201c%2\u201d says it plays %3 s: the source may be "
                          "damaged or cut short.")
        .arg(double(convertedSeconds), 0, 'f', 2)
        .arg(QFileInfo(source).fileName())
        .arg(double(sourceSeconds), 0, 'f', 2);
}

float durationOf(const QString &path)
{
    AVFormatContext *input = openMedia(path);
    if (!input)
        return 0;
    const float seconds = containerSeconds(input);
    avformat_close_input(&input);
    return seconds;
}

QStringList posterArguments(const QString &source, const QString &poster)
{
    return {QString(), "-i", source, "-y", "-f", "image2", "-ss", "0.001", "-vframes", "1", poster};
}

QStringList conversionArguments(const QString &source, const QString &size, const QString &dest)
{
    // H.264 video at 768 kbit/s and 25 frames a second with AAC sound at 128 kbit/s; the
    // encoder settings after "-r" are the x264 tuning every imported video gets.
    // clang-format off
    return {QString(), "-i", source, "-y",
            "-acodec", "libfaac", "-ab", "128k", "-ar", "44100",
            "-vcodec", "libx264", "-b", "768k", "-r", "25",
            "-subq", "6", "-me_range", "32", "-trellis", "2", "-chromaoffset", "-2", "-nr", "0",
            "-bf", "2", "-b_strategy", "1", "-bframebias", "0", "-directpred", "3", "-g", "250",
            "-i_qfactor", "1.3", "-b_qfactor", "1.4", "-flags2", "+bpyramid+wpred+mixed_refs", "-er", "23",
            "-s", size, dest};
    // clang-format on
}

int makePoster(const QString &source, const QString &poster, const bw::converter::CancelTest &cancelled, QString *why)
{
    const int status = runInto(
        poster, QStringLiteral(".jpg"), nullptr,
        [&source](const QString &file) { return posterArguments(source, file); }, cancelled, why);
    if (status == bw::converter::Failed && why->isEmpty())
        *why = QStringLiteral("no poster picture could be made of %1").arg(source);
    return status;
}

int convertToMp4(FFVideoConvertDelegate *delegate, const QString &source, const QString &size, const QString &dest,
                 const bw::converter::CancelTest &cancelled, QString *why)
{
    const int status = runInto(
        dest, QStringLiteral(".mp4"), delegate,
        [&](const QString &file) { return conversionArguments(source, size, file); }, cancelled, why);
    if (status == bw::converter::Failed && why->isEmpty())
        *why = QStringLiteral("the video %1 could not be converted").arg(source);
    return status;
}

QString posterPath(const QString &dest)
{
    return QFileInfo(dest).path() + QLatin1Char('/') + BWVideo::posterNameFor(dest);
}

bool copyInPlace(const QString &source, const QString &dest, QString *why)
{
    const QFileInfo from(source), to(dest);
    if (to.exists() && (from.canonicalFilePath() == to.canonicalFilePath() || bw::assets::sameContents(source, dest)))
        return true;
    return bw::files::copyFile(source, dest, why, bw::assets::kCopyOptions);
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
