/*
 * Loads, edits and stores themes, each a folder with a theme.xml and the files it names. Loading
 * parses the XML into a small tree of elements and fills the record from it. Saving streams the
 * file on disk through again and changes root attributes only, so a theme needs a readable
 * theme.xml before it can be saved. Loading, saving, installing and copying all start from
 * getFullPath(), whose empty result makes them fail. The methods that write refuse system themes.
 */
#include "model/theme_p.h"

#include "model/share.h"
#include "platform/bundle.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>
#include <vector>

using namespace bw::theme;

namespace bw::theme {

std::optional<QByteArray> readSmallFile(const QString &path, qint64 limit)
{
    QFile file(path);
    // Takes regular files only, or links to them; a folder or a pipe has no content of a known
    // size to hold against the limit.
    if (!QFileInfo(path).isFile() || file.size() > limit || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The read is bounded as well, so a file that grows after the size test cannot fill the
    // memory; the result holds at most limit + 1 bytes.
    return file.read(limit + 1);
}

} // namespace bw::theme

namespace {

// ---- theme.xml --------------------------------------------------------------

struct XmlElement
{
    // The qualified name, prefix included, since the reader runs with namespaces off.
    QString name;
    QXmlStreamAttributes attributes;
    // Children are held by value, so the root owns the whole tree.
    std::vector<XmlElement> children;

    bool has(const char *attribute) const { return attributes.hasAttribute(QLatin1String(attribute)); }
    QString value(const char *attribute) const { return attributes.value(QLatin1String(attribute)).toString(); }
};

// The root element of a well-formed document, with its element children; nothing
// for a document with any error. External entities are never loaded.
std::optional<XmlElement> parseDocument(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    // With namespaces on, a prefix without a declaration would be an error; off, names are taken
    // as written.
    reader.setNamespaceProcessing(false);
    std::optional<XmlElement> root;
    // The open elements from the root down. Their addresses stay valid because a child is added
    // only to the innermost one, whose earlier children are closed by then: when that vector grows
    // and moves its elements, none of them is in this list.
    std::vector<XmlElement *> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The size is the number of ancestors, 0 for the root. A limit is needed because the
            // tree is nested by value, and destroying it recurses once per level.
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
            // The reader reports an end only for an element it has started, so the list is not
            // empty here.
            open.pop_back();
            break;
        default:
            break;
        }
    }
    // atEnd() also turns true on an error, so the loop can end early; the part of the tree built
    // until then is thrown away.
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
    // Logged when the attribute is absent or its value is not a plain file name.
    const char *missingLine;
};

using I = BWTheme::Icon;

// Elements are matched by name without regard to case. One that has no row here is skipped, and a
// button absent from the XML leaves its icon in the theme untouched.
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

// The zoom, fullscreen and sound elements have two rows, one for "icon" and one for "dicon". Such
// an element must carry both attributes, if only as empty strings, or loading fails.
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
            // There is no break after a match, because one element can fill two icons: zoom puts
            // "icon" into Zoomin and "dicon" into Zoomout.
            if (!sameName(button.name, row.element))
                continue;
            // An icon is a file of the theme's own folder: a plain file name, never a path.
            // An empty name is taken as it is: it names no file.
            const QString file = button.value(row.attribute);
            // An absent attribute also reads as an empty string, so has() is needed to tell it
            // from one that is present and empty, which is accepted.
            if (!button.has(row.attribute) || !(file.isEmpty() || BWTheme::isPlainFileName(file))) {
                logLine(QLatin1String(row.missingLine));
                // Icons stored by earlier rows stay in the theme.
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
    // Reader and writer run in step, token by token, so comments, menus and unknown attributes
    // pass through without the code having to know them.
    QXmlStreamReader reader(bytes);
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    // Writes a new XML declaration. The one in the source arrives as a token that falls into the
    // default case, so it is not written twice.
    writer.writeStartDocument();
    // The number of open elements. It is 0 only at the start tag of the root, the one element
    // whose attributes are changed.
    int depth = 0;
    bool sawRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            writer.writeDTD(reader.text().toString());
            break;
        case QXmlStreamReader::StartElement: {
            // The same bound as in parseDocument(), so a document too deep to load is not
            // rewritten either.
            if (depth >= kMaxXmlDepth)
                return std::nullopt;
            writer.writeStartElement(reader.qualifiedName().toString());
            QXmlStreamAttributes attributes = reader.attributes();
            if (depth == 0) {
                sawRoot = true;
                QSet<QString> replaced;
                for (QXmlStreamAttribute &attribute : attributes) {
                    // Copied into a string first, because the assignment below overwrites the
                    // attribute that the name is a view of.
                    const QString name = attribute.qualifiedName().toString();
                    if (values.contains(name)) {
                        // Replaced where it stands, which keeps the order of the attributes. Names
                        // are matched exactly: a "bgcolor" stays as it is, and a "bgColor" is
                        // added beside it.
                        attribute = QXmlStreamAttribute(name, values.value(name));
                        replaced.insert(name);
                    }
                }
                // A root with only "version" and "themeName" keeps both, and bgColor, windowColor,
                // bgPosition and bgImage are appended in that order.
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
            // CDATA is written back as CDATA, since writeCharacters() would turn its markup
            // characters into escapes.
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
    // After an error, out holds only the part written so far. Returning nothing keeps saveTheme()
    // from replacing the file with half a document.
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
    // Tells hexPair() to stop; 0 could not serve, being a digit's value.
    return -1;
}

// The pair of characters at from as a hex scanner reads it: its leading hexadecimal
// digits, 0 when there are none.
int hexPair(const QString &text, int from)
{
    // "1F" gives 1 * 16 + 15 = 31, "4g" gives 4 and "g4" gives 0. A pair cut off by the end of the
    // text uses the characters that are there.
    int value = 0;
    for (int i = from; i < from + 2 && i < text.size(); ++i) {
        const int digit = hexDigit(text.at(i));
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

bool isDefaultName(const QString &name)
{
    return name.compare(kDefaultThemeName, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- the record -------------------------------------------------------------

BWTheme::BWTheme(const QString &name, const QString &path, bool isSystem) : BWTheme(name, path, isSystem, true)
{}

// The background image flag is worked out from the name argument, before loadTheme() hands the
// themeName of the XML to setName().
BWTheme::BWTheme(const QString &name, const QString &path, bool isSystem, bool load)
    : m_name(name), m_path(path), m_isSystem(isSystem), m_enableBgImage(!isDefaultName(name))
{
    // The result is not looked at: a theme with a missing or broken theme.xml is still built, and
    // the fields that were not read keep their initial values.
    if (load)
        loadTheme();
}

// Uses the constructor that loads, so theme.xml has been read, or has failed to load, by the time
// the pointer is returned.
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
    // Callers test for an empty folder before they add a slash and a file name. Without that test
    // an empty result would turn into a path at the root of the disk, such as "/a.png".
    if (!isSafeRelativePath(m_path))
        return QString();
    // Without a bundle folder there is no place for system themes, and the result is empty as for
    // an unsafe path.
    if (m_isSystem)
        return bw::Bundle::folder().isEmpty() ? QString() : systemThemeFolder() + QLatin1Char('/') + m_path;
    return userThemeFolder() + QLatin1Char('/') + m_path;
}

bool BWTheme::isPlainFileName(const QString &name)
{
    // The backslash is refused along with the slash, so the name holds no separator on Windows
    // either. "." and ".." contain none but name folders, hence the separate tests.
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
    // Expects "#RRGGBB", at least seven characters, and skips the first without looking at it.
    // "#FF8000" gives 255/255, 128/255 and 0/255; the short form "#FFF" gives black.
    if (text.size() <= 6)
        return bw::Color::calibratedRGB(0, 0, 0);
    return bw::Color::calibratedRGB(hexPair(text, 1) / 255.0, hexPair(text, 3) / 255.0, hexPair(text, 5) / 255.0);
}

QString BWTheme::stringFromColor(const bw::Color &color)
{
    return color.toDeviceRGB().hexString();
}

// Reads the root attributes in table order, then the menus in document order, and stops at the
// first problem. Nothing is rolled back, so after a false return the theme can hold a mix of new
// and earlier values.
bool BWTheme::loadTheme()
{
    const QString folder = getFullPath();
    std::optional<XmlElement> root;
    if (!folder.isEmpty()) {
        if (const std::optional<QByteArray> bytes =
                readSmallFile(folder + QLatin1Char('/') + kThemeFileName, kMaxThemeFileSize))
            root = parseDocument(*bytes);
    }
    // An unsafe path, a missing or oversized file and malformed XML all end up here with the same
    // log line.
    if (!root) {
        logLine(QStringLiteral("Theme root node error"));
        return false;
    }

    struct RootAttribute
    {
        const char *name;
        const char *missingLine;
        // The lambdas below capture nothing and so convert to plain function pointers. The theme
        // comes in as an argument, which lets one static table serve all themes.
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
    // All five are required, though an empty value will do. If windowColor is missing, for
    // instance, bgColor and themeName have already been stored when loading stops.
    for (const RootAttribute &attribute : kRootAttributes) {
        if (!root->has(attribute.name)) {
            logLine(QLatin1String(attribute.missingLine));
            return false;
        }
        attribute.store(this, root->value(attribute.name));
    }

    for (const XmlElement &child : root->children) {
        // The menus themselves are optional: a theme without a leftmenu loads, while a leftmenu
        // without showTabBackground makes loading fail. The same holds for bottommenu and
        // iconSameSize.
        if (sameName(child.name, "leftmenu")) {
            if (!child.has("showTabBackground")) {
                logLine(QStringLiteral("Theme showTabBackground can't find"));
                return false;
            }
            // Case does not matter, so "TRUE" is true; any other text, "1" and "yes" included, is
            // false.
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
        // The file is read again because the record holds only part of it. Only the five root
        // attributes below are taken from the record; icons and menu flags changed in memory are
        // not written by this.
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
    // Covers an empty folder, a file that cannot be read and a document with an error. The file on
    // disk has not been touched up to here.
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
    // The default theme comes first, then the other system themes, then the user's. The name is
    // compared exactly here, while isDefaultName() ignores case.
    const auto rank = [](const BWTheme &t) { return t.m_name == kDefaultThemeName ? 0 : t.m_isSystem ? 1 : 2; };
    const int a = rank(*this);
    const int b = rank(other);
    if (a != b)
        return a < b ? -1 : 1;
    // Only user themes are ordered by name, with capitals first: "Zoo" comes before "apple". Two
    // themes that share rank 0 or 1 compare as equal, so their order is left to the sort that uses
    // this.
    if (a == 2)
        return m_name.compare(other.m_name, Qt::CaseSensitive);
    return 0;
}

bool BWTheme::installFile(const QString &sourcePath, const QString &fileName, QString *error)
{
    // The tests run in order and the first to fail sets the message. Success returns from inside
    // the last branch, so the code after the chain is reached on failure only.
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
    // The caller may pass null when it does not want the text.
    if (error)
        *error = message;
    return false;
}

// Builds the copy in a staging folder beside the target and swaps it in by renaming, so a copy
// that fails halfway leaves the present theme folder as it was.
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
    // mkpath() comes first and also succeeds when the folder is already there, so the parent
    // exists when it is checked against the user theme folder.
    if (!QDir().mkpath(QFileInfo(to).path()) || !parentIsInside(to, root))
        return fail(QStringLiteral("Cannot create the folder %1").arg(QFileInfo(to).path()));

    const QString parent = QFileInfo(to).path();
    // Placed beside the target so that the swap is a rename within one parent folder and not a
    // second copy. For a theme folder "Blue" the name looks like ".Blue-a1B2c3", hidden by its
    // dot. The destructor deletes the folder on an early return.
    QTemporaryDir staging(parent + QStringLiteral("/.") + QFileInfo(to).fileName() + QStringLiteral("-XXXXXX"));
    if (!staging.isValid())
        return fail(QStringLiteral("Cannot create a temporary folder in %1").arg(parent));
    if (!copyTree(from, staging.path(), &message))
        return fail(message);
    // QTemporaryDir creates its folder with access for the owner only, and this one is about to
    // become the theme's own folder.
    makeOrdinaryFolder(staging.path());

    // The old folder steps aside until the new one is in place.
    QString aside;
    // A first copy finds nothing at the target. aside then stays empty, which the later steps test
    // for.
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
    // The staging folder now has the theme's name, so the destructor must not go looking for it
    // under the temporary one.
    staging.setAutoRemove(false);
    // The new folder is in place by now, so the method returns true whatever comes of this
    // clean-up.
    if (!aside.isEmpty())
        removeInside(aside, root);
    return true;
}
