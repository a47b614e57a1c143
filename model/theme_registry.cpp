/*
 * Keeps the process-wide list of themes in step with the registry file and handles adding,
 * copying, importing and deleting user themes. The list loads lazily: the first caller that needs
 * it triggers ensureLoaded(), which reads the file, falls back to the bundle's default and sorts
 * the result. Readers get a copy of the list taken under the lock, but the records in it are
 * shared, so a setter on one shows everywhere. Changes to the list reach the disk when
 * saveThemes() runs, which is why the operations on user themes change the list first and save
 * afterwards.
 */
#include "model/theme_p.h"

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/archive/plistnode.h"
#include "platform/archive/propertylist.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "platform/zip.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <optional>

using namespace bw::theme;

namespace {

// ---- the registry -----------------------------------------------------------

struct Registry
{
    // Guards the two fields below. It is not recursive, so code that runs while it is held,
    // ensureLoaded() included, must not call getAllThemes() or anything else that locks it.
    std::mutex mutex;
    // Tells a list that was loaded and is empty from one that was not read yet; saveThemes() and
    // isThemeExist() depend on the difference.
    bool loaded = false;
    QList<BWThemePtr> themes;
};

// The local static is built on the first call, and the language makes that safe when several
// threads arrive at once.
Registry &registry()
{
    static Registry r;
    return r;
}

bool writeRegistryFile(const QString &path, const QList<BWThemePtr> &themes, QString *error = nullptr)
{
    // The smart pointer owns the whole tree: each dictionary passes to the array when appended,
    // and each value to its dictionary when set, so entries must not be freed separately.
    const bw::archive::detail::PlistPtr list{plist_new_array()};
    plist_t array = list.get();
    for (const BWThemePtr &theme : themes) {
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "Name", bw::archive::detail::newString(theme->name()));
        plist_dict_set_item(entry, "Path", bw::archive::detail::newString(theme->path()));
        plist_dict_set_item(entry, "IsSystem", plist_new_bool(theme->isSystem()));
        plist_dict_set_item(entry, "enableBgImage", plist_new_bool(theme->enableBgImage()));
        plist_array_append_item(array, entry);
    }
    const QByteArray bytes = bw::archive::detail::toXml(array);

    QString why;
    if (!bw::files::writeReplacing(path, bytes, &why, bw::files::Durability::Synced)) {
        logLine(QStringLiteral("Save theme config %1 failed, %2").arg(path, why));
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// The registry's entries as records; nothing when the file is not a list of themes.
std::optional<QList<BWThemePtr>> readRegistryFile(const QString &path)
{
    // An empty optional means that the file as a whole is unusable and makes ensureLoaded() move
    // it aside. A valid array without entries gives an empty list instead, which is accepted as it
    // is.
    const std::optional<QByteArray> bytes = readSmallFile(path, kMaxRegistrySize);
    if (!bytes)
        return std::nullopt;
    const bw::archive::plist::ValuePtr root = bw::archive::plist::parse(*bytes);
    if (!root || root->type != bw::archive::plist::Value::Type::Array)
        return std::nullopt;
    using Type = bw::archive::plist::Value::Type;
    QList<BWThemePtr> themes;
    for (size_t index = 0; index < root->array.size(); ++index) {
        const bw::archive::plist::ValuePtr &item = root->array[index];
        const auto *name = item ? item->get("Name") : nullptr;
        const auto *folder = item ? item->get("Path") : nullptr;
        // One malformed entry is skipped rather than failing the file, so the other themes still
        // load. The next save writes the list without it.
        if (!name || name->type != Type::String || !folder || folder->type != Type::String) {
            logLine(QStringLiteral("Theme config entry %1 is not a theme").arg(index));
            continue;
        }
        const auto *isSystem = item->get("IsSystem");
        const auto *enableBgImage = item->get("enableBgImage");
        // A missing IsSystem, or one that is not a boolean, makes the entry a user theme, which
        // decides the folder that its path is joined to.
        BWThemePtr theme = BWTheme::create(name->string, folder->string,
                                           isSystem && isSystem->type == Type::Bool && isSystem->boolean);
        // Without a boolean here the record keeps the value its constructor chose from the name.
        if (enableBgImage && enableBgImage->type == Type::Bool)
            theme->setEnableBgImage(enableBgImage->boolean);
        themes.append(theme);
    }
    return themes;
}

// Moves an unreadable registry aside, so that a fresh one can take its place and the
// user's file is not lost.
void moveAside(const QString &path)
{
    // The first free name wins: ".unreadable", then ".unreadable-2" up to ".unreadable-100". If
    // all are taken, or the rename fails, the file stays where it is and ensureLoaded() notices
    // that.
    for (int n = 1; n <= 100; ++n) {
        const QString aside = path + (n == 1 ? QStringLiteral(".unreadable") : QStringLiteral(".unreadable-%1").arg(n));
        if (isLinkOrExists(aside))
            continue;
        if (renameWithoutReplacing(path, aside))
            logLine(QStringLiteral("Theme config %1 can not be read, kept as %2").arg(path, aside));
        return;
    }
}

bool copyDefaultRegistry(const QString &path)
{
    logLine(QStringLiteral("Copy default theme config"));
    const QString source = bw::Bundle::resourcePath(kRegistryFileName);
    QString error;
    if (bw::Bundle::folder().isEmpty() || !QFileInfo(source).isFile()) {
        error = QStringLiteral("No such file or directory");
    } else if (bw::files::copyFile(source, path, &error, kThemeFileCopy)) {
        return true;
    }
    logLine(QStringLiteral("Copy theme config from %1 to %2 failed, %3").arg(source, path, error));
    return false;
}

// The caller must hold the registry's lock, since the fields are changed here without taking it.
void ensureLoaded(Registry &r)
{
    if (r.loaded)
        return;
    // Set before any reading, so a failed load also counts as loaded: the list stays empty and is
    // not tried again on every call, until clearAllThems() resets it.
    r.loaded = true;
    r.themes.clear();
    const QString path = BWTheme::pathForThemeConfig();
    std::optional<QList<BWThemePtr>> themes;
    // A dangling link counts as present too, so it is moved aside like an unreadable file instead
    // of being taken for a missing registry.
    if (isLinkOrExists(path)) {
        themes = readRegistryFile(path);
        if (!themes)
            moveAside(path);
    }
    if (!themes) {
        // Something still at path means that moving it aside failed. The default is then not
        // copied over it, and the list stays empty.
        if (isLinkOrExists(path) || !copyDefaultRegistry(path))
            return;
        themes = readRegistryFile(path);
        if (!themes) {
            logLine(QStringLiteral("Theme config %1 can not be read").arg(path));
            return;
        }
    }
    // Sorting happens only on loading. A theme added later by appendTheme() stays at the end, and
    // is saved there, until the list is loaded again.
    std::stable_sort(themes->begin(), themes->end(),
                     [](const BWThemePtr &a, const BWThemePtr &b) { return a->compare(*b) < 0; });
    r.themes = *themes;
    logLine(QStringLiteral("Theme size %1").arg(r.themes.size()));
}

QString selectedThemeName()
{
    const std::shared_ptr<BWProject> project = BWShare::project();
    if (!project || !project->config())
        return QString();
    return project->config()->lastSelectedThemeName();
}

// Returns -1 for no match, so that getThemePath() and importTheme() can tell absence from a match
// at index 0, which findTheme() does not.
int indexOfName(const QList<BWThemePtr> &themes, const QString &name)
{
    for (int i = 0; i < themes.size(); ++i) {
        if (themes[i]->name() == name)
            return i;
    }
    return -1;
}

} // namespace

// ---- the registry -----------------------------------------------------------

QString BWTheme::pathForThemeConfig()
{
    return BWShare::applicationSupportFolder() + QLatin1Char('/') + kRegistryFileName;
}

QList<BWThemePtr> BWTheme::getAllThemes()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    ensureLoaded(r);
    return r.themes;
}

BWThemePtr BWTheme::currentTheme()
{
    const QList<BWThemePtr> themes = getAllThemes();
    if (themes.isEmpty())
        return nullptr;
    // findTheme() gives 0 even for an empty list, so the check above is what keeps this index
    // valid.
    return themes.at(findTheme(selectedThemeName()));
}

int BWTheme::findTheme(const QString &name)
{
    return std::max(0, indexOfName(getAllThemes(), name));
}

int BWTheme::getCurrentThemeIndex()
{
    return findTheme(selectedThemeName());
}

QString BWTheme::getThemePath(const QString &name)
{
    const QList<BWThemePtr> themes = getAllThemes();
    const int index = indexOfName(themes, name);
    if (index >= 0)
        return themes[index]->getFullPath();
    logLine(QStringLiteral("Can not find theme %1 from:").arg(name));
    for (const BWThemePtr &theme : themes)
        logLine(theme->name());
    return QString();
}

bool BWTheme::isThemeExist(const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    if (!r.loaded)
        return false;
    // Case is ignored here but not in indexOfName(): with a theme "Default" listed, "default"
    // exists for this method, while getThemePath() does not find it.
    return std::any_of(r.themes.cbegin(), r.themes.cend(),
                       [&](const BWThemePtr &theme) { return theme->name().compare(name, Qt::CaseInsensitive) == 0; });
}

bool BWTheme::saveThemes(QString *error)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Writing a list that was not loaded would replace the user's registry with an empty one.
    if (!r.loaded)
        return true;
    const QString path = pathForThemeConfig();
    // An empty list never replaces the default registry that a later run would copy.
    if (r.themes.isEmpty() && !isLinkOrExists(path))
        return true;
    return writeRegistryFile(path, r.themes, error);
}

bool BWTheme::saveThemesOrAlert()
{
    QString why;
    if (saveThemes(&why))
        return true;
    bw::ui::showAlert(QStringLiteral("The themes could not be saved."), why);
    return false;
}

void BWTheme::clearAllThems()
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Changes not yet saved, such as a new enableBgImage, are lost to the list, so save first.
    // Records still held elsewhere stay alive but are no longer the listed ones after a reload.
    r.loaded = false;
    r.themes.clear();
}

void BWTheme::appendTheme(const BWThemePtr &theme)
{
    if (!theme)
        return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Loading must come first, because a later first load would clear the list and drop the
    // appended theme.
    ensureLoaded(r);
    r.themes.append(theme);
}

bool BWTheme::removeTheme(const BWThemePtr &theme)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    // Compares pointers, not names: another record of the same theme does not match.
    return r.themes.removeOne(theme);
}

bool BWTheme::deleteUserTheme(const BWThemePtr &theme, QString *error)
{
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!theme)
        return fail(QStringLiteral("No theme"));
    if (theme->isSystem())
        return fail(QStringLiteral("This theme can not be deleted"));
    const QList<BWThemePtr> themes = getAllThemes();
    // This too is a match by pointer, so a record obtained before clearAllThems() is refused after
    // the reload, even if a theme of that name is listed.
    if (!themes.contains(theme))
        return fail(QStringLiteral("The theme %1 is not in the theme list").arg(theme->name()));

    const QString folder = theme->getFullPath();
    // Two user entries with the path "Blue" share one folder; deleting the first keeps it for the
    // second. System themes are left out because their paths lie below a different folder.
    const bool shared = std::any_of(themes.cbegin(), themes.cend(), [&](const BWThemePtr &other) {
        return other != theme && !other->isSystem() && other->getFullPath() == folder;
    });
    if (folder.isEmpty() || shared)
        logLine(QStringLiteral("Theme folder of %1 is kept").arg(theme->name()));
    else if (!removeInside(folder, userThemeFolder()))
        logLine(QStringLiteral("Delete theme folder %1 failed").arg(folder));
    removeTheme(theme);
    saveThemes();
    return true;
}

QString BWTheme::folderNameForNewTheme(const QString &name)
{
    QString base;
    // Separators and control characters become "_", so "a/b" gives "a_b" and cannot create a
    // nested folder. Leading dots are replaced below in the same way: "..x" gives "__x".
    for (const QChar c : name)
        base += (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
                    ? QLatin1Char('_')
                    : c;
    base = base.trimmed().left(200);
    // Hidden names are the temporary folders' own.
    for (qsizetype i = 0; i < base.size() && base.at(i) == QLatin1Char('.'); ++i)
        base[i] = QLatin1Char('_');
    if (base.isEmpty())
        base = QStringLiteral("Theme");

    const QList<BWThemePtr> themes = getAllThemes();
    const auto taken = [&](const QString &folder) {
        // The importer clears and fills this folder, so a theme must not live there; a theme
        // called "themeTemp" gets "themeTemp 2".
        if (folder == kImportFolderName)
            return true;
        return std::any_of(themes.cbegin(), themes.cend(),
                           [&](const BWThemePtr &theme) { return !theme->isSystem() && theme->path() == folder; });
    };
    // With "Blue" and "Blue 2" in use, the result is "Blue 3". The numbers start at 2 because the
    // plain name counts as the first.
    QString candidate = base;
    for (int n = 2; taken(candidate); ++n)
        candidate = QStringLiteral("%1 %2").arg(base).arg(n);
    return candidate;
}

BWThemePtr BWTheme::makeUserCopy(const BWThemePtr &source, const QString &name, QString *copyError)
{
    BWThemePtr theme = create(name, folderNameForNewTheme(name), false);
    // The theme is listed and saved before its files are copied, so a null source or a failed copy
    // still returns a listed record; callers learn of it through copyError.
    appendTheme(theme);
    saveThemes();
    QString error;
    if (!source || !theme->copyFolderFrom(*source, &error)) {
        if (copyError)
            *copyError = source ? error : QStringLiteral("No theme to copy");
        return theme;
    }
    // create() read the folder before the copy filled it, so the description is read again. That
    // can bring in the source's name, hence the new name is set afterwards and then written.
    theme->loadTheme();
    theme->setName(name);
    theme->saveTheme();
    return theme;
}

bool BWTheme::importTheme(const QString &zipPath, BWThemePtr *newTheme, QString *error, QString *detail)
{
    const auto fail = [&](const QString &message, const QString &why) {
        if (error)
            *error = message;
        if (detail)
            *detail = why;
        return false;
    };
    const QString root = userThemeFolder();
    const QString temp = root + QLatin1Char('/') + kImportFolderName;
    logLine(QStringLiteral("Import theme %1").arg(zipPath));
    // Leftovers of an interrupted import would mix with the new files, so the folder is removed
    // before unpacking.
    if (!QDir().mkpath(root) || !removeInside(temp, root))
        return fail(QStringLiteral("Can not open theme file"), QStringLiteral("Cannot clear the folder %1.").arg(temp));

    // The archive is checked whole before anything is written: no entry may leave
    // the folder, be a link or make the theme unreasonably large.
    QString why;
    // The limit grows with the zip: 1 MiB may unpack to 4 + 20 = 24 MiB. From 12.6 MiB upwards the
    // fixed 256 MiB applies.
    const qint64 bound =
        std::min(kMaxThemeZipBytes, kThemeZipAllowance + QFileInfo(zipPath).size() * kMaxThemeZipRatio);
    if (!bw::zip::extract(zipPath, temp, &why, bound)) {
        logLine(QStringLiteral("unzip theme failed!"));
        logLine(why);
        return fail(QStringLiteral("Can not open theme file"), why);
    }
    // From here on the unpacked files exist, so each refusal below goes through this helper
    // instead of fail().
    const auto failAndClean = [&](const QString &message, const QString &reason) {
        removeInside(temp, root);
        return fail(message, reason);
    };

    // The theme's folder is named like the zip; names that are no plain folder name,
    // or that are the importer's own, are refused.
    const QString folderName = QFileInfo(zipPath).completeBaseName();
    if (!isSafeRelativePath(folderName) || folderName.contains(QLatin1Char('/'))
        || folderName.startsWith(QLatin1Char('.')) || folderName == kImportFolderName)
        return failAndClean(
            QStringLiteral("Import theme error"),
            QStringLiteral("The name of %1 can not name a theme folder.").arg(QFileInfo(zipPath).fileName()));
    // For "Blue.v2.zip" the name is "Blue.v2", as only the last suffix is dropped. A real folder
    // of that name in the zip is the theme; otherwise the zip's top level is.
    const QString nested = temp + QLatin1Char('/') + folderName;
    const bool isNested = QFileInfo(nested).isDir() && !QFileInfo(nested).isSymLink();

    // The path points into the temporary folder so that loadTheme() can read the description where
    // it was unpacked. Loading is left out of the constructor because its result is needed below.
    BWThemePtr theme(new BWTheme(QStringLiteral("Temp"),
                                 isNested ? kImportFolderName + QLatin1Char('/') + folderName : kImportFolderName,
                                 false, false));
    if (!theme->loadTheme())
        return failAndClean(QStringLiteral("Import theme error"),
                            QStringLiteral("The zip file holds no complete theme.xml."));
    // This tests the name from theme.xml; the folder name from the zip is tested separately below,
    // as the two can differ.
    if (indexOfName(getAllThemes(), theme->name()) >= 0)
        return failAndClean(QStringLiteral("Theme is already exist"),
                            QStringLiteral("A theme named \"%1\" exists already.").arg(theme->name()));

    const QString source = isNested ? nested : temp;
    const QString target = root + QLatin1Char('/') + folderName;
    logLine(QStringLiteral("Copy theme %1, %2").arg(source, target));
    if (isLinkOrExists(target)) {
        logLine(QStringLiteral("Copy theme failed"));
        const QString message = QStringLiteral("A theme folder named \"%1\" already exists").arg(folderName);
        return failAndClean(message, message + QLatin1Char('.'));
    }
    // For a nested theme only the inner folder moves, and the final removeInside() clears the
    // rest. Otherwise the temporary folder itself becomes the theme's, and that call finds nothing
    // to remove.
    if (!renameWithoutReplacing(source, target)) {
        logLine(QStringLiteral("Copy theme failed"));
        return failAndClean(QStringLiteral("Can not copy theme files"),
                            QStringLiteral("Cannot move %1 to %2.").arg(source, target));
    }
    // Must precede saveThemes(), or the registry would record the temporary path.
    theme->setPath(folderName);
    appendTheme(theme);
    saveThemes();
    removeInside(temp, root);
    if (newTheme)
        *newTheme = theme;
    return true;
}
