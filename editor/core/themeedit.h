#pragma once
// The theme preview's state without widgets: the button tables of the small and
// the full preview, where each button sits, which icon file it shows, the icons
// the user picked (kept until OK copies them into the theme) and the placement of
// the background picture. The theme edit window and the theme import dialog are
// modal requests over it, so tests script them.

#include "editor/core/requests.h"
#include "model/theme.h"

#include <QMap>
#include <QRectF>
#include <QSizeF>

#include <optional>

// One button of a preview: its tag, the extra gap after it, the default icon file
// name (the key of the picked icons), its tool tip and the theme's icon it shows.
struct ThemeButton_t
{
    int tag;
    int gap;
    const char *defaultFile;
    const char *toolTip;
    BWTheme::Icon icon;
};

class BWThemeEdit
{
public:
    BWThemeEdit(BWThemePtr theme, bool mini);

    BWThemePtr theme() const { return m_theme; }
    void setTheme(BWThemePtr theme) { m_theme = std::move(theme); }
    bool isMini() const { return m_isMini; }

    // The four button tables.
    static const QList<ThemeButton_t> &leftMenuButtonMini();
    static const QList<ThemeButton_t> &bottomMenuButtonMini();
    static const QList<ThemeButton_t> &leftMenuButton();
    static const QList<ThemeButton_t> &bottomMenuButton();

    // The preview's drawing area in points, origin at the top left.
    QSizeF designSize() const;
    struct Button
    {
        ThemeButton_t row;
        QRectF rect; // in design points, origin at the top left
    };
    // The buttons of this preview in order: the left toolbar, then the bottom one.
    QList<Button> buttons() const;
    // The file a button shows: the picked icon, else the theme's icon file ("" when
    // the theme names none or its name is no plain file name).
    QString iconFile(const ThemeButton_t &row) const;
    // "<theme folder>/bg.jpg".
    QString backgroundFile() const;

    // A click on the button with that tag: nothing in a small preview; else an open
    // panel for one PNG file, which is remembered for that button. True when picked.
    bool imageSelect(int tag);
    // Default icon file name -> picked file.
    const QMap<QString, QString> &changeList() const { return m_changeList; }
    // The theme's icon of the first full-preview row with that default file name.
    static std::optional<BWTheme::Icon> findAttrSelector(const QString &defaultFile);
    // Copies every picked icon over the theme's icon file, each through a temporary
    // file: a failed copy keeps the old icon, is logged and told in one alert.
    // False when any copy failed.
    bool applyChange();

    // Where the background picture of pictureSize goes in a view of viewSize for a
    // placement (compared without regard to case); tile is true for "tile" (the
    // picture repeats over the view). Nothing for an unknown placement or picture.
    struct Placement
    {
        QRectF rect;
        bool tile = false;
    };
    static std::optional<Placement> placeBackground(const QString &position, const QSizeF &viewSize,
                                                    const QSizeF &pictureSize);

private:
    BWThemePtr m_theme;
    bool m_isMini;
    QMap<QString, QString> m_changeList;
};

// The theme edit window: the full preview of a theme; OK copies the picked icons.
class BWThemeEditWindow : public BWDialogRequest<BWThemeEditWindow>
{
public:
    explicit BWThemeEditWindow(BWThemePtr theme) : editor(std::move(theme), false) {}
    QString windowName() const override { return QStringLiteral("BWThemeEditWindow"); }
    BWThemeEdit editor;
    int ret = 0;
    // OK: ret 1 and the picked icons copied into the theme.
    void ok();
};

// The theme import dialog: a zip file chosen, then installed as a user theme.
class BWThemeImport : public BWDialogRequest<BWThemeImport>
{
public:
    QString windowName() const override { return QStringLiteral("BWThemeImport"); }
    int ret = 0;
    QString file;
    BWThemePtr newTheme;

    // An open panel for one zip file; on OK it becomes file.
    bool selectFile();
    // Without a file the alert "Please select a theme"; else the theme is installed:
    // ret 1 and newTheme on success, otherwise an alert with the import's message.
    bool import();
    // Opens the themes page of the program's web site.
    void moreThemes();
};

// A question with a text field: the prompt, OK and Cancel.
class BWInputDialog : public BWDialogRequest<BWInputDialog>
{
public:
    QString windowName() const override { return QStringLiteral("BWInputDialog"); }
    QString prompt;
    QString text;
};
