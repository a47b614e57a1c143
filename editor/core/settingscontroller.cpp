/*
 * Holds the state behind the settings window as a table of fields, each tying a control to one
 * setting of the project's configuration. Simple fields read and write the configuration directly
 * through value() and setValue(). List fields keep a chosen index in m_selections: reloadConfig()
 * derives it from the configuration and updateConfig() writes it back, so updateConfig() has to
 * run before the configuration is saved or exported. After a configuration file is loaded,
 * takeConfig() must run so that the controller follows the new values. Page shadows, advertising
 * banners, file choosers and the reset to defaults work on the same project and configuration.
 */
#include "settingscontroller.h"

#include "editor/core/adbanneredit.h"
#include "editor/core/filepanel.h"
#include "editor/core/pageshadow.h"

#include "model/docsource.h"
#include "model/globalconfig.h"
#include "model/page.h"
#include "model/project.h"
#include "model/share.h"
#include "model/theme.h"

#include "platform/bundle.h"
#include "platform/color.h"
#include "platform/notifications.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

namespace {

using Kind = BWSettingsController::Kind;
using Field = BWSettingsController::Field;

// The values for a list whose setting is simply the position: a count of 3 gives 0, 1, 2.
QVariantList indexes(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list << i;
    return list;
}

// The control and the setting share one name here, and the item lists stay empty. Minimum and
// maximum are carried for the control; setValue() does not clamp to them.
Field plain(const char *setting, int page, const QString &label, Kind kind, int minimum = 0, int maximum = 0)
{
    const QString name = QString::fromLatin1(setting);
    return Field{name, name, page, label, kind, {}, {}, minimum, maximum};
}
Field check(const char *setting, int page, const QString &label)
{
    return plain(setting, page, label, Kind::Check);
}
Field text(const char *setting, int page, const QString &label)
{
    return plain(setting, page, label, Kind::Text);
}
// items are the texts shown and stored the values written, matched by position, so both need the
// same length and order. name is the key in m_selections and may differ from setting:
// "zoomInOutButtons" edits the setting "zoomMode".
Field list(const char *name, const char *setting, int page, const QString &label, const QStringList &items,
           const QVariantList &stored, Kind kind = Kind::Choice)
{
    return Field{QString::fromLatin1(name), QString::fromLatin1(setting), page, label, kind, items, stored, 0, 0};
}
// Since the position itself is saved, inserting or reordering items changes the meaning of
// configurations already stored; new items belong at the end.
Field indexList(const char *name, const char *setting, int page, const QString &label, const QStringList &items)
{
    return list(name, setting, page, label, items, indexes(int(items.size())));
}

// The stored index equals the factor: 0 is the fit to the screen width, 1 is "1X" and 6 is "6X".
QStringList zoomItems()
{
    QStringList items{QStringLiteral("Fit Screen Width")};
    for (int i = 1; i <= 6; ++i)
        items << QStringLiteral("%1X").arg(i);
    return items;
}

// These values index the list in pages(), so both must keep the same order. IssuesLibrary and
// Theme have no entries in the field table.
enum Page { General, Toolbar, Zoom, Links, Branding, Publisher, Advertising, Sound, Features, IssuesLibrary, Theme };

// A name misspelt here is not caught by the compiler: archiveKey() would return an empty key for
// it at run time. Numbers, flags and texts in a stored list must have the type the configuration
// holds, as reloadConfig() compares against them.
QList<Field> makeFields()
{
    // A default-built configuration serves only as the source of the language order, so the table
    // does not depend on an open book.
    const BWProjectConfig languages;
    // The language names are stored as text, so reordering the languages leaves saved books with
    // their language.
    QVariantList langNames;
    for (const QString &name : languages.langOrder())
        langNames << name;
    // Only these labels are translated. The values stored for the positions are fixed English
    // words in the table, so a book does not depend on the language of the desktop it was made on.
    const QStringList positionsTop{QObject::tr("Left"), QObject::tr("Center"), QObject::tr("Right")};
    const QStringList positionsRight{QObject::tr("Top"), QObject::tr("Middle"), QObject::tr("Bottom")};
    return {
        // The book and its pages
        text("bookTitle", General, QObject::tr("Book title:")),
        text("bookAuthor", General, QObject::tr("Author:")),
        text("describeOfBook", General, QObject::tr("Copyright:")),
        list("defaultLang", "defaultLang", General, QObject::tr("Viewer language:"), languages.langOrder(), langNames),
        indexList("viewTypeSelect", "viewType", General, QObject::tr("Viewer:"),
                  {QObject::tr("Page-flip book"), QObject::tr("Presentation")}),
        list("renderingProfile", "enableVectorGraphics", General, QObject::tr("Page rendering:"),
             {QObject::tr("Pictures"), QObject::tr("Vector graphics")}, {false, true}),
        list("vectorMode", "smoothTextAndLineArt", General, QObject::tr("Text and line art:"),
             {QObject::tr("Smooth"), QObject::tr("Sharp")}, {true, false}),
        plain("pdfDPI", General, QObject::tr("Page resolution (DPI):"), Kind::Number, 36, 600),
        plain("imageQuality", General, QObject::tr("Picture quality (%):"), Kind::Number, 1, 100),
        plain("flipSpeed", General, QObject::tr("Flip speed:"), Kind::Number, 0, 100),
        plain("startPageNumber", General, QObject::tr("First page number:"), Kind::Number, -9999, 9999),
        plain("bookSize", General, QObject::tr("Book size:"), Kind::Number, 0, 9999),
        plain("thicknessValue", General, QObject::tr("Book thickness:"), Kind::Number, 0, 100),
        check("thicknessAuto", General, QObject::tr("Thickness from the page count")),
        check("rtlDirection", General, QObject::tr("Right-to-left reading")),
        check("hardCover", General, QObject::tr("Hard cover")),
        check("enableFlipArrow", General, QObject::tr("Show flip arrows")),
        check("importTableOfContent", General, QObject::tr("Import the table of contents")),
        check("importLink", General, QObject::tr("Import links")),

        // Toolbar buttons
        indexList("horizontalToolbarType", "bgOfHorizontalToolbarType", Toolbar, QObject::tr("Horizontal toolbar:"),
                  {QObject::tr("Hidden"), QObject::tr("Bottom"), QObject::tr("Top")}),
        list("showVerticalToolbar", "showVerticalToolbar", Toolbar, QObject::tr("Vertical toolbar:"),
             {QObject::tr("Show"), QObject::tr("Hide")}, {true, false}),
        plain("tooltipBgColor", Toolbar, QObject::tr("Tooltip background:"), Kind::Colour),
        plain("tooltipFrontColor", Toolbar, QObject::tr("Tooltip text:"), Kind::Colour),
        check("showToolbarBackground", Toolbar, QObject::tr("Toolbar background")),
        check("showBGofHorizontalToolbar", Toolbar, QObject::tr("Horizontal toolbar background")),
        check("autoHideToolbarOnFullScreen", Toolbar, QObject::tr("Hide the toolbar in full screen")),
        check("showTableOfContent", Toolbar, QObject::tr("Table of contents")),
        check("showThumbView", Toolbar, QObject::tr("Thumbnails")),
        check("showThumbnailBar", Toolbar, QObject::tr("Thumbnail bar")),
        check("showShareThisBook", Toolbar, QObject::tr("Share this book")),
        check("showShareOnSN", Toolbar, QObject::tr("Share on social networks")),
        check("showPrint", Toolbar, QObject::tr("Print")),
        check("showSaveAsPDF", Toolbar, QObject::tr("Save as PDF")),
        check("showIssues", Toolbar, QObject::tr("Issues library")),
        check("showSettings", Toolbar, QObject::tr("Settings")),
        check("showAboutUs", Toolbar, QObject::tr("About us")),
        check("showInfomation", Toolbar, QObject::tr("Information")),
        check("showZoom", Toolbar, QObject::tr("Zoom")),
        check("showAutoFlip", Toolbar, QObject::tr("Auto flip")),
        check("showSearch", Toolbar, QObject::tr("Search")),
        check("showBookmark", Toolbar, QObject::tr("Bookmarks")),
        check("showNotes", Toolbar, QObject::tr("Notes")),
        check("showHighlight", Toolbar, QObject::tr("Highlights")),
        check("showFullscreen", Toolbar, QObject::tr("Full screen")),
        check("showHelp", Toolbar, QObject::tr("Help")),
        check("showBack", Toolbar, QObject::tr("Back")),
        check("showForward", Toolbar, QObject::tr("Forward")),
        check("closeVisible", Toolbar, QObject::tr("Close")),
        check("showZoomTip", Toolbar, QObject::tr("Zoom tip")),
        check("showFlipTip", Toolbar, QObject::tr("Flip tip")),

        // Zoom and navigation
        indexList("defaultZoom", "defaultZoom", Zoom, QObject::tr("Default zoom:"), zoomItems()),
        indexList("navigationMode", "navigationMode", Zoom, QObject::tr("Navigation:"),
                  {QStringLiteral("Auto Move After Zoom"), QStringLiteral("Click and Drag")}),
        indexList("clickToZoom", "clickToZoom", Zoom, QObject::tr("Click on a page:"),
                  {QObject::tr("Zoom in"), QObject::tr("Flip the page"), QObject::tr("Do nothing")}),
        list("zoomInOutButtons", "zoomMode", Zoom, QObject::tr("Zoom buttons:"),
             {QObject::tr("Zoom in and out"), QObject::tr("Zoom slider")},
             {QStringLiteral("normal"), QStringLiteral("scalable")}),
        list("mouseWheelZoom", "mouseWheelZoom", Zoom, QObject::tr("Mouse wheel:"),
             {QStringLiteral("Use Mouse Wheel to Move Page"), QStringLiteral("Use Mouse Wheel to Adjust Zoom Level")},
             {false, true}, Kind::Radio),
        check("zoomInPageAfterLoaded", Zoom, QObject::tr("Zoom in when the book is loaded")),
        check("limitTo100Zoom", Zoom, QObject::tr("Zoom no further than 100 %")),
        check("showZoomBox", Zoom, QObject::tr("Zoom box")),
        check("leftToolbarHideAfterZoom", Zoom, QObject::tr("Hide the left toolbar when zoomed")),
        check("bottomToolbarHideAfterZoom", Zoom, QObject::tr("Hide the bottom toolbar when zoomed")),
        check("fullscreenWenLoading", Zoom, QObject::tr("Full screen when loading")),

        // Links
        plain("defaultRollOverColor", Links, QObject::tr("Colour under the mouse:"), Kind::Colour),
        plain("defaultRollOutColor", Links, QObject::tr("Colour:"), Kind::Colour),
        plain("defaultRollOverOpacity", Links, QObject::tr("Opacity under the mouse:"), Kind::Decimal, 0, 1),
        plain("defaultRollOutOpacity", Links, QObject::tr("Opacity:"), Kind::Decimal, 0, 1),
        text("defaultLinkText", Links, QObject::tr("Link text:")),

        // Logos and introduction
        check("showLoadingLogo", Branding, QObject::tr("Show a loading logo")),
        plain("loadingLogoFile", Branding, QObject::tr("Loading logo:"), Kind::Picture),
        check("showBrandingLogo", Branding, QObject::tr("Show a branding logo")),
        plain("brandingLogoFile", Branding, QObject::tr("Branding logo:"), Kind::Picture),
        text("brandingLogoURL", Branding, QObject::tr("Branding logo link:")),
        check("showIntroduction", Branding, QObject::tr("Show an introduction")),
        plain("introductionFile", Branding, QObject::tr("Introduction:"), Kind::Picture),
        text("introductionURL", Branding, QObject::tr("Introduction link:")),
        check("useDefaultIntroURL", Branding, QObject::tr("Use the default introduction link")),
        check("hideInstroductionWhenBookOpen", Branding, QObject::tr("Hide the introduction when the book opens")),
        check("showWelcome", Branding, QObject::tr("Show the welcome")),
        text("infomation", Branding, QObject::tr("Information:")),

        // Publisher
        text("companyName", Publisher, QObject::tr("Name:")),
        text("companyTel", Publisher, QObject::tr("Telephone:")),
        text("companyEmail", Publisher, QObject::tr("E-mail:")),
        text("companyURL", Publisher, QObject::tr("Web site:")),
        text("companyAddress", Publisher, QObject::tr("Address:")),
        plain("companyLogo", Publisher, QObject::tr("Logo:"), Kind::Picture),
        check("showCopyrightOnAbout", Publisher, QObject::tr("Show the copyright in About")),

        // Advertising
        check("showAdBanner", Advertising, QObject::tr("Show an advertising banner")),
        plain("adBannerFile", Advertising, QObject::tr("Banner picture:"), Kind::Picture),
        text("adBannerURL", Advertising, QObject::tr("Banner link:")),
        check("showAdOnTop", Advertising, QObject::tr("Advertise at the top")),
        indexList("topAdBannerMode", "topAdBannerMode", Advertising, QObject::tr("Top pictures:"),
                  {QObject::tr("One after another"), QObject::tr("At random")}),
        list("topAdPosition", "topAdPosition", Advertising, QObject::tr("Top position:"), positionsTop,
             {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")}),
        check("showAdOnRight", Advertising, QObject::tr("Advertise at the right")),
        indexList("rightAdBannerMode", "rightAdBannerMode", Advertising, QObject::tr("Right pictures:"),
                  {QObject::tr("One after another"), QObject::tr("At random")}),
        list("rightAdPosition", "rightAdPosition", Advertising, QObject::tr("Right position:"), positionsRight,
             {QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")}),

        // Sound
        check("enableAudio", Sound, QObject::tr("Sound")),
        check("audioEnable", Sound, QObject::tr("Sound button")),
        check("enableFlipSound", Sound, QObject::tr("Flip sound")),
        check("enableBgMusic", Sound, QObject::tr("Background music")),
        plain("backgroundMusic", Sound, QObject::tr("Music:"), Kind::Sound),

        // Features and output
        check("enableSearch", Features, QObject::tr("Search")),
        check("enableAutoFlip", Features, QObject::tr("Flip automatically")),
        plain("autoFlipSeconds", Features, QObject::tr("Seconds per page:"), Kind::Number, 1, 3600),
        check("enableProtectionPassword", Features, QObject::tr("Protect with a password")),
        plain("protectionPassword", Features, QObject::tr("Password:"), Kind::Password),
        check("enableAnalyticsUA", Features, QObject::tr("Web analytics")),
        text("analyticsUA", Features, QObject::tr("Analytics account:")),
        check("enableDownloadPDFFile", Features, QObject::tr("Download the PDF")),
        plain("downloadPDFFile", Features, QObject::tr("PDF to download:"), Kind::Pdf),
        check("enableDownloadOffline", Features, QObject::tr("Download for offline reading")),
        check("enableDownloadZIP", Features, QObject::tr("Download as ZIP")),
        check("enableDownloadEXE", Features, QObject::tr("Download as Windows program")),
        plain("bookmarkWidth", Features, QObject::tr("Bookmark width:"), Kind::Number, 0, 9999),
        plain("bookmarkHeight", Features, QObject::tr("Bookmark height:"), Kind::Number, 0, 9999),
        plain("bookmarkFontSize", Features, QObject::tr("Bookmark font size:"), Kind::Number, 1, 200),
        check("mobileSupport", Features, QObject::tr("Mobile viewer")),
        check("createSelfExecute", Features, QObject::tr("Windows program")),
        check("createApp", Features, QObject::tr("Mac application")),
        check("exportEPub", Features, QObject::tr("EPUB e-book")),
        check("exportMOBI", Features, QObject::tr("MOBI e-book")),
    };
}

// The kinds whose state lives in m_selections until updateConfig(); the other kinds go straight to
// the configuration.
bool isList(Kind kind)
{
    return kind == Kind::Choice || kind == Kind::Radio;
}

} // namespace

// Built at the first call and kept, so the titles stay in the language active then. The order
// follows the Page enum.
const QStringList &BWSettingsController::pages()
{
    static const QStringList pages{QObject::tr("Book"),           QObject::tr("Toolbar"),  QObject::tr("Zoom"),
                                   QObject::tr("Links"),          QObject::tr("Branding"), QObject::tr("Publisher"),
                                   QObject::tr("Advertising"),    QObject::tr("Sound"),    QObject::tr("Features"),
                                   QObject::tr("Issues Library"), QObject::tr("Theme")};
    return pages;
}

int BWSettingsController::advertisingPage()
{
    return Advertising;
}
int BWSettingsController::issuesLibraryPage()
{
    return IssuesLibrary;
}
int BWSettingsController::themePage()
{
    return Theme;
}

// The table is built once, which keeps the pointers returned by field() valid for the rest of the
// run. Its labels are translated at that first call too.
const QList<BWSettingsController::Field> &BWSettingsController::fields()
{
    static const QList<Field> fields = makeFields();
    return fields;
}

// A linear search by control name, not by setting name. Callers have to handle null for an unknown
// name.
const BWSettingsController::Field *BWSettingsController::field(const QString &name)
{
    for (const Field &f : fields())
        if (f.name == name)
            return &f;
    return nullptr;
}

// Each list gets an entry first, because reloadConfig() changes an entry only when it finds a
// match. A configuration value that matches none of a list's stored values therefore shows as the
// first item. The project must not be null.
BWSettingsController::BWSettingsController(BWProject *project) : m_project(project)
{
    for (const Field &f : fields())
        if (isList(f.kind))
            m_selections.insert(f.name, 0);
    takeConfig();
}

// Fetches the configuration from the project again instead of keeping the earlier one, since
// loading a file goes through the project. List choices not yet written by updateConfig() give way
// to the loaded values.
void BWSettingsController::takeConfig()
{
    m_config = m_project->config();
    reloadConfig();
}

// Fields name settings as the program does, while the configuration is read and written under the
// key beside that name in BWProjectConfig::keys(). An unknown setting gives an empty string.
QString BWSettingsController::archiveKey(const QString &setting) const
{
    for (const BWProjectConfig::Key &key : BWProjectConfig::keys())
        if (key.field == setting)
            return key.key;
    return {};
}

void BWSettingsController::reloadConfig()
{
    m_pageIndex = m_config->lastSettingPageIndex();
    for (const Field &f : fields()) {
        if (!isList(f.kind))
            continue;
        // Turns a stored value back into a position: "scalable" for the zoom buttons is found at
        // 1, so the slider is selected. Without a match the selection stays as it was.
        const QVariant current = m_config->value(archiveKey(f.setting));
        for (int i = 0; i < f.stored.size(); ++i) {
            // Numbers compare by value whatever their width; texts and flags as they are.
            const QVariant &item = f.stored.at(i);
            // The list holds plain ints, but setValue() writes numbers as 64-bit integers, so a
            // saved 2 may come back in the wider type and still has to find the int 2. Texts and
            // flags are kept out of the numeric comparison and go to the plain one.
            const bool match = item.typeId() == QMetaType::Int && current.canConvert<qlonglong>()
                                       && current.typeId() != QMetaType::QString && current.typeId() != QMetaType::Bool
                                   ? current.toLongLong() == item.toLongLong()
                                   : current == item;
            if (match) {
                m_selections[f.name] = i;
                // The first match wins if a stored value occurs twice.
                break;
            }
        }
    }
}

// Only the page index and the lists need writing here, since setValue() has already stored the
// other kinds. close() and exportSettings() depend on this call; without it the user's list
// choices would be missing from the file.
void BWSettingsController::updateConfig()
{
    m_config->setLastSettingPageIndex(m_pageIndex);
    for (const Field &f : fields()) {
        if (!isList(f.kind))
            continue;
        const int index = m_selections.value(f.name);
        // An index outside the stored values leaves the setting untouched rather than writing an
        // invalid value.
        if (index < 0 || index >= f.stored.size())
            continue;
        // Writes the value, not the index: position 0 of "vectorMode" stores true, and position 1
        // stores false.
        m_config->setValue(archiveKey(f.setting), f.stored.at(index));
    }
    // The themes' background switches are kept in the registry.
    BWTheme::saveThemesOrAlert();
}

// Gives a control the type it expects. For a list this is the value in the configuration, which
// can lag behind the choice in m_selections; selection() has the current one. An unknown name
// gives an invalid variant.
QVariant BWSettingsController::value(const QString &name) const
{
    const Field *f = field(name);
    if (!f)
        return {};
    const QVariant v = m_config->value(archiveKey(f->setting));
    switch (f->kind) {
    case Kind::Colour:
        // The configuration keeps bw::Color while the controls use QColor. An unset colour stays
        // invalid, so it can be told apart from black.
        return v.isValid() ? QVariant(v.value<bw::Color>().toQColor()) : QVariant();
    case Kind::Number:
        return v.toInt();
    case Kind::Decimal:
        return v.toDouble();
    default:
        return v;
    }
}

// The counterpart of value(), taking effect in the configuration at once; saving to disk waits for
// close(). List fields belong to setSelection(), as the default branch here would store them as
// text.
void BWSettingsController::setValue(const QString &name, const QVariant &value)
{
    const Field *f = field(name);
    if (!f)
        return;
    const QString key = archiveKey(f->setting);
    switch (f->kind) {
    case Kind::Colour:
        // An invalid value clears the colour instead of storing a converted default.
        m_config->setValue(key, value.isValid() ? QVariant::fromValue(bw::Color::fromQColor(value.value<QColor>()))
                                                : QVariant());
        break;
    case Kind::Number:
        m_config->setValue(key, value.toLongLong());
        break;
    case Kind::Decimal:
        m_config->setValue(key, value.toDouble());
        break;
    case Kind::Check:
        m_config->setValue(key, value.toBool());
        break;
    default:
        // Texts, passwords and chosen files are all kept as strings.
        m_config->setValue(key, value.toString());
        break;
    }
}

// -1 means the name is unknown or not a list, which no valid position can be confused with.
int BWSettingsController::selection(const QString &name) const
{
    return m_selections.value(name, -1);
}

// Unknown names, fields that are not lists and positions out of range are ignored without a
// message. The choice normally reaches the configuration only in updateConfig().
void BWSettingsController::setSelection(const QString &name, int index)
{
    const Field *f = field(name);
    if (!f || !isList(f->kind) || index < 0 || index >= f->items.size())
        return;
    m_selections[name] = index;
    // The rendering list takes effect at once: the preview follows it.
    if (name == QLatin1String("renderingProfile"))
        m_config->setEnableVectorGraphics(index != 0);
}

// Derived from the pages each time, not from the configuration's own switch. With 10 pages, 3
// shadows give the partial state and 10 the checked one; a book without pages counts as unchecked.
Qt::CheckState BWSettingsController::gutterState() const
{
    const auto &pages = m_project->pages();
    int on = 0;
    for (const BWPagePtr &page : pages)
        on += page->gutterShadow() ? 1 : 0;
    if (pages.empty() || on == 0)
        return Qt::Unchecked;
    return on == int(pages.size()) ? Qt::Checked : Qt::PartiallyChecked;
}

Qt::CheckState BWSettingsController::toggleGutter()
{
    // A partial state turns on: with 3 of 10 pages shadowed, the first click shadows all ten and
    // the second clears them.
    const bool on = gutterState() != Qt::Checked;
    // The configuration's switch is set along with the pages, so the two agree after a toggle.
    m_config->setGutterShadow(on);
    for (const BWPagePtr &page : m_project->pages())
        page->setGutterShadow(on);
    return on ? Qt::Checked : Qt::Unchecked;
}

Qt::CheckState BWSettingsController::pageShadowSetting()
{
    BWPageShadowSetting dialog(m_project);
    bw::ui::current().runModal(dialog);
    // Only a result of 0 touches the configuration, and only to switch it off. The dialog's modal
    // answer is not used, and the returned state is read afresh from the pages.
    if (dialog.checkAll() == 0)
        m_config->setGutterShadow(false);
    return gutterState();
}

// A reference to the configuration's own list, not a copy; changes made through it change the
// book's settings.
std::vector<BWAdBannerPtr> &BWSettingsController::adBanners(AdBar bar) const
{
    return bar == AdBar::Top ? m_config->topAdBanner() : m_config->rightAdBanner();
}

bool BWSettingsController::addAdBanner(AdBar bar)
{
    BWAdBannerEdit editor;
    // Both the window's answer and the editor's own return code must be 1; otherwise the list
    // stays as it was.
    if (bw::ui::current().runModal(editor) != 1 || editor.retCode() != 1)
        return false;
    // The new banner is added to a copy, which then goes back through the setter, so the
    // configuration receives the whole list in one call.
    std::vector<BWAdBannerPtr> list = adBanners(bar);
    list.push_back(editor.banner());
    if (bar == AdBar::Top)
        m_config->setTopAdBanner(std::move(list));
    else
        m_config->setRightAdBanner(std::move(list));
    return true;
}

// The editor is given the list's own entry. Its answer is not read and the list is not set again,
// so a change has to be made by the editor on that banner. An index out of range opens nothing.
void BWSettingsController::editAdBanner(AdBar bar, int index)
{
    const auto &list = adBanners(bar);
    if (index < 0 || index >= int(list.size()))
        return;
    BWAdBannerEdit editor;
    editor.setBanner(list[size_t(index)]);
    bw::ui::current().runModal(editor);
}

void BWSettingsController::choose(const QString &name)
{
    const Field *f = field(name);
    if (!f)
        return;
    if (f->kind == Kind::Colour) {
        const QVariant current = value(name);
        // The panel opens on the current colour, or on white when none is set. Cancelling returns
        // no colour and keeps the setting.
        const auto colour =
            bw::ui::current().runColorPanel(current.isValid() ? current.value<QColor>() : QColor(Qt::white));
        if (colour)
            setValue(name, *colour);
        return;
    }
    std::optional<QString> chosen;
    switch (f->kind) {
    case Kind::Picture:
        chosen = BWFilePanel::chooseFile(BWFilePanel::pictureTypes());
        break;
    case Kind::Pdf:
        chosen = BWFilePanel::openPDFFile();
        break;
    case Kind::Sound:
        chosen = BWFilePanel::openAudioFiles();
        break;
    // Kinds without a chooser do nothing; without this return they would reach the code that
    // stores a choice.
    default:
        return;
    }
    // Cancelling differs by kind: a picture or PDF keeps its earlier file, while a sound is
    // cleared to an empty text, so cancelling is also the way to remove the music.
    if (chosen)
        setValue(name, *chosen);
    else if (f->kind == Kind::Sound)
        setValue(name, QString(QLatin1String("")));
}

// Fills in the first document's file name when downloading is on, replacing a name chosen earlier.
// Switching the download off keeps the name, and a book without documents is left alone.
void BWSettingsController::downloadPdfChanged()
{
    if (m_config->enableDownloadPDFFile() && !m_project->docs().empty())
        m_config->setDownloadPDFFile(m_project->docs().front()->fileName());
}

bool BWSettingsController::exportSettings()
{
    // Runs before the panel opens, so the list choices are in the configuration even when the user
    // then cancels.
    updateConfig();
    bw::ui::SavePanelOptions options;
    options.allowedExtensions = {QStringLiteral("bwcfg")};
    const auto path = bw::ui::current().runSavePanel(options);
    if (!path)
        return false;
    QString file = *path;
    // The panel may return a name without the extension: "Shop" becomes "Shop.bwcfg" and
    // "Shop.txt" becomes "Shop.txt.bwcfg", while "Shop.BWCFG" is kept.
    if (QFileInfo(file).suffix().compare(QLatin1String("bwcfg"), Qt::CaseInsensitive) != 0)
        file += QStringLiteral(".bwcfg");
    QString why;
    // The reason filled in here goes into the alert, so the user learns both the path and the
    // cause.
    if (m_project->saveConfigWithFile(file, &why))
        return true;
    bw::ui::Alert alert;
    alert.messageText = QObject::tr("The settings could not be exported.");
    alert.informativeText = QObject::tr("\"%1\" could not be written: %2").arg(QDir::toNativeSeparators(file), why);
    bw::ui::current().runAlert(alert);
    return false;
}

bool BWSettingsController::importSettings()
{
    bw::ui::OpenPanelOptions options;
    options.allowedExtensions = {QStringLiteral("bwcfg")};
    const auto paths = bw::ui::current().runOpenPanel(options);
    // A cancelled panel and an empty selection are treated alike, and the configuration stays as
    // it is.
    if (!paths || paths->isEmpty())
        return false;
    m_project->loadConfigWithFile(paths->first());
    takeConfig();
    return true;
}

// True means the user agreed and the reset ran, even when some files could not be removed; those
// are shown in an alert. False means only that the user declined.
bool BWSettingsController::restoreDefaults()
{
    bw::ui::Alert question;
    question.messageText = QStringLiteral("Do your want to restore all your settings");
    // Cancel is the default button, so confirming takes the alternate one.
    question.defaultButton = QStringLiteral("Cancel");
    question.alternateButton = QStringLiteral("OK");
    if (bw::ui::current().runAlert(question) != bw::ui::AlertAlternate)
        return false;
    auto &centre = bw::NotificationCenter::defaultCenter();
    // The two notifications enclose the change of the settings themselves. The files on disk are
    // removed after the second one, so its observers run while the old files still exist.
    centre.post(bw::notes::WillRestoreSettings);
    m_project->loadConfigWithFile(bw::Bundle::resourcePath(QStringLiteral("Default.bwcfg")));
    takeConfig();
    BWGlobalConfig::reset();
    centre.post(bw::notes::DidRestoreSettings);

    // Failures are collected rather than ending the reset, so one locked file does not keep the
    // rest from going.
    QStringList failed;
    // The registry is removed on its own, before the folder. If it is already absent, that is no
    // failure.
    const QString registry = BWTheme::pathForThemeConfig();
    if (QFileInfo(registry).isFile() && !QFile::remove(registry))
        failed << registry;
    // The whole support folder goes, and with it saving.txt, the list of unfinished Save As copies
    // kept there.
    const QString folder = BWShare::applicationSupportFolder();
    if (QFileInfo(folder).isDir())
        failed << removeFolderTree(folder);
    // The themes in memory are dropped and read again only after the files are gone; done earlier,
    // the old registry would be loaded once more.
    BWTheme::clearAllThems();
    BWTheme::getAllThemes();
    if (!failed.isEmpty()) {
        bw::ui::Alert alert;
        alert.messageText = QObject::tr("Some of your settings could not be removed.");
        QStringList shown;
        for (const QString &path : failed)
            shown << QDir::toNativeSeparators(path);
        alert.informativeText = shown.join(QLatin1Char('\n'));
        bw::ui::current().runAlert(alert);
    }
    return true;
}

void BWSettingsController::close()
{
    // Must precede the save, because the list choices are still only in m_selections.
    updateConfig();
    m_project->saveConfigOrAlert();
}

// Works from the innermost entries outwards, since rmdir() removes only empty folders. The result
// names what could not be removed; it is empty on success and also when the path does not exist.
QStringList BWSettingsController::removeFolderTree(const QString &folder)
{
    QStringList failed;
    const QFileInfo info(folder);
    // This also covers a plain file given as the path, which is simply deleted.
    if (info.isSymLink() || !info.isDir()) {
        // A link is removed itself; what it points at is left alone.
        if ((info.exists() || info.isSymLink()) && !QFile::remove(folder))
            failed << folder;
        return failed;
    }
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // Links to folders take the other branch and are removed as files, so the walk never
        // leaves the tree.
        if (entry.isDir() && !entry.isSymLink())
            failed << removeFolderTree(entry.filePath());
        else if (!QFile::remove(entry.filePath()))
            failed << entry.filePath();
    }
    // A folder that still holds something is not tried or listed: if only "a/b/x" is locked, the
    // result is "a/b/x" alone, without "a/b" and "a".
    if (failed.isEmpty() && !QDir().rmdir(folder))
        failed << folder;
    return failed;
}
