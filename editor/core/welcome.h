#pragma once
// What the welcome view shows and does, without widgets: the recent books (at most
// ten, each marked when it no longer exists), the version title, the help
// addresses (empty when the bundle names none) and the switch that hides the
// view for later starts.

#include <QString>
#include <QStringList>

#include <QList>

class BWEditorController;
class BWProject;

class BWWelcome
{
public:
    // How many recent books the view lists.
    static constexpr int kRecentLimit = 10;

    struct Recent
    {
        QString path;
        bool missing = false; // the book is gone: listed, never opened
    };
    // The recent books, newest first, at most kRecentLimit.
    static QList<Recent> recentBooks();

    // "Version: a.b.c" ("Version: a.b" in the store edition).
    static QString versionText();
    // The product name with the version text in brackets.
    static QString versionTitle();

    // The addresses of the help links; empty when the bundle names none (the link is hidden).
    // The manual: the file address of the bundle's own manual when the bundle's manual key
    // names a file inside it (empty when that file is missing), else the web address it names,
    // else the manual page of the web site.
    static QString manualAddress();
    static QString tutorialsAddress();
    static QString webSiteAddress();

    // Whether the view offers the getting-started window first: no book was opened yet.
    static bool showGettingStarted();
    // Runs the getting-started window; when the user took its first step, the window
    // has closed before the editor asks for the PDF.
    static void runGettingStarted(BWEditorController &editor);

    // The text of the alert shown when the view is turned off.
    static QString turnedOffMessage();
    // Stores the switch: on hides the view at later starts. Saves the settings; when
    // the view is now off, tells how to bring it back.
    static void setNeverShow(BWProject &project, bool neverShow);
};
