#pragma once
// Bitmaps carried by an SWF movie. Plain C++ and zlib, no Qt: the parser is fed bytes and
// answers what it found; every length is checked against the data and bounded, so a damaged
// or hostile movie gives an error, never a crash or an unbounded allocation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bw::swf {

enum class BitmapKind {
    Jpeg,     // `data` is a complete JPEG file; `alphaZlib` may hold its alpha plane
    Png,      // `data` is a PNG file
    Gif,      // `data` is a GIF file
    Lossless, // `data` is the zlib stream of a lossless bitmap, see decodeLossless()
};

struct Bitmap
{
    int tagCode = 0; // the defining tag (6, 20, 21, 35, 36 or 90)
    int characterId = 0;
    int width = 0; // in pixels; 0 when an encoded picture does not say
    int height = 0;
    BitmapKind kind = BitmapKind::Jpeg;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> alphaZlib; // JPEG with transparency: zlib stream of width x height values
    int losslessFormat = 0;              // 3 colour-mapped, 4 15-bit RGB, 5 32-bit
    int colorTableSize = 0;              // colour-mapped: number of colours
    bool losslessAlpha = false;          // the second lossless tag: colours carry alpha

    std::int64_t area() const { return std::int64_t(width) * height; }
};

struct Movie
{
    bool ok = false;
    std::string error; // why the movie could not be read
    int version = 0;
    std::vector<Bitmap> bitmaps; // in the order of their tags
};

struct Limits
{
    std::size_t maxMovieBytes = 256u << 20; // uncompressed movie
    std::int64_t maxPixels = 64ll << 20;    // one bitmap
};

// Reads the bitmap tags of an SWF movie (uncompressed "FWS" or zlib "CWS"; "ZWS" is refused).
// A movie cut short keeps the bitmaps before the damage.
Movie readMovie(const std::uint8_t *bytes, std::size_t size, const Limits &limits = {});

// Index of the bitmap with the most pixels (the first of equals), -1 when there is none.
int largestBitmap(const std::vector<Bitmap> &bitmaps);

// The pixels of a lossless bitmap, rows from the top, each 0xAARRGGBB not premultiplied;
// nullopt with *error set when the data is short or damaged.
std::optional<std::vector<std::uint32_t>> decodeLossless(const Bitmap &bitmap, std::string *error = nullptr,
                                                         const Limits &limits = {});

// The alpha plane of a JPEG bitmap (width x height values), nullopt when it has none or it is damaged.
std::optional<std::vector<std::uint8_t>> decodeAlpha(const Bitmap &bitmap);

// A JPEG stream as SWF stores it (tables and image in one or two parts, possibly with a
// stray end-and-start marker pair in front or between) made into one plain JPEG file; its
// size from the frame header. nullopt when it is not a JPEG stream.
struct JpegInfo
{
    std::vector<std::uint8_t> file;
    int width = 0;
    int height = 0;
};
std::optional<JpegInfo> normalizeJpeg(const std::uint8_t *bytes, std::size_t size);

} // namespace bw::swf
