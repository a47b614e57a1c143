#pragma once
// One picture of a video, decoded in-process with the FFmpeg libraries.

#include <QImage>
#include <QString>

namespace bw::movie {

// Promises the first decodable frame of the video at path, at its display size (the pixel
// aspect applied). When that frame is black (a fade-in, a black leader), the first frame
// from one second on that is not black, looking up to ten seconds in; a black picture
// only when nothing else comes. A null image with *error set when nothing can be decoded.
QImage firstPicture(const QString &path, QString *error);

// Promises whether a picture is (nearly) all black.
bool isBlack(const QImage &image);

} // namespace bw::movie
