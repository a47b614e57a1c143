/*
 * Works out from the editor's present state whether a named command can be used. No state is
 * stored per command: six editor signals are joined into changed(), after which a listener can ask
 * isEnabled() again for the names in commands(). There a chain of name tests runs from top to
 * bottom and the first match decides. The names are plain strings, so their spelling must agree in
 * both functions.
 */
#include "commandstates.h"

#include "editor/core/editorcontroller.h"
#include "editor/core/requests.h"
#include "editor/core/welcome.h"
#include "model/project.h"

BWCommandStates::BWCommandStates(BWEditorController *editor, QObject *parent) : QObject(parent), m_editor(editor)
{
    // The loop works because these signals share one type; a signal with other arguments needs its
    // own connect().
    for (auto signal : {&BWEditorController::spreadChanged, &BWEditorController::entitysChanged,
                        &BWEditorController::selectedEntityChanged, &BWEditorController::modeChanged,
                        &BWEditorController::isPageAddedChanged, &BWEditorController::busyChanged})
        connect(editor, signal, this, &BWCommandStates::changed);
}

QStringList BWCommandStates::commands()
{
    return {QStringLiteral("addLink"),
            QStringLiteral("addButton"),
            QStringLiteral("addVideo"),
            QStringLiteral("addYoutube"),
            QStringLiteral("addGallery"),
            QStringLiteral("addAudio"),
            QStringLiteral("addPicture"),
            QStringLiteral("addFlashAsVideo"),
            QStringLiteral("pasteEntity"),
            QStringLiteral("copyEntity"),
            QStringLiteral("removeSelectedEntity"),
            QStringLiteral("zoomLeftPage"),
            QStringLiteral("zoomRightPage"),
            QStringLiteral("removeLeftPage"),
            QStringLiteral("removeRightPage"),
            QStringLiteral("addPDF"),
            QStringLiteral("addPictureAsPage"),
            QStringLiteral("addFlashAsPage"),
            QStringLiteral("switchPDF"),
            QStringLiteral("designClick"),
            QStringLiteral("bookmarkClick"),
            QStringLiteral("contentClick"),
            QStringLiteral("editPageText"),
            QStringLiteral("pageOrder"),
            QStringLiteral("settingClick"),
            QStringLiteral("libraryClick"),
            QStringLiteral("about"),
            QStringLiteral("help"),
            QStringLiteral("showWelcome")};
}

bool BWCommandStates::installed(const QString &command) const
{
    // Without a test in m_installed every command counts as installed.
    return !m_installed || m_installed(command);
}

bool BWCommandStates::isEnabled(const QString &command) const
{
    const BWEditorController &e = *m_editor;
    // The spread editor shows and no command of its own runs.
    const bool editing = e.isEditorMode() && !e.isBusy();
    // ... and the book has pages to put objects on.
    const bool objects = editing && e.isPageAdded();
    static const QStringList objectCommands{
        QStringLiteral("addLink"),      QStringLiteral("addButton"),       QStringLiteral("addVideo"),
        QStringLiteral("addYoutube"),   QStringLiteral("addGallery"),      QStringLiteral("addAudio"),
        QStringLiteral("addPicture"),   QStringLiteral("addFlashAsVideo"), QStringLiteral("pasteEntity"),
        QStringLiteral("zoomLeftPage"), QStringLiteral("zoomRightPage")};
    if (objectCommands.contains(command))
        return objects;
    // These two act on the selected object, so pages alone are not enough; pasteEntity above needs
    // no selection.
    if (command == QLatin1String("copyEntity") || command == QLatin1String("removeSelectedEntity"))
        return objects && e.selectedEntity();
    // Either side of the spread can be without a page, so each command asks for its own side.
    if (command == QLatin1String("removeLeftPage"))
        return editing && e.leftPage();
    if (command == QLatin1String("removeRightPage"))
        return editing && e.rightPage();
    // Adding pages asks only for editing, as an empty book must be able to get its first page:
    // there addPDF is enabled while addLink is not.
    if (command == QLatin1String("addPDF") || command == QLatin1String("addPictureAsPage")
        || command == QLatin1String("addFlashAsPage"))
        return editing;
    if (command == QLatin1String("switchPDF"))
        return editing && bool(BWSwitchPDF::presenter());
    // The reverse of the commands above: this one needs the spread editor not to be showing, and a
    // running command does not block it.
    if (command == QLatin1String("designClick"))
        return e.isPageAdded() && !e.isEditorMode();
    // The side windows change the open book: there is one once it has pages.
    if (command == QLatin1String("bookmarkClick") || command == QLatin1String("contentClick")
        || command == QLatin1String("editPageText") || command == QLatin1String("pageOrder"))
        return e.isPageAdded() && installed(command);
    // This window opens through a presenter; until one is set, the command has nothing to show it
    // with. The same holds for libraryClick and about.
    if (command == QLatin1String("settingClick"))
        return bool(BWSettingWindow::presenter());
    if (command == QLatin1String("libraryClick"))
        return bool(BWArchiveLibraryEditor::presenter());
    if (command == QLatin1String("about"))
        return bool(BWAbout::presenter());
    if (command == QLatin1String("help"))
        return !BWWelcome::manualAddress().isEmpty();
    if (command == QLatin1String("showWelcome"))
        return installed(command);
    // A name that none of the tests knows is enabled, so a command added to commands() alone would
    // never be greyed out.
    return true;
}
