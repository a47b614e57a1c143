#pragma once
// Which of the main window's commands can run now, named as the window's actions
// ("addLink", "bookmarkClick" ...). One rule serves a command's menu item and its
// toolbar button alike; changed() tells when the book, the spread, the selection, the
// editor's mode or its busy state moved, so the window sets them all again at once.

#include <QObject>
#include <QStringList>

#include <functional>

class BWEditorController;

class BWCommandStates : public QObject
{
    Q_OBJECT
public:
    // Whether the window of a command is there in this run (a side window, the welcome view).
    using Installed = std::function<bool(const QString &command)>;

    explicit BWCommandStates(BWEditorController *editor, QObject *parent = nullptr);

    // Commands whose window is asked for through installed(): "bookmarkClick", "contentClick",
    // "editPageText", "pageOrder" and "showWelcome". Unset, they count as there.
    void setInstalled(Installed installed) { m_installed = std::move(installed); }

    // Every command the rule knows, in a fixed order.
    static QStringList commands();
    // Whether the command can run now; a command the rule does not know can always run.
    bool isEnabled(const QString &command) const;

signals:
    void changed();

private:
    bool installed(const QString &command) const;

    BWEditorController *m_editor;
    Installed m_installed;
};
