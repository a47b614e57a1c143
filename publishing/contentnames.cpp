#include "contentnames.h"

#include "model/project.h"
#include "platform/bundle.h"

#include <QDir>
#include <QFileInfo>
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
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

QString canonicalSource(const QString &source)
{
    const QFileInfo info(source);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Whether the template that publishing copies into every book has a file of that name.
bool isTemplateFile(const QString &subfolder, const QString &name)
{
    const QDir folder(bw::Bundle::resourcePath(QStringLiteral("template/content/") + subfolder));
    if (!folder.exists())
        return false;
    const QStringList entries = folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const QString &entry) { return entry.compare(name, Qt::CaseInsensitive) == 0; });
}

QString numbered(const QString &name, int number)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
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
    const QString owner = canonicalSource(source);
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    auto &owners = r.owners[QDir::cleanPath(project.path())];
    for (int number = 1;; ++number) {
        const QString candidate = number == 1 ? name : numbered(name, number);
        const QString key = subfolder + QLatin1Char('/') + candidate.toLower();
        const auto found = owners.constFind(key);
        if (found != owners.constEnd()) {
            if (*found == owner)
                return candidate;
            continue;
        }
        if (isTemplateFile(subfolder, candidate))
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
