/*
 * Converts one media file by pulling packets through a chain: transcode() reads, decode() makes
 * frames, filter() retimes and reshapes them, encode() compresses them and writePackets() hands
 * the result to the muxer. ffmain() takes a process-wide lock and builds a Run, whose execute()
 * parses the arguments, opens the input, then the output with its streams, and only then
 * transcodes. A null packet or frame passed down the same chain means the end of a stream, and the
 * Stream's flushed flag tells the stages above to stop feeding it. Errors travel as Failure or
 * Cancel exceptions up to execute(), which turns them into a status, while destructors release
 * whatever was opened.
 */
#include "ffmain.h"

#include "options.h"
#include "upright.h"

#include "platform/log.h"

#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

FFVideoConvertDelegate::~FFVideoConvertDelegate() = default;

void FFVideoConvertDelegate::reportProgress(float)
{}

namespace bw::converter {

namespace {

// Every file is opened through the file protocol alone: a path never becomes a
// network address, a device or standard input.
const char *const kProtocols = "file";

// av_strerror() fills the buffer with a generic message even for a code it does not know, so the
// result is usable for each negative return value.
std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// The separate declaration carries the attribute that lets the compiler check the arguments
// against the printf pattern.
std::string text(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char *pattern, ...)
{
    // vsnprintf() cuts a longer result at 2047 characters and still terminates it, so text() suits
    // messages and short filter arguments, not strings of unbounded length.
    char text[2048];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// A failure of the run, in the classic program's words.
struct Failure
{
    std::string message;
};

// Thrown by transcode() to unwind a cancelled run. It is a type apart from Failure so that
// execute() can answer Cancelled without logging a message.
struct Cancel
{};

// FFmpeg calls report failure as a negative code; zero and positive results pass, since some calls
// return a count or another useful value.
void check(int code, const std::string &what)
{
    if (code < 0)
        throw Failure{what + ": " + errorText(code)};
}

struct FrameFree
{
    // av_frame_free() wants the address of the pointer and sets it to null; here that is the
    // deleter's own copy, which is enough because the unique_ptr is giving its pointer up.
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketFree
{
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Looks the option up in the muxer's class description, so no muxer instance is needed. The search
// flag tells av_opt_find() that it gets a pointer to a class pointer instead of a real object.
bool muxerHasOption(const AVOutputFormat *format, const char *name)
{
    const AVClass *options = format->priv_class;
    return options && av_opt_find(&options, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// The encoder name that the classic command lines used for a codec we reach under another name.
std::string encoderNameFor(const std::string &name)
{
    if (name == "libfaac")
        return "aac";
    return name;
}

// One input stream carried into the output: decoder, filters and encoder.
struct Stream
{
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    // Borrowed from m_in, as output is from m_out; the format contexts free them.
    AVStream *input = nullptr;
    AVCodecContext *decoder = nullptr;
    AVFilterGraph *graph = nullptr;
    // Both ends belong to graph and go away with it, so neither is freed separately.
    AVFilterContext *source = nullptr;
    AVFilterContext *sink = nullptr;
    AVCodecContext *encoder = nullptr;
    AVStream *output = nullptr;
    int64_t nextPts = AV_NOPTS_VALUE; // in the input stream's time base, for frames without one
    int64_t endPts = AV_NOPTS_VALUE;  // where the last frame fed to the filters ends, in that time base
    // Counts frames of either type, but encode() compares it with a limit for video alone.
    int64_t framesSent = 0;
    bool flushed = false;   // the encoder has been drained: nothing more goes out
    // Stays 0 until a packet with a positive time is written; report() leaves such a stream out.
    double lastSeconds = 0; // presentation time written so far

    // The free functions accept null pointers, so a stream whose set-up failed halfway can be
    // destroyed as well.
    ~Stream()
    {
        avcodec_free_context(&decoder);
        avcodec_free_context(&encoder);
        avfilter_graph_free(&graph);
    }
};

// One run: every piece of state lives here, so runs share nothing.
class Run
{
public:
    Run(FFVideoConvertDelegate *delegate, CancelTest cancelled)
        : m_delegate(delegate), m_cancelled(std::move(cancelled))
    {}
    ~Run();

    int execute(int argc, const char *const *argv);

private:
    void openInput(const std::string &path, const FileOptions &options);
    void openOutput(const std::string &path, const FileOptions &options);
    void addVideo(const FileOptions &options, int inputIndex, const AVCodec *encoder);
    void addAudio(const FileOptions &options, int inputIndex, const AVCodec *encoder);
    void openDecoder(Stream &s);
    void makeGraph(Stream &s, const std::string &sourceName, const std::string &sourceArgs, const std::string &chain);
    void transcode();
    void decode(Stream &s, const AVPacket *packet);
    void filter(Stream &s, AVFrame *frame);
    void encode(Stream &s, AVFrame *frame);
    void drainEncoder(Stream &s);
    void writePackets(Stream &s);
    void report(bool last);
    bool cancelled() const;

    FFVideoConvertDelegate *m_delegate;
    CancelTest m_cancelled;
    // Copies of the parsed options. The output's set is needed long after set-up: filter() reads
    // its start and duration, encode() its frame limit.
    FileOptions m_inputOptions;
    FileOptions m_outputOptions;
    AVFormatContext *m_in = nullptr;
    AVFormatContext *m_out = nullptr;
    bool m_headerWritten = false;
    std::vector<std::unique_ptr<Stream>> m_streams;
    // Frames and packets are allocated once and reused; each loop has to unreference its contents
    // before the next fill.
    FramePtr m_frame{av_frame_alloc()};
    FramePtr m_filtered{av_frame_alloc()};
    PacketPtr m_packet{av_packet_alloc()};  // read from the input
    PacketPtr m_encoded{av_packet_alloc()}; // made by an encoder
    // Negative until the first report() call has started the clock.
    int64_t m_lastReport = -1;
};

Run::~Run()
{
    // The streams go first because they hold pointers into the two format contexts released below.
    m_streams.clear();
    if (m_out) {
        // Muxers with AVFMT_NOFILE handle their own files, so openOutput() opened no pb for them.
        // For the others pb may still be null after an early failure, which avio_closep() accepts.
        if (!(m_out->oformat->flags & AVFMT_NOFILE))
            avio_closep(&m_out->pb);
        avformat_free_context(m_out);
    }
    avformat_close_input(&m_in);
}

// A test supplied by the caller replaces the thread's interruption flag; the two are not combined.
bool Run::cancelled() const
{
    if (m_cancelled)
        return m_cancelled();
    QThread *thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
}

// The delegate hears nothing about a rejected command line or an information request, because
// those return before beginConvert(). After beginConvert(), endConvert() follows only on success,
// so a delegate must learn of failure or cancellation from the returned status.
int Run::execute(int argc, const char *const *argv)
{
    CommandLine line;
    std::string message;
    if (!parseCommandLine(argc, argv, &line, &message)) {
        bw::log::write(QString::fromStdString(message));
        return Failed;
    }
    if (line.informationOnly) {
        bw::log::write(QStringLiteral("video converter on libavformat %1, libavcodec %2, libavfilter %3")
                           .arg(QString::fromLatin1(AV_STRINGIFY(LIBAVFORMAT_VERSION)),
                                QString::fromLatin1(AV_STRINGIFY(LIBAVCODEC_VERSION)),
                                QString::fromLatin1(AV_STRINGIFY(LIBAVFILTER_VERSION))));
        return Succeeded;
    }
    // Has to come before the two single checks, or an empty command line would be answered with
    // the missing-output message.
    if (line.inputs.empty() && line.outputs.empty()) {
        bw::log::write(QStringLiteral("Use -h to get full help or, even better, run 'man ffmpeg'"));
        return Failed;
    }
    if (line.outputs.empty()) {
        bw::log::write(QStringLiteral("At least one output file must be specified"));
        return Failed;
    }
    if (line.inputs.empty()) {
        bw::log::write(QStringLiteral("At least one input file must be specified"));
        return Failed;
    }
    if (line.inputs.size() > 1 || line.outputs.size() > 1) {
        bw::log::write(QStringLiteral("Only one input and one output file can be converted at a time"));
        return Failed;
    }
    if (m_delegate)
        m_delegate->beginConvert();
    try {
        m_inputOptions = line.inputs.front().second;
        m_outputOptions = line.outputs.front().second;
        // The input must be open first: openOutput() chooses its streams from m_in and sets up
        // their decoders and filters.
        openInput(line.inputs.front().first, m_inputOptions);
        openOutput(line.outputs.front().first, m_outputOptions);
        transcode();
    } catch (const Failure &failure) {
        bw::log::write(QString::fromStdString(failure.message));
        return Failed;
    } catch (const Cancel &) {
        return Cancelled;
    }
    if (m_delegate)
        m_delegate->endConvert();
    return Succeeded;
}

// Opens and probes the input, then seeks if a start was asked for. Failing to open or probe ends
// the run, but a failed seek is only logged and conversion goes on from where the file stands.
void Run::openInput(const std::string &path, const FileOptions &options)
{
    const AVInputFormat *format = nullptr;
    if (!options.format.empty() && !(format = av_find_input_format(options.format.c_str())))
        throw Failure{text("Unknown input format: '%s'", options.format.c_str())};
    AVDictionary *settings = nullptr;
    av_dict_set(&settings, "protocol_whitelist", kProtocols, 0);
    // With the prefix in front, a colon inside the path is just part of the file name: "a:b.mov"
    // is opened as "file:a:b.mov" and "a" is not taken for a protocol.
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&m_in, url.c_str(), format, &settings);
    // avformat_open_input() leaves unused entries in the dictionary, so it is freed on success and
    // failure alike, before the throw.
    av_dict_free(&settings);
    if (opened < 0)
        throw Failure{path + ": " + errorText(opened)};
    if (int ret = avformat_find_stream_info(m_in, nullptr); ret < 0)
        throw Failure{path + ": could not find codec parameters"};
    if (options.startMicroseconds > 0) {
        // Positions count from the container's own first time. With a start_time of 1400000 and a
        // requested 10000000 microseconds, the target is 11400000. Passing it also as the upper
        // bound makes the seek land at or before it, never after.
        const int64_t start = (m_in->start_time == AV_NOPTS_VALUE ? 0 : m_in->start_time) + options.startMicroseconds;
        if (avformat_seek_file(m_in, -1, INT64_MIN, start, start, 0) < 0)
            bw::log::write(QStringLiteral("%1: could not seek to position %2")
                               .arg(QString::fromStdString(path))
                               .arg(double(start) / AV_TIME_BASE, 0, 'f', 3));
    }
}

// The order matters: the context gives the container's defaults, the streams are added with opened
// encoders, then the file is opened and last the header is written. Since opening replaces an
// existing file, an unsuitable codec or size is found while the old file is still untouched.
void Run::openOutput(const std::string &path, const FileOptions &options)
{
    const std::string url = "file:" + path;
    const char *formatName = options.format.empty() ? nullptr : options.format.c_str();
    if (avformat_alloc_output_context2(&m_out, nullptr, formatName, url.c_str()) < 0 || !m_out) {
        if (formatName)
            throw Failure{text("Requested output format '%s' is not a suitable output format", formatName)};
        throw Failure{text("Unable to find a suitable output format for '%s'", path.c_str())};
    }
    // Duplicated with av_strdup() because the format context frees this string itself.
    m_out->protocol_whitelist = av_strdup(kProtocols);

    // A named encoder wins but must be of the right media type; without a name the container's
    // default codec is used. Null means that the default has no encoder, which the calls below
    // turn into a Failure. The error quotes the name as given, not the one it was mapped to.
    auto encoderFor = [&](AVMediaType type, const std::string &name) -> const AVCodec * {
        if (!name.empty()) {
            const AVCodec *codec = avcodec_find_encoder_by_name(encoderNameFor(name).c_str());
            if (!codec || codec->type != type)
                throw Failure{text("Unknown encoder '%s'", name.c_str())};
            return codec;
        }
        const AVCodecID id = av_guess_codec(m_out->oformat, nullptr, url.c_str(), nullptr, type);
        return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
    };
    const int video = av_find_best_stream(m_in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(m_in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Video is added before audio, so when both exist video is output stream 0 and audio 1. A
    // missing input stream gives a negative index and is skipped, as is a type the container has
    // no default codec for.
    if (video >= 0 && !options.noVideo && m_out->oformat->video_codec != AV_CODEC_ID_NONE) {
        if (const AVCodec *codec = encoderFor(AVMEDIA_TYPE_VIDEO, options.videoCodec))
            addVideo(options, video, codec);
        else
            throw Failure{"Unsupported codec for output stream #0.0"};
    }
    if (audio >= 0 && !options.noAudio && m_out->oformat->audio_codec != AV_CODEC_ID_NONE) {
        if (const AVCodec *codec = encoderFor(AVMEDIA_TYPE_AUDIO, options.audioCodec))
            addAudio(options, audio, codec);
        else
            throw Failure{text("Unsupported codec for output stream #0.%d", int(m_streams.size()))};
    }
    if (m_streams.empty())
        throw Failure{"Output file #0 does not contain any stream"};

    if (!(m_out->oformat->flags & AVFMT_NOFILE)) {
        AVDictionary *settings = nullptr;
        av_dict_set(&settings, "protocol_whitelist", kProtocols, 0);
        const int opened = avio_open2(&m_out->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &settings);
        av_dict_free(&settings);
        if (opened < 0)
            throw Failure{path + ": " + errorText(opened)};
    }
    AVDictionary *muxer = nullptr;
    // An MP4 file gets its index ahead of the media data, so that it plays while it loads.
    if (muxerHasOption(m_out->oformat, "movflags"))
        av_dict_set(&muxer, "movflags", "+faststart", 0);
    // A picture output is always the one file named, whatever characters its name holds.
    if (muxerHasOption(m_out->oformat, "update"))
        av_dict_set(&muxer, "update", "1", 0);
    const int written = avformat_write_header(m_out, &muxer);
    av_dict_free(&muxer);
    if (written < 0)
        throw Failure{"Could not write header for output file #0 (incorrect codec parameters ?): "
                      + errorText(written)};
    m_headerWritten = true;
}

// Sets up the decoder for s.input; s.type and s.input must already be filled in. The parameters
// from the container are copied before avcodec_open2(), because many decoders need their extra
// data at opening.
void Run::openDecoder(Stream &s)
{
    const AVCodec *codec = avcodec_find_decoder(s.input->codecpar->codec_id);
    if (!codec)
        throw Failure{text("Decoder (codec id %d) not found for input stream #0.%d", int(s.input->codecpar->codec_id),
                           s.input->index)};
    s.decoder = avcodec_alloc_context3(codec);
    check(avcodec_parameters_to_context(s.decoder, s.input->codecpar), "Error while opening decoder");
    // Tells the decoder the unit of the packet times, which it needs when it has to adjust or
    // derive timestamps.
    s.decoder->pkt_timebase = s.input->time_base;
    // Zero lets the library choose the number of threads.
    s.decoder->thread_count = 0;
    // Used twice later: addVideo() takes it as the fallback rate and filter() derives the length
    // of a frame from it. It may stay 0/1 when the rate is unknown, so both check it.
    if (s.type == AVMEDIA_TYPE_VIDEO)
        s.decoder->framerate = av_guess_frame_rate(m_in, s.input, nullptr);
    if (int ret = avcodec_open2(s.decoder, codec, nullptr); ret < 0)
        throw Failure{text("Error while opening decoder for input stream #0.%d", s.input->index)};
}

// Builds source, chain and sink, and configures the graph. Only after this do the sink's size,
// format, rate and time base have values, which is why the encoders are set up afterwards.
void Run::makeGraph(Stream &s, const std::string &sourceName, const std::string &sourceArgs, const std::string &chain)
{
    s.graph = avfilter_graph_alloc();
    const bool video = s.type == AVMEDIA_TYPE_VIDEO;
    check(avfilter_graph_create_filter(&s.source, avfilter_get_by_name(sourceName.c_str()), "in", sourceArgs.c_str(),
                                       nullptr, s.graph),
          "Error setting up the filters");
    check(avfilter_graph_create_filter(&s.sink, avfilter_get_by_name(video ? "buffersink" : "abuffersink"), "out",
                                       nullptr, nullptr, s.graph),
          "Error setting up the filters");
    // Set before parsing, as the parser passes it on to the scale filters it creates.
    if (video)
        s.graph->scale_sws_opts = av_strdup("flags=bicubic");
    // The names are seen from the chain's outside: the source's open output feeds the chain's
    // "in", and the chain's "out" feeds the sink's open input.
    AVFilterInOut *outputs = avfilter_inout_alloc();
    AVFilterInOut *inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = s.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = s.sink;
    const int parsed = avfilter_graph_parse_ptr(s.graph, chain.c_str(), &inputs, &outputs, nullptr);
    // Parsing updates both lists to what is left unlinked. They are freed before the result is
    // checked so that a throw does not leak them.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    check(parsed, "Error setting up the filters");
    check(avfilter_graph_config(s.graph, nullptr), "Error setting up the filters");
}

// Opens the decoder, works out the target picture, builds the filters, and then configures the
// encoder from what the sink really delivers. The stream joins m_streams only at the end; until
// then the local unique_ptr frees it if a step throws.
void Run::addVideo(const FileOptions &options, int inputIndex, const AVCodec *codec)
{
    auto s = std::make_unique<Stream>();
    s->type = AVMEDIA_TYPE_VIDEO;
    s->input = m_in->streams[inputIndex];
    openDecoder(*s);

    // H.264 for the web is 4:2:0; a JPEG picture is full-range 4:2:0.
    AVPixelFormat format = AV_PIX_FMT_NONE;
    if (codec->id == AV_CODEC_ID_H264)
        format = AV_PIX_FMT_YUV420P;
    else if (codec->id == AV_CODEC_ID_MJPEG)
        format = AV_PIX_FMT_YUVJ420P;
    else if (codec->pix_fmts)
        format = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, s->decoder->pix_fmt, 0, nullptr);
    else
        format = s->decoder->pix_fmt;
    // The pictures are turned upright first, as a player would show them; the size asked
    // for is the upright one. Without one, the upright picture's size; made a multiple of
    // the chroma subsampling, which 4:2:0 encoders need.
    const Upright upright = uprightOf(s->input);
    // When the turn swaps the sides, a decoded 1920x1080 picture has an upright default of
    // 1080x1920. Each side is chosen separately, so giving only a width keeps the source's height
    // and does not preserve the proportions.
    int width = options.width > 0 ? options.width : (upright.swapsSides ? s->decoder->height : s->decoder->width);
    int height = options.height > 0 ? options.height : (upright.swapsSides ? s->decoder->width : s->decoder->height);
    if (const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(format)) {
        // For 4:2:0 both shifts are 1, so the masks are 1: a width of 853 becomes 852, and a width
        // of 1, which would round to 0, is raised to 2.
        const int wmask = (1 << d->log2_chroma_w) - 1, hmask = (1 << d->log2_chroma_h) - 1;
        width = std::max(width & ~wmask, wmask + 1);
        height = std::max(height & ~hmask, hmask + 1);
    }
    const AVRational rate =
        options.frameRateNum > 0 ? AVRational{options.frameRateNum, options.frameRateDen} : s->decoder->framerate;

    // 0/1 is FFmpeg's way of saying that the pixel shape is unknown.
    const AVRational sar = s->decoder->sample_aspect_ratio.num ? s->decoder->sample_aspect_ratio : AVRational{0, 1};
    // Describes the frames as the decoder delivers them, before turning and scaling, and in the
    // input's time base, because filter() stamps them in that unit.
    std::string args =
        text("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", s->decoder->width, s->decoder->height,
             int(s->decoder->pix_fmt), s->input->time_base.num, s->input->time_base.den, sar.num, sar.den);
    if (rate.num > 0 && rate.den > 0)
        args += text(":frame_rate=%d/%d", rate.num, rate.den);
    // The pieces are simply concatenated, so a non-empty upright.filters has to end with a comma,
    // as the fps piece does. For H.264 at 1280x720 and 30/1 without turning, the chain is
    // "fps=fps=30/1,scale=1280:720,format=pix_fmts=yuv420p".
    std::string chain = upright.filters;
    if (options.frameRateNum > 0)
        chain += text("fps=fps=%d/%d,", options.frameRateNum, options.frameRateDen);
    chain += text("scale=%d:%d,format=pix_fmts=%s", width, height, av_get_pix_fmt_name(format));
    makeGraph(*s, "buffer", args, chain);

    s->encoder = avcodec_alloc_context3(codec);
    AVCodecContext *e = s->encoder;
    e->width = av_buffersink_get_w(s->sink);
    e->height = av_buffersink_get_h(s->sink);
    e->pix_fmt = AVPixelFormat(av_buffersink_get_format(s->sink));
    e->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(s->sink);
    const AVRational sinkRate = av_buffersink_get_frame_rate(s->sink);
    e->framerate = sinkRate.num > 0 ? sinkRate : (rate.num > 0 ? rate : AVRational{25, 1});
    // With a requested rate one tick is one frame, for example 1/30. Otherwise the sink's time
    // base is kept, so that unevenly spaced frames keep their exact times.
    e->time_base = options.frameRateNum > 0 ? av_inv_q(e->framerate) : av_buffersink_get_time_base(s->sink);
    e->thread_count = 0;
    if (options.videoBitrate > 0)
        e->bit_rate = options.videoBitrate;
    if (options.qscale > 0 || (codec->id == AV_CODEC_ID_MJPEG && options.videoBitrate <= 0)) {
        // A picture without a bit rate gets a fine quantiser: posters are looked at.
        e->flags |= AV_CODEC_FLAG_QSCALE;
        // The quality is expressed in lambda units: FF_QP2LAMBDA is 118, so the default quantiser
        // 2 gives 236. An explicit qscale applies even when a bit rate is set too.
        e->global_quality = int(FF_QP2LAMBDA * (options.qscale > 0 ? options.qscale : 2));
    }
    // Containers such as MP4 store the codec headers once, outside the packets. The flag has to be
    // set before the encoder is opened to have that effect.
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *settings = nullptr;
    for (const auto &[name, value] : options.encoderOptions)
        av_dict_set(&settings, name.c_str(), value.c_str(), 0);
    // Options the encoder does not know are left in the dictionary and dropped with it, so an
    // unknown name does not make the opening fail.
    const int opened = avcodec_open2(e, codec, &settings);
    av_dict_free(&settings);
    if (opened < 0)
        throw Failure{text("Error while opening encoder for output stream #0.%d - maybe incorrect parameters such as "
                           "bit_rate, rate, width or height",
                           int(m_streams.size()))};
    s->output = avformat_new_stream(m_out, nullptr);
    // Copied after avcodec_open2(), since opening produces the headers that the muxer has to
    // store.
    check(avcodec_parameters_from_context(s->output->codecpar, e), "Error setting up the output stream");
    // Only a wish: avformat_write_header() may pick another time base, so writePackets() rescales
    // to the value found in the output stream.
    s->output->time_base = e->time_base;
    s->output->avg_frame_rate = e->framerate;
    s->output->sample_aspect_ratio = e->sample_aspect_ratio;
    m_streams.push_back(std::move(s));
}

// Does for sound what addVideo() does for pictures: it settles channel layout, sample rate and
// sample format, lets the filters convert to them, and sets up the encoder from the sink.
// options.encoderOptions is not used here; it reaches the video encoder only.
void Run::addAudio(const FileOptions &options, int inputIndex, const AVCodec *codec)
{
    auto s = std::make_unique<Stream>();
    s->type = AVMEDIA_TYPE_AUDIO;
    s->input = m_in->streams[inputIndex];
    openDecoder(*s);

    AVChannelLayout in = {};
    // A file may state only a number of channels without their order. The default layout for that
    // count is used then, for example stereo for 2, and at least one channel is assumed.
    if (s->decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&s->decoder->ch_layout))
        av_channel_layout_default(&in, std::max(1, s->decoder->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&in, &s->decoder->ch_layout);
    AVChannelLayout out = {};
    if (options.channels > 0)
        av_channel_layout_default(&out, options.channels);
    else
        av_channel_layout_copy(&out, &in);
    if (codec->ch_layouts) {
        bool supported = false;
        for (const AVChannelLayout *l = codec->ch_layouts; l->nb_channels; ++l)
            supported = supported || !av_channel_layout_compare(l, &out);
        if (!supported) {
            av_channel_layout_uninit(&out);
            av_channel_layout_default(&out, std::min(out.nb_channels, 2));
        }
    }
    int rate = options.sampleRate > 0 ? options.sampleRate : s->decoder->sample_rate;
    // Picks the listed rate nearest to the wanted one; the list ends with 0. With 44100 and 48000
    // on offer and 47000 wanted, the distances are 2900 and 1000, so 48000 is taken. On a tie the
    // earlier entry stays.
    if (codec->supported_samplerates) {
        int best = codec->supported_samplerates[0];
        for (const int *r = codec->supported_samplerates; *r; ++r)
            if (std::abs(*r - rate) < std::abs(best - rate))
                best = *r;
        rate = best;
    }
    // The encoder's first listed sample format is taken; the filter chain converts to it.
    const AVSampleFormat format = codec->sample_fmts ? codec->sample_fmts[0] : s->decoder->sample_fmt;

    char inName[128] = {0}, outName[128] = {0};
    av_channel_layout_describe(&in, inName, sizeof inName);
    av_channel_layout_describe(&out, outName, sizeof outName);
    const std::string args =
        text("time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", s->input->time_base.num,
             s->input->time_base.den, s->decoder->sample_rate, av_get_sample_fmt_name(s->decoder->sample_fmt), inName);
    const std::string chain = text("aresample=%d,aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s", rate,
                                   av_get_sample_fmt_name(format), rate, outName);
    // The input layout can be released here because its name has already been copied into args.
    av_channel_layout_uninit(&in);
    makeGraph(*s, "abuffer", args, chain);

    s->encoder = avcodec_alloc_context3(codec);
    AVCodecContext *e = s->encoder;
    e->sample_rate = av_buffersink_get_sample_rate(s->sink);
    e->sample_fmt = AVSampleFormat(av_buffersink_get_format(s->sink));
    av_buffersink_get_ch_layout(s->sink, &e->ch_layout);
    av_channel_layout_uninit(&out);
    // One tick is one sample, so a frame of 1024 samples moves the time on by 1024.
    e->time_base = AVRational{1, e->sample_rate};
    e->thread_count = 0;
    if (options.audioBitrate > 0)
        e->bit_rate = options.audioBitrate;
    if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
        e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e, codec, nullptr) < 0)
        throw Failure{text("Error while opening encoder for output stream #0.%d - maybe incorrect parameters such as "
                           "bit_rate, rate, width or height",
                           int(m_streams.size()))};
    // Encoders with a fixed frame size need that many samples in each frame but the last, while
    // decoders may deliver other sizes. The sink regroups them. The size is known only once the
    // encoder is open, and must be set before the first frame is pulled.
    if (!(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && e->frame_size > 0)
        av_buffersink_set_frame_size(s->sink, unsigned(e->frame_size));
    s->output = avformat_new_stream(m_out, nullptr);
    check(avcodec_parameters_from_context(s->output->codecpar, e), "Error setting up the output stream");
    s->output->time_base = e->time_base;
    m_streams.push_back(std::move(s));
}

// Interleaves reading and encoding until the input ends or each output stream has been flushed,
// then drains what remains and writes the trailer.
void Run::transcode()
{
    // The first call only starts the clock that spaces out the reports.
    report(false);
    for (;;) {
        const int read = av_read_frame(m_in, m_packet.get());
        if (read < 0)
            break; // the end of the input, or a read error that ends it the same way
        // Packets of streams that are not converted match nothing here and are just released
        // below.
        for (auto &s : m_streams)
            if (s->input->index == m_packet->stream_index && !s->flushed)
                decode(*s, m_packet.get());
        av_packet_unref(m_packet.get());
        report(false);
        if (cancelled())
            throw Cancel{};
        // Lets a run with a duration or frame limit stop early: a single poster frame does not
        // need the rest of the video read.
        if (std::all_of(m_streams.begin(), m_streams.end(), [](const auto &s) { return s->flushed; }))
            break;
    }
    // A null packet drains the decoder, then the filters, then the encoder. This must happen
    // before the trailer, after which no packet may be written.
    for (auto &s : m_streams)
        if (!s->flushed)
            decode(*s, nullptr);
    check(av_write_trailer(m_out), "Error writing trailer of output file #0");
    report(true);
}

// Sends one packet, or null for the end, and passes on the frames that come out. A packet may
// yield none, as decoders hold frames back for reordering, or several, hence the loop.
void Run::decode(Stream &s, const AVPacket *packet)
{
    const int sent = avcodec_send_packet(s.decoder, packet);
    // An error on the null packet is let through on purpose of the flow below: the final filter()
    // call must still run, or the stream would never be flushed.
    if (sent < 0 && sent != AVERROR_EOF && packet) {
        // A damaged packet costs its frame, not the conversion.
        bw::log::write(QStringLiteral("Error while decoding stream #0.%1").arg(s.input->index));
        return;
    }
    for (;;) {
        const int got = avcodec_receive_frame(s.decoder, m_frame.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        if (got < 0)
            break;
        filter(s, m_frame.get());
        av_frame_unref(m_frame.get());
        // filter() may have reached the duration or frame limit; frames still in the decoder are
        // then not wanted.
        if (s.flushed)
            return;
    }
    if (!packet)
        filter(s, nullptr);
}

// Gives a decoded frame its output time, drops it if it lies before the start, ends the stream if
// it lies past the duration, and otherwise feeds it to the graph. Then it empties the sink into
// encode(). A null frame closes the source, and the encoder is drained once the sink is empty.
void Run::filter(Stream &s, AVFrame *frame)
{
    if (s.flushed)
        return;
    if (frame) {
        // Times count from the input's start; what lies before -ss is left out.
        const AVRational tb = s.input->time_base;
        // The decoder's best guess is used; a frame without a time continues where the previous
        // one ended, or starts at 0.
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = s.nextPts == AV_NOPTS_VALUE ? 0 : s.nextPts;
        // In a 1/90000 time base, 1024 samples at 48000 Hz last 1920 ticks and a picture at 25
        // frames a second 3600. The minimum of one tick below keeps times moving when the time
        // base is too coarse.
        const int64_t length =
            s.type == AVMEDIA_TYPE_AUDIO
                ? av_rescale_q(frame->nb_samples, AVRational{1, std::max(1, frame->sample_rate)}, tb)
                : av_rescale_q(1, av_inv_q(s.decoder->framerate.num > 0 ? s.decoder->framerate : AVRational{25, 1}),
                               tb);
        s.nextPts = pts + std::max<int64_t>(length, 1);
        const int64_t origin =
            m_in->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(m_in->start_time, AV_TIME_BASE_Q, tb);
        const int64_t start = av_rescale_q(m_outputOptions.startMicroseconds, AV_TIME_BASE_Q, tb);
        // With a 1/1000 time base, an origin of 500 and a start of 2000, a frame at 2400 gives
        // -100 and is dropped, while one at 2500 becomes time 0.
        const int64_t relative = pts - origin - start;
        if (relative < 0)
            return;
        // A negative duration means no limit. The end is exclusive: a frame exactly at the limit
        // is left out.
        if (m_outputOptions.durationMicroseconds >= 0
            && relative >= av_rescale_q(m_outputOptions.durationMicroseconds, AV_TIME_BASE_Q, tb)) {
            // Ends this stream through the same path as the end of input. endPts still belongs to
            // the last frame accepted, not to this one.
            filter(s, nullptr);
            return;
        }
        frame->pts = relative;
        s.endPts = relative + std::max<int64_t>(length, 1);
        // The flag makes the graph take its own reference, because decode() still owns the frame
        // and unreferences it afterwards.
        if (av_buffersrc_add_frame_flags(s.source, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
            throw Failure{"Error while feeding the filters"};
    } else {
        // The input ends where its last frame ends, not where it begins: a rate change
        // keeps the last frame for its whole length.
        check(av_buffersrc_close(s.source, s.endPts == AV_NOPTS_VALUE ? 0 : s.endPts, AV_BUFFERSRC_FLAG_PUSH),
              "Error while feeding the filters");
    }
    for (;;) {
        const int got = av_buffersink_get_frame(s.sink, m_filtered.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        check(got, "Error while filtering");
        // The graph may work in another time base than the encoder, which expects times in its
        // own.
        m_filtered->pts =
            m_filtered->pts == AV_NOPTS_VALUE
                ? AV_NOPTS_VALUE
                : av_rescale_q(m_filtered->pts, av_buffersink_get_time_base(s.sink), s.encoder->time_base);
        // Clears the type inherited from the source picture, so that the encoder decides for
        // itself where key frames go.
        m_filtered->pict_type = AV_PICTURE_TYPE_NONE;
        encode(s, m_filtered.get());
        av_frame_unref(m_filtered.get());
        if (s.flushed)
            return;
    }
    if (!frame)
        drainEncoder(s);
}

// The limit is tested before sending, which covers a limit of 0, and again after. With a limit of
// 1 the first frame drains the encoder at once, so transcode() can stop without waiting for a
// second frame.
void Run::encode(Stream &s, AVFrame *frame)
{
    if (s.flushed)
        return;
    const bool video = s.type == AVMEDIA_TYPE_VIDEO;
    if (video && s.framesSent >= m_outputOptions.maxVideoFrames) {
        drainEncoder(s);
        return;
    }
    ++s.framesSent;
    check(avcodec_send_frame(s.encoder, frame), video ? "Video encoding failed" : "Audio encoding failed");
    writePackets(s);
    if (video && s.framesSent >= m_outputOptions.maxVideoFrames)
        drainEncoder(s);
}

// A null frame puts the encoder into draining mode, which is allowed once; a second one would
// return an error and fail the run, hence the guard. flushed is set only after the remaining
// packets are written.
void Run::drainEncoder(Stream &s)
{
    if (s.flushed)
        return;
    check(avcodec_send_frame(s.encoder, nullptr), "Error while flushing the encoder");
    writePackets(s);
    s.flushed = true;
}

void Run::writePackets(Stream &s)
{
    for (;;) {
        const int got = avcodec_receive_packet(s.encoder, m_encoded.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            break;
        check(got, s.type == AVMEDIA_TYPE_VIDEO ? "Video encoding failed" : "Audio encoding failed");
        m_encoded->stream_index = s.output->index;
        av_packet_rescale_ts(m_encoded.get(), s.encoder->time_base, s.output->time_base);
        // Packets arrive in decoding order, so with B-frames a later packet can have an earlier
        // presentation time; the maximum keeps the progress from going back.
        if (m_encoded->pts != AV_NOPTS_VALUE)
            s.lastSeconds = std::max(s.lastSeconds, double(m_encoded->pts) * av_q2d(s.output->time_base));
        // The muxer takes over the packet's reference and leaves m_encoded blank, so the loop
        // reuses it without an unref. It may hold packets back to order them across streams.
        check(av_interleaved_write_frame(m_out, m_encoded.get()), "Error while writing a packet");
    }
}

void Run::report(bool last)
{
    const int64_t now = av_gettime_relative();
    // The clock counts microseconds, so 500000 is the half second between reports. The final
    // report skips this test and is sent even right after another.
    if (!last) {
        if (m_lastReport < 0) {
            m_lastReport = now;
            return;
        }
        if (now - m_lastReport < 500000)
            return;
    }
    m_lastReport = now;
    // The smallest positive time over the output streams: how far the whole file has come.
    double seconds = 1e10;
    // With video at 12.4 and audio at 11.9 seconds the answer is 11.9. Streams still at 0 are
    // passed over; if that is true of them all, 1e10 remains.
    for (const auto &s : m_streams)
        if (s->lastSeconds > 0)
            seconds = std::min(seconds, s->lastSeconds);
    if (seconds < 0.01)
        seconds = 0.01;
    if (m_delegate)
        m_delegate->reportProgress(float(seconds));
}

// A function-local static is created on first use, and the language makes that creation
// thread-safe.
std::mutex &runLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

int run(FFVideoConvertDelegate *delegate, const QStringList &arguments, const CancelTest &cancelled)
{
    std::vector<std::string> copies;
    // All copies are finished before the first pointer is taken: if the vector grew in between,
    // short strings would move and their c_str() pointers would dangle. copies must also outlive
    // the ffmain() call. argv has no closing null, so readers must rely on the count.
    copies.reserve(size_t(arguments.size()));
    for (const QString &argument : arguments)
        copies.push_back(argument.toStdString());
    std::vector<const char *> argv;
    for (const std::string &copy : copies)
        argv.push_back(copy.c_str());
    return ffmain(delegate, int(argv.size()), argv.data(), cancelled);
}

} // namespace bw::converter

int ffmain(FFVideoConvertDelegate *delegate, int argc, const char *const *argv,
           const bw::converter::CancelTest &cancelled)
{
    // The mutex is not recursive and is held for the whole run, delegate calls and cancel test
    // included, so neither may start another conversion on the same thread.
    std::lock_guard<std::mutex> hold(bw::converter::runLock());
    static std::once_flag quiet;
    // The libraries' own chatter stays out of the program's output; their errors still show.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    // Declared after the lock and therefore destroyed before it is released: files and codecs are
    // closed before a waiting caller may begin.
    bw::converter::Run run(delegate, cancelled);
    return run.execute(argc, argv);
}
