#pragma once
// What the editor does at a normal start and with an open event (a project path
// given to the program, by the desktop or by a second start).

#include <QString>
#include <QStringList>

class BWEditorController;

class BWAppDelegate
{
public:
    // The open event's path of a normal start: the only argument, when there is exactly
    // one; otherwise none. Whether it is a project is decided by openFile().
    static QString openPathFromArguments(const QStringList &arguments);
    // Logs "open file <path>"; a path with the branding's project extension (in any case)
    // is opened in the editor, asking to save the open book first; anything else is
    // ignored. Answers true in every case.
    static bool openFile(BWEditorController &editor, const QString &path);
    // Whether the path ends in the branding's project extension, in any case.
    static bool isProjectPath(const QString &path);
};
