/*
 * Builds the byte records of a zip archive and streams big files into it. entryOf starts an entry,
 * localHeader puts it before the file's data, and centralEntry and endRecords list the entries
 * once their offsets and sizes are known. writeDeflatedWhileReading writes a provisional local
 * header, deflates the file behind it chunk by chunk, then overwrites the header with the real crc
 * and sizes. stagedPath and moveStaged let an output be completed under a temporary name and then
 * renamed into place.
 */
#include "platform/zipoutput_p.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bw::zip::detail {

namespace {

// The high byte, 3 for Unix, tells readers to take the upper half of the attributes as a Unix file
// mode, which is where entryOf puts it.
constexpr quint16 kMadeBy = (3 << 8) | 63; // Unix, format version 6.3

// Zip numbers have their low byte first. Writing byte by byte keeps that on any machine:
// 0x04034b50 through put32 becomes 50 4B 03 04, which begins with "PK".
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
    // A time that cannot be converted becomes midnight on 1 January 1980, the earliest date the
    // format can hold.
    if (!localtime_r(&mtime, &local)) {
        *date = (1 << 5) + 1;
        *time = 0;
        return;
    }
    // Only the year is raised, so 31 December 1975 becomes 31 December 1980. The date packs years
    // since 1980, month and day: 15 March 2024 gives (44 << 9) + (3 << 5) + 15 = 22639. Seconds
    // are halved, so odd ones are rounded down.
    if (local.tm_year < 80)
        local.tm_year = 80;
    *date = quint16(((local.tm_year + 1900 - 1980) << 9) + ((local.tm_mon + 1) << 5) + local.tm_mday);
    *time = quint16((local.tm_hour << 11) + (local.tm_min << 5) + (local.tm_sec >> 1));
}

// Whether a name needs the UTF-8 mark: only names beyond ASCII do.
bool beyondAscii(const QByteArray &name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
}

} // namespace

// Leaves crc, packed and size at 0; they must be filled in before the entry goes to centralEntry.
// offset is where the entry's local header starts in the zip.
Written entryOf(const SourceItem &item, bool deflate, quint64 offset)
{
    Written w;
    w.name = item.name.toUtf8();
    w.flags = beyondAscii(w.name) ? 0x0800 : 0;
    w.folder = item.folder;
    // 0 is stored and 8 is deflate; a folder is stored whatever `deflate` says.
    w.method = item.folder || !deflate ? 0 : 8;
    dosTime(item.mtime, &w.date, &w.time);
    // The mode sits in the upper 16 bits: a plain file, 0100644, gives 0x81A40000.
    w.attributes = quint32(item.folder ? (S_IFDIR | 0755) : (S_IFREG | (item.executable ? 0755 : 0644))) << 16;
    w.offset = offset;
    return w;
}

// The length is 30 bytes plus the name, and 20 more with zip64, whatever the crc and sizes are.
// That is what allows a header to be overwritten in place later, given the same name and zip64
// choice.
QByteArray localHeader(const Written &w, bool zip64)
{
    QByteArray h;
    put32(h, 0x04034b50);
    // The format version a reader needs: 45 for zip64, 20 for deflate or folders, 10 for a plain
    // stored file.
    put16(h, zip64 ? 45 : (w.method == 8 || w.folder ? 20 : 10));
    put16(h, w.flags);
    put16(h, w.method);
    put16(h, w.time);
    put16(h, w.date);
    put32(h, w.crc);
    put32(h, zip64 ? kMax32 : quint32(w.packed));
    put32(h, zip64 ? kMax32 : quint32(w.size));
    put16(h, quint16(w.name.size()));
    // 2 bytes of id, 2 of length and two sizes of 8 bytes each.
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
    // The comparison includes kMax32 itself, since that value in the classic field means "look in
    // the zip64 field".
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
    // The 4 covers the field's id and length. A small file at an offset of 5 GiB has just the
    // offset in extra, 8 bytes, so 12 is written here.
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

QByteArray endRecords(quint64 entries, quint64 directoryOffset, quint64 directorySize)
{
    QByteArray h;
    // 0xFFFF entries already need zip64, because that count is the classic record's marker for it.
    const bool zip64 = entries >= 0xFFFF || directoryOffset >= kMax32 || directorySize >= kMax32;
    if (zip64) {
        // The zip64 record comes straight after the directory. The locator behind it repeats this
        // offset so that a reader coming from the end of the file can find it.
        const quint64 recordOffset = directoryOffset + directorySize;
        put32(h, 0x06064b50);
        // The record's length without its signature and this field: 56 - 12 = 44.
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
    // One value that is too large marks all four classic fields, and readers then take every one
    // from the zip64 record.
    put16(h, zip64 ? 0xFFFF : quint16(entries));
    put16(h, zip64 ? 0xFFFF : quint16(entries));
    put32(h, zip64 ? kMax32 : quint32(directorySize));
    put32(h, zip64 ? kMax32 : quint32(directoryOffset));
    put16(h, 0); // comment
    return h;
}

// With a staging folder each call makes a new random name, so the result must be kept for
// moveStaged. "/books/a.zip" staged in "/tmp/x" gives "/tmp/x/.a.zip-" and 12 hex digits.
QString stagedPath(const QString &path, const QString &staging)
{
    if (staging.isEmpty())
        return path;
    return staging + QStringLiteral("/.") + QFileInfo(path).fileName() + QLatin1Char('-')
           + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

bool moveStaged(const QString &staged, const QString &path, QString *error)
{
    if (staged == path)
        return true;
    // rename replaces an existing file in one step, but works only within one file system; a
    // staging folder on another makes it fail.
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::unlink(QFile::encodeName(staged).constData());
    return false;
}

// A failure after the first header leaves a partial entry in out, and *w gets its crc and sizes
// only once all data is written.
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
    // Taken before the write, as this is the place writeAt goes back to.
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
        // The end shows as a read of 0 bytes, so Z_FINISH comes in a round without input. An empty
        // file gets there at once and still yields a valid stream of 2 bytes.
        last = n == 0;
        crc = crcOf(input.constData(), n, crc);
        size += quint64(n);
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = uInt(n);
        // A full output buffer may mean that zlib holds more, so deflate is called again until it
        // leaves room.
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
    // Without the zip64 field there is no room for sizes from kMax32 on, and adding it now would
    // shift the data already written. A file that grew that far therefore fails before the header
    // is rewritten.
    if ((!zip64 && (size >= kMax32 || packed >= kMax32)) || !out.writeAt(headerAt, localHeader(*w, zip64))) {
        *why = out.errorString().isEmpty() ? QStringLiteral("it grew while it was packed") : out.errorString();
        return false;
    }
    return true;
}

} // namespace bw::zip::detail
