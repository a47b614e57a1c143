/*
 * Reads a zip archive that occupies the bytes from start to end of a larger file, without copying
 * it out first. Opening works from the back: it finds the end record, follows the ZIP64 locator if
 * there is one, works out where archive offsets count from, and parses the central directory into
 * entries. Reading an entry needs that state: it finds the local header through base_, then passes
 * the stored or inflated bytes to a sink in chunks while checking size and CRC. The file is held
 * by pointer, so it must outlive the reads.
 */
#include "bookzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace bw::winplayer {

namespace {

constexpr std::uint32_t kEndOfCentralDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndLocator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kCentralHeaderSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::uint64_t kMaxComment = 0xffff;
constexpr std::size_t kChunk = 64 * 1024;

std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const unsigned char *p)
{
    // Each byte is widened before the shift, because a plain unsigned char becomes a signed int,
    // and a top byte of 0x80 or more shifted by 24 would not fit in it.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
           | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const unsigned char *p)
{
    return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

const char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Writes one to three bytes, enough for the code points below 0x10000 that the table holds. For
// example 0x00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The entry name as UTF-8: the UTF-8 flag, then a matching unicode-path extra field,
// then well-formed UTF-8 bytes, else code page 437.
std::string decodeName(const std::string &raw, std::uint16_t flags, const unsigned char *extra, std::size_t extraLength)
{
    if ((flags & 0x0800) && isValidUtf8(raw))
        return raw;
    for (std::size_t i = 0; i + 4 <= extraLength;) {
        const std::uint16_t id = le16(extra + i);
        const std::uint16_t len = le16(extra + i + 2);
        if (i + 4 + len > extraLength)
            break;
        // The data is a version byte, the CRC of the raw name and then the UTF-8 name, so 5 bytes
        // come before the text. The CRC ties the field to the raw name: if an archive tool changed
        // the name but left this field, the CRCs differ and the old text is ignored.
        if (id == 0x7075 && len >= 5 && extra[i + 4] == 1) {
            const std::uint32_t crc = le32(extra + i + 5);
            const auto computed =
                ::crc32(0L, reinterpret_cast<const Bytef *>(raw.data()), static_cast<uInt>(raw.size()));
            std::string name(reinterpret_cast<const char *>(extra + i + 9), len - 5);
            if (crc == computed && isValidUtf8(name))
                return name;
        }
        i += 4 + len;
    }
    if (isValidUtf8(raw))
        return raw;
    return cp437ToUtf8(raw);
}

} // namespace

std::string cp437ToUtf8(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes)
        appendUtf8(out, c < 0x80 ? char32_t(c) : kCp437High[c - 0x80]);
    return out;
}

bool isValidUtf8(const std::string &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        std::size_t extra;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte stands at i + extra and must lie inside the string. A lone C3
        // at the end gives i + 1 == n and is refused before the loop reads past the data.
        if (i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Indexed by the number of continuation bytes: the smallest code point that needs that
        // length. This refuses overlong forms, as C0 80 decodes to 0, below 0x80. The same test
        // refuses surrogates and values above 0x10FFFF, such as F4 90 80 80, which decodes to
        // 0x110000.
        static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool ZipEntry::isDirectory() const
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

bool ZipEntry::isSymlink() const
{
    // The upper half holds the Unix mode; its file type bits, masked by 0170000, are 0120000 for a
    // symbolic link.
    const std::uint32_t mode = externalAttributes >> 16;
    return (mode & 0170000) == 0120000;
}

bool BookZip::open(ReadOnlyFile &file, std::uint64_t start, std::uint64_t end, std::string *error)
{
    file_ = &file;
    start_ = start;
    end_ = end;
    entries_.clear();
    // The order matters: start > end is tested before the subtraction, which would otherwise wrap.
    // Asking for at least 22 bytes also keeps the first index of the search below from going
    // negative.
    if (end > file.size() || start > end || end - start < kEndRecordSize) {
        *error = "The zip archive lies outside the file or is too small.";
        return false;
    }

    // The end record sits within the last 22 + 65535 bytes.
    const std::uint64_t tailLength = std::min<std::uint64_t>(end - start, kEndRecordSize + kMaxComment);
    std::vector<unsigned char> tail(tailLength);
    if (!file.readAt(end - tailLength, tail.data(), tail.size(), error))
        return false;
    std::int64_t found = -1;
    for (std::int64_t i = static_cast<std::int64_t>(tailLength - kEndRecordSize); i >= 0; --i) {
        const unsigned char *p = tail.data() + i;
        if (le32(p) != kEndOfCentralDirectory)
            continue;
        const std::uint64_t commentEnd = static_cast<std::uint64_t>(i) + kEndRecordSize + le16(p + 20);
        // The signature may also occur by chance inside a comment, so a record whose comment ends
        // exactly at the archive's end is preferred. In a tail of 100 bytes, a record at 70 with
        // an 8-byte comment fits: 70 + 22 + 8 = 100. With no comment it ends at 92 and is kept
        // only as a fallback.
        if (commentEnd == tailLength) {
            found = i;
            break;
        }
        if (found < 0 && commentEnd <= tailLength)
            found = i; // a comment shorter than what follows; keep looking for an exact one
    }
    if (found < 0) {
        *error = "The book's zip has no end of central directory record.";
        return false;
    }
    const unsigned char *eocd = tail.data() + found;
    const std::uint64_t eocdPos = end - tailLength + static_cast<std::uint64_t>(found);
    std::uint64_t count = le16(eocd + 10);
    std::uint64_t cdSize = le32(eocd + 12);
    std::uint64_t cdOffset = le32(eocd + 16);
    std::uint64_t cdEnd = eocdPos; // where the central directory ends in the file

    // ZIP64: a locator just before the end record points at the 64-bit end record.
    if (eocdPos >= start + 20) {
        unsigned char loc[20];
        if (!file.readAt(eocdPos - 20, loc, sizeof loc, error))
            return false;
        if (le32(loc) == kZip64EndLocator) {
            const std::uint64_t z64Offset = le64(loc + 8);
            unsigned char rec[56];
            std::uint64_t z64Pos = start + z64Offset;
            // Testing the offset against the archive's length keeps a wrapped sum from being used;
            // the record must also end no later than the locator begins.
            bool ok = z64Offset < end - start && z64Pos + sizeof rec <= eocdPos - 20
                      && file.readAt(z64Pos, rec, sizeof rec, error) && le32(rec) == kZip64End;
            if (!ok) {
                // Archive offsets that do not count from the archive's start: the record
                // is the one right before the locator.
                z64Pos = eocdPos - 20 - sizeof rec;
                ok = z64Pos >= start && file.readAt(z64Pos, rec, sizeof rec, error) && le32(rec) == kZip64End;
            }
            if (!ok) {
                *error = "The book's zip has a damaged ZIP64 end record.";
                return false;
            }
            count = le64(rec + 32);
            cdSize = le64(rec + 40);
            cdOffset = le64(rec + 48);
            cdEnd = z64Pos;
        }
    }
    // The first test keeps cdStart from falling before the archive. The second bounds the count by
    // the room there is, as each header takes at least 46 bytes: 100 bytes allow at most 2
    // entries. Dividing avoids the overflow that multiplying a 64-bit count could cause.
    if (cdSize > cdEnd - start || count > cdSize / kCentralHeaderSize) {
        *error = "The book's zip has a damaged central directory record.";
        return false;
    }
    // Archive offsets count from the archive's first byte. An archive whose offsets count
    // from somewhere else (from the start of the whole file, as in self-extracting archives
    // that were adjusted) shows it through where its directory really starts.
    const std::uint64_t cdStart = cdEnd - cdSize;
    // With start 1000 and the directory at 5000, an offset of 4000 fits and base_ stays 1000. An
    // offset of 5000 counts from the file's start, so base_ becomes 5000 - 5000 = 0, and read adds
    // the local header offsets to that.
    base_ = start;
    if (cdStart != start + cdOffset && cdOffset <= cdStart)
        base_ = cdStart - cdOffset;
    return readCentralDirectory(cdStart, cdSize, count, error);
}

bool BookZip::readCentralDirectory(std::uint64_t cdStart, std::uint64_t cdSize, std::uint64_t count, std::string *error)
{
    std::vector<unsigned char> cd(cdSize);
    if (!file_->readAt(cdStart, cd.data(), cd.size(), error))
        return false;
    entries_.reserve(count);
    std::size_t pos = 0;
    for (std::uint64_t n = 0; n < count; ++n) {
        if (pos + kCentralHeaderSize > cd.size() || le32(cd.data() + pos) != kCentralHeader) {
            *error = "The book's zip has a damaged central directory.";
            return false;
        }
        const unsigned char *h = cd.data() + pos;
        ZipEntry e;
        e.versionMadeBy = le16(h + 4);
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc32 = le32(h + 16);
        e.compressedSize = le32(h + 20);
        e.size = le32(h + 24);
        const std::size_t nameLength = le16(h + 28);
        const std::size_t extraLength = le16(h + 30);
        const std::size_t commentLength = le16(h + 32);
        e.externalAttributes = le32(h + 38);
        e.localHeaderOffset = le32(h + 42);
        if (pos + kCentralHeaderSize + nameLength + extraLength + commentLength > cd.size()) {
            *error = "The book's zip has a damaged central directory.";
            return false;
        }
        const std::string raw(reinterpret_cast<const char *>(h + kCentralHeaderSize), nameLength);
        const unsigned char *extra = h + kCentralHeaderSize + nameLength;

        // 64-bit sizes and offset, in this order, for each field that is all ones.
        for (std::size_t i = 0; i + 4 <= extraLength;) {
            const std::uint16_t id = le16(extra + i);
            const std::uint16_t len = le16(extra + i + 2);
            if (i + 4 + len > extraLength)
                break;
            if (id == 0x0001) {
                const unsigned char *f = extra + i + 4;
                std::size_t left = len;
                // Takes the next 8 bytes and moves on, so the value a call gets depends on the
                // calls before it: when only the offset is all ones, the offset is the first value
                // in the field. A field that ends early leaves the 32-bit value as it stands.
                auto take = [&](std::uint64_t &field) {
                    if (left >= 8) {
                        field = le64(f);
                        f += 8;
                        left -= 8;
                    }
                };
                if (e.size == 0xffffffffu)
                    take(e.size);
                if (e.compressedSize == 0xffffffffu)
                    take(e.compressedSize);
                if (e.localHeaderOffset == 0xffffffffu)
                    take(e.localHeaderOffset);
            }
            i += 4 + len;
        }
        e.name = decodeName(raw, e.flags, extra, extraLength);
        entries_.push_back(std::move(e));
        pos += kCentralHeaderSize + nameLength + extraLength + commentLength;
    }
    return true;
}

// The sink gets bytes before the final size and CRC tests, so a caller must discard what it
// received when this returns false. error must not be null, since failures write to it.
bool BookZip::read(const ZipEntry &entry, const Sink &sink, std::string *error) const
{
    if (!file_) {
        *error = "The zip is not open.";
        return false;
    }
    if (entry.isEncrypted()) {
        *error = "The entry is encrypted.";
        return false;
    }
    if (entry.method != 0 && entry.method != 8) {
        *error = "The entry uses compression method " + std::to_string(entry.method) + ".";
        return false;
    }
    const std::uint64_t headerPos = base_ + entry.localHeaderOffset;
    // The bare offset is tested as well as the sum, so that a huge 64-bit offset that wrapped
    // around cannot pass as a position inside the archive.
    if (entry.localHeaderOffset > end_ || headerPos < start_ || headerPos > end_ - kLocalHeaderSize) {
        *error = "The entry's local header lies outside the zip.";
        return false;
    }
    unsigned char header[kLocalHeaderSize];
    if (!file_->readAt(headerPos, header, sizeof header, error))
        return false;
    if (le32(header) != kLocalHeader) {
        *error = "The entry's local header is damaged.";
        return false;
    }
    // The name and extra lengths come from the local header, since its extra area may differ in
    // length from the one in the central directory. Sizes and CRC are taken from the entry,
    // because a local header may leave them zero when a data descriptor follows the data.
    const std::uint64_t dataPos = headerPos + kLocalHeaderSize + le16(header + 26) + le16(header + 28);
    if (dataPos > end_ || entry.compressedSize > end_ - dataPos) {
        *error = "The entry's data lies outside the zip.";
        return false;
    }
    if (entry.method == 0 && entry.compressedSize != entry.size) {
        *error = "The stored entry's sizes differ.";
        return false;
    }

    std::vector<char> in(kChunk);
    std::vector<char> out(kChunk);
    std::uint64_t remaining = entry.compressedSize;
    std::uint64_t inputPos = dataPos;
    std::uint64_t written = 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // Both methods pass their bytes through here. The size is tested before the sink is called, so
    // the sink never gets more than entry.size bytes, however far the data would expand.
    auto deliver = [&](const char *data, std::size_t length) {
        written += length;
        if (written > entry.size) {
            *error = "The entry is larger than its recorded size.";
            return false;
        }
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(data), static_cast<uInt>(length));
        if (!sink(data, length)) {
            *error = "The entry's bytes could not be written.";
            return false;
        }
        return true;
    };

    if (entry.method == 0) {
        while (remaining > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
            if (!file_->readAt(inputPos, in.data(), n, error) || !deliver(in.data(), n))
                return false;
            inputPos += n;
            remaining -= n;
        }
    } else {
        z_stream z;
        // Zeroed, z asks for zlib's default allocators and has avail_in 0, so the first pass of
        // the loop reads input.
        std::memset(&z, 0, sizeof z);
        // Negative window bits mean raw deflate data, without the zlib header and checksum; the
        // zip's own CRC is checked instead.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            *error = "The decompressor could not start.";
            return false;
        }
        int rc = Z_OK;
        bool ok = true;
        while (ok && rc != Z_STREAM_END) {
            if (z.avail_in == 0) {
                if (remaining == 0) {
                    *error = "The entry's compressed data ends early.";
                    ok = false;
                    break;
                }
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kChunk));
                if (!file_->readAt(inputPos, in.data(), n, error)) {
                    ok = false;
                    break;
                }
                inputPos += n;
                remaining -= n;
                z.next_in = reinterpret_cast<Bytef *>(in.data());
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR with no input left is not damage: inflate could not go on without more,
            // and the next pass looks for it.
            if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
                *error = std::string("The entry's compressed data is damaged")
                         + (z.msg ? ": " + std::string(z.msg) : "") + ".";
                ok = false;
                break;
            }
            const std::size_t produced = out.size() - z.avail_out;
            if (produced && !deliver(out.data(), produced))
                ok = false;
        }
        // Failures in the loop clear ok and leave it instead of returning, so that the
        // decompressor's memory is freed on those paths too.
        inflateEnd(&z);
        if (!ok)
            return false;
    }
    // deliver already refuses too many bytes, so this catches too few.
    if (written != entry.size) {
        *error = "The entry is smaller than its recorded size.";
        return false;
    }
    if (crc != entry.crc32) {
        *error = "The entry's CRC does not match.";
        return false;
    }
    return true;
}

} // namespace bw::winplayer
