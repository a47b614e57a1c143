#pragma once
// The list of recently opened and saved books, newest first, kept in the
// branding's Application Support folder as "recent.txt" (one path a line).

#include <QString>
#include <QStringList>

class BWRecentDocuments
{
public:
    // How many books the list keeps.
    static constexpr int kLimit = 10;
    // The remembered paths, newest first.
    static QStringList list();
    // Puts the path at the top (once) and writes the list.
    static void note(const QString &path);
    // Forgets every path.
    static void clear();
};
