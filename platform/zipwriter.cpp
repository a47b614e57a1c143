#include "platform/zipwriter.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::zip {

namespace {

QString nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

struct SourceItem
{
    QString name; // entry name, folders with a trailing "/"
    QString path; // absolute path on disk
    bool folder = false;
    bool executable = false;
    time_t mtime = 0;
    qint64 size = 0;
};

// Lists the folder depth first, each folder's entries in the byte order of their UTF-8 names.
bool collect(const QString &folder, const QString &prefix, const QString &skipCanonical, std::vector<SourceItem> *items,
             QString *error)
{
    QDir dir(folder);
    QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    if (!dir.exists() || !dir.isReadable()) {
        setError(error, QStringLiteral("Cannot read the folder %1.").arg(nativeName(folder)));
        return false;
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    for (const QString &name : std::as_const(names)) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            setError(error, QStringLiteral("Cannot read %1: %2.")
                                .arg(nativeName(path), QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            setError(error, QStringLiteral("Cannot pack %1: links are not packed.").arg(nativeName(path)));
            return false;
        }
        SourceItem item;
        item.path = path;
        item.mtime = st.st_mtime;
        item.size = qint64(st.st_size);
        if (S_ISDIR(st.st_mode)) {
            item.folder = true;
            item.name = prefix + name + QLatin1Char('/');
            items->push_back(item);
            if (!collect(path, item.name, skipCanonical, items, error))
                return false;
        } else if (S_ISREG(st.st_mode)) {
            if (!skipCanonical.isEmpty() && QFileInfo(path).canonicalFilePath() == skipCanonical)
                continue; // the zip being written
            item.name = prefix + name;
            item.executable = (st.st_mode & S_IXUSR) != 0;
            items->push_back(item);
        } else {
            setError(error, QStringLiteral("Cannot pack %1: it is not a file or a folder.").arg(nativeName(path)));
            return false;
        }
    }
    return true;
}

// Files that are compressed already: deflating them again costs time and wins next to nothing.
bool isCompressedAlready(const QString &name)
{
    static const char *const kSuffixes[] = {".jpg", ".jpeg", ".png", ".gif", ".mp3", ".mp4", ".swf", ".flv"};
    for (const char *suffix : kSuffixes)
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

// Files up to this size are deflated ahead on several threads and held in memory until
// the archive is written; bigger ones are deflated while they are written, on one thread.
constexpr qint64 kMaxDeflatedAhead = qint64(32) * 1024 * 1024;

// What is known of a file before its entry is written.
struct Prepared
{
    bool deflate = false; // else stored
    bool ahead = false;   // data, size and crc are known
    QByteArray data;      // the deflated bytes (raw deflate, as the zip format stores them)
    quint64 size = 0;     // the file's own size
    quint32 crc = 0;
};

quint32 crcOf(const char *data, qint64 size, quint32 crc)
{
    // zlib's length is an unsigned int: big pieces go in parts.
    while (size > 0) {
        const uInt part = uInt(std::min<qint64>(size, qint64(1) << 30));
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(data), part));
        data += part;
        size -= part;
    }
    return crc;
}

// A raw deflate stream (the zip format's own) that serves one file after another. It packs
// fast rather than tight: in a book the deflated files are the texts beside the pictures,
// and zlib's default level takes four times as long to make them a sixth smaller.
class Deflater
{
public:
    Deflater() { m_ok = deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater()
    {
        if (m_ok)
            deflateEnd(&m_stream);
    }
    Deflater(const Deflater &) = delete;
    Deflater &operator=(const Deflater &) = delete;
    // The stream made ready for a new file; null when zlib could not make one.
    z_stream *fresh() { return m_ok && deflateReset(&m_stream) == Z_OK ? &m_stream : nullptr; }

private:
    z_stream m_stream{};
    bool m_ok = false;
};

bool deflateFile(const QString &path, Prepared *out, Deflater &deflater)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray input = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    z_stream *zs = deflater.fresh();
    if (!zs)
        return false;
    z_stream &stream = *zs;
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

// The crc and size of a stored file, read in pieces through the buffer.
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

struct ProgressState
{
    const Progress *progress = nullptr;
    std::atomic<bool> cancelled{false};
};

// Files to deflate from this size on are deflated in pieces on several threads, each
// piece primed with the bytes before it (as one stream would be) and ended on a byte
// boundary, so that the pieces joined are one deflate stream of the whole file.
constexpr qint64 kDeflatePiece = 256 * 1024;
constexpr qint64 kDeflateInPiecesFrom = 4 * kDeflatePiece;
constexpr qint64 kDictionary = 32 * 1024;

// One piece of a big file's deflate stream, with the crc of its own bytes.
struct DeflatedPiece
{
    QByteArray data;
    quint32 crc = 0;
    qint64 size = 0;
};

bool deflatePiece(const QString &path, qint64 fileSize, int piece, DeflatedPiece *out, Deflater &deflater)
{
    const qint64 start = qint64(piece) * kDeflatePiece;
    const qint64 length = std::min(kDeflatePiece, fileSize - start);
    const qint64 primed = std::min(kDictionary, start);
    QFile file(path);
    if (length <= 0 || !file.open(QIODevice::ReadOnly) || !file.seek(start - primed))
        return false;
    const QByteArray input = file.read(primed + length);
    if (input.size() != primed + length)
        return false;
    z_stream *stream = deflater.fresh();
    if (!stream)
        return false;
    if (primed > 0
        && deflateSetDictionary(stream, reinterpret_cast<const Bytef *>(input.constData()), uInt(primed)) != Z_OK)
        return false;
    const bool last = start + length >= fileSize;
    out->data.resize(qsizetype(deflateBound(stream, uLong(length))) + 16);
    stream->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData() + primed));
    stream->avail_in = uInt(length);
    stream->next_out = reinterpret_cast<Bytef *>(out->data.data());
    stream->avail_out = uInt(out->data.size());
    const int status = deflate(stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (last ? status != Z_STREAM_END : (status != Z_OK || stream->avail_in != 0))
        return false;
    out->data.resize(qsizetype(stream->total_out));
    out->size = length;
    out->crc = crcOf(input.constData() + primed, length, quint32(crc32(0L, Z_NULL, 0)));
    return true;
}

// Reads or deflates the files at `which` (indexes into items) on several threads, the
// calling one among them, which alone reports progress (as a share up to `share`). False
// when a file cannot be read (its path in *failedPath) or the caller cancelled.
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
            pieces[n].resize(size_t((item.size + kDeflatePiece - 1) / kDeflatePiece));
            for (size_t k = 0; k < pieces[n].size(); ++k)
                tasks.push_back({n, int(k)});
        }
    }
    for (size_t n = 0; n < which.size(); ++n)
        if (pieces[n].empty())
            tasks.push_back({n, -1});
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<size_t> done{0};
    std::vector<int> failed(which.size(), 0);
    const auto work = [&](bool reporting) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        Deflater deflater;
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
    for (int i = 1; i < threads && size_t(i) < tasks.size(); ++i)
        helpers.emplace_back(work, false);
    work(true);
    for (std::thread &helper : helpers)
        helper.join();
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
            p.crc = quint32(crc32(0L, Z_NULL, 0));
            p.size = 0;
            for (const DeflatedPiece &piece : pieces[n]) {
                p.data.append(piece.data);
                p.crc = quint32(crc32_combine(p.crc, piece.crc, z_off_t(piece.size)));
                p.size += quint64(piece.size);
            }
            pieces[n].clear();
        }
        p.ahead = true;
    }
    return true;
}

// ---- the zip format ----

constexpr quint32 kMax32 = 0xFFFFFFFFu;
constexpr quint16 kMadeBy = (3 << 8) | 63; // Unix, format version 6.3

void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, quint16(value & 0xFFFF));
    put16(out, quint16(value >> 16));
}

void put64(QByteArray &out, quint64 value)
{
    put32(out, quint32(value & kMax32));
    put32(out, quint32(value >> 32));
}

// The MS-DOS date and time of a modification time, in local time (from 1980 on).
void dosTime(time_t mtime, quint16 *date, quint16 *time)
{
    struct tm local;
    if (!localtime_r(&mtime, &local)) {
        *date = (1 << 5) + 1;
        *time = 0;
        return;
    }
    if (local.tm_year < 80)
        local.tm_year = 80;
    *date = quint16(((local.tm_year + 1900 - 1980) << 9) + ((local.tm_mon + 1) << 5) + local.tm_mday);
    *time = quint16((local.tm_hour << 11) + (local.tm_min << 5) + (local.tm_sec >> 1));
}

// One entry as the central directory lists it.
struct Written
{
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 date = 0;
    quint16 time = 0;
    quint32 crc = 0;
    quint64 packed = 0;
    quint64 size = 0;
    quint64 offset = 0;
    quint32 attributes = 0;
    bool folder = false;
};

// Whether a name needs the UTF-8 mark: only names beyond ASCII do.
bool beyondAscii(const QByteArray &name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
}

// An item's entry before its data is known: name, flags, method, time and permissions.
Written entryOf(const SourceItem &item, bool deflate, quint64 offset)
{
    Written w;
    w.name = item.name.toUtf8();
    w.flags = beyondAscii(w.name) ? 0x0800 : 0;
    w.folder = item.folder;
    w.method = item.folder || !deflate ? 0 : 8;
    dosTime(item.mtime, &w.date, &w.time);
    w.attributes = quint32(item.folder ? (S_IFDIR | 0755) : (S_IFREG | (item.executable ? 0755 : 0644))) << 16;
    w.offset = offset;
    return w;
}

// The local header; a zip64 field with both sizes when `zip64` (sizes then read 0xFFFFFFFF).
QByteArray localHeader(const Written &w, bool zip64)
{
    QByteArray h;
    put32(h, 0x04034b50);
    put16(h, zip64 ? 45 : (w.method == 8 || w.folder ? 20 : 10));
    put16(h, w.flags);
    put16(h, w.method);
    put16(h, w.time);
    put16(h, w.date);
    put32(h, w.crc);
    put32(h, zip64 ? kMax32 : quint32(w.packed));
    put32(h, zip64 ? kMax32 : quint32(w.size));
    put16(h, quint16(w.name.size()));
    put16(h, zip64 ? 20 : 0);
    h.append(w.name);
    if (zip64) {
        put16(h, 0x0001);
        put16(h, 16);
        put64(h, w.size);
        put64(h, w.packed);
    }
    return h;
}

QByteArray centralEntry(const Written &w)
{
    // The zip64 field carries, in this order, exactly the values too large for their own field.
    QByteArray extra;
    if (w.size >= kMax32)
        put64(extra, w.size);
    if (w.packed >= kMax32)
        put64(extra, w.packed);
    if (w.offset >= kMax32)
        put64(extra, w.offset);
    QByteArray h;
    put32(h, 0x02014b50);
    put16(h, kMadeBy);
    put16(h, !extra.isEmpty() ? 45 : (w.method == 8 || w.folder ? 20 : 10));
    put16(h, w.flags);
    put16(h, w.method);
    put16(h, w.time);
    put16(h, w.date);
    put32(h, w.crc);
    put32(h, w.packed >= kMax32 ? kMax32 : quint32(w.packed));
    put32(h, w.size >= kMax32 ? kMax32 : quint32(w.size));
    put16(h, quint16(w.name.size()));
    put16(h, extra.isEmpty() ? 0 : quint16(extra.size() + 4));
    put16(h, 0); // comment
    put16(h, 0); // disk
    put16(h, 0); // internal attributes
    put32(h, w.attributes);
    put32(h, w.offset >= kMax32 ? kMax32 : quint32(w.offset));
    h.append(w.name);
    if (!extra.isEmpty()) {
        put16(h, 0x0001);
        put16(h, quint16(extra.size()));
        h.append(extra);
    }
    return h;
}

// The end records: zip64's own when the directory's place or the number of entries does
// not fit the classic record.
QByteArray endRecords(quint64 entries, quint64 directoryOffset, quint64 directorySize)
{
    QByteArray h;
    const bool zip64 = entries >= 0xFFFF || directoryOffset >= kMax32 || directorySize >= kMax32;
    if (zip64) {
        const quint64 recordOffset = directoryOffset + directorySize;
        put32(h, 0x06064b50);
        put64(h, 44);
        put16(h, kMadeBy);
        put16(h, 45);
        put32(h, 0);
        put32(h, 0);
        put64(h, entries);
        put64(h, entries);
        put64(h, directorySize);
        put64(h, directoryOffset);
        put32(h, 0x07064b50);
        put32(h, 0);
        put64(h, recordOffset);
        put32(h, 1);
    }
    put32(h, 0x06054b50);
    put16(h, 0);
    put16(h, 0);
    put16(h, zip64 ? 0xFFFF : quint16(entries));
    put16(h, zip64 ? 0xFFFF : quint16(entries));
    put32(h, zip64 ? kMax32 : quint32(directorySize));
    put32(h, zip64 ? kMax32 : quint32(directoryOffset));
    put16(h, 0); // comment
    return h;
}

// Where a file written through a temporary one in the folder staging (empty: beside path)
// stands until it is moved to path: a hidden name of its own there.
QString stagedPath(const QString &path, const QString &staging)
{
    if (staging.isEmpty())
        return path;
    return staging + QStringLiteral("/.") + QFileInfo(path).fileName() + QLatin1Char('-')
           + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Moves a complete staged file to path (nothing when it was written there); false with
// *error, and the staged file removed, when it cannot be moved.
bool moveStaged(const QString &staged, const QString &path, QString *error)
{
    if (staged == path)
        return true;
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::unlink(QFile::encodeName(staged).constData());
    return false;
}

// Where the zip goes: its own file and, when asked, a second file that carries it (another
// file's bytes, the zip's, then a tail), written at the same time on a thread of its own.
// Both are written through temporary files, beside their paths or in the folder staging.
class ZipOutput
{
public:
    ZipOutput(const QString &zipPath, const Carrier *carrier, const std::atomic<bool> &cancelled,
              const QString &staging = {})
        : m_zipPath(zipPath), m_zipStaged(stagedPath(zipPath, staging)), m_zip(m_zipStaged), m_cancelled(cancelled)
    {
        if (carrier) {
            m_carrierStaged = stagedPath(carrier->path, staging);
            m_carrier = std::make_unique<bw::files::ReplacingFile>(m_carrierStaged);
            m_carrierSpec = *carrier;
        }
    }
    ~ZipOutput() { cancel(); }
    ZipOutput(const ZipOutput &) = delete;
    ZipOutput &operator=(const ZipOutput &) = delete;

    bool open()
    {
        if (!m_zip.open())
            return false;
        if (!m_carrier)
            return true;
        if (!m_carrier->open()) {
            m_carrierError = m_carrier->errorString();
            m_carrier.reset();
            return true; // the zip is made all the same; the carrier's failure is told at the end
        }
        m_thread = std::thread([this] { carry(); });
        push({Piece::File, {}, m_carrierSpec.head, m_carrierSpec.headSize, 0});
        return true;
    }
    bool write(QByteArrayView bytes)
    {
        if (!m_zip.write(bytes))
            return false;
        push({Piece::Bytes, bytes.toByteArray(), {}, 0, 0});
        return true;
    }
    bool append(const QString &path, qint64 *copied)
    {
        if (!m_zip.append(path, copied))
            return false;
        push({Piece::File, {}, path, *copied, 0});
        return true;
    }
    bool writeAt(qint64 offset, QByteArrayView bytes)
    {
        if (!m_zip.writeAt(offset, bytes))
            return false;
        push({Piece::At, bytes.toByteArray(), {}, 0, offset});
        return true;
    }
    qint64 size() const { return m_zip.size(); }
    QString errorString() const { return m_error.isEmpty() ? m_zip.errorString() : m_error; }
    // Why the carrier asked for could not be made after open(); empty when it could.
    QString carrierFailure() const { return m_carrier ? QString() : m_carrierError; }

    // Renames the zip into place; false when it cannot be written.
    bool commit() { return m_zip.commit() && moveStaged(m_zipStaged, m_zipPath, &m_error); }
    // Ends the carrier with its tail and renames it into place (after the zip's commit);
    // false with *why when it could not be written.
    bool commitCarrier(QString *why)
    {
        if (!m_carrier && m_carrierError.isEmpty())
            return true;
        if (m_carrier) {
            push({Piece::Bytes, m_carrierSpec.tail, {}, 0, 0});
            stopCarrying();
            if (m_carrierError.isEmpty() && !m_carrier->commit())
                m_carrierError = m_carrier->errorString();
            else if (m_carrierError.isEmpty())
                moveStaged(m_carrierStaged, m_carrierSpec.path, &m_carrierError);
            m_carrier.reset();
        }
        *why = m_carrierError;
        return m_carrierError.isEmpty();
    }
    // Leaves both files as they were.
    void cancel()
    {
        m_zip.cancel();
        if (m_carrier) {
            {
                std::lock_guard lock(m_mutex);
                m_abandoned = true;
            }
            stopCarrying();
            m_carrier->cancel();
            m_carrier.reset();
        }
    }

private:
    struct Piece
    {
        enum Kind { Bytes, File, At } kind;
        QByteArray bytes;
        QString path;
        qint64 size;   // of a file: the bytes it must give
        qint64 offset; // of At: the place in the zip
    };

    void push(Piece piece)
    {
        if (!m_carrier)
            return;
        std::unique_lock lock(m_mutex);
        // Bytes waiting for the carrier are bounded: the zip waits when it runs too far ahead.
        m_space.wait(lock, [this] { return m_waitingBytes < kMaxWaitingBytes || m_abandoned; });
        m_waitingBytes += piece.bytes.size();
        m_pieces.push_back(std::move(piece));
        m_ready.notify_one();
    }

    void stopCarrying()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
            m_ready.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    void carry()
    {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_pieces.empty() || m_done || m_abandoned; });
                if (m_abandoned || (m_pieces.empty() && m_done))
                    return;
                piece = std::move(m_pieces.front());
                m_pieces.pop_front();
                m_waitingBytes -= piece.bytes.size();
                m_space.notify_one();
            }
            if (!m_carrierError.isEmpty() || m_cancelled)
                continue; // drained: the carrier is not committed
            bool ok = true;
            qint64 copied = 0;
            switch (piece.kind) {
            case Piece::Bytes:
                ok = m_carrier->write(piece.bytes);
                break;
            case Piece::File:
                ok = m_carrier->append(piece.path, &copied);
                if (ok && copied != piece.size) {
                    m_carrierError = QStringLiteral("%1 changed while it was copied").arg(piece.path);
                    continue;
                }
                break;
            case Piece::At:
                ok = m_carrier->writeAt(m_carrierSpec.headSize + piece.offset, piece.bytes);
                break;
            }
            if (!ok)
                m_carrierError = m_carrier->errorString();
        }
    }

    static constexpr qint64 kMaxWaitingBytes = qint64(64) * 1024 * 1024;

    QString m_zipPath;
    QString m_zipStaged;
    bw::files::ReplacingFile m_zip;
    QString m_error; // the zip's, when it could not be moved into place
    const std::atomic<bool> &m_cancelled;
    Carrier m_carrierSpec;
    QString m_carrierStaged;
    std::unique_ptr<bw::files::ReplacingFile> m_carrier;
    QString m_carrierError; // written by the carrier's thread until it is joined
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_space;
    std::deque<Piece> m_pieces;
    qint64 m_waitingBytes = 0;
    bool m_done = false;
    bool m_abandoned = false;
};

// Writes a big file's entry while deflating it: the local header is written first and
// filled in once crc and sizes are known.
bool writeDeflatedWhileReading(const SourceItem &item, Written *w, ZipOutput &out, const ProgressState &state,
                               QString *why)
{
    QFile file(item.path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("it cannot be read");
        return false;
    }
    // A file that may pass 4 GiB packed or unpacked has its zip64 field from the start.
    const bool zip64 = quint64(file.size()) + quint64(file.size()) / 1000 + 1024 >= kMax32;
    const qint64 headerAt = out.size();
    if (!out.write(localHeader(*w, zip64))) {
        *why = out.errorString();
        return false;
    }
    Deflater deflater;
    z_stream *zs = deflater.fresh();
    if (!zs) {
        *why = QStringLiteral("it cannot be compressed");
        return false;
    }
    z_stream &stream = *zs;
    QByteArray input(1 << 20, Qt::Uninitialized);
    QByteArray output(1 << 20, Qt::Uninitialized);
    quint32 crc = quint32(crc32(0L, Z_NULL, 0));
    quint64 size = 0;
    quint64 packed = 0;
    bool ok = true;
    for (bool last = false; ok && !last;) {
        const qint64 n = file.read(input.data(), input.size());
        if (n < 0 || state.cancelled) {
            *why = n < 0 ? QStringLiteral("it cannot be read") : QStringLiteral("Cancelled");
            ok = false;
            break;
        }
        last = n == 0;
        crc = crcOf(input.constData(), n, crc);
        size += quint64(n);
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = uInt(n);
        do {
            stream.next_out = reinterpret_cast<Bytef *>(output.data());
            stream.avail_out = uInt(output.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            const qsizetype have = output.size() - qsizetype(stream.avail_out);
            packed += quint64(have);
            if (have > 0 && !out.write(QByteArrayView(output.constData(), have))) {
                *why = out.errorString();
                ok = false;
                break;
            }
        } while (stream.avail_out == 0);
    }
    if (!ok)
        return false;
    w->crc = crc;
    w->size = size;
    w->packed = packed;
    if ((!zip64 && (size >= kMax32 || packed >= kMax32)) || !out.writeAt(headerAt, localHeader(*w, zip64))) {
        *why = out.errorString().isEmpty() ? QStringLiteral("it grew while it was packed") : out.errorString();
        return false;
    }
    return true;
}

bool sameCarrier(const Carrier *a, const std::optional<Carrier> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->path == b->path && a->head == b->head && a->headSize == b->headSize && a->tail == b->tail;
}

// The device of the folder a path lies in; -1 when it cannot be told.
qint64 deviceOfFolder(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &st) != 0)
        return -1;
    return qint64(st.st_dev);
}

} // namespace

struct EarlyEntries::Data
{
    QString zipPath; // absolute
    QString staging;
    std::optional<Carrier> carrier;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::unique_ptr<ZipOutput> out; // null before open(), after a failed write and once used
    std::vector<Written> entries;
    QSet<QByteArray> names;
    QByteArray buffer = QByteArray(1 << 20, Qt::Uninitialized); // for the checksums

    // The written output when the entries are still the folder's files, as items lists them,
    // for the zip and carrier asked for: the entry written early for each item (null for the
    // rest) in *early. Else null. Either way the entries are used up.
    std::unique_ptr<ZipOutput> takeFor(const QString &path, const Carrier *wanted, const std::vector<SourceItem> &items,
                                       std::vector<const Written *> *early)
    {
        std::lock_guard lock(mutex);
        std::unique_ptr<ZipOutput> taken = std::move(out);
        if (!taken || QFileInfo(path).absoluteFilePath() != zipPath || !sameCarrier(wanted, carrier))
            return nullptr;
        // The temporary files are renamed into place: they must be on the same file system.
        const qint64 device = deviceOfFolder(staging + QStringLiteral("/."));
        if (device < 0 || deviceOfFolder(zipPath) != device || (wanted && deviceOfFolder(wanted->path) != device))
            return nullptr;
        QHash<QByteArray, size_t> itemOf;
        for (size_t i = 0; i < items.size(); ++i)
            if (!items[i].folder)
                itemOf.insert(items[i].name.toUtf8(), i);
        early->assign(items.size(), nullptr);
        for (const Written &w : entries) {
            const auto found = itemOf.constFind(w.name);
            if (found == itemOf.cend() || quint64(items[*found].size) != w.size)
                return nullptr;
            (*early)[*found] = &w;
        }
        return taken;
    }
};

EarlyEntries::EarlyEntries(const QString &zipPath, const Carrier *carrier, const QString &stagingFolder)
    : d(std::make_unique<Data>())
{
    d->zipPath = QFileInfo(zipPath).absoluteFilePath();
    d->staging = stagingFolder.isEmpty() ? QFileInfo(d->zipPath).absolutePath() : QDir::cleanPath(stagingFolder);
    if (carrier)
        d->carrier = *carrier;
}

EarlyEntries::~EarlyEntries() = default;

bool EarlyEntries::open(QString *error)
{
    std::lock_guard lock(d->mutex);
    d->entries.clear();
    d->names.clear();
    auto out = std::make_unique<ZipOutput>(d->zipPath, d->carrier ? &*d->carrier : nullptr, d->cancelled, d->staging);
    const bool opened = out->open();
    if (!opened || !out->carrierFailure().isEmpty()) {
        setError(error, QStringLiteral("Cannot write the early entries of the zip file %1: %2.")
                            .arg(nativeName(d->zipPath), opened ? out->carrierFailure() : out->errorString()));
        return false;
    }
    d->out = std::move(out);
    return true;
}

bool EarlyEntries::add(const QString &entryName, const QString &filePath, QString *error)
{
    std::lock_guard lock(d->mutex);
    const auto refused = [&](const QString &why) {
        setError(error, QStringLiteral("Cannot add %1 to the zip file %2 early: %3.")
                            .arg(nativeName(filePath), nativeName(d->zipPath), why));
        return false;
    };
    if (!d->out)
        return refused(QStringLiteral("its early entries are closed"));
    SourceItem item;
    item.name = entryName;
    item.path = filePath;
    const QByteArray name = entryName.toUtf8();
    if (name.isEmpty() || name.endsWith('/') || d->names.contains(name))
        return refused(QStringLiteral("the entry name \"%1\" is no file's or is taken").arg(entryName));
    struct stat st;
    if (::stat(QFile::encodeName(filePath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return refused(QStringLiteral("it is no file that can be read"));
    item.mtime = st.st_mtime;
    item.size = qint64(st.st_size);
    item.executable = (st.st_mode & S_IXUSR) != 0;
    // As create() packs a stored file: its checksum first, then its bytes copied by the kernel.
    Prepared p;
    if (!checksumFile(filePath, &p, d->buffer))
        return refused(QStringLiteral("it cannot be read"));
    Written w = entryOf(item, false, quint64(d->out->size()));
    w.crc = p.crc;
    w.size = w.packed = p.size;
    qint64 copied = 0;
    if (!d->out->write(localHeader(w, w.size >= kMax32)) || !d->out->append(filePath, &copied)
        || quint64(copied) != p.size) {
        // What was written of it cannot be taken back: the entries are of no more use.
        const QString why = quint64(copied) != p.size && d->out->errorString().isEmpty()
                                ? QStringLiteral("it changed while it was packed")
                                : d->out->errorString();
        d->out.reset();
        return refused(why);
    }
    d->names.insert(name);
    d->entries.push_back(std::move(w));
    return true;
}

bool create(const QString &zipPath, const QString &sourceFolder, QString *error, const Progress &progress,
            const Carrier *carrier, EarlyEntries *earlyEntries)
{
    // The early entries are used up on every way out.
    const auto useUp = qScopeGuard([data = earlyEntries ? earlyEntries->d.get() : nullptr] {
        if (data) {
            std::lock_guard lock(data->mutex);
            data->out.reset();
        }
    });
    const QFileInfo sourceInfo(sourceFolder);
    if (sourceFolder.isEmpty() || !sourceInfo.isDir()) {
        setError(error, QStringLiteral("The folder %1 does not exist.").arg(nativeName(sourceFolder)));
        return false;
    }
    if (zipPath.isEmpty() || QFileInfo(zipPath).isDir()) {
        setError(error, QStringLiteral("Cannot write the zip file %1: it is a folder.").arg(nativeName(zipPath)));
        return false;
    }
    const QString root = QDir::cleanPath(sourceInfo.absoluteFilePath());
    std::vector<SourceItem> items;
    if (!collect(root, QString(), QFileInfo(zipPath).canonicalFilePath(), &items, error))
        return false;
    if (!QDir().mkpath(QFileInfo(zipPath).absolutePath())) {
        setError(error,
                 QStringLiteral("Cannot create the folder %1.").arg(nativeName(QFileInfo(zipPath).absolutePath())));
        return false;
    }
    ProgressState state;
    // The entries written early that still serve: the zip goes on after them.
    std::vector<const Written *> early(items.size(), nullptr);
    std::unique_ptr<ZipOutput> out;
    if (earlyEntries)
        out = earlyEntries->d->takeFor(zipPath, carrier, items, &early);
    if (!out)
        early.assign(items.size(), nullptr);

    // Files that are not compressed already are deflated ahead, and the others' checksums
    // taken, on several threads; the archive is then written on one, the stored files'
    // bytes copied by the kernel.
    state.progress = progress ? &progress : nullptr;
    std::vector<Prepared> prepared(items.size());
    std::vector<size_t> ahead;
    quint64 total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const SourceItem &item = items[i];
        if (item.folder)
            continue;
        total += quint64(std::max<qint64>(item.size, 0));
        if (early[i])
            continue;
        prepared[i].deflate = !isCompressedAlready(item.name);
        if (!prepared[i].deflate || item.size <= kMaxDeflatedAhead)
            ahead.push_back(i);
    }
    // The longest work first, so that no thread is left with a big file at the end:
    // deflating costs far more than a checksum, and big files more than small ones.
    std::stable_sort(ahead.begin(), ahead.end(), [&](size_t a, size_t b) {
        if (prepared[a].deflate != prepared[b].deflate)
            return prepared[a].deflate;
        return items[a].size > items[b].size;
    });
    const auto cancelled = [&] {
        setError(error, QStringLiteral("Cancelled"));
        return false;
    };
    QString unreadable;
    if (!prepareAhead(items, ahead, &prepared, &state, 0.5, &unreadable)) {
        if (state.cancelled)
            return cancelled();
        setError(error, QStringLiteral("Cannot add %1 to the zip file %2: it cannot be read.")
                            .arg(nativeName(unreadable), nativeName(zipPath)));
        return false;
    }

    const auto failed = [&](const QString &what, const QString &why) {
        out->cancel();
        if (state.cancelled)
            return cancelled();
        setError(error, QStringLiteral("Cannot add %1 to the zip file %2: %3.").arg(what, nativeName(zipPath), why));
        return false;
    };
    if (!out) {
        out = std::make_unique<ZipOutput>(zipPath, carrier, state.cancelled);
        if (!out->open()) {
            setError(error,
                     QStringLiteral("Cannot write the zip file %1: %2.").arg(nativeName(zipPath), out->errorString()));
            return false;
        }
    }
    std::vector<Written> written;
    written.reserve(items.size());
    quint64 done = 0;
    // Headers and small data gather in memory and go out in large writes.
    QByteArray pending;
    const auto flush = [&] {
        const bool ok = pending.isEmpty() || out->write(pending);
        pending.clear();
        return ok;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const SourceItem &item = items[i];
        Prepared &p = prepared[i];
        Written w = entryOf(item, p.deflate, quint64(out->size() + pending.size()));
        if (const Written *e = early[i]) {
            // Written before: its local entry stays where it is.
            const quint32 attributes = w.attributes;
            w = *e;
            w.attributes = attributes;
        } else if (item.folder) {
            pending.append(localHeader(w, false));
        } else if (p.ahead) {
            w.crc = p.crc;
            w.size = p.size;
            w.packed = p.deflate ? quint64(p.data.size()) : p.size;
            const bool zip64 = w.size >= kMax32 || w.packed >= kMax32;
            pending.append(localHeader(w, zip64));
            if (p.deflate) {
                pending.append(p.data);
                p.data = QByteArray(); // written: its memory goes back
            } else {
                qint64 copied = 0;
                if (!flush() || !out->append(item.path, &copied))
                    return failed(nativeName(item.path), out->errorString());
                if (quint64(copied) != p.size)
                    return failed(nativeName(item.path), QStringLiteral("it changed while it was packed"));
            }
        } else {
            QString why;
            if (!flush() || !writeDeflatedWhileReading(item, &w, *out, state, &why))
                return failed(nativeName(item.path), why.isEmpty() ? out->errorString() : why);
        }
        if (pending.size() >= (1 << 20) && !flush())
            return failed(nativeName(item.path), out->errorString());
        done += w.size;
        written.push_back(std::move(w));
        if (state.progress && !state.cancelled && total > 0
            && !(*state.progress)(0.5 + 0.5 * double(done) / double(total)))
            state.cancelled = true;
        if (state.cancelled)
            return failed(nativeName(item.path), QStringLiteral("Cancelled"));
    }
    const quint64 directoryOffset = quint64(out->size() + pending.size());
    for (const Written &w : written)
        pending.append(centralEntry(w));
    const quint64 directorySize = quint64(out->size() + pending.size()) - directoryOffset;
    pending.append(endRecords(written.size(), directoryOffset, directorySize));
    if (state.progress && !state.cancelled && !(*state.progress)(1.0))
        state.cancelled = true;
    if (state.cancelled)
        return cancelled();
    if (!flush() || !out->commit()) {
        setError(error,
                 QStringLiteral("Cannot write the zip file %1: %2.").arg(nativeName(zipPath), out->errorString()));
        return false;
    }
    QString why;
    if (!out->commitCarrier(&why)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(nativeName(carrier->path), why));
        return false;
    }
    return true;
}

} // namespace bw::zip
