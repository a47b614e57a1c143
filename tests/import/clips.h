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
};

// The clip's path; made once per test program, in the temporary home.
QString clipPath(Clip clip);

// ffprobe's streams and format of a file as JSON ("streams": [...], "format": {...}); empty when it failed.
QJsonObject probe(const QString &path);

// The first stream of that type ("video", "audio") in a probe; empty when none.
QJsonObject streamOf(const QJsonObject &probed, const QString &type);

// Whether the MP4 file's index (moov) lies before its media data (mdat), as ffprobe reads the file.
bool indexBeforeMediaData(const QString &path);

} // namespace bw::test
