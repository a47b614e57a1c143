/*
 * Reads argv into a CommandLine in one pass from left to right. parseCommandLine looks each option
 * up in the table from optionTable, and the option's handler checks the argument, mostly through
 * Scan, and writes the result into Scan::pending. A file name, after -i or standing alone as an
 * output, takes a copy of pending and leaves it fresh, so options count for the next file only. A
 * handler that answers false has already written *error; the scan stops there, and files read
 * before it stay in the CommandLine.
 */
#include "options.h"

extern "C" {
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
}

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace bw::converter {

namespace {

// Fills up to three %s of a literal pattern. Text from the command line goes in as an argument, so
// a percent sign in it is printed as it stands; arguments without a %s of their own are ignored.
std::string format(const char *pattern, const std::string &a, const std::string &b = {}, const std::string &c = {})
{
    // snprintf cuts a longer message to 2047 characters and still ends it with a zero.
    char text[2048];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str(), c.c_str());
    return text;
}

// A number with an optional SI suffix ("128k", "1.5M"); false when the text is not one.
bool parseNumber(const std::string &text, double *value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    const double v = av_strtod(text.c_str(), &end);
    // av_strtod applies the suffix itself, so "768k" gives 768000. An end at the start means that
    // no number was found, an end before the final zero means trailing text as in "12x"; infinity
    // and NaN are refused too, and *value stays untouched.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// The state of one run, handed to the handlers by reference. line and error belong to the caller
// and must outlive it.
struct Scan
{
    CommandLine *line;
    FileOptions pending;
    std::string *error;
    std::string program;

    // The bounds are inclusive. *value is written before they are checked, so it counts only when
    // the answer is true.
    bool number(const std::string &name, const std::string &arg, double min, double max, double *value)
    {
        if (!parseNumber(arg, value)) {
            *error = format("Expected number for %s but found: %s", name, arg);
            return false;
        }
        if (*value < min || *value > max) {
            char range[128];
            // %f prints six decimals: "-ar 0" is answered with "The value for ar was 0 which is
            // not within 1.000000 - 768000.000000".
            std::snprintf(range, sizeof range, "%f - %f", min, max);
            *error = format("The value for %s was %s which is not within %s", name, arg, range);
            return false;
        }
        return true;
    }
    bool integer(const std::string &name, const std::string &arg, double min, double max, int64_t *value)
    {
        double v = 0;
        if (!number(name, arg, min, max, &v))
            return false;
        // Tested after the suffix was applied: "1.5k" passes as 1500, "1.5" is refused.
        if (v != std::floor(v)) {
            *error = format("Expected int64 for %s but found %s", name, arg);
            return false;
        }
        *value = int64_t(v);
        return true;
    }
    bool duration(const std::string &name, const std::string &arg, int64_t *value)
    {
        // The 1 asks for a length of time instead of a date: "0.001" gives 1000 microseconds,
        // "1:30" gives 90000000. Negative lengths are refused; in durationMicroseconds -1 already
        // means no limit.
        if (av_parse_time(value, arg.c_str(), 1) < 0 || *value < 0) {
            *error = format("Invalid %s specification for %s: %s", "duration", name, arg);
            return false;
        }
        return true;
    }
};

using Handler = std::function<bool(Scan &, const std::string &name, const std::string &arg)>;

// One entry of the table. Without hasArgument the scan takes no further word from argv and calls
// handle with an empty arg.
struct Option
{
    bool hasArgument;
    Handler handle;
};

// An encoder setting passed on under today's name after its number was checked.
Option encoderNumber(const char *target, double min, double max)
{
    // The lambda keeps the pointer and not the text, so target must live as long as the table
    // does; string literals do.
    return {true, [target, min, max](Scan &s, const std::string &name, const std::string &arg) {
                double v = 0;
                if (!s.number(name, arg, min, max, &v))
                    return false;
                // The argument goes on as typed, not as the parsed number: "-bframebias 0" adds
                // the pair b-bias, 0.
                s.pending.encoderOptions.emplace_back(target, arg);
                return true;
            }};
}

// The H.264 switches that the classic "flags2" option carried, by their new names.
bool encoderFlags(Scan &s, const std::string &name, const std::string &arg)
{
    // Each flag names its target option, then the values for switched on and switched off, in that
    // order.
    static const std::map<std::string, std::pair<std::string, std::pair<std::string, std::string>>> flags = {
        {"bpyramid", {"b-pyramid", {"normal", "none"}}},
        {"wpred", {"weightb", {"1", "0"}}},
        {"mixed_refs", {"mixed-refs", {"1", "0"}}},
        {"dct8x8", {"8x8dct", {"1", "0"}}},
        {"fastpskip", {"fast-pskip", {"1", "0"}}},
        {"mbtree", {"mbtree", {"1", "0"}}},
        {"aud", {"aud", {"1", "0"}}},
    };
    size_t at = 0;
    bool any = false;
    // Each turn reads one flag with its sign: "+bpyramid-wpred" adds b-pyramid=normal, then
    // weightb=0.
    while (at < arg.size()) {
        // Only the first flag can lack a sign, since later ones begin at the sign that ended the
        // flag before; it then counts as switched on.
        char sign = '+';
        if (arg[at] == '+' || arg[at] == '-')
            sign = arg[at++];
        const size_t end = arg.find_first_of("+-", at);
        const std::string flag = arg.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const auto found = flags.find(flag);
        // A sign with no name behind it gives an empty flag, which the map does not hold, so "+"
        // and "wpred+" end here as well.
        if (found == flags.end()) {
            s.error->assign(format("Invalid value '%s' for option '%s'", arg, name));
            return false;
        }
        const auto &[target, values] = found->second;
        s.pending.encoderOptions.emplace_back(target, sign == '+' ? values.first : values.second);
        any = true;
        at = end == std::string::npos ? arg.size() : end;
    }
    // Only an empty argument gets here with any still false: a turn of the loop either sets it or
    // returns.
    if (!any)
        s.error->assign(format("Invalid value '%s' for option '%s'", arg, name));
    return any;
}

// Built on the first call, while other threads that ask for it wait, and only read afterwards.
// Handlers answer true to let the scan go on.
const std::map<std::string, Option> &optionTable()
{
    // Kept to the very end of the process, for runs on threads that outlive main().
    static const auto *table = new std::map<std::string, Option>{
        {"y", {false, [](Scan &, const std::string &, const std::string &) { return true; }}},
        {"i", {true, [](Scan &s, const std::string &, const std::string &arg) {
                   // The input takes what was gathered so far and pending starts anew: in "-ss 5
                   // -i a.mp4 -t 3 b.mp4" the start belongs to a.mp4 and the limit to b.mp4.
                   s.line->inputs.emplace_back(arg, s.pending);
                   s.pending = FileOptions();
                   return true;
               }}},
        {"f", {true, [](Scan &s, const std::string &, const std::string &arg) {
                   s.pending.format = arg;
                   return true;
               }}},
        {"ss", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                    return s.duration(name, arg, &s.pending.startMicroseconds);
                }}},
        {"t", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                   return s.duration(name, arg, &s.pending.durationMicroseconds);
               }}},
        {"vframes", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                         return s.integer(name, arg, 0, double(INT64_MAX), &s.pending.maxVideoFrames);
                     }}},
        {"vcodec", {true, [](Scan &s, const std::string &, const std::string &arg) {
                        s.pending.videoCodec = arg;
                        return true;
                    }}},
        {"acodec", {true, [](Scan &s, const std::string &, const std::string &arg) {
                        s.pending.audioCodec = arg;
                        return true;
                    }}},
        {"b", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                   return s.integer(name, arg, 1, double(INT32_MAX), &s.pending.videoBitrate);
               }}},
        {"ab", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                    return s.integer(name, arg, 1, double(INT32_MAX), &s.pending.audioBitrate);
                }}},
        {"ar", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                    int64_t v = 0;
                    const bool ok = s.integer(name, arg, 1, 768000, &v);
                    // integer() leaves v at 0 when it fails, so the cast fits an int either way.
                    s.pending.sampleRate = int(v);
                    return ok;
                }}},
        {"ac", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                    int64_t v = 0;
                    const bool ok = s.integer(name, arg, 1, 64, &v);
                    s.pending.channels = int(v);
                    return ok;
                }}},
        {"r", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                   AVRational rate{0, 0};
                   // The rate stays an exact fraction: "30000/1001" gives 30000 and 1001. Zero
                   // parts are refused, as 0/0 stands for the input's own rate.
                   if (av_parse_video_rate(&rate, arg.c_str()) < 0 || rate.num <= 0 || rate.den <= 0) {
                       *s.error = format("Invalid %s specification for %s: %s", "frame rate", name, arg);
                       return false;
                   }
                   s.pending.frameRateNum = rate.num;
                   s.pending.frameRateDen = rate.den;
                   return true;
               }}},
        {"s", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                   int w = 0, h = 0;
                   // Takes "640x360" as well as size names such as "hd720", which gives 1280 by
                   // 720.
                   if (av_parse_video_size(&w, &h, arg.c_str()) < 0 || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
                       *s.error = format("Invalid %s specification for %s: %s", "frame size", name, arg);
                       return false;
                   }
                   s.pending.width = w;
                   s.pending.height = h;
                   return true;
               }}},
        {"qscale", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                        return s.number(name, arg, 0.01, 255, &s.pending.qscale);
                    }}},
        {"vn", {false, [](Scan &s, const std::string &, const std::string &) { return s.pending.noVideo = true; }}},
        {"an", {false, [](Scan &s, const std::string &, const std::string &) { return s.pending.noAudio = true; }}},
        // Encoder settings: each keeps its classic meaning under the encoder's name of today.
        {"subq", encoderNumber("subq", 0, 11)},
        {"me_range", encoderNumber("me_range", 0, 1024)},
        {"trellis", encoderNumber("trellis", 0, 2)},
        {"chromaoffset", encoderNumber("chromaoffset", -12, 12)},
        {"nr", encoderNumber("noise_reduction", 0, 100000)},
        {"bf", encoderNumber("bf", 0, 16)},
        {"b_strategy", encoderNumber("b_strategy", 0, 2)},
        {"bframebias", encoderNumber("b-bias", -100, 100)},
        {"directpred", encoderNumber("direct-pred", 0, 3)},
        {"g", encoderNumber("g", 1, 100000)},
        {"i_qfactor", encoderNumber("i_qfactor", -31, 31)},
        {"b_qfactor", encoderNumber("b_qfactor", -31, 31)},
        {"flags2", {true, encoderFlags}},
        // The decoders' error recognition level: today's decoders conceal errors on
        // their own, so the number is checked and has no further effect.
        {"er", {true, [](Scan &s, const std::string &name, const std::string &arg) {
                    double v = 0;
                    return s.number(name, arg, INT32_MIN, INT32_MAX, &v);
                }}},
        {"h", {false, [](Scan &s, const std::string &, const std::string &) { return s.line->informationOnly = true; }}},
        {"version",
         {false, [](Scan &s, const std::string &, const std::string &) { return s.line->informationOnly = true; }}},
    };
    return *table;
}

} // namespace

// Appends to *line without clearing it, so the caller hands in a fresh one.
bool parseCommandLine(int argc, const char *const *argv, CommandLine *line, std::string *error)
{
    Scan scan{line, {}, error, argc > 0 && argv[0] && *argv[0] ? argv[0] : "converter"};
    const auto &table = optionTable();
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k] ? argv[k] : "";
        // A lone "-" is too short to be an option and is taken as an output name.
        if (arg.size() > 1 && arg[0] == '-') {
            const std::string name = arg.substr(1);
            const auto found = table.find(name);
            if (found == table.end()) {
                *error = format("%s: unrecognized option '%s'", scan.program, arg);
                return false;
            }
            std::string value;
            if (found->second.hasArgument) {
                if (k + 1 >= argc || !argv[k + 1]) {
                    *error = format("%s: missing argument for option '%s'", scan.program, name);
                    return false;
                }
                // The next word is the argument even when it starts with a dash, which lets
                // "-chromaoffset -2" work. Moving k on keeps the loop from reading that word again
                // as an option.
                value = argv[++k];
            }
            if (!found->second.handle(scan, name, value))
                return false;
            // After -h or -version the rest of the line is not read, so a mistake behind them is
            // not reported.
            if (line->informationOnly)
                return true;
            continue;
        }
        line->outputs.emplace_back(arg, scan.pending);
        scan.pending = FileOptions();
    }
    return true;
}

} // namespace bw::converter
