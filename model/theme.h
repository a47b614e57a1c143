#pragma once
// Viewer themes. A theme is a folder with "theme.xml" (colours, background picture
// and its placement, one icon file per viewer button) and the pictures it names.
// System themes ship in the bundle's "theme" folder and are never changed; user
// themes live in "theme" under the branding's Application Support folder. The
// registry "theme.plist" beside it lists every theme in order.
//
// BWTheme is the record of one theme and, through its static operations, the
// registry: one process-wide list, loaded on first use and kept until
// clearAllThems(). The editor changes the list on the main thread only; the lock
// inside merely keeps a publishing worker's reads whole.
//
// Names read from the registry and from "theme.xml" are never trusted as paths:
// they are joined only below the theme's own folder (getFullPath(), filePath()),
// and nothing is ever removed outside the user theme folder.

#include "platform/color.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>

class BWTheme;
using BWThemePtr = std::shared_ptr<BWTheme>;

class BWTheme
{
public:
    // The button icons of the viewer's two toolbars, left toolbar first.
    enum class Icon {
        Issues,
        Toc,
        Thumbs,
        Email,
        Share,
        Print,
        Pdf,
        Download,
        Settings,
        About,
        Close,
        Help,
        Info,
        Zoomin,
        Zoomout,
        AutoFlip,
        Search,
        Highlight,
        Bookmark,
        Note,
        Fullscreen,
        ExitFullscreen,
        AudioOff,
        AudioOn,
        Back,
        Forward,
        First,
        Previous,
        Next,
        Last,
    };
    static constexpr int kIconCount = int(Icon::Last) + 1;

    // Promises a record of the theme in folder path (relative to the system or user
    // theme folder) that has read its "theme.xml"; whether that worked is not kept.
    // enableBgImage starts NO for "Default" in any case, YES otherwise.
    BWTheme(const QString &name, const QString &path, bool isSystem);
    static BWThemePtr create(const QString &name, const QString &path, bool isSystem);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // Promises the name (what a theme shows of itself in lists and logs).
    QString description() const { return m_name; }
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    bool isSystem() const { return m_isSystem; }
    void setIsSystem(bool isSystem) { m_isSystem = isSystem; }
    // "center", "stretch", "fit", "fill" or "tile" as written; any text as read.
    QString bgPosition() const { return m_bgPosition; }
    void setBgPosition(const QString &position) { m_bgPosition = position; }
    // Black until set or read.
    bw::Color bgColor() const { return m_bgColor; }
    void setBgColor(const bw::Color &color) { m_bgColor = color; }
    bw::Color windowColor() const { return m_windowColor; }
    void setWindowColor(const bw::Color &color) { m_windowColor = color; }
    // File name of the background picture inside the theme folder.
    QString bgImage() const { return m_bgImage; }
    void setBgImage(const QString &fileName) { m_bgImage = fileName; }
    bool showTabBackground() const { return m_showTabBackground; }
    void setShowTabBackground(bool show) { m_showTabBackground = show; }
    bool iconSameSize() const { return m_iconSameSize; }
    void setIconSameSize(bool same) { m_iconSameSize = same; }
    // Kept in the registry, not in "theme.xml".
    bool enableBgImage() const { return m_enableBgImage; }
    void setEnableBgImage(bool enable) { m_enableBgImage = enable; }

    // File names of the button icons inside the theme folder; a null string when unset.
    QString icon(Icon which) const { return m_icons[size_t(which)]; }
    void setIcon(Icon which, const QString &fileName) { m_icons[size_t(which)] = fileName; }
    QString issuesIcon() const { return icon(Icon::Issues); }
    QString tocIcon() const { return icon(Icon::Toc); }
    QString thumbsIcon() const { return icon(Icon::Thumbs); }
    QString emailIcon() const { return icon(Icon::Email); }
    QString shareIcon() const { return icon(Icon::Share); }
    QString printIcon() const { return icon(Icon::Print); }
    QString pdfIcon() const { return icon(Icon::Pdf); }
    QString downloadIcon() const { return icon(Icon::Download); }
    QString settingsIcon() const { return icon(Icon::Settings); }
    QString aboutIcon() const { return icon(Icon::About); }
    QString closeIcon() const { return icon(Icon::Close); }
    QString helpIcon() const { return icon(Icon::Help); }
    QString infoIcon() const { return icon(Icon::Info); }
    QString zoominIcon() const { return icon(Icon::Zoomin); }
    QString zoomoutIcon() const { return icon(Icon::Zoomout); }
    QString autoFlipIcon() const { return icon(Icon::AutoFlip); }
    QString searchIcon() const { return icon(Icon::Search); }
    QString highlightIcon() const { return icon(Icon::Highlight); }
    QString bookmarkIcon() const { return icon(Icon::Bookmark); }
    QString noteIcon() const { return icon(Icon::Note); }
    QString fullscreenIcon() const { return icon(Icon::Fullscreen); }
    QString exitFullscreenIcon() const { return icon(Icon::ExitFullscreen); }
    QString audioOffIcon() const { return icon(Icon::AudioOff); }
    QString audioOnIcon() const { return icon(Icon::AudioOn); }
    QString backIcon() const { return icon(Icon::Back); }
    QString forwardIcon() const { return icon(Icon::Forward); }
    QString firstIcon() const { return icon(Icon::First); }
    QString previousIcon() const { return icon(Icon::Previous); }
    QString nextIcon() const { return icon(Icon::Next); }
    QString lastIcon() const { return icon(Icon::Last); }

    // Promises the theme folder: "<bundle>/theme/<path>" for a system theme,
    // "<Application Support>/<branding>/theme/<path>" for a user theme; "" when path is
    // empty, absolute or holds a "." or ".." part.
    QString getFullPath() const;
    // Promises "<theme folder>/<fileName>"; "" when the folder is unknown or fileName
    // is empty, absolute or holds a "." or ".." part (so it cannot leave the folder).
    QString filePath(const QString &fileName) const;
    // Whether name is the name of a file right in a theme folder: not empty, no "/", "\"
    // or NUL, not "." or "..".
    static bool isPlainFileName(const QString &name);

    // Promises to read "<theme folder>/theme.xml" into the record; false (with the log
    // line of the first missing part) when it is missing, not XML or lacks a required
    // attribute. Values read before the failure stay.
    bool loadTheme();
    // Promises to write the five root attributes (bgColor, windowColor, bgPosition,
    // bgImage, themeName) into "theme.xml", keeping everything else of the file, through
    // a temporary file; false when the file cannot be read ("Theme root node error") or
    // written ("write theme file error"). System themes are never written.
    bool saveTheme();

    // The list order: the theme named "Default" first, then system themes (their
    // registry order is kept by a stable sort), then user themes by name
    // (case-sensitive). Promises <0, 0 or >0.
    int compare(const BWTheme &other) const;

    // Promises to put a copy of the file at sourcePath into this user theme's folder
    // under fileName (an existing file there is replaced), through a temporary file;
    // false with *error for a system theme, an unsafe fileName or a failed copy.
    bool installFile(const QString &sourcePath, const QString &fileName, QString *error = nullptr);
    // Promises that this user theme's folder holds a copy of source's folder (files
    // and folders; links are not copied) and nothing else; the copy is made beside it
    // and renamed into place, so on failure the old folder stays. False with *error
    // for a system theme, an unknown folder or a failed copy.
    bool copyFolderFrom(const BWTheme &source, QString *error = nullptr);

    // Colour text: "#rrggbb" (more than 6 characters) gives calibrated RGB; shorter
    // text gives black. Written colours are "#%02x%02x%02x" of the device-RGB components.
    static bw::Color colorFromString(const QString &text);
    static QString stringFromColor(const bw::Color &color);

    // --- the registry -----------------------------------------------------------

    // Promises the cached list, loading it on first use: a missing registry is first
    // copied from the bundle's "theme.plist" (an empty list when that fails); one
    // that cannot be read is moved aside as "theme.plist.unreadable..." and replaced
    // the same way. Logs "Theme size %d".
    static QList<BWThemePtr> getAllThemes();
    // Promises the theme named by the current project's lastSelectedThemeName, the
    // first theme when none matches; nullptr while the list is empty.
    static BWThemePtr currentTheme();
    // Promises the index of the first theme whose name equals name exactly; 0 when none.
    static int findTheme(const QString &name);
    // Promises findTheme() of the current project's lastSelectedThemeName.
    static int getCurrentThemeIndex();
    // Promises getFullPath() of the theme named exactly name; "" (and log lines listing
    // the themes) when there is none.
    static QString getThemePath(const QString &name);
    // Promises whether a theme of the cached list has name, ignoring case; NO when the
    // list was never loaded.
    static bool isThemeExist(const QString &name);
    // Promises to install the theme in the zip at zipPath as a user theme in a folder
    // named like the zip (its top folder of that name, or the zip's top level, holds
    // "theme.xml"), to append it to the list and to save the registry; *newTheme is the
    // new record. False with the message for the user in *error ("Can not open theme
    // file", "Import theme error", "Theme is already exist" or a sentence on the
    // folder); nothing is left behind then, and *detail (when given) says why in a
    // sentence (for example which zip entry was refused).
    static bool importTheme(const QString &zipPath, BWThemePtr *newTheme, QString *error, QString *detail = nullptr);
    // Promises to write the registry from the cached list, in list order, through a
    // temporary file; true without writing when the list was never loaded. False, with the
    // system's reason in *error (when given) and the file as it was, when it could not be written.
    static bool saveThemes(QString *error = nullptr);
    // saveThemes(), telling the user through the ui when the registry could not be written.
    static bool saveThemesOrAlert();
    // Promises that the next getAllThemes() reads the registry again.
    static void clearAllThems();
    // Promises "<Application Support>/<branding>/theme.plist" (the folder is created).
    static QString pathForThemeConfig();
    // Promises "<bundle>/theme" and "<Application Support>/<branding>/theme".
    static QString systemThemeFolder();
    static QString userThemeFolder();

    // Promises to append theme to the cached list (loading it first when needed).
    static void appendTheme(const BWThemePtr &theme);
    // Promises to take theme out of the cached list; its folder stays. False when it was not in it.
    static bool removeTheme(const BWThemePtr &theme);
    // Promises to delete a user theme: its folder (only when it lies inside the user
    // theme folder and no other listed theme uses it; a link is removed, never
    // followed), its list entry, then the registry is saved. False with *error for a
    // system theme or when it was not listed; a folder that cannot be removed stays.
    static bool deleteUserTheme(const BWThemePtr &theme, QString *error = nullptr);
    // Promises a folder name for a new user theme called name: name itself when it is
    // a plain folder name that no listed user theme uses, else a cleaned form with
    // " 2", " 3" ... added.
    static QString folderNameForNewTheme(const QString &name);
    // Promises a new user theme named name, appended to the list (registry saved),
    // holding a copy of source's folder with "theme.xml" read and its name written.
    // When the copy fails the new theme stays (without its files) and *copyError says why.
    static BWThemePtr makeUserCopy(const BWThemePtr &source, const QString &name, QString *copyError = nullptr);

private:
    BWTheme(const QString &name, const QString &path, bool isSystem, bool load);

    QString m_name;
    QString m_path;
    bool m_isSystem = false;
    QString m_bgPosition;
    bw::Color m_bgColor;
    bw::Color m_windowColor;
    QString m_bgImage;
    bool m_showTabBackground = false;
    bool m_iconSameSize = false;
    std::array<QString, kIconCount> m_icons;
    bool m_enableBgImage = false;
};
