/*
 * Finds the user's default web browser through the freedesktop files and starts it with a URL. The
 * mimeapps.list files are searched for the https and http handlers, which yields a desktop entry
 * id. That id is resolved to a file in the data folders, and the file's Exec value is unescaped,
 * split into words and filled in with the URL. Nothing is cached: the environment and the files
 * are read again on each call, and a step that finds nothing ends in an empty result or false.
 */
#include "platform/desktopentry.h"

#include "platform/tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace bw::desktop {

namespace {

QStringList splitPaths(const QString &value, const QString &fallback)
{
    // An empty variable counts as unset and takes the fallback. Empty parts are dropped, so
    // "/a::/b" gives two folders.
    const QStringList paths = (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return paths;
}

QString configHome()
{
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    return set.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : set;
}

QString dataHome()
{
    const QString set = qEnvironmentVariable("XDG_DATA_HOME");
    return set.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : set;
}

QStringList dataFolders()
{
    return QStringList{dataHome()}
           + splitPaths(qEnvironmentVariable("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
}

// The mimeapps.list files in the order the rules give them: the desktop's own before the
// plain one, the user's before the system's, configuration before data folders.
QStringList mimeappsLists()
{
    // Desktop names are lowercased to match the file names: "ubuntu:GNOME" makes each folder offer
    // ubuntu-mimeapps.list, gnome-mimeapps.list and then mimeapps.list.
    QStringList desktops;
    for (const QString &d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList folders{configHome()};
    folders += splitPaths(qEnvironmentVariable("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
    for (const QString &folder : dataFolders())
        folders << folder + QStringLiteral("/applications");
    QStringList lists;
    for (const QString &folder : folders) {
        for (const QString &d : desktops)
            lists << folder + QLatin1Char('/') + d + QStringLiteral("-mimeapps.list");
        lists << folder + QStringLiteral("/mimeapps.list");
    }
    return lists;
}

// The entries a list names for a type in its [Default Applications] group.
QStringList defaultsIn(const QString &listPath, const QString &type)
{
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inDefaults = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches the flag off again, so the same type listed under
            // another group is not taken for a default.
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inDefaults || eq < 0 || line.left(eq).trimmed() != type)
            continue;
        // The first line for the type decides; later ones in this file are not read. The ids keep
        // their order, which is the order of preference.
        QStringList ids;
        for (const QString &id : line.mid(eq + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            ids << id.trimmed();
        return ids;
    }
    return {};
}

// The escapes of a desktop entry's string values (\s \n \t \r).
QString unescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        // Both characters are kept and both are consumed. In \\s the second backslash therefore
        // cannot pair with the s and turn into a space.
        default: // \\ stays for the Exec line's own quoting to take
            out += QLatin1Char('\\');
            out += next;
            break;
        }
    }
    return out;
}

} // namespace

// Reads one key from the [Desktop Entry] group, null when the file or key is missing. The value
// comes back raw, with its escapes still in place. Keys must match exactly, so "Name[de]" does not
// answer for "Name".
QString entryValue(const QString &entryPath, const QString &key)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    QString found;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inEntry || eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A hidden entry counts as deleted and has no values at all. This is why the loop reads on
        // after finding the key: Hidden may come later.
        if (name == QLatin1String("Hidden") && value == QLatin1String("true"))
            return {};
        // The first occurrence of a key wins over later duplicates.
        if (name == key && found.isNull())
            found = value;
    }
    return found;
}

// Splits an Exec value into words in two passes: string escapes first, then double quotes. For
// example, "my app" --new %u, with the quotes as shown, gives three words: my app, --new and %u. A
// backslash escapes the next character only inside quotes.
QStringList execWords(const QString &execValue)
{
    const QString exec = unescapeValue(execValue);
    QStringList words;
    QString word;
    bool inWord = false, quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec.at(++i);
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            // Opening a quote already starts a word, so "" yields an empty argument instead of
            // vanishing.
            quoted = inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote makes the whole line unusable; entryCommand takes the empty list as no
    // command.
    if (quoted)
        return {};
    if (inWord)
        words << word;
    return words;
}

std::optional<QString> findEntry(const QString &entryId)
{
    // An id is a bare file name, so one containing a slash is refused.
    if (entryId.isEmpty() || entryId.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &folder : dataFolders()) {
        const QString path = folder + QStringLiteral("/applications/") + entryId;
        if (QFileInfo(path).isFile())
            return path;
        // "vendor-name.desktop" may stand in a vendor subfolder.
        QString nested = entryId;
        // replace() changes the string in place, hence the copy. Every dash becomes a slash:
        // "kde-foo.desktop" is looked for as kde/foo.desktop.
        const QString inSubfolder =
            folder + QStringLiteral("/applications/") + nested.replace(QLatin1Char('-'), QLatin1Char('/'));
        if (QFileInfo(inSubfolder).isFile())
            return inSubfolder;
    }
    return std::nullopt;
}

std::optional<QString> defaultBrowserEntry()
{
    // All lists are tried for https before any is tried for http. An id whose entry is not
    // installed is passed over, so the next candidate gets its turn.
    for (const QString &type : {QStringLiteral("x-scheme-handler/https"), QStringLiteral("x-scheme-handler/http")})
        for (const QString &list : mimeappsLists())
            for (const QString &id : defaultsIn(list, type))
                if (findEntry(id))
                    return id;
    return std::nullopt;
}

// Fills the field codes into words that are already split, so a name or path containing spaces
// stays one argument.
std::optional<Command> entryCommand(const QString &entryPath, const QString &url)
{
    const QStringList words = execWords(entryValue(entryPath, QStringLiteral("Exec")));
    if (words.isEmpty())
        return std::nullopt;
    const QUrl address(url);
    const QString local = address.isLocalFile() ? address.toLocalFile() : url;
    Command command;
    bool given = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &w = words.at(i);
        if (w == QLatin1String("%u") || w == QLatin1String("%U")) {
            command.arguments << url;
            given = true;
            continue;
        }
        if (w == QLatin1String("%f") || w == QLatin1String("%F")) {
            command.arguments << local;
            given = true;
            continue;
        }
        // This code expands to two arguments, or to none when the entry names no icon.
        if (w == QLatin1String("%i")) {
            const QString icon = entryValue(entryPath, QStringLiteral("Icon"));
            if (!icon.isEmpty())
                command.arguments << QStringLiteral("--icon") << icon;
            continue;
        }
        QString arg;
        // Codes inside a word are replaced in place: "100%%" becomes "100%". A lone % at the end
        // is kept.
        for (qsizetype j = 0; j < w.size(); ++j) {
            if (w.at(j) != QLatin1Char('%') || j + 1 >= w.size()) {
                arg += w.at(j);
                continue;
            }
            const QChar code = w.at(++j);
            if (code == QLatin1Char('%'))
                arg += QLatin1Char('%');
            else if (code == QLatin1Char('c'))
                arg += entryValue(entryPath, QStringLiteral("Name"));
            else if (code == QLatin1Char('k'))
                arg += entryPath;
            // Other codes are deprecated or empty here.
        }
        if (i == 0)
            command.program = arg;
        else
            command.arguments << arg;
    }
    // The program stays empty when the first word is itself a URL or file code, since those only
    // add arguments.
    if (command.program.isEmpty())
        return std::nullopt;
    // An Exec line without a URL or file code still gets the URL, as its last argument.
    if (!given)
        command.arguments << url;
    return command;
}

// False when there is no default browser, its entry gives no command, or the start fails.
bool openInBrowser(const QString &url)
{
    const std::optional<QString> id = defaultBrowserEntry();
    if (!id)
        return false;
    const std::optional<QString> entry = findEntry(*id);
    const std::optional<Command> command = entry ? entryCommand(*entry, url) : std::nullopt;
    return command && bw::startDetached(command->program, command->arguments);
}

} // namespace bw::desktop
