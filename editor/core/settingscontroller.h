#pragma once
// The settings window's state and commands, without widgets: which setting each
// control shows (one table), the lists that map a selection to a stored value, the
// spine-shadow check, export, import and restore of the settings. The window builds
// its form from the table and talks to the record only through this controller.
//
// Plain controls (checks, texts, numbers, colours, files) store their setting at
// once. The choice lists hold a selection that is loaded from the record when the
// window opens (reloadConfig) and stored back when it closes or the settings are
// exported (updateConfig); a stored text no list item matches leaves the selection
// as it was.

#include "model/projectconfig.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class BWProject;

class BWSettingsController
{
public:
    enum class Kind { Check, Text, Password, Number, Decimal, Choice, Radio, Colour, Picture, Pdf, Sound };
    struct Field
    {
        QString name;    // the record's field; for lists and radios the control's own name
        QString setting; // the record's field the control stores
        int page;        // index into pages()
        QString label;
        Kind kind;
        QStringList items;   // Choice and Radio: the texts shown
        QVariantList stored; // Choice and Radio: the stored value of each item
        int minimum = 0;     // Number and Decimal
        int maximum = 0;
    };
    // The pages of the window, in tab order.
    static const QStringList &pages();
    // The pages that hold more than rows of the table: the advertising pictures, the
    // issues library, the theme.
    static int advertisingPage();
    static int issuesLibraryPage();
    static int themePage();
    // Every control of the window, in page then row order.
    static const QList<Field> &fields();
    static const Field *field(const QString &name);

    explicit BWSettingsController(BWProject *project);

    BWProject *project() const { return m_project; }
    BWProjectConfigPtr config() const { return m_config; }

    // Controls from the record and record from the controls.
    void reloadConfig();
    void updateConfig();

    // The value a plain control shows (bool, int, double, QString, QColor or an
    // invalid QVariant for no colour) and stores at once.
    QVariant value(const QString &name) const;
    void setValue(const QString &name, const QVariant &value);

    // The selected item of a list or radio row.
    int selection(const QString &name) const;
    void setSelection(const QString &name, int index);

    int pageIndex() const { return m_pageIndex; }
    void setPageIndex(int index) { m_pageIndex = index; }

    // The spine-shadow check from the pages: Qt::Checked when every page has its
    // shadow, PartiallyChecked when some have, Unchecked when none has or there are none.
    Qt::CheckState gutterState() const;
    // The check clicked: mixed becomes on; the book setting and every page follow.
    Qt::CheckState toggleGutter();
    // Runs the page-by-page shadow dialog; when it ends with no page shadowed the
    // book setting is switched off too. Answers the check's new state.
    Qt::CheckState pageShadowSetting();

    // The pictures of the top or right advertising bar.
    enum class AdBar { Top, Right };
    std::vector<BWAdBannerPtr> &adBanners(AdBar bar) const;
    // Runs the banner editor with a new picture; with OK the bar holds a new list: the
    // old pictures followed by the new one. False when nothing was added.
    bool addAdBanner(AdBar bar);
    // Runs the banner editor on the bar's picture at index, which it changes in place
    // whatever its answer; nothing without such a picture.
    void editAdBanner(AdBar bar, int index);

    // Asks for a colour (Colour controls) or a file (Picture, Pdf, Sound) and stores it.
    void choose(const QString &name);
    // After the download switch changed: the first source document becomes the file to download.
    void downloadPdfChanged();

    // Export: the record from the controls, written to the file chosen in a save panel.
    // An alert tells when the file could not be written. False when nothing was written.
    bool exportSettings();
    // Import: the file chosen in an open panel becomes the book's settings.
    bool importSettings();
    // Restore: after the question, the bundle's defaults become the settings, the
    // application-wide settings are reset and the branding's data folder is removed.
    bool restoreDefaults();
    // The window closes: record from the controls, then the settings saved.
    void close();

    // Removes folder and everything in it without following links out of it; answers
    // the paths that could not be removed (empty when all went).
    static QStringList removeFolderTree(const QString &folder);

private:
    void takeConfig();
    QString archiveKey(const QString &setting) const;

    BWProject *m_project;
    BWProjectConfigPtr m_config;
    QHash<QString, int> m_selections;
    int m_pageIndex = 0;
};
