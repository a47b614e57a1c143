#pragma once
// The file work of the video importers: probing a video, making its poster and its
// MP4 conversion through temporary files, copying it, and finding a free name.

#include "import/converter/ffmain.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace bw::video {

struct Probe
{
    bool hasVideo = false; // a video that can be played: its first picture decodes
    QString containerName; // the input format's short name, e.g. "avi", "mov,mp4,m4a,3gp,3g2,mj2"
    quint32 width = 0;     // upright display size of the first video stream, made even
    quint32 height = 0;
    float duration = 0; // seconds; 0 when unknown
    QString problem;    // why the file is no video that can be played; "" when it is one
};

// Reads the container and its first video stream and decodes its first picture; hasVideo
// false, with the problem, when the file cannot be read, holds no picture, or ends before
// the pictures its index names. The size is the picture's as shown upright.
Probe probe(const QString &path);

// What the user is told of a file that is no video that can be played.
QString refusal(const QString &path, const QString &problem);

// A warning when a converted video plays much shorter than its source says it should
// ("" when it does not): both durations named.
QString shortnessWarning(const QString &source, float sourceSeconds, float convertedSeconds);

// The duration in seconds of a media file as its container says; 0 when unknown.
float durationOf(const QString &path);

// The converter's command lines: the poster picture of source written to poster, and
// source converted to an H.264/AAC MP4 of that size ("<w>x<h>") written to dest.
QStringList posterArguments(const QString &source, const QString &poster);
QStringList conversionArguments(const QString &source, const QString &size, const QString &dest);

// Makes the poster frame of source at poster (a JPEG picture of the video's first
// frame after one millisecond). Written to a temporary file in poster's folder and
// renamed, so an earlier poster stays unless a new one was made. Answers the
// converter's status; *why says what failed.
int makePoster(const QString &source, const QString &poster, const bw::converter::CancelTest &cancelled, QString *why);

// Converts source to an H.264/AAC MP4 file of that size ("<w>x<h>") at dest, through a
// temporary file in dest's folder renamed on success. Answers the converter's status.
int convertToMp4(FFVideoConvertDelegate *delegate, const QString &source, const QString &size, const QString &dest,
                 const bw::converter::CancelTest &cancelled, QString *why);

// The poster beside a video file: its extension replaced by "jpg".
QString posterPath(const QString &dest);

// Puts a copy of source at dest unless dest is source itself or already holds the same bytes.
bool copyInPlace(const QString &source, const QString &dest, QString *why);

// dest, or the first free "<k>_<name>" beside it: a name is taken when its file or its
// poster exists, or reserved() says another import is writing it; for a copy (convert
// false) a file that is source or holds its bytes may be used again.
QString freeDestination(const QString &source, const QString &dest, bool convert,
                        const std::function<bool(const QString &)> &reserved = {});

} // namespace bw::video
