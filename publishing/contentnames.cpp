/*
 * Gives each source file of a project its own name in a content folder, by keeping a process-wide
 * table of the names already handed out. nameFor() tries the wanted name and then numbered ones
 * against that table and the template's own entries, and records the first free one. forget()
 * drops one project's part of the table. Both hold the registry's one mutex from lookup to change,
 * so two threads cannot be given the same free name.
 */
#include "contentnames.h"

#include "model/project.h"
#include "platform/bundle.h"
#include "platform/paths.h"

#include <QDir>
#include <QSet>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace bw::content {

namespace {

struct Registry
{
    QMutex mutex;
    // project folder -> "<subfolder>/<lower-case name>" -> the source file that owns it
    QHash<QString, QHash<QString, QString>> owners;
    // the template's content folder -> its entries' lower-case names (read once)
    QHash<QString, QSet<QString>> templateNames;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Whether the template that publishing copies into every book has a file of that name
// in that content folder. Called with the registry's mutex held.
bool isTemplateFile(Registry &r, const QString &subfolder, const QString &name)
{
    const QString path = bw::Bundle::resourcePath(QStringLiteral("template/content/") + subfolder);
    auto found = r.templateNames.find(path);
    if (found == r.templateNames.end()) {
        // A missing folder gives an empty set, which is kept as well, so later calls do not read
        // the disk again.
        QSet<QString> names;
        for (const QString &entry :
             QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
            names.insert(entry.toLower());
        found = r.templateNames.insert(path, names);
    }
    return found->contains(name.toLower());
}

QString numbered(const QString &name, int number)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts no extension: ".cover" becomes ".cover-2", while "a.tar.gz" becomes
    // "a.tar-2.gz".
    if (dot <= 0)
        return name + QStringLiteral("-%1").arg(number);
    return name.left(dot) + QStringLiteral("-%1").arg(number) + name.mid(dot);
}

} // namespace

QString nameFor(const BWProject &project, const QString &subfolder, const QString &source, const QString &wanted)
{
    const QString name = wanted.isEmpty() ? BWProject::lastPathComponent(source) : wanted;
    if (name.isEmpty())
        return name;
    const QString owner = bw::paths::canonicalOrAbsolute(source);
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    // The path is cleaned here and in forget() alike, so "/books/a/" and "/books/a" are one
    // project.
    auto &owners = r.owners[QDir::cleanPath(project.path())];
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? name : numbered(name, number);
        const QString key = subfolder + QLatin1Char('/') + candidate.toLower();
        const auto found = owners.constFind(key);
        if (found != owners.constEnd()) {
            // Without this test, a second call for the source that got "photo-2.jpg" would move on
            // to "photo-3.jpg".
            if (*found == owner)
                return candidate;
            continue;
        }
        if (isTemplateFile(r, subfolder, candidate))
            continue;
        owners.insert(key, owner);
        return candidate;
    }
}

void forget(const QString &projectPath)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.owners.remove(QDir::cleanPath(projectPath));
}

} // namespace bw::content
