#pragma once
// Desktop entries and the desktop's web browser, as the freedesktop rules give them: an
// entry's values and its Exec line, and the program that opens https: addresses
// (mimeapps.list, then its entry). Local web pages, such as the manual or a published book,
// go to that browser rather than to whatever program takes HTML files, which on some
// desktops is an editor.

#include <QString>
#include <QStringList>

#include <optional>

namespace bw::desktop {

struct Command
{
    QString program;
    QStringList arguments;
};

// Promises the value of key in the entry's [Desktop Entry] group (the untranslated one), as
// written; empty when the entry cannot be read, has no such key, or is hidden (Hidden=true).
QString entryValue(const QString &entryPath, const QString &key);

// Promises the words of an Exec value as written: its string escapes (\s \n \t \r) undone,
// then double quotes group, and inside them a backslash takes the next character as it is;
// nothing for an unclosed quote.
QStringList execWords(const QString &exec);

// Promises the command that opens url with the entry at entryPath, from its Exec line (field
// codes: %u %U the address, %f %F its local file, %i the icon, %c the name, %k the entry, %%
// a percent sign, the rest dropped; the address at the end when no code asks for it);
// nothing when the entry has no Exec line.
std::optional<Command> entryCommand(const QString &entryPath, const QString &url);

// Promises the path of the desktop entry with the given id in the applications folders.
std::optional<QString> findEntry(const QString &entryId);

// Promises the desktop entry id of the default web browser (the first one named for
// x-scheme-handler/https, else x-scheme-handler/http, whose entry can be found), nothing when
// none is set. Reads the user's and the system's mimeapps.list files in the standard order.
std::optional<QString> defaultBrowserEntry();

// Promises to start the default web browser on url, detached, without a shell; false when no
// browser is set or it could not be started.
bool openInBrowser(const QString &url);

} // namespace bw::desktop
