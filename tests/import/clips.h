#pragma once
// Short video clips made by the ffmpeg program, and what ffprobe says of a file.

#include <QJsonObject>
#include <QString>

namespace bw::test {

enum class Clip {
    PatternWithSound, // 1 s, 160x120 at 30 fps, MPEG-4 video and 48 kHz stereo sound, AVI
    OddSize,          // 1 s, 161x121, lossless video, no sound, Matroska
    SilentMp4,        // 1 s, 176x144 H.264 without sound, MP4
    Coded1088,        // 0.4 s, 1920x1080 H.264 (coded 1920x1088) with mono sound, MP4
    SoundOnly,        // 1 s of 22050 Hz mono sound, WAV
    LongPattern,      // 4 s, 320x240 at 25 fps with sound, AVI
    // Clips as cameras, phones and other programs make them:
    Portrait90,    // 1 s, a 180x320 picture stored 320x180 and turned 90 degrees by its display matrix, with sound, MOV
    Portrait270,   // 1 s, a 180x320 picture stored 320x180 and turned 270 degrees, with sound, MP4
    UltraHd,       // 0.2 s, 3840x2160 H.264 at 25 fps with sound, MP4
    TenBit,        // 1 s, 320x240 10-bit HEVC, no sound, MP4
    VariableRate,  // 1 s at 30 fps with frames 8 to 17 left out (20 frames), no sound, MP4
    Vp9WebM,       // 1 s, 320x240 VP9 and Opus sound, WebM
    Odd1279,       // 0.5 s, 1279x719 H.264 4:4:4 with sound, MP4
    SoundOnlyMp4,  // 1 s of AAC sound, MP4
    IndexFirstMp4, // 4 s, 320x240 H.264 with sound, MP4 with its index in front
    LongMatroska,  // 4 s, 320x240 H.264 with sound, Matroska
};

// The test pattern's first picture at that size, upright, as 8-bit grey values.
QByteArray patternPicture(int width, int height);

// The first picture of a video file scaled to that size, as 8-bit grey values; empty when it failed.
QByteArray firstPicture(const QString &path, int width, int height);

// The mean difference of two grey pictures of the same size, 0 to 255; 255 when their sizes differ.
double meanDifference(const QByteArray &a, const QByteArray &b);

// The clip's path; made once per test program, in the temporary home.
QString clipPath(Clip clip);

// ffprobe's streams and format of a file as JSON ("streams": [...], "format": {...}); empty when it failed.
QJsonObject probe(const QString &path);

// The first stream of that type ("video", "audio") in a probe; empty when none.
QJsonObject streamOf(const QJsonObject &probed, const QString &type);

// Whether the MP4 file's index (moov) lies before its media data (mdat), as ffprobe reads the file.
bool indexBeforeMediaData(const QString &path);

} // namespace bw::test
