#pragma once
// A page as an SWF movie: one frame whose picture is a JPEG bitmap filling the frame, and the
// frame size of any SWF movie. Plain C++ with zlib and liblzma: no Qt, so it is tested on
// its own; every length read is checked against the data, so damaged input answers nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace bw::swfpage {

// Twips per pixel: the frame of a page picture of w x h pixels is 20w x 20h twips.
constexpr int kTwipsPerPixel = 20;

struct PageMovie
{
    int frameWidth = 0;             // twips
    int frameHeight = 0;            // twips
    std::vector<std::uint8_t> jpeg; // a complete JPEG file: the page picture
    int pictureWidth = 0;           // its size in pixels, stretched over the frame
    int pictureHeight = 0;
    int version = 10;
    bool compressed = false; // "CWS" (zlib) instead of "FWS"
};

// Promises the bytes of the movie: header, frame, white background, the picture as a
// DefineBitsJPEG2 bitmap, a DefineShape rectangle over the whole frame with a clipped bitmap
// fill, PlaceObject2, ShowFrame and End. Empty when a size is not positive, a frame side is
// above 2^30 twips or there is no picture.
std::vector<std::uint8_t> writePageMovie(const PageMovie &movie);

struct FrameRect
{
    int xMin = 0, xMax = 0, yMin = 0, yMax = 0; // twips
    int width() const { return xMax - xMin; }
    int height() const { return yMax - yMin; }
};

struct MovieHeader
{
    char signature = 0; // 'F', 'C' or 'Z'
    int version = 0;
    std::uint32_t fileLength = 0; // as the header says (the uncompressed length)
    FrameRect frame;
};

// Promises the header and frame of an SWF movie ("FWS", zlib "CWS" or LZMA "ZWS"), reading
// only as much as it needs; nullopt for anything else or a movie cut short before its frame.
std::optional<MovieHeader> readMovieHeader(const std::uint8_t *bytes, std::size_t size);

} // namespace bw::swfpage
