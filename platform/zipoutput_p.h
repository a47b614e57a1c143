#pragma once
// The zip writer's output: the zip format's records (local headers, the central directory,
// the end records, Zip64 where needed) and the files they go to, the zip and the program
// that may carry it, each through a temporary file. Private to the zip writer.

#include "platform/files.h"
#include "platform/zipdeflate_p.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace bw::zip::detail {

constexpr quint32 kMax32 = 0xFFFFFFFFu;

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

// An item's entry before its data is known: name, flags, method, time and permissions.
Written entryOf(const SourceItem &item, bool deflate, quint64 offset);
// The local header; a zip64 field with both sizes when `zip64` (sizes then read 0xFFFFFFFF).
QByteArray localHeader(const Written &w, bool zip64);
// The entry as the central directory lists it.
QByteArray centralEntry(const Written &w);
// The end records: zip64's own when the directory's place or the number of entries does
// not fit the classic record.
QByteArray endRecords(quint64 entries, quint64 directoryOffset, quint64 directorySize);

// Where a file written through a temporary one in the folder staging (empty: beside path)
// stands until it is moved to path: a hidden name of its own there.
QString stagedPath(const QString &path, const QString &staging);
// Moves a complete staged file to path (nothing when it was written there); false with
// *error, and the staged file removed, when it cannot be moved.
bool moveStaged(const QString &staged, const QString &path, QString *error);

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
                               QString *why);

} // namespace bw::zip::detail
