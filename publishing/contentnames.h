#pragma once

#include <QString>

class BWProject;

namespace bw::content {

// The file name under which a user's media file lands in the viewer folder's
// content/<subfolder> ("images", "audios", "videos"): `wanted` (the source's own file
// name when empty), unless that name is already given to another source file of the
// same project in this session, or is one of the template's own files there; then the
// first free "<base>-2.<ext>", "<base>-3.<ext>", ... Names compare without case, as on
// the file systems the offline book is unpacked to. The same source always gets the
// same name back. Thread-safe.
QString nameFor(const BWProject &project, const QString &subfolder, const QString &source, const QString &wanted = {});

// Forgets every name given for the project's folder (tests, or a project closed).
void forget(const QString &projectPath);

} // namespace bw::content
