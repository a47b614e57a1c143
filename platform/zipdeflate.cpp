/*
 * Deflates files, or sums their crc-32, before an archive is written, with the work spread over
 * threads. prepareAhead turns the chosen files into a task list, from which its threads draw by a
 * shared counter until the list ends, a task fails or the caller cancels. A file handled whole has
 * its result put straight into its Prepared, while the pieces of a big file land in slots of their
 * own. Once the threads are joined, the calling thread appends the pieces in file order, combines
 * their sums and marks the files as ready.
 */
#include "platform/zipdeflate_p.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace bw::zip::detail {

namespace {

// Files to deflate from this size on are deflated in pieces on several threads, each
// piece primed with the bytes before it (as one stream would be) and ended on a byte
// boundary, so that the pieces joined are one deflate stream of the whole file.
constexpr qint64 kDeflatePiece = 256 * 1024;
// This comes to 1 MiB, so a file that is cut up has at least four pieces.
constexpr qint64 kDeflateInPiecesFrom = 4 * kDeflatePiece;
// Deflate looks back 32 KiB at most, so a longer dictionary would gain nothing.
constexpr qint64 kDictionary = 32 * 1024;

// One piece of a big file's deflate stream, with the crc of its own bytes.
struct DeflatedPiece
{
    QByteArray data;
    quint32 crc = 0;
    // The length before deflating, which crc32_combine needs to join this crc to the one before
    // it.
    qint64 size = 0;
};

// Opens the file anew for each piece, so that threads working on one file share no read position.
bool deflatePiece(const QString &path, qint64 fileSize, int piece, DeflatedPiece *out, Deflater &deflater)
{
    // Piece 1 starts at 262144 and is primed with 32768 bytes, so it reads from 229376; piece 0
    // has nothing before it and is not primed.
    const qint64 start = qint64(piece) * kDeflatePiece;
    const qint64 length = std::min(kDeflatePiece, fileSize - start);
    const qint64 primed = std::min(kDictionary, start);
    QFile file(path);
    if (length <= 0 || !file.open(QIODevice::ReadOnly) || !file.seek(start - primed))
        return false;
    const QByteArray input = file.read(primed + length);
    // A file that has become shorter than fileSize gives too few bytes here and fails.
    if (input.size() != primed + length)
        return false;
    z_stream *stream = deflater.fresh();
    if (!stream)
        return false;
    // The reset in fresh() dropped the dictionary of the piece before, so it is set anew. These
    // bytes can be matched against but yield no output of their own.
    if (primed > 0
        && deflateSetDictionary(stream, reinterpret_cast<const Bytef *>(input.constData()), uInt(primed)) != Z_OK)
        return false;
    const bool last = start + length >= fileSize;
    // deflateBound does not count the empty block that a sync flush adds; the extra 16 bytes leave
    // room for it.
    out->data.resize(qsizetype(deflateBound(stream, uLong(length))) + 16);
    stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData() + primed));
    stream->avail_in = uInt(length);
    stream->next_out = reinterpret_cast<Bytef *>(out->data.data());
    stream->avail_out = uInt(out->data.size());
    // Z_FINISH marks the final block, where a reader stops, so it is kept for the last piece. A
    // sync flush ends the others on a byte boundary with the stream still open.
    const int status = deflate(stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (last ? status != Z_STREAM_END : (status != Z_OK || stream->avail_in != 0))
        return false;
    out->data.resize(qsizetype(stream->total_out));
    out->size = length;
    // The priming bytes are left out: they belong to the piece before, and summing them twice
    // would spoil the joined crc.
    out->crc = crcOf(input.constData() + primed, length, quint32(crc32(0L, Z_NULL, 0)));
    return true;
}

} // namespace

// Goes by the end of the name alone, in either case: "COVER.JPG" counts, and the file is not
// opened.
bool isCompressedAlready(const QString &name)
{
    static const char *const kSuffixes[] = {".jpg", ".jpeg", ".png", ".gif", ".mp3", ".mp4", ".swf", ".flv"};
    for (const char *suffix : kSuffixes)
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

// A new sum starts from crc32(0L, Z_NULL, 0), and an earlier result continues that sum. With size
// 0 the crc comes back unchanged.
quint32 crcOf(const char *data, qint64 size, quint32 crc)
{
    // zlib's length is an unsigned int: big pieces go in parts.
    while (size > 0) {
        // 2.5 GiB, for example, goes in as 1 GiB, 1 GiB and 0.5 GiB.
        const uInt part = uInt(std::min<qint64>(size, qint64(1) << 30));
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(data), part));
        data += part;
        size -= part;
    }
    return crc;
}

bool deflateFile(const QString &path, Prepared *out, Deflater &deflater)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray input = file.readAll();
    // readAll has no failure result of its own, so a read that broke off shows only in the file's
    // error.
    if (file.error() != QFileDevice::NoError)
        return false;
    z_stream *zs = deflater.fresh();
    if (!zs)
        return false;
    z_stream &stream = *zs;
    // With room for the worst case, a single deflate call can finish the stream, and any status
    // but Z_STREAM_END counts as failure.
    out->data.resize(qsizetype(deflateBound(&stream, uLong(input.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    stream.avail_in = uInt(input.size());
    stream.next_out = reinterpret_cast<Bytef *>(out->data.data());
    stream.avail_out = uInt(out->data.size());
    const int status = deflate(&stream, Z_FINISH);
    const uLong written = stream.total_out;
    if (status != Z_STREAM_END)
        return false;
    out->data.resize(qsizetype(written));
    out->size = quint64(input.size());
    out->crc = crcOf(input.constData(), input.size(), quint32(crc32(0L, Z_NULL, 0)));
    return true;
}

// The buffer's size sets how much is read at a time. It must not be empty, as a read of 0 bytes is
// taken for the end of the file. *out is changed only on success.
bool checksumFile(const QString &path, Prepared *out, QByteArray &buffer)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    quint32 crc = quint32(crc32(0L, Z_NULL, 0));
    quint64 size = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crc = crcOf(buffer.constData(), n, crc);
        size += quint64(n);
    }
    out->crc = crc;
    out->size = size;
    return true;
}

bool prepareAhead(const std::vector<SourceItem> &items, const std::vector<size_t> &which,
                  std::vector<Prepared> *prepared, ProgressState *state, double share, QString *failedPath)
{
    // The work: whole files, and the pieces of big files to deflate (those first).
    struct Task
    {
        size_t file; // index into which
        int piece;   // -1: the whole file
    };
    std::vector<Task> tasks;
    std::vector<std::vector<DeflatedPiece>> pieces(which.size());
    for (size_t n = 0; n < which.size(); ++n) {
        const SourceItem &item = items[which[n]];
        if ((*prepared)[which[n]].deflate && item.size >= kDeflateInPiecesFrom) {
            // Rounds up: 1048577 bytes give 5 pieces, the last of 1 byte. The slots are sized
            // before any thread starts, so their addresses hold while threads fill them.
            pieces[n].resize(size_t((item.size + kDeflatePiece - 1) / kDeflatePiece));
            for (size_t k = 0; k < pieces[n].size(); ++k)
                tasks.push_back({n, int(k)});
        }
    }
    // Files without pieces, stored ones of any size among them, become one task each.
    for (size_t n = 0; n < which.size(); ++n)
        if (pieces[n].empty())
            tasks.push_back({n, -1});
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> done{0};
    // Ints rather than bools, because vector<bool> packs the marks of neighbouring files into
    // shared words.
    std::vector<int> failed(which.size(), 0);
    const auto work = [&](bool reporting) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        // Each thread has its own stream and buffer, since neither can serve two tasks at once.
        Deflater deflater;
        // next++ hands each index to one thread. After a stop, tasks already begun still run to
        // their end.
        for (size_t t; !stop && (t = next++) < tasks.size();) {
            const size_t n = tasks[t].file;
            const SourceItem &item = items[which[n]];
            Prepared &p = (*prepared)[which[n]];
            const bool ok =
                tasks[t].piece >= 0
                    ? deflatePiece(item.path, item.size, tasks[t].piece, &pieces[n][size_t(tasks[t].piece)], deflater)
                    : (p.deflate ? deflateFile(item.path, &p, deflater) : checksumFile(item.path, &p, buffer));
            if (!ok) {
                failed[n] = 1;
                stop = true;
                break;
            }
            const size_t count = ++done;
            if (state->cancelled)
                stop = true;
            else if (reporting && state->progress
                     && !(*state->progress)(share * double(count) / double(tasks.size()))) {
                state->cancelled = true;
                stop = true;
            }
        }
    };
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 16);
    std::vector<std::thread> helpers;
    // The calling thread works too, so 3 tasks on 8 cores start 2 helpers.
    for (int i = 1; i < threads && size_t(i) < tasks.size(); ++i)
        helpers.emplace_back(work, false);
    work(true);
    for (std::thread &helper : helpers)
        helper.join();
    // Failures are looked at before cancelling, and the first failed file in the order of `which`
    // is named. A cancel leaves *failedPath untouched.
    for (size_t n = 0; n < which.size(); ++n) {
        if (failed[n]) {
            *failedPath = items[which[n]].path;
            return false;
        }
    }
    if (state->cancelled)
        return false;
    // The pieces joined: one stream, one crc.
    for (size_t n = 0; n < which.size(); ++n) {
        Prepared &p = (*prepared)[which[n]];
        if (!pieces[n].empty()) {
            // The pieces are appended and combined in file order, whichever thread finished first;
            // both the stream and the crc depend on that order.
            p.crc = quint32(crc32(0L, Z_NULL, 0));
            p.size = 0;
            for (const DeflatedPiece &piece : pieces[n]) {
                p.data.append(piece.data);
                p.crc = quint32(crc32_combine(p.crc, piece.crc, z_off_t(piece.size)));
                p.size += quint64(piece.size);
            }
            // Frees this file's pieces before the next file is joined, so that not all the data is
            // held twice.
            pieces[n].clear();
        }
        p.ahead = true;
    }
    return true;
}

} // namespace bw::zip::detail
