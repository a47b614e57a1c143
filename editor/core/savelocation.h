#pragma once
// Where Save As puts a book, whether that place may take it, and the save itself.
// Nothing is deleted but an earlier project at that place that the user agreed to
// overwrite, and only once the new copy is complete and its archive written. Saving
// reaches only the model and the platform.

#include <QString>

class BWProject;

struct BWSaveLocation
{
    enum class Check {
        Free,           // nothing there yet
        InsideProject,  // the place is, holds or lies inside the open project folder
        EarlierProject, // an earlier project (or an empty folder) is there: may be overwritten
        NotAProject,    // something else is there: never overwritten
    };

    bool package = true;
    QString base;          // the chosen path without its extension
    QString name;          // base's last component
    QString packageFolder; // "<base>.<ext>" (package form)
    QString projectFolder; // "<base>.<ext>/<name>" (package) or "<base>" (side by side)
    QString archive;       // "<base>.<ext>/<name>.<ext>" (package) or "<base>.<ext>" (side by side)

    // The places for a path chosen in the save panel.
    static BWSaveLocation forChoice(const QString &chosen, bool package, const QString &extension);

    // What stands at the place, against the open project's folder.
    Check check(const QString &currentProjectFolder) const;

    // Copies the project folder there, writes the archive, and points the project at the
    // new place. The copy and its archive are made under a hidden name beside the place and
    // take its name only once complete; an earlier project there is replaced only after
    // that. False with *error naming the chosen place when something failed: the project
    // and the place are then as they were, and the hidden copy is gone.
    bool save(BWProject &project, QString *error) const;

    // Removes what a Save As cut short (the program ended in the middle) left: its hidden
    // copy. Called at start and by every Save As.
    static void removeLeftovers();
};
