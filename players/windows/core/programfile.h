#pragma once
// The self-running book's program file: the player, the book's zip, then the player's
// length as ten ASCII decimal digits. Portable: no Windows headers.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace bw::winplayer {

// Length of the trailer at the very end of a self-running book.
inline constexpr std::uint64_t kTrailerLength = 10;

// A file opened read-only for reads at any 64-bit offset.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Opens the file; false with *error set when it cannot be opened.
    bool open(const std::filesystem::path &path, std::string *error);
    bool isOpen() const { return file_ != nullptr; }
    // Size in bytes, measured at open.
    std::uint64_t size() const { return size_; }
    // Reads exactly `length` bytes at `offset`; false with *error set otherwise.
    bool readAt(std::uint64_t offset, void *buffer, std::size_t length, std::string *error);
    void close();

private:
    std::FILE *file_ = nullptr;
    std::uint64_t size_ = 0;
};

// Where the appended zip sits inside the program file.
struct TrailerResult
{
    bool ok = false;
    std::uint64_t zipStart = 0; // the trailer's value: the player's length
    std::uint64_t zipEnd = 0;   // first byte of the trailer
    std::string error;          // why there is no usable zip, when !ok
};

// Checks the last ten bytes of a file of `fileSize` bytes: after trimming blanks and
// control characters they must be decimal digits naming an offset greater than 0 that
// leaves room for a zip before the trailer.
TrailerResult parseTrailer(std::string_view lastTenBytes, std::uint64_t fileSize);

// Reads and checks the trailer of an open program file.
TrailerResult readTrailer(ReadOnlyFile &program);

// Opens a file for writing (wide path on Windows); nullptr when it cannot.
std::FILE *openForWriting(const std::filesystem::path &path);

// The message of the C library's current error number.
std::string lastSystemError();

} // namespace bw::winplayer
