/*
 * Keeps the button tables of the theme preview, the icons picked for them and the requests that
 * edit or import a theme. A table row ties a tag, a default file name and a theme icon together.
 * imageSelect() finds the row by tag and stores the pick under the default file name, iconFile()
 * shows it from there, and applyChange() turns the same key back into the icon to overwrite. So
 * tags and default file names must stay unique across the two full tables. Picks do not touch the
 * theme until BWThemeEditWindow::ok() calls applyChange().
 */
#include "themeedit.h"

#include "editor/core/filepanel.h"
#include "editor/core/welcome.h"
#include "platform/log.h"
#include "platform/ui.h"

#include <QDir>
#include <QFileInfo>

namespace {

using I = BWTheme::Icon;

// Design sizes: the buttons' area with a margin beyond the last button.
constexpr double kButton = 27;

} // namespace

// Tags here do not match those of the full tables: 0 is settings.png here but close.png there.
// Picks are refused in a small preview, so these tags are not looked up.
const QList<ThemeButton_t> &BWThemeEdit::leftMenuButtonMini()
{
    static const QList<ThemeButton_t> rows = {
        {0, 0, "settings.png", "", I::Settings}, {1, 0, "download.png", "", I::Download},
        {2, 0, "library.png", "", I::Issues},    {3, 0, "print.png", "", I::Print},
        {4, 0, "email.png", "", I::Email},       {6, 0, "thumb.png", "", I::Thumbs},
        {7, 0, "toc.png", "", I::Toc},
    };
    return rows;
}

// The gaps are 0, and buttons() ignores them in a small preview.
const QList<ThemeButton_t> &BWThemeEdit::bottomMenuButtonMini()
{
    static const QList<ThemeButton_t> rows = {
        {20, 0, "first.png", "", I::First},
        {21, 0, "previous.png", "", I::Previous},
        {22, 0, "next.png", "", I::Next},
        {23, 0, "last.png", "", I::Last},
        {24, 0, "zoomin.png", "", I::Zoomin},
        {25, 0, "zoomout.png", "", I::Zoomout},
        {26, 0, "bookmark.png", "", I::Bookmark},
        {27, 0, "note.png", "", I::Note},
        {28, 0, "fullscreen.png", "", I::Fullscreen},
        {29, 0, "autoflip.png", "", I::AutoFlip},
    };
    return rows;
}

// The missing tag 7 leaves no hole in the toolbar, because buttons() places the rows by their
// index in the list and not by their tag.
const QList<ThemeButton_t> &BWThemeEdit::leftMenuButton()
{
    static const QList<ThemeButton_t> rows = {
        {0, 0, "close.png", "Close", I::Close},
        {1, 0, "about.png", "About", I::About},
        {2, 0, "settings.png", "Settings", I::Settings},
        {3, 0, "library.png", "Library", I::Issues},
        {4, 0, "pdf.png", "Save as PDF", I::Pdf},
        {5, 0, "download.png", "Download Offline Version", I::Download},
        {6, 0, "print.png", "Print", I::Print},
        {8, 0, "share.png", "Share on Social Networks", I::Share},
        {9, 0, "email.png", "Share via email", I::Email},
        {10, 0, "thumb.png", "Thumbnails", I::Thumbs},
        {11, 0, "toc.png", "Table of Contents", I::Toc},
    };
    return rows;
}

// A gap of 20 follows the Info, Forward and Last buttons and sets the groups apart.
const QList<ThemeButton_t> &BWThemeEdit::bottomMenuButton()
{
    static const QList<ThemeButton_t> rows = {
        {20, 0, "help.png", "Help", I::Help},
        {21, 20, "info.png", "Infomation", I::Info},
        {22, 0, "back.png", "Back", I::Back},
        {23, 20, "forward.png", "Forward", I::Forward},
        {24, 0, "first.png", "First Page", I::First},
        {25, 0, "previous.png", "Previous Page", I::Previous},
        {26, 0, "next.png", "Next Page", I::Next},
        {27, 20, "last.png", "Last Page", I::Last},
        {28, 0, "zoomin.png", "Zoom in", I::Zoomin},
        {29, 0, "zoomout.png", "Zoom out", I::Zoomout},
        {30, 0, "search.png", "Search", I::Search},
        {31, 0, "autoflip.png", "Auto Flip", I::AutoFlip},
        {32, 0, "bookmark.png", "Bookmark", I::Bookmark},
        {33, 0, "note.png", "Notes", I::Note},
        {34, 0, "highlight.png", "Highlight", I::Highlight},
        {35, 0, "fullscreen.png", "Full Screen", I::Fullscreen},
        {36, 0, "exitfullscreen.png", "Exit Full Screen", I::ExitFullscreen},
        {37, 0, "audiooff.png", "Audio Off", I::AudioOff},
        {38, 0, "audioon.png", "Audio On", I::AudioOn},
    };
    return rows;
}

BWThemeEdit::BWThemeEdit(BWThemePtr theme, bool mini) : m_theme(std::move(theme)), m_isMini(mini)
{}

QSizeF BWThemeEdit::designSize() const
{
    // The last bottom button ends at x 507 (small) or 927 (full); the highest left
    // button at y 307 or 467, measured from the bottom.
    return m_isMini ? QSizeF(540, 330) : QSizeF(960, 500);
}

QList<BWThemeEdit::Button> BWThemeEdit::buttons() const
{
    QList<Button> list;
    // Needed to turn positions from the bottom into Qt's positions from the top: in the full
    // preview a bottom button at y 30 gets its top at 500 - 30 - 27 = 443.
    const double height = designSize().height();
    // Positions are given from the bottom left, as the toolbars of the viewer grow.
    const auto at = [height](double x, double y) { return QRectF(x, height - y - kButton, kButton, kButton); };
    const QList<ThemeButton_t> &left = m_isMini ? leftMenuButtonMini() : leftMenuButton();
    const QList<ThemeButton_t> &bottom = m_isMini ? bottomMenuButtonMini() : bottomMenuButton();
    for (int i = 0; i < left.size(); ++i)
        list.append({left.at(i), at(30, 40 + 40 * i)});
    double x = 120;
    for (const ThemeButton_t &row : bottom) {
        list.append({row, at(x, 30)});
        // In the full preview the last of the 19 buttons starts at 120 + 18 * 40 + 3 * 20 = 900
        // and ends at 927. Another row moves that on by 40, so designSize() may have to grow with
        // the table.
        x += 40 + (m_isMini ? 0 : row.gap);
    }
    return list;
}

QString BWThemeEdit::iconFile(const ThemeButton_t &row) const
{
    // A pick comes first and is the path of the user's own file, so the preview shows it before it
    // is copied.
    const auto picked = m_changeList.constFind(QLatin1String(row.defaultFile));
    if (picked != m_changeList.constEnd())
        return picked.value();
    const QString name = m_theme ? m_theme->icon(row.icon) : QString();
    // No icon named (an empty name) shows no file.
    return m_theme && !name.isEmpty() && BWTheme::isPlainFileName(name) ? m_theme->filePath(name) : QString();
}

QString BWThemeEdit::backgroundFile() const
{
    return m_theme ? m_theme->filePath(QStringLiteral("bg.jpg")) : QString();
}

bool BWThemeEdit::imageSelect(int tag)
{
    if (m_isMini)
        return false;
    // Points into a static table, so it stays valid after the loops and while the file panel is
    // open.
    const ThemeButton_t *found = nullptr;
    for (const QList<ThemeButton_t> *table : {&leftMenuButton(), &bottomMenuButton()}) {
        for (const ThemeButton_t &row : *table) {
            if (row.tag == tag) {
                found = &row;
                break;
            }
        }
        // The inner break leaves only one table; this one ends the search.
        if (found)
            break;
    }
    if (!found)
        return false;
    const auto chosen = BWFilePanel::chooseFile({QStringLiteral("png")});
    if (!chosen)
        return false;
    // A second pick for the same button replaces the first.
    m_changeList.insert(QLatin1String(found->defaultFile), *chosen);
    return true;
}

// Turns a key of m_changeList back into the theme's icon. An unknown key gives nothing, which
// applyChange() reports as a failure.
std::optional<BWTheme::Icon> BWThemeEdit::findAttrSelector(const QString &defaultFile)
{
    for (const QList<ThemeButton_t> *table : {&leftMenuButton(), &bottomMenuButton()})
        for (const ThemeButton_t &row : *table)
            if (defaultFile == QLatin1String(row.defaultFile))
                return row.icon;
    return std::nullopt;
}

// Each pick is installed under the name the theme already uses for that icon, so the theme's
// description needs no change. The picks are kept afterwards, so a second call copies them again.
bool BWThemeEdit::applyChange()
{
    // With no theme there is nowhere to copy to, which counts as success only if nothing was
    // picked.
    if (!m_theme)
        return m_changeList.isEmpty();
    QStringList failures;
    for (auto it = m_changeList.constBegin(); it != m_changeList.constEnd(); ++it) {
        const std::optional<BWTheme::Icon> icon = findAttrSelector(it.key());
        const QString name = icon ? m_theme->icon(*icon) : QString();
        // No icon named (an empty name): nothing to write to.
        const QString target = !name.isEmpty() && BWTheme::isPlainFileName(name) ? m_theme->filePath(name) : QString();
        bw::log::write(QStringLiteral("Copy theme image %1, %2").arg(it.value(), target));
        // Only a successful copy reaches the continue below. Both kinds of failure go on to the
        // log and the list, and the other picks are still tried.
        QString error;
        if (target.isEmpty())
            error = QObject::tr("The theme names no icon file for this button.");
        else if (m_theme->installFile(it.value(), name, &error))
            continue;
        bw::log::write(QStringLiteral("Copy theme image error, %1, %2").arg(it.value(), target));
        failures << QObject::tr("%1: %2").arg(QDir::toNativeSeparators(it.value()), error);
    }
    if (failures.isEmpty())
        return true;
    bw::ui::showAlert(QObject::tr("Some icons could not be changed; the theme keeps its old icons for them."),
                      failures.join(QLatin1Char('\n')));
    return false;
}

std::optional<BWThemeEdit::Placement> BWThemeEdit::placeBackground(const QString &position, const QSizeF &viewSize,
                                                                   const QSizeF &pictureSize)
{
    // Also keeps the division by the picture's width under "fill" from dividing by zero.
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return std::nullopt;
    const QString p = position.toLower();
    // A size larger than the view gets a negative offset, so it sticks out equally on both sides:
    // 500 wide in a view of 300 starts at x -100.
    const auto centred = [&viewSize](const QSizeF &size) {
        return QRectF(QPointF((viewSize.width() - size.width()) / 2, (viewSize.height() - size.height()) / 2), size);
    };
    if (p == QLatin1String("stretch"))
        return Placement{QRectF(QPointF(0, 0), viewSize), false};
    // An 800 x 200 picture in a 400 x 300 view is halved to 400 x 100 and placed at y 100.
    if (p == QLatin1String("fit"))
        return Placement{centred(pictureSize.scaled(viewSize, Qt::KeepAspectRatio)), false};
    if (p == QLatin1String("center"))
        return Placement{centred(pictureSize), false};
    // The view's width alone sets the scale: a 200 x 400 picture in a 400 x 300 view becomes 400 x
    // 800, placed at y -250.
    if (p == QLatin1String("fill"))
        return Placement{
            centred(QSizeF(viewSize.width(), viewSize.width() * pictureSize.height() / pictureSize.width())), false};
    // The same rectangle as "stretch"; only the flag tells the drawing code to repeat the picture.
    if (p == QLatin1String("tile"))
        return Placement{QRectF(QPointF(0, 0), viewSize), true};
    return std::nullopt;
}

// ret is 1 even when some icons could not be copied; applyChange() has told the user about those
// by then.
void BWThemeEditWindow::ok()
{
    ret = 1;
    editor.applyChange();
}

bool BWThemeImport::selectFile()
{
    const auto chosen = BWFilePanel::chooseFile({QStringLiteral("zip")});
    // Cancelling keeps a file chosen earlier.
    if (!chosen)
        return false;
    file = *chosen;
    return true;
}

bool BWThemeImport::import()
{
    if (file.isEmpty()) {
        bw::ui::showAlert(QStringLiteral("Please select a theme"));
        return false;
    }
    QString error, detail;
    // Filled through a local variable, so newTheme is set only on success. After a failure ret is
    // unchanged and the user can try another file.
    BWThemePtr theme;
    if (!BWTheme::importTheme(file, &theme, &error, &detail)) {
        bw::ui::showAlert(error, detail);
        return false;
    }
    newTheme = theme;
    ret = 1;
    return true;
}

void BWThemeImport::moreThemes()
{
    const QString site = BWWelcome::webSiteAddress();
    if (!site.isEmpty())
        bw::ui::current().openUrl(site + QStringLiteral("/themes.html"));
}
