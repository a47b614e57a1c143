/*
 * Builds the byte arrays that the Windows player tests read as archives and program files.
 * Ordinary archives are written by libzip to a temporary file and read back, while the ZIP64 form
 * is laid out field by field through little-endian helpers. Either result can then be joined to
 * player bytes and a ten-digit length. A libzip failure comes back as an empty array, so callers
 * check for that before they go on.
 */
#include "bookfiles.h"

#include "support/testenv.h"

#include <QFile>
#include <QtEndian>

#include <zip.h>
#include <zlib.h>

namespace bw::test {

QByteArray makeZip(const QList<ZipItem> &items)
{
    const QString path = makeTempFolder(QStringLiteral("zip")) + QStringLiteral("/book.zip");
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return {};
    QList<QByteArray> keep; // libzip reads the buffers when it closes
    for (const ZipItem &item : items) {
        zip_int64_t index;
        if (item.directory) {
            index = zip_dir_add(za, item.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The list holds a reference to the bytes, so the pointer given to libzip stays valid
            // when the list grows.
            keep.append(item.data);
            zip_source_t *src = zip_source_buffer(za, keep.last().constData(), keep.last().size(), 0);
            index = zip_file_add(za, item.name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // libzip takes over the source only when the add succeeds, so a failed add must
                // free it here.
                zip_source_free(src);
            } else {
                zip_set_file_compression(za, index, item.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
            }
        }
        if (index < 0) {
            zip_discard(za);
            return {};
        }
        // The upper 16 bits hold the Unix mode, and the entry's data then serves as the link's
        // target.
        if (item.symlink)
            zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    }
    if (zip_close(za) != 0) {
        // A failed close leaves the archive open, so it still has to be discarded.
        zip_discard(za);
        return {};
    }
    return readFile(path);
}

namespace {

void put16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}
void put32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}
void put64(QByteArray &b, quint64 v)
{
    char c[8];
    qToLittleEndian(v, c);
    b.append(c, 8);
}

} // namespace

QByteArray makeZip64(const QByteArray &name, const QByteArray &data)
{
    const quint32 crc = crc32(0, reinterpret_cast<const Bytef *>(data.constData()), data.size());
    QByteArray zip;
    // Local header with ZIP64 sizes.
    put32(zip, 0x04034b50);
    put16(zip, 45);
    put16(zip, 0x0800);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 0);
    put32(zip, crc);
    // All ones in a 32-bit size field sends the reader to the ZIP64 extra field.
    put32(zip, 0xffffffffu);
    put32(zip, 0xffffffffu);
    put16(zip, quint16(name.size()));
    // 2 bytes of id, 2 of length and two 8-byte sizes make 20; the central entry adds an 8-byte
    // offset and so has 28.
    put16(zip, 20);
    zip.append(name);
    put16(zip, 0x0001);
    put16(zip, 16);
    put64(zip, quint64(data.size()));
    put64(zip, quint64(data.size()));
    zip.append(data);

    const quint64 cdOffset = quint64(zip.size());
    QByteArray cd;
    put32(cd, 0x02014b50);
    put16(cd, 0x0300 | 45);
    put16(cd, 45);
    put16(cd, 0x0800);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, crc);
    put32(cd, 0xffffffffu);
    put32(cd, 0xffffffffu);
    put16(cd, quint16(name.size()));
    put16(cd, 28);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, 0);
    put32(cd, 0100644u << 16);
    put32(cd, 0xffffffffu);
    cd.append(name);
    put16(cd, 0x0001);
    put16(cd, 24);
    put64(cd, quint64(data.size()));
    put64(cd, quint64(data.size()));
    put64(cd, 0);
    zip.append(cd);

    const quint64 z64EndOffset = quint64(zip.size());
    put32(zip, 0x06064b50);
    // Counts what follows this field: 2+2+4+4 and four 8-byte values make 44.
    put64(zip, 44);
    put16(zip, 45);
    put16(zip, 45);
    put32(zip, 0);
    put32(zip, 0);
    put64(zip, 1);
    put64(zip, 1);
    put64(zip, quint64(cd.size()));
    put64(zip, cdOffset);

    put32(zip, 0x07064b50);
    put32(zip, 0);
    put64(zip, z64EndOffset);
    put32(zip, 1);

    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 0xffff);
    put16(zip, 0xffff);
    put32(zip, 0xffffffffu);
    put32(zip, 0xffffffffu);
    put16(zip, 0);
    return zip;
}

QByteArray appendBook(const QByteArray &player, const QByteArray &zip)
{
    return player + zip + QByteArray::number(player.size()).rightJustified(10, '0');
}

QByteArray fakePlayer(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    bytes.replace(0, 2, "MZ");
    // 4 signature bytes and 18 zeros replace 22 bytes, so the length stays as asked.
    if (length > 200)
        bytes.replace(100, 22, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    return bytes;
}

} // namespace bw::test
