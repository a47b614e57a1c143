/*
 * Turns a stream's orientation data into filter text. The display matrix is asked first and the
 * "rotate" tag only without one; either gives a clockwise angle, which is brought into one full
 * turn and matched to a quarter turn within a degree. The signs in the matrix then tell a plain
 * turn from a mirrored one.
 */
#include "upright.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdlib>

namespace bw::converter {

Upright uprightOf(const AVStream *stream)
{
    Upright result;
    if (!stream)
        return result;
    // Degrees clockwise that the stored picture must be turned.
    double turn = 0;
    const int32_t *matrix = nullptr;
    size_t size = 0;
    if (const uint8_t *data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
        data && size >= 9 * sizeof(int32_t)) {
        matrix = reinterpret_cast<const int32_t *>(data);
        const double counterClockwise = av_display_rotation_get(matrix);
        if (std::isfinite(counterClockwise))
            turn = -std::round(counterClockwise);
    } else if (const AVDictionaryEntry *tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        char *end = nullptr;
        const double degrees = std::strtod(tag->value, &end);
        if (end != tag->value && std::isfinite(degrees))
            turn = std::round(degrees);
    }
    // Brings whole degrees into 0 to 359: -90 becomes 270, 360 becomes 0.
    turn -= 360 * std::floor(turn / 360 + 0.9 / 360);
    if (std::fabs(turn - 90) < 1) {
        // A matrix that also mirrors the picture turns it the other way round a flip.
        result.filters = matrix && matrix[3] > 0 ? "transpose=cclock_flip," : "transpose=clock,";
        result.swapsSides = true;
    } else if (std::fabs(turn - 180) < 1) {
        // A tag knows no mirroring, so it gets both flips, a plain half turn; a matrix gets just
        // the flips its signs ask for.
        if (!matrix || matrix[0] < 0)
            result.filters += "hflip,";
        if (!matrix || matrix[4] < 0)
            result.filters += "vflip,";
    } else if (std::fabs(turn - 270) < 1) {
        result.filters = matrix && matrix[3] < 0 ? "transpose=clock_flip," : "transpose=cclock,";
        result.swapsSides = true;
    } else if (std::fabs(turn) < 1 && matrix && matrix[4] < 0) {
        result.filters = "vflip,";
    }
    return result;
}

} // namespace bw::converter
