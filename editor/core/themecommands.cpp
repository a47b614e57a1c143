/*
 * Carries out the theme commands of the settings window: a command takes the theme to change,
 * writes to it or to the book's config, and has changed() emitted so that the view shows the
 * result. Selections go through selectTheme() to themeChanged(), which stores the theme's name in
 * the config. currentTheme() goes by that setting, so a new copy must be selected before it can be
 * changed. m_lastThemeIndex points into m_themes, so commands that add or remove themes select
 * again. m_lastNewTheme holds an unconfirmed copy, which the next selection drops.
 */
#include "themecommands.h"

#include "editor/core/filepanel.h"
#include "editor/core/themeedit.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "platform/log.h"
#include "platform/ui.h"

#include <QFileInfo>

namespace {

// Indexed by the placement list's index, so index 2 writes "fit". A new entry needs kPositionCount
// raised and the view's list kept in the same order.
const char *const kPositions[] = {"center", "stretch", "fit", "fill", "tile"};
constexpr int kPositionCount = 5;

} // namespace

BWThemeCommands::BWThemeCommands(BWProject *project, QObject *parent) : QObject(parent), m_project(project)
{}

QColor BWThemeCommands::defaultColor()
{
    return QColor(69, 69, 69);
}

BWThemePtr BWThemeCommands::currentTheme() const
{
    return BWTheme::currentTheme();
}

// Selecting the copy stores its name in the config, so the second lookup gives the copy instead of
// the system theme. Callers must fetch the theme here before they write to it. The result is null
// when there is no current theme.
BWThemePtr BWThemeCommands::editableTheme()
{
    if (BWThemePtr theme = currentTheme(); theme && theme->isSystem())
        makeEditTheme();
    return currentTheme();
}

void BWThemeCommands::reloadThemes()
{
    m_themes = BWTheme::getAllThemes();
    selectTheme(BWTheme::getCurrentThemeIndex());
    if (m_lastThemeIndex < 0)
        emit changed(); // no theme selected: selectTheme() said nothing
}

// An index outside the list, such as -1 after the last theme is deleted, clears the selection
// without a signal and leaves the config as it is. Callers that need the view refreshed then emit
// changed() themselves.
void BWThemeCommands::selectTheme(int index)
{
    if (index < 0 || index >= m_themes.size()) {
        m_lastThemeIndex = -1;
        return;
    }
    m_lastThemeIndex = index;
    themeChanged();
}

void BWThemeCommands::themeChanged()
{
    if (m_lastThemeIndex < 0 || m_lastThemeIndex >= m_themes.size())
        return;
    const BWThemePtr theme = m_themes.at(m_lastThemeIndex);
    const BWProjectConfigPtr config = m_project->config();
    config->setLastSelectedThemeName(theme->name());
    // Case does not matter, so "Fit" gives index 2. A position not in the table leaves the index
    // as it was.
    for (int i = 0; i < kPositionCount; ++i)
        if (theme->bgPosition().compare(QLatin1String(kPositions[i]), Qt::CaseInsensitive) == 0)
            m_bgPositionIndex = i;
    config->setEnableBgImage(theme->enableBgImage());
    config->setBgImage(theme->name() == QLatin1String("Default")
                           ? QString()
                           : QStringLiteral("%1/%2").arg(BWTheme::getThemePath(theme->name()), theme->bgImage()));
    // The flag is off while enableBgChanged() makes its copy, so that selecting the copy does not
    // set the switch in the middle of a click.
    if (m_changeEnableBgImage)
        m_enableBgButton = theme->enableBgImage();
    emit changed();
    if (m_lastNewTheme) {
        // Leaving an unconfirmed copy drops it from the list; its folder stays.
        BWTheme::removeTheme(m_lastNewTheme);
        BWTheme::saveThemesOrAlert();
        // Must be cleared before reloadThemes(), which comes back into this method: with the copy
        // still held, it would be removed and the list reloaded again without end.
        m_lastNewTheme.reset();
        reloadThemes();
    }
}

// A failed copy is logged but still appended, so callers can rely on the last entry of m_themes
// being the new theme. The code needs makeUserCopy() to return a theme even when it sets an error.
void BWThemeCommands::addCopy(const BWThemePtr &source, const QString &name, const char *failureLine)
{
    QString error;
    const BWThemePtr copy = BWTheme::makeUserCopy(source, name, &error);
    if (!error.isEmpty()) {
        bw::log::write(
            QString::fromLatin1(failureLine).arg(source ? source->getFullPath() : QString(), copy->getFullPath()));
        bw::log::write(error);
    }
    m_themes.append(copy);
}

// Does nothing without a selection or for a user theme, so it can be called before any change.
void BWThemeCommands::makeEditTheme()
{
    if (m_lastThemeIndex < 0 || m_lastThemeIndex >= m_themes.size() || !m_themes.at(m_lastThemeIndex)->isSystem())
        return;
    const BWThemePtr system = m_themes.at(m_lastThemeIndex);
    const auto taken = [this](const QString &name) {
        return std::any_of(m_themes.cbegin(), m_themes.cend(),
                           [&name](const BWThemePtr &t) { return t->name() == name; });
    };
    QString name = QStringLiteral("%1 (Modified)").arg(system->name());
    // For a system theme "Plain" the names tried are "Plain (Modified)", "Plain (Modified1)",
    // "Plain (Modified2)" and so on, until one is not in the list.
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("%1 (Modified%2)").arg(system->name()).arg(n);
    addCopy(system, name, "Copy modified theme error, %1, %2");
    selectTheme(int(m_themes.size()) - 1);
    // Set only after selectTheme(): themeChanged() removes the theme held here, so setting it
    // earlier would drop the copy just made.
    m_lastNewTheme = m_themes.last();
}

void BWThemeCommands::selectColor(int tag)
{
    if (tag != 4 && tag != 5)
        return;
    const BWThemePtr theme = editableTheme();
    if (!theme)
        return;
    const bw::Color current = tag == 4 ? theme->bgColor() : theme->windowColor();
    const auto chosen = bw::ui::current().runColorPanel(current.toQColor());
    if (!chosen)
        return;
    const bw::Color colour = bw::Color::fromQColor(*chosen, bw::Color::Space::DeviceRGB);
    if (tag == 4)
        theme->setBgColor(colour);
    else
        theme->setWindowColor(colour);
    theme->saveTheme();
    emit changed();
}

void BWThemeCommands::defaultBgColor()
{
    resetColour(true);
}

void BWThemeCommands::defaultWindowColor()
{
    resetColour(false);
}

void BWThemeCommands::resetColour(bool background)
{
    // Comes before currentTheme() below, so that the grey goes into the copy and not into the
    // system theme.
    makeEditTheme();
    const bw::Color grey = bw::Color::fromQColor(defaultColor(), bw::Color::Space::DeviceRGB);
    const BWThemePtr theme = currentTheme();
    if (background) {
        m_project->config()->setBgColor(grey);
        if (theme)
            theme->setBgColor(grey);
    } else {
        m_project->config()->setWindowColor(grey);
        if (theme)
            theme->setWindowColor(grey);
    }
    // Saved, so that the published book shows what the preview shows.
    if (theme)
        theme->saveTheme();
    emit changed();
}

void BWThemeCommands::selectBgImage()
{
    const auto chosen = BWFilePanel::chooseFile({QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                                 QStringLiteral("gif"), QStringLiteral("bmp")});
    // Cancelling returns before editableTheme(), so no copy is made for nothing.
    if (!chosen)
        return;
    const BWThemePtr theme = editableTheme();
    QString error;
    if (!theme || !theme->installFile(*chosen, QStringLiteral("bg.jpg"), &error))
        bw::log::write(QStringLiteral("Copy background picture %1 failed: %2").arg(*chosen, error));
    m_project->config()->setBgImage(*chosen);
    emit changed();
}

void BWThemeCommands::bgPositionChanged(int index)
{
    const BWThemePtr theme = editableTheme();
    // Set after editableTheme(), because selecting a new copy runs themeChanged(), which puts the
    // index back to the theme's old position.
    m_bgPositionIndex = index;
    if (theme && index >= 0 && index < kPositionCount)
        theme->setBgPosition(QLatin1String(kPositions[index]));
    if (theme)
        theme->saveTheme();
    emit changed();
}

void BWThemeCommands::enableBgChanged()
{
    m_changeEnableBgImage = false;
    const BWThemePtr theme = editableTheme();
    m_changeEnableBgImage = true;
    if (theme) {
        // The new value is the opposite of the one the theme holds; the state of the control is
        // not read.
        theme->setEnableBgImage(!theme->enableBgImage());
        m_enableBgButton = theme->enableBgImage();
        m_project->config()->setEnableBgImage(theme->enableBgImage());
    }
    emit changed();
}

void BWThemeCommands::themeEdit()
{
    const BWThemePtr before = currentTheme();
    if (!before)
        return;
    // Read before editableTheme() puts a copy in place of a system theme. A theme that was a user
    // theme already, even a copy pending from an earlier change, is not removed on Cancel.
    const bool wasSystem = before->isSystem();
    const BWThemePtr edited = editableTheme();
    BWThemeEditWindow window(edited);
    const int answer = bw::ui::current().runModal(window);
    if (answer == 1) {
        edited->saveTheme();
        // This confirms the copy: no longer held here, it stays when another theme is selected.
        m_lastNewTheme.reset();
    } else if (wasSystem) {
        BWTheme::removeTheme(edited);
        BWTheme::saveThemesOrAlert();
        // Taken out of the window's list as well as the registry, since the index from findTheme()
        // below is used on m_themes.
        m_themes.removeAll(edited);
        m_lastNewTheme.reset();
        selectTheme(BWTheme::findTheme(before->name()));
    }
    emit changed();
}

std::optional<QString> BWThemeCommands::input(const QString &prompt, const QString &defaultValue)
{
    BWInputDialog dialog;
    dialog.prompt = prompt;
    dialog.text = defaultValue;
    if (bw::ui::current().runModal(dialog) != 1)
        return std::nullopt;
    return dialog.text;
}

void BWThemeCommands::themeSaveAs()
{
    std::optional<QString> name = input(QStringLiteral("Please enter a new theme name:"), QString());
    while (name && !name->isEmpty() && BWTheme::isThemeExist(*name))
        name = input(QStringLiteral("This name already exists, please enter a new theme name:"), QString());
    if (!name || name->isEmpty() || m_lastThemeIndex < 0 || m_lastThemeIndex >= m_themes.size())
        return;
    // The copy is not put in m_lastNewTheme, so it needs no confirming and stays when the
    // selection moves on.
    addCopy(m_themes.at(m_lastThemeIndex), *name, "Copy new theme error, %1, %2");
    selectTheme(int(m_themes.size()) - 1);
}

void BWThemeCommands::themeDelete()
{
    const BWThemePtr theme = currentTheme();
    if (!theme)
        return;
    if (theme->isSystem()) {
        bw::ui::showAlert(QStringLiteral("This theme can not be deleted"));
    } else {
        bw::ui::Alert question;
        question.messageText = QStringLiteral("Are you sure to delete theme \"%1\"?").arg(theme->name());
        question.defaultButton = QStringLiteral("NO");
        question.alternateButton = QStringLiteral("YES");
        if (bw::ui::current().runAlert(question) == bw::ui::AlertAlternate) {
            const int position = int(m_themes.indexOf(theme));
            // Cleared first, or the selectTheme() below would try to remove the deleted theme once
            // more.
            if (m_lastNewTheme == theme)
                m_lastNewTheme.reset();
            BWTheme::deleteUserTheme(theme);
            m_themes.removeAll(theme);
            // The theme that moves up into the gap is selected, or the new last one: of five
            // themes, deleting index 1 selects 1, deleting index 4 selects 3. Deleting the only
            // theme gives -1.
            const int index = std::min(position < 0 ? m_lastThemeIndex : position, int(m_themes.size()) - 1);
            selectTheme(index);
        }
    }
    emit changed();
}

void BWThemeCommands::themeImport()
{
    BWThemeImport dialog;
    if (bw::ui::current().runModal(dialog) != 1)
        return;
    // The list must hold the imported theme before its index is looked up and selected.
    reloadThemes();
    if (dialog.newTheme) {
        bw::log::write(QStringLiteral("Import theme %1").arg(dialog.newTheme->name()));
        selectTheme(BWTheme::findTheme(dialog.newTheme->name()));
    }
}
