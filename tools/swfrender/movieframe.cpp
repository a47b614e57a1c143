#include "movieframe.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}

namespace bw::movie {

namespace {

constexpr int kMaxSide = 16384;
constexpr double kLaterFrameSeconds = 1.0; // where to look when the first frame is black
constexpr double kGiveUpSeconds = 10.0;
constexpr int kMaxPackets = 20000; // a damaged file ends the search, whatever its timestamps
constexpr int kTimeLimitMs = 60000;

struct FormatCloser
{
    void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
};
struct CodecCloser
{
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct PacketFree
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFree
{
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct ScaleFree
{
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};

int interrupted(void *opaque)
{
    return static_cast<const QDeadlineTimer *>(opaque)->hasExpired() ? 1 : 0;
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The decoded frame as an RGB picture at its display size.
QImage toImage(const AVFrame *frame, AVRational streamAspect)
{
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || frame->format < 0)
        return {};
    AVRational aspect = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : streamAspect;
    int outW = w;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        outW = int(std::lround(double(w) * aspect.num / aspect.den));
    if (outW <= 0 || outW > kMaxSide)
        outW = w;

    QImage image(outW, h, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(
        w, h, AVPixelFormat(frame->format), outW, h, AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    std::uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, h, planes, strides) != h)
        return {};
    return image;
}

} // namespace

bool isBlack(const QImage &image)
{
    if (image.isNull())
        return true;
    // A grid of samples: black when hardly any of them is brighter than a dark gray.
    const int stepsX = std::min(image.width(), 64), stepsY = std::min(image.height(), 64);
    int bright = 0;
    for (int j = 0; j < stepsY; ++j)
        for (int i = 0; i < stepsX; ++i) {
            const int x = int(qint64(i) * image.width() / stepsX), y = int(qint64(j) * image.height() / stepsY);
            bright += qGray(image.pixel(x, y)) > 40;
        }
    return bright * 50 < stepsX * stepsY; // under 2 %
}

QImage firstPicture(const QString &path, QString *error)
{
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return QImage();
    };
    av_log_set_level(AV_LOG_ERROR);

    QDeadlineTimer deadline(kTimeLimitMs);
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return fail(QStringLiteral("out of memory"));
    raw->interrupt_callback.callback = interrupted;
    raw->interrupt_callback.opaque = &deadline;
    int status = avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (status < 0) // the context is freed on failure
        return fail(QStringLiteral("cannot open %1: %2").arg(path, avError(status)));
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if ((status = avformat_find_stream_info(format.get(), nullptr)) < 0)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, avError(status)));

    const AVCodec *codec = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        return fail(QStringLiteral("no video in %1").arg(path));
    const AVStream *stream = format->streams[streamIndex];
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return fail(QStringLiteral("cannot set up the decoder for %1").arg(path));
    if ((status = avcodec_open2(decoder.get(), codec, nullptr)) < 0)
        return fail(QStringLiteral("cannot decode %1: %2").arg(path, avError(status)));
    // Other streams are not read into the decoder, only skipped.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame)
        return fail(QStringLiteral("out of memory"));

    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const auto secondsOf = [&](const AVFrame *f) {
        const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return ts == AV_NOPTS_VALUE ? 0.0 : double(ts - start) * av_q2d(stream->time_base);
    };

    QImage first;
    QImage chosen;
    int decodedFrames = 0;
    // Takes the frames the decoder has ready; true when the picture is chosen.
    const auto takeFrames = [&]() {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            ++decodedFrames;
            const double at = secondsOf(frame.get());
            if (first.isNull() || at >= kLaterFrameSeconds) {
                QImage image = toImage(frame.get(), stream->sample_aspect_ratio);
                av_frame_unref(frame.get());
                if (image.isNull())
                    continue;
                if (!isBlack(image)) {
                    chosen = std::move(image);
                    return true;
                }
                if (first.isNull())
                    first = std::move(image);
            } else {
                av_frame_unref(frame.get());
            }
            if (at > kGiveUpSeconds)
                return true;
        }
        return false;
    };

    bool done = false;
    for (int packets = 0; !done && packets < kMaxPackets && !deadline.hasExpired(); ++packets) {
        status = av_read_frame(format.get(), packet.get());
        if (status < 0)
            break;
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            done = takeFrames();
        av_packet_unref(packet.get());
    }
    if (!done && avcodec_send_packet(decoder.get(), nullptr) >= 0) // the frames still held back
        takeFrames();

    if (!chosen.isNull())
        return chosen;
    if (!first.isNull())
        return first; // black it is
    return fail(decodedFrames ? QStringLiteral("cannot convert the frames of %1").arg(path)
                              : QStringLiteral("no frame could be decoded from %1").arg(path));
}

} // namespace bw::movie
