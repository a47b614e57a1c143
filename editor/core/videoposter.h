#pragma once
// Where a video's picture lies: a local video's poster written when it was imported,
// beside the imported file in "<project>/assets/videos" (by the file's own name for a
// video imported before that name was recorded), or a web video's preview,
// "<project>/assets/youtube/<id>.jpg".

#include "model/entity.h"
#include "model/project.h"

#include <QFileInfo>

inline QString videoPosterPath(const BWProject &project, const BWVideo &video)
{
    if (video.videoFile().isEmpty())
        return {};
    if (video.isYouTube())
        return project.path() + QStringLiteral("/assets/youtube/") + video.videoFile() + QStringLiteral(".jpg");
    if (!video.importedFile().isNull())
        return project.path() + QStringLiteral("/assets/videos/") + BWVideo::posterNameFor(video.importedFile());
    return project.path() + QStringLiteral("/assets/videos/") + QFileInfo(video.videoFile()).completeBaseName()
           + QStringLiteral(".jpg");
}
