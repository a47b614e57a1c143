#pragma once
// How a video's pictures are turned to stand upright. A phone stores a portrait video as
// landscape pictures and says how to turn them: in a display matrix beside the stream
// or, in older files, in a "rotate" tag (degrees clockwise). Players turn the pictures
// as they show them; a converted file carries none of that, so the converter turns the
// pictures themselves.

#include <string>

struct AVStream;

namespace bw::converter {

struct Upright
{
    // The filters that turn a stored picture upright ("" when it stands upright already),
    // each followed by a comma, ready to stand in front of a filter chain.
    std::string filters;
    // Whether the upright picture's width is the stored picture's height.
    bool swapsSides = false;
};

// What it takes to show the stream's pictures upright. Only quarter turns and mirrors are
// followed; any other angle is left as stored.
Upright uprightOf(const AVStream *stream);

} // namespace bw::converter
