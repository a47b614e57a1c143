#pragma once
// Helpers shared by the page objects and the actions: where their stored paths
// land in the current project.

#include "model/project.h"
#include "model/share.h"
#include "model/storedpaths.h"
#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

#include <QChar>
#include <QString>

namespace bw::entity_detail {

// A path read from an archive, moved into the current project's assets folder: a
// project-relative one to its place there, an absolute one (earlier archives) by its
// file name; the stored path itself when it names no file or no project is current.
inline QString placedInAssets(const QString &stored)
{
    if (bw::stored::isProjectRelative(stored))
        return bw::stored::placed(stored);
    const QString placed = BWProject::currentAssetsPath(stored);
    return placed.isNull() ? stored : placed;
}

// The file name of a path without its extension ("clip.mov" gives "clip",
// ".hidden" stays ".hidden"); null when the path names no file.
inline QString fileStem(const QString &path)
{
    const QString name = BWProject::lastPathComponent(path);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QChar(0)))
        return QString();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The file name a record stored for a file of its own in the assets/videos folder: its
// last path component; null when that is no plain file name.
inline QString storedVideosName(const QString &stored)
{
    const QString name = BWProject::lastPathComponent(stored);
    return fileStem(name).isNull() || name.contains(QLatin1Char('/')) ? QString() : name;
}

// "<current project>/assets/videos/<file>"; null when no project is current, the
// project has no folder, or the file name is not one.
inline QString videosPath(const QString &file)
{
    const auto project = BWShare::project();
    if (!project || project->path().isEmpty() || file.isEmpty() || file == QLatin1String(".")
        || file == QLatin1String("..") || file.contains(QLatin1Char('/')) || file.contains(QChar(0)))
        return QString();
    return project->path() + QStringLiteral("/assets/videos/") + file;
}

// A record's own file in the assets/videos folder (a video's imported file, a play-video
// action's converted file) is kept as its plain file name only, so that it is found again in
// whatever folder the project is opened from.

// The name to record for the file at destination; null for an empty destination.
inline QString recordedVideosName(const QString &destination)
{
    return destination.isEmpty() ? QString() : BWProject::lastPathComponent(destination);
}

// The recorded file in the current project's videos folder; fallback when none is recorded.
inline QString recordedVideosPath(const QString &recorded, const QString &fallback)
{
    return recorded.isNull() ? fallback : videosPath(recorded);
}

// An optional string key: written only when the field is set.
inline void encodeIfSet(bw::archive::KeyedArchiver &coder, const QString &key, const QString &value)
{
    if (!value.isNull())
        coder.encodeString(key, value);
}

// A string key with a value of its own for a missing key (a stored nil stays nil).
inline QString decodeString(bw::archive::KeyedUnarchiver &coder, const QString &key, const QString &missing)
{
    return coder.containsKey(key) ? coder.decodeString(key) : missing;
}

// The recorded name read from key; null when missing or when it is no plain file name
// (a recorded file never leaves the videos folder).
inline QString decodeRecordedVideosName(bw::archive::KeyedUnarchiver &coder, const QString &key)
{
    return storedVideosName(decodeString(coder, key, QString()));
}

} // namespace bw::entity_detail
