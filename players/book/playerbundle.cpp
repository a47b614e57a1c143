/*
 * Finds the property list and the resources of a book application from the folder of its program,
 * and reads two small XML files with a pull parser. The bundle identifier from the first decides
 * the branding; the book's title comes from the second. Both readers run the parser on to the end
 * of the document, so damage after the wanted value still makes the result empty.
 */
#include "playerbundle.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

namespace bw::bookplayer {

QString resourceFolder(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../Resources"));
}

QString infoPlistPath(const QString &programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../Info.plist"));
}

QString readBundleIdentifier(const QString &plistPath)
{
    QFile file(plistPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    // plist > dict > key/value pairs: only the top dictionary's keys count.
    int depth = 0;
    bool nextIsIdentifier = false;
    QString identifier;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // The plist element is depth 1, its dict 2, and the dict's keys and values 3.
            // readElementText also consumes the end tag, which the loop then never sees, so depth
            // is lowered by hand here and for the string below.
            if (depth == 3 && xml.name() == QLatin1String("key")) {
                const QString key = xml.readElementText();
                --depth;
                nextIsIdentifier = key == QLatin1String("CFBundleIdentifier");
                continue;
            }
            if (depth == 3 && nextIsIdentifier) {
                // The flag holds for one value only. A value that is not a string is passed over,
                // and its end tag lowers depth as usual.
                nextIsIdentifier = false;
                if (xml.name() == QLatin1String("string")) {
                    identifier = xml.readElementText();
                    --depth;
                    continue;
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (xml.hasError())
        return {};
    return identifier;
}

bool appVersion(const QString &bundleIdentifier)
{
    return !(bundleIdentifier.isEmpty() || bundleIdentifier == QLatin1String("com.bramwick"));
}

QString brandingTitle(const QString &bundleIdentifier)
{
    return appVersion(bundleIdentifier) ? QStringLiteral("KestrovaPlayer") : QStringLiteral("BramwickPlayer");
}

std::optional<QString> readBookTitle(const QString &bookinfoPath)
{
    QFile file(bookinfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader xml(&file);
    std::optional<QString> title;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && !sawRoot) {
            sawRoot = true;
            const auto attributes = xml.attributes();
            if (attributes.hasAttribute(QLatin1String("title")))
                title = attributes.value(QLatin1String("title")).toString();
        }
    }
    // A document that does not parse to its end gives no title at all.
    if (xml.hasError() || !sawRoot)
        return std::nullopt;
    return title;
}

} // namespace bw::bookplayer
