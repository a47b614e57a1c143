#pragma once
// What the parts of the theme code share: theme.cpp (the record and its theme.xml),
// theme_registry.cpp (the registry, user themes, import) and theme_folders.cpp (paths
// inside the themes' folders and folder copies).

#include "model/theme.h"
#include "platform/files.h"
#include "platform/log.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace bw::theme {

inline const QString kThemeFileName = QStringLiteral("theme.xml");
inline const QString kRegistryFileName = QStringLiteral("theme.plist");
inline const QString kThemeFolderName = QStringLiteral("theme");
inline const QString kImportFolderName = QStringLiteral("themeTemp");
inline const QString kDefaultThemeName = QStringLiteral("Default");

// A theme description is a few kilobytes; a registry lists a few dozen themes.
constexpr qint64 kMaxThemeFileSize = 4 * 1024 * 1024;
constexpr qint64 kMaxRegistrySize = 16 * 1024 * 1024;
// What a theme zip may unpack to: pictures for some thirty buttons and a background.
constexpr qint64 kMaxThemeZipBytes = 256 * 1024 * 1024;
// Theme pictures hardly compress: an archive that unpacks to more than this many
// times its own size (beyond a small allowance) is refused as a zip bomb.
constexpr qint64 kMaxThemeZipRatio = 20;
constexpr qint64 kThemeZipAllowance = 4 * 1024 * 1024;
// Deeper element nesting than this is no theme description.
constexpr int kMaxXmlDepth = 64;

// A theme's files are the user's own: each takes its name only when whole and on the disk.
constexpr bw::files::CopyOptions kThemeFileCopy{.target = bw::files::CopyTarget::Replacing,
                                                .durability = bw::files::Durability::Synced};

inline void logLine(const QString &line)
{
    bw::log::write(line);
}

// The file's bytes when it is a regular file of at most limit bytes; nothing else.
std::optional<QByteArray> readSmallFile(const QString &path, qint64 limit);

// A relative path whose every part is a real name: nothing empty, ".", ".." or absolute.
bool isSafeRelativePath(const QString &path);
// Whether anything, a dangling link too, stands at path.
bool isLinkOrExists(const QString &path);
// Whether path lies inside root, judged by the real location of its parent folder.
bool parentIsInside(const QString &path, const QString &root);
// Removes the file, link or folder at path, which must lie below root. A link is
// removed itself, never followed; links inside a folder are not followed either.
bool removeInside(const QString &path, const QString &root);
// Renames from to to without replacing anything at to.
bool renameWithoutReplacing(const QString &from, const QString &to);
// Gives a folder the usual permissions (rwxr-xr-x), whatever mode it was made with.
void makeOrdinaryFolder(const QString &path);
// Copies folders and regular files; links and special files are left out.
bool copyTree(const QString &from, const QString &to, QString *error);

} // namespace bw::theme
