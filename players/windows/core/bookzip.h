#pragma once
// Reads a zip archive in place, inside a larger file: the central directory, then each
// entry's stored or deflated bytes. Offsets inside the archive count from its first byte.

#include "programfile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bw::winplayer {

struct ZipEntry
{
    std::string name; // as UTF-8 (names without the UTF-8 flag are read as code page 437)
    std::uint16_t versionMadeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0; // 0 stored, 8 deflated
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint32_t externalAttributes = 0;

    // The name ends in a slash (or a backslash).
    bool isDirectory() const;
    // The unix mode in the external attributes says symbolic link.
    bool isSymlink() const;
    bool isEncrypted() const { return (flags & 1) != 0; }
};

class BookZip
{
public:
    // Reads the central directory of the archive that occupies [start, end) of `file`,
    // which stays owned by the caller and must outlive this reader.
    bool open(ReadOnlyFile &file, std::uint64_t start, std::uint64_t end, std::string *error);

    const std::vector<ZipEntry> &entries() const { return entries_; }

    // Receives the entry's bytes in order; answers false to stop.
    using Sink = std::function<bool(const char *data, std::size_t length)>;

    // Decodes one entry into `sink`, checking its size and CRC; false with *error set
    // when the entry cannot be read, is damaged, encrypted or of an unknown method.
    bool read(const ZipEntry &entry, const Sink &sink, std::string *error) const;

private:
    bool readCentralDirectory(std::uint64_t cdStart, std::uint64_t cdSize, std::uint64_t count, std::string *error);

    ReadOnlyFile *file_ = nullptr;
    std::uint64_t start_ = 0;
    std::uint64_t base_ = 0; // where archive offset 0 lies in the file
    std::uint64_t end_ = 0;
    std::vector<ZipEntry> entries_;
};

// Converts a name stored in code page 437 to UTF-8.
std::string cp437ToUtf8(const std::string &bytes);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(const std::string &bytes);

} // namespace bw::winplayer
