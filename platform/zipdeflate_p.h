#pragma once
// The zip writer's packing of files ahead of writing them: raw deflate streams, crc-32
// sums, and the files to deflate or sum spread over several threads (big ones in pieces
// that join to one stream). Private to the zip writer (zipwriter.cpp, zipoutput.cpp).

#include "platform/zipwriter.h"

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <atomic>
#include <ctime>
#include <vector>

namespace bw::zip::detail {

// One file or folder to pack.
struct SourceItem
{
    QString name; // entry name, folders with a trailing "/"
    QString path; // absolute path on disk
    bool folder = false;
    bool executable = false;
    time_t mtime = 0;
    qint64 size = 0;
};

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

struct ProgressState
{
    const Progress *progress = nullptr;
    std::atomic<bool> cancelled{false};
};

// Files that are compressed already: deflating them again costs time and wins next to nothing.
bool isCompressedAlready(const QString &name);

// The crc-32 of size bytes at data, going on from crc.
quint32 crcOf(const char *data, qint64 size, quint32 crc);

bool deflateFile(const QString &path, Prepared *out, Deflater &deflater);

// The crc and size of a stored file, read in pieces through the buffer.
bool checksumFile(const QString &path, Prepared *out, QByteArray &buffer);

// Reads or deflates the files at `which` (indexes into items) on several threads, the
// calling one among them, which alone reports progress (as a share up to `share`). False
// when a file cannot be read (its path in *failedPath) or the caller cancelled.
bool prepareAhead(const std::vector<SourceItem> &items, const std::vector<size_t> &which,
                  std::vector<Prepared> *prepared, ProgressState *state, double share, QString *failedPath);

} // namespace bw::zip::detail
