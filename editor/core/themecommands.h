#pragma once
// The settings window's theme commands without widgets: the theme list and its
// selection, the colours, background picture, placement and background switch of
// the selected theme, and copying, saving under a new name, deleting, editing and
// importing themes. A system theme is never changed: a change first makes an
// editable user copy, which stays only when the user confirms it (the icon editor's
// OK) or keeps it selected when the window closes.
//
// Theme changes are written as they happen (registry, theme descriptions, theme
// folders); only the registry's background switches wait for the window to store
// its controls (updateConfig saves the registry).

#include "model/theme.h"

#include <QColor>
#include <QObject>

class BWProject;

class BWThemeCommands : public QObject
{
    Q_OBJECT
public:
    explicit BWThemeCommands(BWProject *project, QObject *parent = nullptr);

    // The window's own list of the themes, in registry order.
    const QList<BWThemePtr> &themes() const { return m_themes; }
    // The selected index of the theme list (-1: none).
    int lastThemeIndex() const { return m_lastThemeIndex; }
    // The editable copy made last and not yet confirmed, or none.
    BWThemePtr lastNewTheme() const { return m_lastNewTheme; }
    // The theme named by the book setting lastSelectedThemeName (the first without a match).
    BWThemePtr currentTheme() const;

    // What the theme controls show: the placement list's index (0 center, 1 stretch,
    // 2 fit, 3 fill, 4 tile), the background switch.
    int bgPositionIndex() const { return m_bgPositionIndex; }
    bool enableBgButton() const { return m_enableBgButton; }

    // The list anew from the registry, selecting the theme the settings name.
    void reloadThemes();
    // The theme list's selection changed to index (by the user or a command).
    void selectTheme(int index);

    // The background (tag 4) or pop-up window (tag 5) colour through the colour panel.
    void selectColor(int tag);
    // The background or window colour back to the default grey.
    void defaultBgColor();
    void defaultWindowColor();
    // A picture for the background, copied into the theme as "bg.jpg".
    void selectBgImage();
    // The placement list changed.
    void bgPositionChanged(int index);
    // The background switch was clicked.
    void enableBgChanged();
    // The icons of the current theme in the theme edit window.
    void themeEdit();
    // The current theme under a new name asked for.
    void themeSaveAs();
    // The current user theme deleted after a question; system themes are refused.
    void themeDelete();
    // A theme installed from a zip file through the import dialog.
    void themeImport();

    // The grey of the default colours.
    static QColor defaultColor();

signals:
    // The list, the selection or the selected theme changed: the view shows it again.
    void changed();

private:
    void themeChanged();
    void makeEditTheme();
    // The theme a change goes to: the current theme, a system theme replaced by its
    // editable copy first.
    BWThemePtr editableTheme();
    void resetColour(bool background);
    std::optional<QString> input(const QString &prompt, const QString &defaultValue);
    void addCopy(const BWThemePtr &source, const QString &name, const char *failureLine);

    BWProject *m_project;
    QList<BWThemePtr> m_themes;
    int m_lastThemeIndex = -1;
    BWThemePtr m_lastNewTheme;
    bool m_changeEnableBgImage = true;
    int m_bgPositionIndex = 0;
    bool m_enableBgButton = false;
};
