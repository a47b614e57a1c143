/*
 * Reads a file at 64-bit offsets through C streams and finds the zip appended to a program file
 * from the ten-byte trailer behind it. readTrailer fetches those bytes with ReadOnlyFile::readAt
 * and leaves the checking to parseTrailer, which does no file access itself. A ReadOnlyFile must
 * be opened before it is read; its size is measured once at open, and later reads are checked
 * against that value. Failures come back as false or as a TrailerResult whose ok is false, with a
 * message.
 */
#include "programfile.h"

#include <cerrno>
#include <cstring>

namespace bw::winplayer {

namespace {

// Smallest zip archive: an end-of-central-directory record alone.
constexpr std::uint64_t kSmallestZip = 22;

// The 64-bit seek calls are needed because plain fseek takes a long, which has 32 bits on Windows.
bool seekTo(std::FILE *f, std::uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool seekEnd(std::FILE *f, std::uint64_t *size)
{
#ifdef _WIN32
    if (_fseeki64(f, 0, SEEK_END) != 0)
        return false;
    long long pos = _ftelli64(f);
#else
    if (fseeko(f, 0, SEEK_END) != 0)
        return false;
    off_t pos = ftello(f);
#endif
    if (pos < 0)
        return false;
    *size = static_cast<std::uint64_t>(pos);
    return true;
}

// Blanks and control characters, as trimming sees them.
bool isBlank(unsigned char c)
{
    return c <= ' ';
}

// Keeps an error message on one readable line: a line feed in the trailer shows as \x0a. The bytes
// are taken as unsigned so that c >> 4 stays a valid index into the digits.
std::string printable(std::string_view s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

ReadOnlyFile::~ReadOnlyFile()
{
    close();
}

bool ReadOnlyFile::open(const std::filesystem::path &path, std::string *error)
{
    // Lets one object be opened again: the previous stream is closed, and a failed open leaves
    // size 0.
    close();
#ifdef _WIN32
    file_ = _wfopen(path.c_str(), L"rb");
#else
    file_ = std::fopen(path.c_str(), "rb");
#endif
    if (!file_) {
        if (error)
            *error = lastSystemError();
        return false;
    }
    if (!seekEnd(file_, &size_)) {
        if (error)
            *error = lastSystemError();
        close();
        return false;
    }
    return true;
}

bool ReadOnlyFile::readAt(std::uint64_t offset, void *buffer, std::size_t length, std::string *error)
{
    if (!file_) {
        if (error)
            *error = "The file is not open.";
        return false;
    }
    // Compares by subtraction because offset + length could wrap around. The first test guarantees
    // that size_ - offset does not wrap either.
    if (offset > size_ || length > size_ - offset) {
        if (error)
            *error = "Read past the end of the file.";
        return false;
    }
    if (!seekTo(file_, offset)) {
        if (error)
            *error = lastSystemError();
        return false;
    }
    if (length && std::fread(buffer, 1, length, file_) != length) {
        // The error flag has to be looked at before clearerr resets it; a short read without it
        // means the file ended early.
        if (error)
            *error = std::ferror(file_) ? lastSystemError() : std::string("Unexpected end of file.");
        std::clearerr(file_);
        return false;
    }
    return true;
}

void ReadOnlyFile::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
}

TrailerResult parseTrailer(std::string_view lastTenBytes, std::uint64_t fileSize)
{
    TrailerResult r;
    if (fileSize < kTrailerLength || lastTenBytes.size() != kTrailerLength) {
        r.error = "The program file is too short to hold a book trailer.";
        return r;
    }
    // Blanks are accepted at both ends, so "  123456  " reads as 123456, while a blank between
    // digits is refused below.
    std::string_view text = lastTenBytes;
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.empty()) {
        r.error = "The program file carries no book: its last ten bytes are blank.";
        return r;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            r.error = "The program file carries no book: its last ten bytes \"" + printable(lastTenBytes)
                      + "\" are not a decimal number.";
            return r;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0'); // at most ten digits: no overflow
    }
    if (value == 0) {
        r.error = "The program file carries no book: its trailer is 0.";
        return r;
    }
    // The order of these checks matters: once value is known not to exceed zipEnd, zipEnd - value
    // cannot wrap. For a file of 1000 bytes zipEnd is 990, so 968 leaves exactly 22 bytes and
    // passes, while 969 leaves 21 and is refused.
    const std::uint64_t zipEnd = fileSize - kTrailerLength;
    if (value > zipEnd) {
        r.error = "The book's offset " + std::to_string(value) + " lies past the end of the program file ("
                  + std::to_string(zipEnd) + " bytes before the trailer).";
        return r;
    }
    if (zipEnd - value < kSmallestZip) {
        r.error = "The book between offsets " + std::to_string(value) + " and " + std::to_string(zipEnd)
                  + " is too small to be a zip archive.";
        return r;
    }
    r.ok = true;
    r.zipStart = value;
    r.zipEnd = zipEnd;
    return r;
}

TrailerResult readTrailer(ReadOnlyFile &program)
{
    // A shorter file would make the offset below wrap around, so it goes straight to parseTrailer
    // for the message.
    if (program.size() < kTrailerLength)
        return parseTrailer({}, program.size());
    char bytes[kTrailerLength];
    std::string error;
    if (!program.readAt(program.size() - kTrailerLength, bytes, sizeof bytes, &error)) {
        TrailerResult r;
        r.error = "The book trailer could not be read: " + error;
        return r;
    }
    return parseTrailer(std::string_view(bytes, sizeof bytes), program.size());
}

std::FILE *openForWriting(const std::filesystem::path &path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

// Call this right after the failing call, since another library call may change errno.
std::string lastSystemError()
{
    return std::strerror(errno);
}

} // namespace bw::winplayer
