/*
 * Recognises project files by their suffix alone and passes them to the editor as clean absolute
 * paths.
 */
#include "appdelegate.h"

#include "editor/core/editorcontroller.h"
#include "platform/log.h"

#include <QDir>
#include <QFileInfo>

QString BWAppDelegate::openPathFromArguments(const QStringList &arguments)
{
    return arguments.size() == 1 ? arguments.first() : QString();
}

bool BWAppDelegate::isProjectPath(const QString &path)
{
    // cleanPath() drops a trailing slash, which would otherwise leave an empty file name and so no
    // suffix.
    return QFileInfo(QDir::cleanPath(path)).suffix().compare(BWEditorController::fileExtension(), Qt::CaseInsensitive)
           == 0;
}

bool BWAppDelegate::openFile(BWEditorController &editor, const QString &path)
{
    bw::log::write(QStringLiteral("open file %1").arg(path));
    if (!isProjectPath(path))
        return true;
    editor.loadDocumentWithPathString(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    return true;
}
