#include "model/theme.h"

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"

#include "platform/archive/plistnode.h"
#include "platform/archive/propertylist.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "platform/zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>

namespace {

const QString kThemeFileName = QStringLiteral("theme.xml");
const QString kRegistryFileName = QStringLiteral("theme.plist");
const QString kThemeFolderName = QStringLiteral("theme");
const QString kImportFolderName = QStringLiteral("themeTemp");
const QString kDefaultThemeName = QStringLiteral("Default");

// A theme description is a few kilobytes; a registry lists a few dozen themes.
constexpr qint64 kMaxThemeFileSize = 4 * 1024 * 1024;
constexpr qint64 kMaxRegistrySize = 16 * 1024 * 1024;
// What a theme zip may unpack to: pictures for some thirty buttons and a background.
constexpr qint64 kMaxThemeZipBytes = 256 * 1024 * 1024;
// Theme pictures hardly compress: an archive that unpacks to more than this many
// times its own size (beyond a small allowance) is refused as a zip bomb.
constexpr qint64 kMaxThemeZipRatio = 20;
constexpr qint64 kThemeZipAllowance = 4 * 1024 * 1024;
// Deeper element nesting than this is no theme description.
constexpr int kMaxXmlDepth = 64;

void logLine(const QString &line)
{
    bw::log::write(line);
}

// ---- paths ------------------------------------------------------------------

// A relative path whose every part is a real name: nothing empty, ".", ".." or absolute.
bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

bool isLinkOrExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether path lies inside root, judged by the real location of its parent folder.
bool parentIsInside(const QString &path, const QString &root)
{
    const QString rootReal = QFileInfo(root).canonicalFilePath();
    const QString parentReal = QFileInfo(QFileInfo(path).path()).canonicalFilePath();
    if (rootReal.isEmpty() || parentReal.isEmpty())
        return false;
    return parentReal == rootReal || parentReal.startsWith(rootReal + QLatin1Char('/'));
}

// Removes the file, link or folder at path, which must lie below root. A link is
// removed itself, never followed; links inside a folder are not followed either.
bool removeInside(const QString &path, const QString &root)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || !parentIsInside(path, root)) {
        logLine(QStringLiteral("Refused to remove %1: it is not inside %2").arg(path, root));
        return false;
    }
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Renames from to to without replacing anything at to.
bool renameWithoutReplacing(const QString &from, const QString &to)
{
    return bw::paths::renameNative(QFile::encodeName(from), QFile::encodeName(to));
}

void makeOrdinaryFolder(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                    | QFileDevice::ExeOther);
}

// A theme's files are the user's own: each takes its name only when whole and on the disk.
constexpr bw::files::CopyOptions kThemeFileCopy{.target = bw::files::CopyTarget::Replacing,
                                                .durability = bw::files::Durability::Synced};

// Copies folders and regular files; links and special files are left out.
bool copyTree(const QString &from, const QString &to, QString *error)
{
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!QDir().mkdir(target)) {
                *error = QStringLiteral("Cannot create the folder %1").arg(target);
                return false;
            }
            if (!copyTree(entry.filePath(), target, error))
                return false;
        } else if (entry.isFile()) {
            // Into the new folder, which nothing else writes: each file new there.
            if (!bw::files::copyFile(
                    entry.filePath(), target, error,
                    {.target = bw::files::CopyTarget::New, .durability = bw::files::Durability::Synced}))
                return false;
        }
    }
    return true;
}

// ---- theme.xml --------------------------------------------------------------

struct XmlElement
{
    QString name;
    QXmlStreamAttributes attributes;
    std::vector<XmlElement> children;

    bool has(const char *attribute) const { return attributes.hasAttribute(QLatin1String(attribute)); }
    QString value(const char *attribute) const { return attributes.value(QLatin1String(attribute)).toString(); }
};

std::optional<QByteArray> readSmallFile(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > limit || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(limit + 1);
}

// The root element of a well-formed document, with its element children; nothing
// for a document with any error. External entities are never loaded.
std::optional<XmlElement> parseDocument(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    std::optional<XmlElement> root;
    std::vector<XmlElement *> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(open.size()) >= kMaxXmlDepth)
                return std::nullopt;
            XmlElement element{reader.qualifiedName().toString(), reader.attributes(), {}};
            if (open.empty()) {
                root = std::move(element);
                open.push_back(&*root);
            } else {
                open.back()->children.push_back(std::move(element));
                open.push_back(&open.back()->children.back());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || !root)
        return std::nullopt;
    return root;
}

// One attribute of a toolbar button and the field it fills.
struct ButtonAttribute
{
    const char *element;
    const char *attribute;
    BWTheme::Icon icon;
    const char *missingLine;
};

using I = BWTheme::Icon;

const ButtonAttribute kLeftButtons[] = {
    {"issues", "icon", I::Issues, "Theme issues icon is bad"},
    {"toc", "icon", I::Toc, "Theme toc icon is bad"},
    {"thumbs", "icon", I::Thumbs, "Theme thumbs icon is bad"},
    {"email", "icon", I::Email, "Theme email icon is bad"},
    {"sns", "icon", I::Share, "Theme sns icon is bad"},
    {"print", "icon", I::Print, "Theme print icon is bad"},
    {"pdf", "icon", I::Pdf, "Theme pdf icon is bad"},
    {"download", "icon", I::Download, "Theme download icon is bad"},
    {"setting", "icon", I::Settings, "Theme setting icon is bad"},
    {"about", "icon", I::About, "Theme about icon is bad"},
    {"close", "icon", I::Close, "Theme close icon is bad"},
};

const ButtonAttribute kBottomButtons[] = {
    {"help", "icon", I::Help, "Theme help icon is bad"},
    {"info", "icon", I::Info, "Theme info icon is bad"},
    {"zoom", "icon", I::Zoomin, "Theme zoomin icon is bad"},
    {"zoom", "dicon", I::Zoomout, "Theme zoomout icon is bad"},
    {"autoflip", "icon", I::AutoFlip, "Theme autoflip icon is bad"},
    {"search", "icon", I::Search, "Theme search icon is bad"},
    {"highlight", "icon", I::Highlight, "Theme highlight icon is bad"},
    {"bookmark", "icon", I::Bookmark, "Theme bookmark icon is bad"},
    {"notes", "icon", I::Note, "Theme note icon is bad"},
    {"fullscreen", "icon", I::Fullscreen, "Theme fullscreen icon is bad"},
    {"fullscreen", "dicon", I::ExitFullscreen, "Theme exitfullscreen icon is bad"},
    {"sound", "icon", I::AudioOff, "Theme audiooff icon is bad"},
    {"sound", "dicon", I::AudioOn, "Theme audioon icon is bad"},
    {"back", "icon", I::Back, "Theme back icon is bad"},
    {"forward", "icon", I::Forward, "Theme forward icon is bad"},
    {"firstpage", "icon", I::First, "Theme first icon is bad"},
    {"prevpage", "icon", I::Previous, "Theme previous icon is bad"},
    {"nextpage", "icon", I::Next, "Theme nextpage icon is bad"},
    {"lastpage", "icon", I::Last, "Theme last icon is bad"},
};

bool sameName(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Reads the buttons of one toolbar element into the theme; false at the first
// button that lacks an attribute.
template<size_t N>
bool readButtons(const XmlElement &menu, const ButtonAttribute (&table)[N], BWTheme *theme)
{
    for (const XmlElement &button : menu.children) {
        for (const ButtonAttribute &row : table) {
            if (!sameName(button.name, row.element))
                continue;
            // An icon is a file of the theme's own folder: a plain file name, never a path.
            // An empty name is taken as it is: it names no file.
            const QString file = button.value(row.attribute);
            if (!button.has(row.attribute) || !(file.isEmpty() || BWTheme::isPlainFileName(file))) {
                logLine(QLatin1String(row.missingLine));
                return false;
            }
            theme->setIcon(row.icon, button.value(row.attribute));
        }
    }
    return true;
}

// The root attributes that saveTheme() writes, in the order it adds missing ones.
const char *const kWrittenRootAttributes[] = {"bgColor", "windowColor", "bgPosition", "bgImage", "themeName"};

// Writes the document again with the root's five attributes set and everything else
// kept; nothing when the document has an error or no root.
std::optional<QByteArray> rewriteRootAttributes(const QByteArray &bytes, const QHash<QString, QString> &values)
{
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    int depth = 0;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            writer.writeDTD(reader.text().toString());
            break;
        case QXmlStreamReader::StartElement: {
            if (depth >= kMaxXmlDepth)
                return std::nullopt;
            writer.writeStartElement(reader.qualifiedName().toString());
            QXmlStreamAttributes attributes = reader.attributes();
            if (depth == 0) {
                sawRoot = true;
                QSet<QString> replaced;
                for (QXmlStreamAttribute &attribute : attributes) {
                    const QString name = attribute.qualifiedName().toString();
                    if (values.contains(name)) {
                        attribute = QXmlStreamAttribute(name, values.value(name));
                        replaced.insert(name);
                    }
                }
                for (const char *name : kWrittenRootAttributes) {
                    if (!replaced.contains(QLatin1String(name)))
                        attributes.append(QLatin1String(name), values.value(QLatin1String(name)));
                }
            }
            for (const QXmlStreamAttribute &attribute : std::as_const(attributes))
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            ++depth;
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Layout between elements is made anew by the pretty printer.
            if (reader.isWhitespace())
                break;
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                              reader.processingInstructionData().toString());
            break;
        case QXmlStreamReader::EntityReference:
            writer.writeEntityReference(reader.name().toString());
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        default:
            break;
        }
    }
    if (reader.hasError() || !sawRoot)
        return std::nullopt;
    return out;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The pair of characters at from as a hex scanner reads it: its leading hexadecimal
// digits, 0 when there are none.
int hexPair(const QString &text, int from)
{
    int value = 0;
    for (int i = from; i < from + 2 && i < text.size(); ++i) {
        const int digit = hexDigit(text.at(i));
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

// ---- the registry -----------------------------------------------------------

struct Registry
{
    std::mutex mutex;
    bool loaded = false;
    QList<BWThemePtr> themes;
};

Registry &registry()
{
    static Registry r;
    return r;
}

bool writeRegistryFile(const QString &path, const QList<BWThemePtr> &themes, QString *error = nullptr)
{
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
        if (!name || name->type != Type::String || !folder || folder->type != Type::String) {
            logLine(QStringLiteral("Theme config entry %1 is not a theme").arg(index));
            continue;
        }
        const auto *isSystem = item->get("IsSystem");
        const auto *enableBgImage = item->get("enableBgImage");
        BWThemePtr theme = BWTheme::create(name->string, folder->string,
                                           isSystem && isSystem->type == Type::Bool && isSystem->boolean);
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

void ensureLoaded(Registry &r)
{
    if (r.loaded)
        return;
    r.loaded = true;
    r.themes.clear();
    const QString path = BWTheme::pathForThemeConfig();
    std::optional<QList<BWThemePtr>> themes;
    if (isLinkOrExists(path)) {
        themes = readRegistryFile(path);
        if (!themes)
            moveAside(path);
    }
    if (!themes) {
        if (isLinkOrExists(path) || !copyDefaultRegistry(path))
            return;
        themes = readRegistryFile(path);
        if (!themes) {
            logLine(QStringLiteral("Theme config %1 can not be read").arg(path));
            return;
        }
    }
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

int indexOfName(const QList<BWThemePtr> &themes, const QString &name)
{
    for (int i = 0; i < themes.size(); ++i) {
        if (themes[i]->name() == name)
            return i;
    }
    return -1;
}

bool isDefaultName(const QString &name)
{
    return name.compare(kDefaultThemeName, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- the record -------------------------------------------------------------

BWTheme::BWTheme(const QString &name, const QString &path, bool isSystem) : BWTheme(name, path, isSystem, true)
{}

BWTheme::BWTheme(const QString &name, const QString &path, bool isSystem, bool load)
    : m_name(name), m_path(path), m_isSystem(isSystem), m_enableBgImage(!isDefaultName(name))
{
    if (load)
        loadTheme();
}

BWThemePtr BWTheme::create(const QString &name, const QString &path, bool isSystem)
{
    return std::make_shared<BWTheme>(name, path, isSystem);
}

QString BWTheme::systemThemeFolder()
{
    return bw::Bundle::resourcePath(kThemeFolderName);
}

QString BWTheme::userThemeFolder()
{
    return BWShare::applicationSupportFolder() + QLatin1Char('/') + kThemeFolderName;
}

QString BWTheme::getFullPath() const
{
    if (!isSafeRelativePath(m_path))
        return QString();
    if (m_isSystem)
        return bw::Bundle::folder().isEmpty() ? QString() : systemThemeFolder() + QLatin1Char('/') + m_path;
    return userThemeFolder() + QLatin1Char('/') + m_path;
}

bool BWTheme::isPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0)) && name != QLatin1String(".") && name != QLatin1String("..");
}

QString BWTheme::filePath(const QString &fileName) const
{
    const QString folder = getFullPath();
    if (folder.isEmpty() || !isSafeRelativePath(fileName))
        return QString();
    return folder + QLatin1Char('/') + fileName;
}

bw::Color BWTheme::colorFromString(const QString &text)
{
    if (text.size() <= 6)
        return bw::Color::calibratedRGB(0, 0, 0);
    return bw::Color::calibratedRGB(hexPair(text, 1) / 255.0, hexPair(text, 3) / 255.0, hexPair(text, 5) / 255.0);
}

QString BWTheme::stringFromColor(const bw::Color &color)
{
    return color.toDeviceRGB().hexString();
}

bool BWTheme::loadTheme()
{
    const QString folder = getFullPath();
    std::optional<XmlElement> root;
    if (!folder.isEmpty()) {
        if (const std::optional<QByteArray> bytes =
                readSmallFile(folder + QLatin1Char('/') + kThemeFileName, kMaxThemeFileSize))
            root = parseDocument(*bytes);
    }
    if (!root) {
        logLine(QStringLiteral("Theme root node error"));
        return false;
    }

    struct RootAttribute
    {
        const char *name;
        const char *missingLine;
        void (*store)(BWTheme *, const QString &);
    };
    static const RootAttribute kRootAttributes[] = {
        {"bgColor", "Theme bgColor can't find",
         [](BWTheme *t, const QString &v) { t->setBgColor(colorFromString(v)); }},
        {"themeName", "Theme themeName can't find", [](BWTheme *t, const QString &v) { t->setName(v); }},
        {"windowColor", "Theme windowColor can't find",
         [](BWTheme *t, const QString &v) { t->setWindowColor(colorFromString(v)); }},
        {"bgPosition", "Theme bgPosition can't find", [](BWTheme *t, const QString &v) { t->setBgPosition(v); }},
        {"bgImage", "Theme bgImage can't find", [](BWTheme *t, const QString &v) { t->setBgImage(v); }},
    };
    for (const RootAttribute &attribute : kRootAttributes) {
        if (!root->has(attribute.name)) {
            logLine(QLatin1String(attribute.missingLine));
            return false;
        }
        attribute.store(this, root->value(attribute.name));
    }

    for (const XmlElement &child : root->children) {
        if (sameName(child.name, "leftmenu")) {
            if (!child.has("showTabBackground")) {
                logLine(QStringLiteral("Theme showTabBackground can't find"));
                return false;
            }
            setShowTabBackground(sameName(child.value("showTabBackground"), "true"));
            if (!readButtons(child, kLeftButtons, this))
                return false;
        } else if (sameName(child.name, "bottommenu")) {
            if (!child.has("iconSameSize")) {
                logLine(QStringLiteral("Theme iconSameSize can't find"));
                return false;
            }
            setIconSameSize(sameName(child.value("iconSameSize"), "true"));
            if (!readButtons(child, kBottomButtons, this))
                return false;
        }
    }
    return true;
}

bool BWTheme::saveTheme()
{
    if (m_isSystem) {
        logLine(QStringLiteral("System theme %1 is not written").arg(m_name));
        return false;
    }
    const QString folder = getFullPath();
    std::optional<QByteArray> rewritten;
    if (!folder.isEmpty()) {
        if (const std::optional<QByteArray> bytes =
                readSmallFile(folder + QLatin1Char('/') + kThemeFileName, kMaxThemeFileSize)) {
            const QHash<QString, QString> values{
                {QStringLiteral("bgColor"), stringFromColor(m_bgColor)},
                {QStringLiteral("windowColor"), stringFromColor(m_windowColor)},
                {QStringLiteral("bgPosition"), m_bgPosition},
                {QStringLiteral("bgImage"), m_bgImage},
                {QStringLiteral("themeName"), m_name},
            };
            rewritten = rewriteRootAttributes(*bytes, values);
        }
    }
    if (!rewritten) {
        logLine(QStringLiteral("Theme root node error"));
        return false;
    }
    QString why;
    if (!bw::files::writeReplacing(folder + QLatin1Char('/') + kThemeFileName, *rewritten, &why,
                                   bw::files::Durability::Synced)) {
        logLine(QStringLiteral("write theme file error: %1").arg(why));
        return false;
    }
    return true;
}

int BWTheme::compare(const BWTheme &other) const
{
    const auto rank = [](const BWTheme &t) { return t.m_name == kDefaultThemeName ? 0 : t.m_isSystem ? 1 : 2; };
    const int a = rank(*this);
    const int b = rank(other);
    if (a != b)
        return a < b ? -1 : 1;
    if (a == 2)
        return m_name.compare(other.m_name, Qt::CaseSensitive);
    return 0;
}

bool BWTheme::installFile(const QString &sourcePath, const QString &fileName, QString *error)
{
    QString message;
    const QString target = filePath(fileName);
    if (m_isSystem)
        message = QStringLiteral("The system theme %1 can not be changed").arg(m_name);
    else if (target.isEmpty())
        message = QStringLiteral("The file name \"%1\" can not be used in a theme").arg(fileName);
    else if (!QDir().mkpath(QFileInfo(target).path()))
        message = QStringLiteral("Cannot create the folder %1").arg(QFileInfo(target).path());
    else if (bw::files::copyFile(sourcePath, target, &message, kThemeFileCopy))
        return true;
    if (error)
        *error = message;
    return false;
}

bool BWTheme::copyFolderFrom(const BWTheme &source, QString *error)
{
    QString message;
    const QString from = source.getFullPath();
    const QString to = getFullPath();
    const QString root = userThemeFolder();
    const auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (m_isSystem)
        return fail(QStringLiteral("The system theme %1 can not be changed").arg(m_name));
    if (to.isEmpty())
        return fail(QStringLiteral("The theme %1 has no folder").arg(m_name));
    if (from.isEmpty() || !QFileInfo(from).isDir())
        return fail(QStringLiteral("The folder of the theme %1 does not exist").arg(source.name()));
    if (!QDir().mkpath(QFileInfo(to).path()) || !parentIsInside(to, root))
        return fail(QStringLiteral("Cannot create the folder %1").arg(QFileInfo(to).path()));

    const QString parent = QFileInfo(to).path();
    QTemporaryDir staging(parent + QStringLiteral("/.") + QFileInfo(to).fileName() + QStringLiteral("-XXXXXX"));
    if (!staging.isValid())
        return fail(QStringLiteral("Cannot create a temporary folder in %1").arg(parent));
    if (!copyTree(from, staging.path(), &message))
        return fail(message);
    makeOrdinaryFolder(staging.path());

    // The old folder steps aside until the new one is in place.
    QString aside;
    if (isLinkOrExists(to)) {
        QTemporaryDir asideName(parent + QStringLiteral("/.") + QFileInfo(to).fileName()
                                + QStringLiteral("-old-XXXXXX"));
        if (!asideName.isValid())
            return fail(QStringLiteral("Cannot create a temporary folder in %1").arg(parent));
        aside = asideName.path();
        asideName.remove();
        if (!renameWithoutReplacing(to, aside))
            return fail(QStringLiteral("Cannot replace the folder %1").arg(to));
    }
    if (!renameWithoutReplacing(staging.path(), to)) {
        if (!aside.isEmpty())
            renameWithoutReplacing(aside, to);
        return fail(QStringLiteral("Cannot replace the folder %1").arg(to));
    }
    staging.setAutoRemove(false);
    if (!aside.isEmpty())
        removeInside(aside, root);
    return true;
}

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
    return std::any_of(r.themes.cbegin(), r.themes.cend(),
                       [&](const BWThemePtr &theme) { return theme->name().compare(name, Qt::CaseInsensitive) == 0; });
}

bool BWTheme::saveThemes(QString *error)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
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
    r.loaded = false;
    r.themes.clear();
}

void BWTheme::appendTheme(const BWThemePtr &theme)
{
    if (!theme)
        return;
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    ensureLoaded(r);
    r.themes.append(theme);
}

bool BWTheme::removeTheme(const BWThemePtr &theme)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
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
    if (!themes.contains(theme))
        return fail(QStringLiteral("The theme %1 is not in the theme list").arg(theme->name()));

    const QString folder = theme->getFullPath();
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
        if (folder == kImportFolderName)
            return true;
        return std::any_of(themes.cbegin(), themes.cend(),
                           [&](const BWThemePtr &theme) { return !theme->isSystem() && theme->path() == folder; });
    };
    QString candidate = base;
    for (int n = 2; taken(candidate); ++n)
        candidate = QStringLiteral("%1 %2").arg(base).arg(n);
    return candidate;
}

BWThemePtr BWTheme::makeUserCopy(const BWThemePtr &source, const QString &name, QString *copyError)
{
    BWThemePtr theme = create(name, folderNameForNewTheme(name), false);
    appendTheme(theme);
    saveThemes();
    QString error;
    if (!source || !theme->copyFolderFrom(*source, &error)) {
        if (copyError)
            *copyError = source ? error : QStringLiteral("No theme to copy");
        return theme;
    }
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
    if (!QDir().mkpath(root) || !removeInside(temp, root))
        return fail(QStringLiteral("Can not open theme file"), QStringLiteral("Cannot clear the folder %1.").arg(temp));

    // The archive is checked whole before anything is written: no entry may leave
    // the folder, be a link or make the theme unreasonably large.
    QString why;
    const qint64 bound =
        std::min(kMaxThemeZipBytes, kThemeZipAllowance + QFileInfo(zipPath).size() * kMaxThemeZipRatio);
    if (!bw::zip::extract(zipPath, temp, &why, bound)) {
        logLine(QStringLiteral("unzip theme failed!"));
        logLine(why);
        return fail(QStringLiteral("Can not open theme file"), why);
    }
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
    const QString nested = temp + QLatin1Char('/') + folderName;
    const bool isNested = QFileInfo(nested).isDir() && !QFileInfo(nested).isSymLink();

    BWThemePtr theme(new BWTheme(QStringLiteral("Temp"),
                                 isNested ? kImportFolderName + QLatin1Char('/') + folderName : kImportFolderName,
                                 false, false));
    if (!theme->loadTheme())
        return failAndClean(QStringLiteral("Import theme error"),
                            QStringLiteral("The zip file holds no complete theme.xml."));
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
    if (!renameWithoutReplacing(source, target)) {
        logLine(QStringLiteral("Copy theme failed"));
        return failAndClean(QStringLiteral("Can not copy theme files"),
                            QStringLiteral("Cannot move %1 to %2.").arg(source, target));
    }
    theme->setPath(folderName);
    appendTheme(theme);
    saveThemes();
    removeInside(temp, root);
    if (newTheme)
        *newTheme = theme;
    return true;
}
