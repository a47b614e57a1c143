/*
 * Turns a Package into an .epub archive with libzip. writeEpub builds the container, package,
 * navigation and NCX documents as UTF-8 byte arrays, lists them and the package's items as
 * ZipEntry records, and hands the list to writeZip. The records only point at their bytes, which
 * libzip reads when the archive is closed, so the arrays and the Package must live until writeZip
 * returns. Text from the Package goes through escape before it enters a document. ZipState carries
 * the caller's wish to stop from the callbacks back to writeZip.
 */
#include "epubpackage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringBuilder>

#include <zip.h>

#include <cstdio>
#include <map>
#include <set>

namespace bw::ebook {

namespace {

// The Char ranges of XML 1.0: below 0x20 only tab, line feed and carriage return pass, and the
// surrogates, U+FFFE and U+FFFF are left out. One such character would make a whole document
// ill-formed.
bool allowedInXml(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

QString attr(const QString &text)
{
    return escape(text);
}

QByteArray containerXml()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
           "  <rootfiles>\n"
           "    <rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
           "  </rootfiles>\n"
           "</container>\n";
}

// Ids come from the position in Package::items, since an href may hold characters such as "/" that
// an XML id may not. Manifest, spine and cover entry must all pass the index in the full list, or
// their references no longer match.
QString itemId(std::size_t index)
{
    return QStringLiteral("item%1").arg(index + 1);
}

QByteArray packageDocument(const Package &p)
{
    // The time of writing in UTC, which the literal Z states. Two runs over the same Package
    // therefore give different package documents.
    const QString modified = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"));
    QString out;
    out +=
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"bookid\"");
    // Declares the prefix that the rendition: properties in the metadata below are written with;
    // both depend on fixedLayout and belong together.
    if (p.fixedLayout)
        out += QStringLiteral(" prefix=\"rendition: http://www.idpf.org/vocab/rendition/#\"");
    out += QStringLiteral(">\n  <metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n");
    out +=
        QStringLiteral("    <dc:identifier id=\"bookid\">") % attr(p.identifier) % QStringLiteral("</dc:identifier>\n");
    out += QStringLiteral("    <dc:title>") % attr(p.title) % QStringLiteral("</dc:title>\n");
    if (!p.author.isEmpty())
        out += QStringLiteral("    <dc:creator>") % attr(p.author) % QStringLiteral("</dc:creator>\n");
    out += QStringLiteral("    <dc:language>") % attr(p.language) % QStringLiteral("</dc:language>\n");
    out += QStringLiteral("    <meta property=\"dcterms:modified\">") % modified % QStringLiteral("</meta>\n");
    if (p.fixedLayout) {
        out += QStringLiteral("    <meta property=\"rendition:layout\">pre-paginated</meta>\n"
                              "    <meta property=\"rendition:orientation\">auto</meta>\n"
                              "    <meta property=\"rendition:spread\">auto</meta>\n");
    }
    // The cover entry names the picture by its manifest id, not its href. A coverHref that equals
    // no item's href adds nothing.
    if (!p.coverHref.isEmpty()) {
        for (std::size_t i = 0; i < p.items.size(); ++i)
            if (p.items[i].href == p.coverHref)
                out += QStringLiteral("    <meta name=\"cover\" content=\"") % itemId(i) % QStringLiteral("\"/>\n");
    }
    out += QStringLiteral("  </metadata>\n  <manifest>\n");
    out += QStringLiteral(
        "    <item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
        "    <item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n");
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const Item &item = p.items[i];
        out += QStringLiteral("    <item id=\"") % itemId(i) % QStringLiteral("\" href=\"") % attr(item.href)
               % QStringLiteral("\" media-type=\"") % attr(item.mediaType) % QStringLiteral("\"");
        if (!item.properties.isEmpty())
            out += QStringLiteral(" properties=\"") % attr(item.properties) % QStringLiteral("\"");
        out += QStringLiteral("/>\n");
    }
    out += QStringLiteral("  </manifest>\n  <spine toc=\"ncx\"");
    if (p.rightToLeft)
        out += QStringLiteral(" page-progression-direction=\"rtl\"");
    out += QStringLiteral(">\n");
    // Reading order is the order of the items. Skipped items still count for the id: with items 0
    // and 2 in the spine, the references are item1 and item3.
    for (std::size_t i = 0; i < p.items.size(); ++i) {
        const Item &item = p.items[i];
        if (!item.inSpine)
            continue;
        out += QStringLiteral("    <itemref idref=\"") % itemId(i) % QStringLiteral("\"");
        if (!item.spineProperties.isEmpty())
            out += QStringLiteral(" properties=\"") % attr(item.spineProperties) % QStringLiteral("\"");
        out += QStringLiteral("/>\n");
    }
    out += QStringLiteral("  </spine>\n</package>\n");
    return out.toUtf8();
}

// Writes one list and calls itself for the entries below a point, placing the inner list inside
// the still open li as nested navigation requires. depth counts indentation steps, two per level,
// because a list inside an li stands two steps further in: 6 spaces at depth 0, 10 at depth 2.
void navList(QString &out, const std::vector<NavPoint> &points, int depth)
{
    const QString indent(2 * depth + 6, QLatin1Char(' '));
    out += indent % QStringLiteral("<ol>\n");
    for (const NavPoint &point : points) {
        // A blank title becomes "-", so that the link still has text to show.
        out += indent % QStringLiteral("  <li><a href=\"") % attr(point.href) % QStringLiteral("\">")
               % attr(point.title.trimmed().isEmpty() ? QStringLiteral("-") : point.title) % QStringLiteral("</a>");
        // Bounds the recursion. As depth grows by two, lists are written at depths 0 to 64, which
        // is 33 levels; entries below those are dropped.
        if (!point.children.empty() && depth < 64) {
            out += QStringLiteral("\n");
            navList(out, point.children, depth + 2);
            out += indent % QStringLiteral("  ");
        }
        out += QStringLiteral("</li>\n");
    }
    out += indent % QStringLiteral("</ol>\n");
}

QByteArray navigationDocument(const Package &p)
{
    QString out =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                       "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"")
        % QStringLiteral(" xml:lang=\"") % attr(p.language) % QStringLiteral("\" lang=\"") % attr(p.language)
        % QStringLiteral("\">\n  <head>\n    <meta charset=\"UTF-8\"/>\n    <title>") % attr(p.title)
        % QStringLiteral("</title>\n  </head>\n  <body>\n    <nav epub:type=\"toc\" id=\"toc\">\n      <h1>")
        % attr(p.title) % QStringLiteral("</h1>\n");
    navList(out, p.navigation, 0);
    out += QStringLiteral("    </nav>\n  </body>\n</html>\n");
    return out.toUtf8();
}

// Entries that open the same place share its play order; the orders follow the entries.
void ncxPoints(QString &out, const std::vector<NavPoint> &points, std::map<QString, int> &orders, int &id, int depth)
{
    for (const NavPoint &point : points) {
        // Taken before the insertion, so a new href gets the next free number and a known one
        // keeps its own. The hrefs a, b, a, c get 1, 2, 1, 3, without a gap.
        const int next = int(orders.size()) + 1;
        const auto order = orders.try_emplace(point.href, next).first;
        // Titles and hrefs are joined on after the arg calls, so a "%1" inside a title is not
        // taken for a placeholder. id runs on through the recursion, which keeps the navPoint ids
        // unique.
        out +=
            QStringLiteral("    <navPoint id=\"nav%1\" playOrder=\"%2\"><navLabel><text>").arg(id++).arg(order->second)
            % attr(point.title.trimmed().isEmpty() ? QStringLiteral("-") : point.title)
            % QStringLiteral("</text></navLabel><content src=\"") % attr(point.href) % QStringLiteral("\"/>\n");
        if (depth < 64)
            ncxPoints(out, point.children, orders, id, depth + 1);
        out += QStringLiteral("    </navPoint>\n");
    }
}

// The number of levels in use: 0 for no entries, 1 for a flat list, 2 when some entry has
// children. An empty list of children yields 0 and so never raises the maximum.
int ncxDepth(const std::vector<NavPoint> &points, int depth = 1)
{
    int deepest = points.empty() ? 0 : depth;
    if (depth < 64)
        for (const NavPoint &point : points)
            deepest = std::max(deepest, ncxDepth(point.children, depth + 1));
    return deepest;
}

QByteArray ncxDocument(const Package &p)
{
    QString out =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n  <head>\n"
                       "    <meta name=\"dtb:uid\" content=\"")
        % attr(p.identifier)
        % QStringLiteral("\"/>\n    <meta name=\"dtb:depth\" content=\"%1\"/>\n")
              .arg(std::max(1, ncxDepth(p.navigation)))
        % QStringLiteral("    <meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
                         "    <meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n  </head>\n  <docTitle><text>")
        % attr(p.title) % QStringLiteral("</text></docTitle>\n  <navMap>\n");
    std::map<QString, int> orders;
    int id = 1;
    ncxPoints(out, p.navigation, orders, id, 0);
    out += QStringLiteral("  </navMap>\n</ncx>\n");
    return out.toUtf8();
}

// One file to put in the archive. When bytes is set it is the content, borrowed and not copied;
// otherwise file names the file on disk to read. store keeps the content uncompressed.
struct ZipEntry
{
    QString name;
    const QByteArray *bytes = nullptr;
    QString file;
    bool store = false;
};

// Shared by the two libzip callbacks and writeZip during zip_close. progress must be set before
// the callbacks are registered, as they dereference it; the function it points to may be empty,
// which means nobody asks to stop.
struct ZipState
{
    const Progress *progress = nullptr;
    double done = 0;
    bool stop = false;
};

// libzip takes no answer from this callback, so a refusal is kept in stop for onZipCancel to pass
// on.
void onZipProgress(zip_t *, double done, void *state)
{
    auto *s = static_cast<ZipState *>(state);
    s->done = done;
    if (*s->progress && !(*s->progress)(done))
        s->stop = true;
}

// Asks the caller again with the last known share, so a stop can take effect between two progress
// steps. A non-zero answer makes zip_close fail.
int onZipCancel(zip_t *, void *state)
{
    auto *s = static_cast<ZipState *>(state);
    if (!s->stop && *s->progress && !(*s->progress)(s->done))
        s->stop = true;
    return s->stop ? 1 : 0;
}

// Writes the entries in the order given. why must point to a string, as it is set on failure
// without a test. Folders made here stay even when a later step fails.
bool writeZip(const std::vector<ZipEntry> &entries, const QString &output, const Progress &progress, QString *why)
{
    const QFileInfo info(output);
    if (!QDir().mkpath(info.absolutePath())) {
        *why = QStringLiteral("cannot make the folder %1").arg(info.absolutePath());
        return false;
    }
    // In the output's own folder, so the final rename stays within one file system. The random
    // number is padded to eight hex digits: 0x1a2b for book.epub gives ".book.epub.00001a2b.part".
    const QString temporary =
        info.absolutePath() % QStringLiteral("/.") % info.fileName()
        % QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QByteArray temporaryName = QFile::encodeName(temporary);
    int code = 0;
    // ZIP_EXCL refuses a file that already exists, so another conversion's temporary file is not
    // taken over.
    zip_t *archive = zip_open(temporaryName.constData(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) {
        *why = QStringLiteral("cannot write %1").arg(temporary);
        return false;
    }
    // Ends the work on an open archive: zip_discard frees it without writing, so archive must not
    // be used afterwards.
    const auto give_up = [&](const QString &reason) {
        zip_discard(archive);
        QFile::remove(temporary);
        *why = reason;
        return false;
    };
    for (const ZipEntry &entry : entries) {
        zip_source_t *source = nullptr;
        if (entry.bytes) {
            source = zip_source_buffer(archive, entry.bytes->constData(), zip_uint64_t(entry.bytes->size()), 0);
        } else {
            source = zip_source_file(archive, QFile::encodeName(entry.file).constData(), 0, -1);
        }
        if (!source)
            return give_up(QStringLiteral("cannot read %1").arg(entry.bytes ? entry.name : entry.file));
        const QByteArray name = entry.name.toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            return give_up(QStringLiteral("cannot add %1").arg(entry.name));
        }
        zip_set_file_compression(archive, zip_uint64_t(index), entry.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    ZipState state;
    state.progress = &progress;
    // Asks for a call at about every hundredth of the work. Both callbacks hold a pointer to
    // state, which therefore has to outlive zip_close.
    zip_register_progress_callback_with_state(archive, 0.01, onZipProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(archive, onZipCancel, nullptr, &state);
    // The entries are read, compressed and written here, so an unreadable picture or a full disk
    // may first show at this point.
    if (zip_close(archive) != 0) {
        // Copied before give_up, because the text from zip_strerror belongs to the archive that
        // give_up frees.
        const QString reason = state.stop ? QStringLiteral("stopped") : QString::fromUtf8(zip_strerror(archive));
        return give_up(reason);
    }
    // stop is tested again because the caller may refuse at the last progress call, when zip_close
    // can still succeed.
    if (state.stop || std::rename(temporaryName.constData(), QFile::encodeName(output).constData()) != 0) {
        QFile::remove(temporary);
        *why = state.stop ? QStringLiteral("stopped") : QStringLiteral("cannot rename %1 to %2").arg(temporary, output);
        return false;
    }
    return true;
}

} // namespace

QString escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Works on whole code points, so a character outside the basic plane is tested and kept as one
    // instead of as two surrogates.
    const QList<uint> points = text.toUcs4();
    for (uint c : points) {
        switch (c) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            if (allowedInXml(char32_t(c))) {
                const char32_t one = char32_t(c);
                out += QString::fromUcs4(&one, 1);
            }
        }
    }
    return out;
}

bool writeEpub(const Package &package, const QString &output, const Progress &progress, QString *why)
{
    static const QByteArray mimetype = "application/epub+zip";
    const QByteArray container = containerXml();
    const QByteArray opf = packageDocument(package);
    const QByteArray nav = navigationDocument(package);
    const QByteArray ncx = ncxDocument(package);

    std::vector<ZipEntry> entries;
    // Has to stay the first entry and uncompressed: the EPUB container format lets readers
    // recognise the file by these bytes at a fixed place near its start.
    entries.push_back({QStringLiteral("mimetype"), &mimetype, {}, true});
    entries.push_back({QStringLiteral("META-INF/container.xml"), &container, {}, false});
    entries.push_back({QStringLiteral("OEBPS/content.opf"), &opf, {}, false});
    entries.push_back({QStringLiteral("OEBPS/nav.xhtml"), &nav, {}, false});
    entries.push_back({QStringLiteral("OEBPS/toc.ncx"), &ncx, {}, false});
    std::set<QString> names;
    for (const Item &item : package.items) {
        // Compares the items with each other only, before anything is written. An item named like
        // a generated document, such as nav.xhtml, fails later in zip_file_add, which does not
        // replace an existing name.
        if (!names.insert(item.href).second) {
            *why = QStringLiteral("two files named %1").arg(item.href);
            return false;
        }
        // Formats such as JPEG and PNG are already compressed, so deflating them again gains
        // little; SVG is text and is deflated.
        const bool picture =
            item.mediaType.startsWith(QLatin1String("image/")) && item.mediaType != QLatin1String("image/svg+xml");
        // A file name takes precedence: bytes are used only when file is empty.
        entries.push_back(
            {QStringLiteral("OEBPS/") + item.href, item.file.isEmpty() ? &item.bytes : nullptr, item.file, picture});
    }
    return writeZip(entries, output, progress, why);
}

} // namespace bw::ebook
