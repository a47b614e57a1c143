#pragma once
// The converter's command line: the classic option spellings read into the
// settings of one input and one output file.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bw::converter {

// Options that apply to the next input or output file named after them.
struct FileOptions
{
    std::string format;                     // -f: container format name
    int64_t startMicroseconds = 0;          // -ss: skip what comes before
    int64_t durationMicroseconds = -1;      // -t: stop after that much (-1: no limit)
    int64_t maxVideoFrames = INT64_MAX;     // -vframes
    std::string videoCodec;                 // -vcodec: encoder name
    std::string audioCodec;                 // -acodec: encoder name
    int64_t videoBitrate = -1;              // -b (bits per second)
    int64_t audioBitrate = -1;              // -ab
    int sampleRate = 0;                     // -ar (0: the input's)
    int channels = 0;                       // -ac (0: the input's)
    int frameRateNum = 0, frameRateDen = 0; // -r (0/0: the input's)
    int width = 0, height = 0;              // -s (0: the input's)
    double qscale = -1;                     // -qscale: fixed quantiser (-1: none)
    bool noVideo = false;                   // -vn
    bool noAudio = false;                   // -an
    // Encoder settings under today's encoder option names, in command-line order.
    std::vector<std::pair<std::string, std::string>> encoderOptions;
};

struct CommandLine
{
    std::vector<std::pair<std::string, FileOptions>> inputs;
    std::vector<std::pair<std::string, FileOptions>> outputs;
    bool informationOnly = false; // an option that only prints information ended the scan
};

// Reads argv[1..argc-1]. On a bad command line answers false with the message in
// *error (the classic program's words, without a line break).
bool parseCommandLine(int argc, const char *const *argv, CommandLine *line, std::string *error);

} // namespace bw::converter
