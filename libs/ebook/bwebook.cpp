// The e-book library: fixed-layout EPUB of a published book folder (one pre-paginated page per
// book page, its picture from content/pages), text EPUB of a PDF (one chapter per outline entry
// or per page), and MOBI made of either by the outside converter "ebook-convert", run with an
// argument list and a time limit. Loaded at run time by path; the only exported symbols are the
// functions of bwebook.h.

#include "bwebook.h"
#include "epubpackage.h"
#include "textflow.h"

#include "platform/pdf.h"
#include "platform/tasks.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringBuilder>
#include <QTemporaryDir>
#include <QUuid>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>

// The caller looks the functions up by name after loading the library, so the names must stay
// unmangled and visible even when the rest of the library is built with hidden symbols.
#define BWEBOOK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using bw::ebook::Item;
using bw::ebook::NavPoint;
using bw::ebook::Package;

// The biggest book the MOBI generator takes: 650 MB of pictures or of MOBI file.
constexpr qint64 kMaxMobiBytes = qint64(650) * 1024 * 1024;
// How long the outside MOBI converter may take for one book.
constexpr int kConverterTimeoutMs = 60 * 60 * 1000;
// Bounds on what a book folder may describe.
constexpr int kMaxPages = 100000;
// Bounds the nesting of contents and outlines, whose entries are walked by recursion; without it a
// deeply nested input could exhaust the stack.
constexpr int kMaxNavDepth = 32;
// A data file above this size is treated as if it were not there.
constexpr qint64 kMaxDataFileBytes = 64 * 1024 * 1024;

QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}
// A path as the library uses it: absolute, so that outside tools run in their own work folders
// find it too.
QString nativePath(const char *path)
{
    // Null and empty stay empty, which the conversion functions test for as a missing argument. A
    // relative path is resolved against the current folder of the process.
    const QString decoded = path ? QFile::decodeName(path) : QString();
    return decoded.isEmpty() ? decoded : QFileInfo(decoded).absoluteFilePath();
}

// ------------------------------------------------------------------ logging

struct LibraryState
{
    // Guards the three fields below. They belong to the whole library, not to one converter, and
    // conversions may run on different threads.
    std::mutex mutex;
    bool enabled = false;
    QString logFile;
    QString generatorLogFile;
};

LibraryState &library()
{
    static LibraryState state;
    return state;
}

// QSaveFile writes to a temporary file and renames it on commit(). After a short write commit() is
// not reached, so an earlier file stays. Failures are not reported, so a log that cannot be
// written does not fail the conversion.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
        file.commit();
}

// The log of one conversion, written when it ends: the library's log while logging is on, and
// the generator log with what the outside converter printed.
class Log
{
public:
    explicit Log(const QString &what) { line(what); }
    // Writing from the destructor means that early returns and exceptions leave a log as well. The
    // settings are copied under the lock and the files written after it is released, so slow disk
    // work holds up no other thread. As they are read at the end, a change made during a
    // conversion still counts for it. Each log replaces the one before.
    ~Log()
    {
        QString logFile, generatorLogFile;
        bool enabled = false;
        {
            std::lock_guard<std::mutex> lock(library().mutex);
            enabled = library().enabled;
            logFile = library().logFile;
            generatorLogFile = library().generatorLogFile;
        }
        if (enabled)
            writeWhole(logFile, m_lines);
        // Does not depend on the logging switch, but happens only after an outside converter was
        // run, so a conversion to EPUB alone leaves the earlier generator log as it is.
        if (m_generator)
            writeWhole(generatorLogFile, m_generatorOutput);
    }
    // A copy would write the same log a second time when it is destroyed.
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    void line(const QString &text) { m_lines += text.toUtf8() + '\n'; }
    void generatorOutput(const QByteArray &output)
    {
        // Set even when the output is empty, so that the generator log is replaced after each run
        // of the converter and does not show an older one.
        m_generator = true;
        m_generatorOutput += output;
    }

private:
    QByteArray m_lines;
    QByteArray m_generatorOutput;
    bool m_generator = false;
};

// ------------------------------------------------------------------ progress

class Progress
{
public:
    // The callback may be null; report() and again() then answer true and the conversion cannot be
    // stopped.
    Progress(BWEBookProgressFn callback, void *user) : m_callback(callback), m_user(user) {}
    // Tells the caller; false when it asks to stop (and from then on).
    bool report(const QString &message, double fraction)
    {
        // Kept as a member because again() sends the same message once more. The callback gets a
        // pointer into these bytes, which the next report() replaces.
        m_message = message.toUtf8();
        m_fraction = float(std::clamp(fraction, 0.0, 1.0));
        return again();
    }
    // Tells the caller the last news again, so that it can stop a long wait.
    bool again()
    {
        // m_stopped is tested first, so the callback is not called again once it has asked to
        // stop, and later calls keep answering false.
        if (!m_stopped && m_callback && !m_callback(m_user, m_message.constData(), m_fraction))
            m_stopped = true;
        return !m_stopped;
    }
    bool stopped() const { return m_stopped; }

private:
    BWEBookProgressFn m_callback;
    void *m_user;
    QByteArray m_message;
    float m_fraction = 0;
    bool m_stopped = false;
};

// ------------------------------------------------------------------ the published book folder

struct BookInfo
{
    QString title;
    QString author;
    QString language = QStringLiteral("und"); // the viewer's language as a language tag
    bool rightToLeft = false;
    // Stays (-1, -1) when bookinfo.xml has no element to read and becomes 0 by 0 when the
    // attributes are missing; fixedLayoutPackage() replaces both by 600 by 800.
    QSize pageSize;
};

// A page can have a file but no picture: such a file still counts towards the size limit, while
// the page itself comes out blank. With both empty the page has no usable file at all.
struct BookPage
{
    QString file;    // the page's picture file, when there is one
    QString picture; // the same when it can be read as a JPEG, else empty
    QSize size;
};

// Missing, unreadable, oversized and empty files all give the same empty answer, so callers cannot
// tell them apart and treat each as absent.
QByteArray readData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDataFileBytes)
        return {};
    return file.readAll();
}

// A language tag as EPUB takes it ("en", "en-GB", "zh-Hant"); none for anything else.
std::optional<QString> languageTag(const QString &text)
{
    // Lets through letters, digits and hyphens alone, which matters because xhtml() puts the
    // language into its attributes without escaping it. "en_GB" with an underscore gives no tag.
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$"));
    const QString trimmed = text.trimmed();
    if (trimmed.size() > 64 || !tag.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

// The viewer's default language (data/languages/languages.xml) as a language tag.
std::optional<QString> viewerLanguage(const QString &bookFolder)
{
    static const std::map<QString, QString> tags{
        {QStringLiteral("eng"), QStringLiteral("en")},      {QStringLiteral("jpn"), QStringLiteral("ja")},
        {QStringLiteral("fra"), QStringLiteral("fr")},      {QStringLiteral("deu"), QStringLiteral("de")},
        {QStringLiteral("esn"), QStringLiteral("es")},      {QStringLiteral("ptg"), QStringLiteral("pt")},
        {QStringLiteral("chs"), QStringLiteral("zh-Hans")}, {QStringLiteral("cht"), QStringLiteral("zh-Hant")},
        {QStringLiteral("nld"), QStringLiteral("nl")},      {QStringLiteral("rus"), QStringLiteral("ru")},
        {QStringLiteral("arb"), QStringLiteral("ar")},      {QStringLiteral("kor"), QStringLiteral("ko")},
        {QStringLiteral("ita"), QStringLiteral("it")},      {QStringLiteral("nor"), QStringLiteral("no")},
        {QStringLiteral("heb"), QStringLiteral("he")},      {QStringLiteral("sve"), QStringLiteral("sv")},
        {QStringLiteral("den"), QStringLiteral("da")},      {QStringLiteral("hun"), QStringLiteral("hu")},
        {QStringLiteral("tur"), QStringLiteral("tr")},
    };
    QXmlStreamReader xml(readData(bookFolder + QStringLiteral("/data/languages/languages.xml")));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("language")
            || xml.attributes().value(QStringLiteral("default")) != QLatin1String("yes"))
            continue;
        // The table's keys are lower case, so the code is lowered before the search.
        const auto found = tags.find(xml.attributes().value(QStringLiteral("content")).toString().toLower());
        if (found != tags.end())
            return found->second;
        // The first entry marked as default decides. When its code is not in the table the search
        // ends, and readBookInfo() keeps "und".
        break;
    }
    return std::nullopt;
}

BookInfo readBookInfo(const QString &bookFolder)
{
    BookInfo info;
    QXmlStreamReader xml(readData(bookFolder + QStringLiteral("/data/bookinfo.xml")));
    while (!xml.atEnd()) {
        // The values are attributes of the root element, so reading stops after the first start
        // element.
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            const auto a = xml.attributes();
            info.title = a.value(QStringLiteral("title")).toString();
            info.author = a.value(QStringLiteral("author")).toString();
            info.rightToLeft = a.value(QStringLiteral("rightToLeft")) == QLatin1String("true");
            info.pageSize =
                QSize(a.value(QStringLiteral("pageWidth")).toInt(), a.value(QStringLiteral("pageHeight")).toInt());
            break;
        }
    }
    // A book without a title is named after its folder.
    if (info.title.trimmed().isEmpty())
        info.title = QFileInfo(bookFolder).fileName();
    info.language = viewerLanguage(bookFolder).value_or(info.language);
    return info;
}

// The pages of data/pages.xml in order, each with its full-size picture.
bool readPages(const QString &bookFolder, std::vector<BookPage> *pages, QString *why)
{
    // The pages are appended as they are read, so the list may be partly filled when the answer is
    // false; it counts only after true. True also promises at least one page.
    const QByteArray bytes = readData(bookFolder + QStringLiteral("/data/pages.xml"));
    if (bytes.isEmpty()) {
        *why = QStringLiteral("no data/pages.xml in %1").arg(bookFolder);
        return false;
    }
    QXmlStreamReader xml(bytes);
    // The name comes from the XML file and becomes part of a path, so separators and other special
    // characters are refused.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("page"))
            continue;
        // Tested before a page is added, so a book of exactly kMaxPages pages is still accepted.
        if (pages->size() >= std::size_t(kMaxPages)) {
            *why = QStringLiteral("too many pages");
            return false;
        }
        // The pictures are named after the page: content/thumbs/<name>.jpg and content/pages/<name>.jpg.
        const QString thumb = xml.attributes().value(QStringLiteral("thumb")).toString();
        // Keeps everything up to the last dot, without the folder: "content/thumbs/p.1.jpg" gives
        // "p.1", where baseName() would give just "p".
        const QString name = QFileInfo(thumb).completeBaseName();
        BookPage page;
        if (safeName.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..")) {
            const QString picture = bookFolder + QStringLiteral("/content/pages/") + name + QStringLiteral(".jpg");
            if (QFileInfo(picture).isFile())
                page.file = picture;
            // Looks at the start of the file without decoding the whole picture, so a file damaged
            // further on still counts as readable here.
            QImageReader reader(picture, "jpeg");
            if (!page.file.isEmpty() && reader.canRead() && reader.size().isValid() && !reader.size().isEmpty()) {
                page.picture = picture;
                page.size = reader.size();
            }
        }
        // Added even without a picture, because the contents refer to pages by their position:
        // leaving one out would shift the target of every later entry.
        pages->push_back(page);
    }
    // A parse error ends the loop as well, so it is looked for afterwards. A file cut short is
    // refused even though its first pages were read.
    if (xml.hasError()) {
        *why = QStringLiteral("data/pages.xml: %1").arg(xml.errorString());
        return false;
    }
    if (pages->empty()) {
        *why = QStringLiteral("the book has no pages");
        return false;
    }
    return true;
}

struct Entry
{
    QString title;
    // Holds the number as the file gives it: 0 when the attribute is missing or no number, and
    // possibly beyond the last page. navPoint() brings it into range.
    int page = 1; // 1-based
    std::vector<Entry> children;
};

// The book's contents (data/contents.xml), each entry with its page.
std::vector<Entry> readContents(const QString &bookFolder)
{
    std::vector<Entry> top;
    // A stack of the lists that are still open; the last one receives the next entry. The pointers
    // stay valid while lists grow, because entries are added to the innermost list alone and
    // pointers into its earlier entries have been popped by then.
    std::vector<std::vector<Entry> *> open{&top};
    // One flag for each open content element, telling its end tag whether the start tag pushed a
    // list. Without it a dropped element would close a list of one of its ancestors.
    std::vector<bool> kept;
    QXmlStreamReader xml(readData(bookFolder + QStringLiteral("/data/contents.xml")));
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("content")) {
            // The stack starts with one list, so entries on levels 1 to 32 are kept. On level 33
            // it holds 33 lists; the entry is dropped, and so is everything below it, as the stack
            // no longer grows.
            const bool keep = int(open.size()) <= kMaxNavDepth;
            kept.push_back(keep);
            if (!keep)
                continue;
            Entry entry;
            entry.title = xml.attributes().value(QStringLiteral("title")).toString();
            entry.page = xml.attributes().value(QStringLiteral("page")).toInt();
            open.back()->push_back(std::move(entry));
            // Taken after the entry was added, since adding may move the list's elements in
            // memory.
            open.push_back(&open.back()->back().children);
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("content") && !kept.empty()) {
            if (kept.back())
                open.pop_back();
            kept.pop_back();
        }
    }
    // A damaged file gives the entries read up to the error, and a missing one gives none. Neither
    // is reported as a failure, unlike in readPages().
    return top;
}

// pageCount must be at least 1, or the clamp below has no valid range; readPages() ensures that by
// refusing a book without pages. The depth of the recursion is bounded by readContents().
NavPoint navPoint(const Entry &entry, int pageCount, const std::function<QString(int)> &hrefOfPage)
{
    NavPoint point;
    point.title = entry.title;
    // In a book of 40 pages, page 0 leads to page 1 and page 99 to page 40.
    point.href = hrefOfPage(std::clamp(entry.page, 1, pageCount));
    for (const Entry &child : entry.children)
        point.children.push_back(navPoint(child, pageCount, hrefOfPage));
    return point;
}

// A version 5 UUID is a hash of the name space and the seed, so converting the same book again
// gives the same identifier. Changing the name space would change the identifier of every book
// made from then on.
QString identifierFor(const QString &seed)
{
    static const QUuid space(QStringLiteral("{6f6a0c1e-3b2d-4c55-9a57-2b1b5d0e8a41}"));
    return QStringLiteral("urn:uuid:") + QUuid::createUuidV5(space, seed).toString(QUuid::WithoutBraces);
}

// The title is escaped here, but head and body go in as they are: callers must escape the text
// they put into them.
QByteArray xhtml(const QString &language, const QString &title, const QString &head, const QString &body)
{
    return (QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"")
            % language % QStringLiteral("\" lang=\"") % language
            % QStringLiteral("\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>") % bw::ebook::escape(title)
            % QStringLiteral("</title>\n") % head % QStringLiteral("</head>\n<body>\n") % body
            % QStringLiteral("</body>\n</html>\n"))
        .toUtf8();
}

// The style sheet of a template folder; empty when it holds none.
QByteArray templateFile(const QString &folder, const QString &name)
{
    // Without this test an empty folder would turn the name into a path at the root of the file
    // system.
    if (folder.isEmpty())
        return {};
    return readData(folder + QLatin1Char('/') + name);
}

// ------------------------------------------------------------------ fixed layout

QString pageHref(int number)
{
    // Pads to at least four digits: 7 gives "page0007" and 12345 gives "page12345". The file must
    // stay one folder deep, because the pages reach their style and pictures through "../".
    return QStringLiteral("pages/page%1.xhtml").arg(number, 4, 10, QLatin1Char('0'));
}

// The fixed-layout publication of a published book folder. False with *why; *tooLarge when the
// pictures add up to more than limit bytes (limit 0: no limit).
bool fixedLayoutPackage(const QString &bookFolder, const QString &templateFolder, qint64 limit, Package *package,
                        bool *tooLarge, QString *why)
{
    std::vector<BookPage> pages;
    if (!readPages(bookFolder, &pages, why))
        return false;
    const BookInfo info = readBookInfo(bookFolder);
    // Done before anything is packed, so that a book too large fails early. It adds up page.file,
    // which includes files that could not be read as pictures.
    if (limit > 0) {
        qint64 total = 0;
        for (const BookPage &page : pages)
            if (!page.file.isEmpty())
                total += QFileInfo(page.file).size();
        if (total > limit) {
            *tooLarge = true;
            *why = QStringLiteral("the pictures take %1 bytes, more than %2").arg(total).arg(limit);
            return false;
        }
    }
    const QByteArray css = templateFile(templateFolder, QStringLiteral("fixed.css"));
    // The style sheet is required: without it the conversion ends here instead of producing pages
    // without a style.
    if (css.isEmpty()) {
        *why = QStringLiteral("no fixed.css in the template folder %1").arg(templateFolder);
        return false;
    }

    package->identifier = identifierFor(QStringLiteral("fixed\n") + QFileInfo(bookFolder).absoluteFilePath()
                                        + QLatin1Char('\n') + info.title);
    package->title = info.title;
    package->author = info.author;
    package->language = info.language;
    package->fixedLayout = true;
    package->rightToLeft = info.rightToLeft;
    package->items.push_back({QStringLiteral("style.css"), QStringLiteral("text/css"), {}, css, {}, false, {}});

    // A page without a picture keeps its place, blank, at the book's page size.
    const QSize fallback = info.pageSize.isValid() && !info.pageSize.isEmpty() ? info.pageSize : QSize(600, 800);
    const int count = int(pages.size());
    for (int i = 0; i < count; ++i) {
        const BookPage &page = pages[std::size_t(i)];
        const int number = i + 1;
        // The same size goes into the viewport and the picture element, so that the picture fills
        // its page exactly.
        const QSize size = page.picture.isEmpty() ? fallback : page.size;
        const QString picture = QStringLiteral("images/page%1.jpg").arg(number, 4, 10, QLatin1Char('0'));
        const QString label = QStringLiteral("Page %1").arg(number);
        QString body = QStringLiteral("<div class=\"page\">");
        if (!page.picture.isEmpty())
            body += QStringLiteral("<img src=\"../%1\" alt=\"%2\" width=\"%3\" height=\"%4\"/>")
                        .arg(picture, label)
                        .arg(size.width())
                        .arg(size.height());
        body += QStringLiteral("</div>\n");
        const QString head = QStringLiteral("<meta name=\"viewport\" content=\"width=%1, height=%2\"/>\n"
                                            "<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/>\n")
                                 .arg(size.width())
                                 .arg(size.height());
        // The first page stands alone, as the book's viewer shows it; then the spreads follow.
        const bool rightSide = (i % 2 == 0) != info.rightToLeft;
        // Reading left to right, page 1 (i = 0) is placed right, page 2 left and page 3 right.
        // With rightToLeft the comparison turns this round: page 1 left, page 2 right.
        Item document{pageHref(number),
                      QStringLiteral("application/xhtml+xml"),
                      {},
                      xhtml(package->language, label, head, body),
                      {},
                      true,
                      rightSide ? QStringLiteral("page-spread-right") : QStringLiteral("page-spread-left")};
        package->items.push_back(std::move(document));
        if (!page.picture.isEmpty()) {
            // Handed over as a path with empty bytes, so the pictures of a large book are not all
            // held in memory here.
            Item image{picture,
                       QStringLiteral("image/jpeg"),
                       number == 1 ? QStringLiteral("cover-image") : QString(),
                       {},
                       page.picture,
                       false,
                       {}};
            package->items.push_back(std::move(image));
            // When the first page has no readable picture, the book gets no cover; a later page
            // does not take its place.
            if (number == 1)
                package->coverHref = picture;
        }
    }

    const std::vector<Entry> contents = readContents(bookFolder);
    // Without contents each page gets a navigation entry of its own.
    if (contents.empty()) {
        for (int number = 1; number <= count; ++number)
            package->navigation.push_back({QStringLiteral("Page %1").arg(number), pageHref(number), {}});
    } else {
        for (const Entry &entry : contents)
            package->navigation.push_back(navPoint(entry, count, pageHref));
    }
    return true;
}

// ------------------------------------------------------------------ text

QString chapterHref(int number)
{
    // textPackage() builds links with this before the chapter files are added to the package, and
    // names the files with it afterwards, so both must count chapters from 1.
    return QStringLiteral("text/chapter%1.xhtml").arg(number, 4, 10, QLatin1Char('0'));
}

// A chapter file grows to about this many characters before the text goes on in the next one.
constexpr qsizetype kChapterChars = 200000;
// The cover made from the PDF's first page when the book folder has no picture of it.
constexpr int kCoverHeight = 1200;

// Lists the outline depth first, a parent before its children. An entry's position in heads is the
// number that textPackage() later looks up, so its walk over the outline must use the same order
// and the same depth bound.
void flattenOutline(const std::vector<bw::pdf::OutlineEntry> &entries, int pageCount, int depth,
                    std::vector<bw::ebook::OutlineHead> *heads)
{
    for (const auto &entry : entries) {
        // An entry that leads outside the document gets page -1 but keeps its place, since leaving
        // it out would shift the numbers of the entries after it.
        const int page = entry.pageIndex >= 0 && entry.pageIndex < pageCount ? entry.pageIndex : -1;
        heads->push_back({entry.title, page, depth + 1});
        if (depth < kMaxNavDepth)
            flattenOutline(entry.children, pageCount, depth + 1, heads);
    }
}

// The first page's picture: the published one in the book folder, else the PDF's first page
// drawn. False when there is none.
bool addCover(const QString &bookFolder, const bw::pdf::Document &pdf, Package *package)
{
    std::vector<BookPage> pages;
    QString why;
    Item cover{QStringLiteral("images/cover.jpg"),
               QStringLiteral("image/jpeg"),
               QStringLiteral("cover-image"),
               {},
               {},
               false,
               {}};
    // front() may be read because readPages() answers true only for a list that is not empty. Its
    // reason for a failure is dropped, as the PDF's first page serves instead.
    if (!bookFolder.isEmpty() && readPages(bookFolder, &pages, &why) && !pages.front().picture.isEmpty()) {
        cover.file = pages.front().picture;
    } else {
        const QRectF box = pdf.cropBox(0);
        // A quarter turn swaps width and height: the crop box describes the page before it is
        // rotated.
        const bool turned = pdf.rotation(0) == 90 || pdf.rotation(0) == 270;
        const QSizeF shown = turned ? box.size().transposed() : box.size();
        // A box without height would otherwise divide by zero below.
        if (shown.isEmpty())
            return false;
        // The height is fixed and the width follows the page's shape: 612 by 792 gives 1200 * 612
        // / 792, rounded to 927. A very narrow page still gets a width of 1.
        const QSize size(std::max(1, int(std::lround(kCoverHeight * shown.width() / shown.height()))), kCoverHeight);
        const QImage picture = pdf.render(0, size);
        // Writes straight into cover.bytes. The buffer goes out of scope before cover is moved
        // into the package.
        QBuffer buffer(&cover.bytes);
        if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPEG", 85))
            return false;
    }
    package->coverHref = cover.href;
    package->items.push_back(std::move(cover));
    return true;
}

// The text publication of a PDF: its running text (without running headers, footers and page
// numbers, paragraphs joined across pages), a chapter file for every top-level heading, headings
// and navigation from the outline or, without one, from larger type.
bool textPackage(const bw::pdf::Document &pdf, const QString &title, const QString &bookFolder,
                 const QString &templateFolder, Progress &progress, double from, double to, Package *package,
                 bool *noText, QString *why)
{
    // Checked before the pages are read, so that a wrong template folder fails at once and not
    // after a long wait.
    const QByteArray css = templateFile(templateFolder, QStringLiteral("text.css"));
    if (css.isEmpty()) {
        *why = QStringLiteral("no text.css in the template folder %1").arg(templateFolder);
        return false;
    }
    const int pageCount = pdf.pageCount();
    if (pageCount <= 0) {
        *why = QStringLiteral("the PDF has no pages");
        return false;
    }
    // The text of the whole document is collected first, because textFlow() joins paragraphs
    // across pages and needs them together.
    std::vector<bw::pdf::PageText> pages;
    pages.reserve(std::size_t(pageCount));
    for (int page = 0; page < pageCount; ++page) {
        pages.push_back(pdf.textLines(page));
        // Spreads the pages evenly over the range: with 0 to 0.8 and ten pages, the fifth reports
        // 0.4.
        if (!progress.report(QStringLiteral("Reading page %1/%2").arg(page + 1).arg(pageCount),
                             from + (to - from) * double(page + 1) / pageCount)) {
            *why = QStringLiteral("stopped");
            return false;
        }
    }
    // Pages that are pictures only (a scanned document) make no text e-book: it would hold
    // nothing but its title.
    const auto body = bw::ebook::bodyLines(pages);
    if (std::all_of(body.begin(), body.end(), [](const auto &lines) { return lines.empty(); })) {
        *noText = true;
        *why = QStringLiteral("the PDF has no text");
        return false;
    }
    const std::vector<bw::pdf::OutlineEntry> outline = pdf.outline();
    std::vector<bw::ebook::OutlineHead> heads;
    flattenOutline(outline, pageCount, 0, &heads);
    const std::vector<bw::ebook::Block> blocks = bw::ebook::textFlow(pages, heads);

    package->identifier = identifierFor(QStringLiteral("text\n") + pdf.path() + QLatin1Char('\n') + title);
    package->title = title;
    package->items.push_back({QStringLiteral("style.css"), QStringLiteral("text/css"), {}, css, {}, false, {}});
    // A first page that cannot be drawn leaves the book without a cover, not without its text.
    addCover(bookFolder, pdf, package);

    // The chapter files: a new one at each top-level heading, and when one grows long.
    struct Chapter
    {
        QString heading;
        QString body;
    };
    std::vector<Chapter> chapters;
    std::map<int, QString> hrefOfOutline;                  // outline entry -> where its heading is
    std::vector<std::pair<int, NavPoint>> headingsByLevel; // without an outline: (level, entry)
    int anchors = 0;
    for (const bw::ebook::Block &block : blocks) {
        // A top-level heading opens a new file. A long chapter is split before a paragraph but not
        // before a lower heading, so kChapterChars is a soft limit: a body of 199,990 characters,
        // markup included, still takes the next paragraph whole, and the one after that starts a
        // new file.
        const bool newFile = chapters.empty() || (block.level == 1 && !chapters.back().body.isEmpty())
                             || (block.level == 0 && chapters.back().body.size() > kChapterChars);
        if (newFile)
            chapters.push_back({});
        Chapter &chapter = chapters.back();
        if (block.level == 0) {
            chapter.body += QStringLiteral("<p>") % bw::ebook::escape(block.text) % QStringLiteral("</p>\n");
            continue;
        }
        // The counter runs through the whole book and does not start again in each file, so an id
        // is unique across the chapters.
        const QString id = QStringLiteral("h%1").arg(++anchors);
        // The current chapter is the last in the list, so the list's size is its number counted
        // from 1, the same number its file gets in the loop below.
        const QString href = chapterHref(int(chapters.size())) + QLatin1Char('#') + id;
        const QString tag = QStringLiteral("h%1").arg(block.level);
        chapter.body += QLatin1Char('<') % tag % QStringLiteral(" id=\"") % id % QStringLiteral("\">")
                        % bw::ebook::escape(block.text) % QStringLiteral("</") % tag % QStringLiteral(">\n");
        // The first heading becomes the title of the file. A file split off from a long chapter
        // may have none and then takes the book's title.
        if (chapter.heading.isEmpty())
            chapter.heading = block.text;
        // Headings that come from the outline and those found by type size are gathered apart. A
        // single match with the outline is enough for the navigation to follow the outline, and
        // headingsByLevel is then not used. If two blocks name the same entry, the later one wins.
        if (block.outlineIndex >= 0)
            hrefOfOutline[block.outlineIndex] = href;
        else
            headingsByLevel.push_back({block.level, {block.text, href, {}}});
    }
    // The navigation may link to the first chapter, so at least one must exist.
    if (chapters.empty())
        chapters.push_back({});
    const QString head = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"../style.css\"/>\n");
    for (std::size_t c = 0; c < chapters.size(); ++c) {
        Chapter &chapter = chapters[c];
        // A book without any text still opens on its title.
        if (chapter.body.isEmpty())
            chapter.body = QStringLiteral("<h1>") % bw::ebook::escape(title) % QStringLiteral("</h1>\n");
        package->items.push_back(
            {chapterHref(int(c) + 1),
             QStringLiteral("application/xhtml+xml"),
             {},
             xhtml(package->language, chapter.heading.isEmpty() ? title : chapter.heading, head, chapter.body),
             {},
             true,
             {}});
    }

    if (!hrefOfOutline.empty()) {
        // The outline as it is; an entry that leads nowhere opens where the entry before it does.
        QString lastHref = chapterHref(1);
        std::size_t index = 0;
        // Walks the outline in the order of flattenOutline(). The number is raised before the
        // children are visited, so a parent counts before them. If order or depth bound changed in
        // one of the two places alone, titles would lead to the wrong headings.
        std::function<NavPoint(const bw::pdf::OutlineEntry &, int)> point = [&](const auto &entry, int depth) {
            NavPoint p;
            p.title = entry.title.simplified();
            const auto found = hrefOfOutline.find(int(index++));
            // If entry 3 has no heading in the text, it gets the link of entry 2; when the very
            // first has none, it opens the first chapter.
            p.href = found != hrefOfOutline.end() ? found->second : lastHref;
            lastHref = p.href;
            if (depth < kMaxNavDepth)
                for (const auto &child : entry.children)
                    p.children.push_back(point(child, depth + 1));
            return p;
        };
        for (const auto &entry : outline)
            package->navigation.push_back(point(entry, 0));
    } else {
        // Headings of larger type, nested by their level.
        std::vector<std::pair<int, std::vector<NavPoint> *>> open{{0, &package->navigation}};
        for (auto &[level, entry] : headingsByLevel) {
            // Closes headings of the same or a lower rank, so that the new one lands under its
            // nearest higher heading. For levels 1, 2, 2, 1 both 2s become children of the first
            // 1, and the last 1 stands beside it. The entry with level 0 at the bottom is not
            // popped and receives the top-level headings.
            while (open.size() > 1 && open.back().first >= level)
                open.pop_back();
            open.back().second->push_back(std::move(entry));
            // The pointer is taken after the entry was added, because adding may move the list's
            // elements.
            open.push_back({level, &open.back().second->back().children});
        }
    }
    // The text before the first heading opens on the book's title.
    const bool preface = !blocks.empty() && blocks.front().level == 0;
    // Also serves a book without headings, so the navigation holds at least one entry.
    if (package->navigation.empty() || preface)
        package->navigation.insert(package->navigation.begin(), {title, chapterHref(1), {}});
    return true;
}

// ------------------------------------------------------------------ MOBI

// Makes a MOBI of the EPUB with the outside converter; progress runs from `from` to `to`.
bool makeMobi(const QString &epub, const QString &mobiTemplateFolder, const QString &output, Progress &progress,
              double from, double to, Log &log, bool *tooLarge)
{
    const std::optional<QString> converter = bw::findExecutable(QStringLiteral("ebook-convert"));
    if (!converter) {
        log.line(QStringLiteral("MOBI: the converter ebook-convert is not installed"));
        return false;
    }
    const QFileInfo out(output);
    if (!QDir().mkpath(out.absolutePath())) {
        log.line(QStringLiteral("MOBI: cannot make the folder %1").arg(out.absolutePath()));
        return false;
    }
    // The work folder lies beside the output so that the final rename stays on one file system. It
    // is removed with its contents when this function returns, whether the conversion worked or
    // not.
    QTemporaryDir work(out.absolutePath() + QStringLiteral("/.mobi-XXXXXX"));
    if (!work.isValid()) {
        log.line(QStringLiteral("MOBI: cannot make a work folder beside %1").arg(output));
        return false;
    }
    // The converter tells the wanted format from the file's extension.
    const QString made = work.filePath(QStringLiteral("book.mobi"));
    // The arguments are passed as a list and not as a command line, so paths with spaces need no
    // quoting.
    QStringList arguments{epub, made};
    const QString css = mobiTemplateFolder + QStringLiteral("/mobi.css");
    if (!mobiTemplateFolder.isEmpty() && QFileInfo(css).isFile())
        arguments << QStringLiteral("--extra-css") << css;

    // Its progress lines read "34% Running transforms on e-book...".
    static const QRegularExpression percent(QStringLiteral("^\\s*(\\d{1,3})%\\s*(.*)$"));
    bw::TaskOptions options;
    options.timeoutMs = kConverterTimeoutMs;
    options.workingDirectory = work.path();
    // Called for lines the converter prints. A line without a percentage repeats the last report,
    // so that the caller's wish to stop is asked for there too.
    options.outputLine = [&](const QByteArray &line) {
        const auto match = percent.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            return progress.again();
        // The pattern admits up to 999, hence the limit of 100. With a range of 0.4 to 1.0, "34%
        // Running transforms" reports 0.4 + 0.6 * 0.34 = 0.604.
        const double share = std::min(100, match.captured(1).toInt()) / 100.0;
        return progress.report(match.captured(2).trimmed(), from + (to - from) * share);
    };
    // Gives the caller a way to stop that does not depend on the converter printing something.
    options.keepRunning = [&] { return progress.again(); };
    log.line(QStringLiteral("MOBI: %1 %2").arg(*converter, arguments.join(QLatin1Char(' '))));
    const bw::TaskResult result = bw::runTask(*converter, arguments, options);
    // Recorded before the result is tested, since the output matters most when the converter has
    // failed.
    log.generatorOutput(result.standardOutput + result.standardError);
    if (!result.succeeded()) {
        log.line(QStringLiteral("MOBI: %1").arg(result.errorText));
        return false;
    }
    // The size of a missing file is 0, so this also catches a converter that ended well without
    // writing its file.
    const qint64 size = QFileInfo(made).size();
    if (size <= 0) {
        log.line(QStringLiteral("MOBI: the converter wrote nothing"));
        return false;
    }
    if (size > kMaxMobiBytes) {
        *tooLarge = true;
        log.line(QStringLiteral("MOBI: %1 bytes, more than %2").arg(size).arg(kMaxMobiBytes));
        return false;
    }
    // rename() replaces an existing file in one step, where QFile::rename() would refuse to. Until
    // this point an earlier MOBI under that name is untouched.
    if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(output).constData()) != 0) {
        log.line(QStringLiteral("MOBI: cannot rename %1 to %2").arg(made, output));
        return false;
    }
    return true;
}

// ------------------------------------------------------------------ the objects

struct Platform : BWEBookPlatform
{};

// The object is not used: the path holds for the whole library, whichever object it is set
// through. A null or empty path means that no log is written.
void setLogFile(BWEBookPlatform *, const char *path)
{
    std::lock_guard<std::mutex> lock(library().mutex);
    library().logFile = nativePath(path);
}

void setGeneratorLogFile(BWEBookPlatform *, const char *path)
{
    std::lock_guard<std::mutex> lock(library().mutex);
    library().generatorLogFile = nativePath(path);
}

// Extends the struct the caller sees with the fields the callback needs. The conversion functions
// cast back to this type, so they may be given only objects made by createEpub().
struct EpubConverter : BWEBookEpubConverter
{
    BWEBookProgressFn callback = nullptr;
    void *user = nullptr;
};

int32_t epubFixedLayout(BWEBookEpubConverter *self, int32_t mode, const char *bookFolder, const char *templateFolder,
                        const char *output)
{
    // No exception may pass into the caller, which uses a C interface, so whatever is thrown below
    // ends as the answer 0.
    try {
        auto *me = static_cast<EpubConverter *>(self);
        Log log(QStringLiteral("EPUB: fixed layout of %1 to %2").arg(nativePath(bookFolder), nativePath(output)));
        if (mode != BWEBOOK_FIXED_LAYOUT || nativePath(bookFolder).isEmpty() || nativePath(output).isEmpty()) {
            log.line(QStringLiteral("EPUB: bad call"));
            return 0;
        }
        Progress progress(me->callback, me->user);
        Package package;
        bool tooLarge = false;
        QString why;
        // The steps are chained so that each runs only after the one before succeeded. The limit
        // of 0 switches the size test off, so tooLarge stays false here.
        if (!progress.report(QStringLiteral("Reading the book"), 0)
            || !fixedLayoutPackage(nativePath(bookFolder), nativePath(templateFolder), 0, &package, &tooLarge, &why)
            || !bw::ebook::writeEpub(
                package, nativePath(output),
                [&](double done) { return progress.report(QStringLiteral("Writing the EPUB"), done); }, &why)) {
            // A stop is named first, because why is still empty when the very first report already
            // asked for it.
            log.line(QStringLiteral("EPUB: %1").arg(progress.stopped() ? QStringLiteral("stopped") : why));
            return 0;
        }
        // The answer is ignored: the book is already written, and a stop asked for now has nothing
        // left to end.
        progress.report(QStringLiteral("Done"), 1);
        log.line(QStringLiteral("EPUB: written"));
        return 1;
    } catch (...) {
        return 0;
    }
}

int32_t epubText(BWEBookEpubConverter *self, const char *pdfPath, const char *password, const char *bookFolder,
                 const char *epubTemplateFolder, const char *mobiTemplateFolder, const char *epubOutput,
                 const char *mobiOutput, int32_t kinds)
{
    try {
        auto *me = static_cast<EpubConverter *>(self);
        // Cleared on each call, so that the result of an earlier conversion does not remain.
        me->resultCode = 0;
        Log log(QStringLiteral("Text e-book of %1").arg(nativePath(pdfPath)));
        const bool wantEpub = kinds == BWEBOOK_KIND_EPUB || kinds == BWEBOOK_KIND_BOTH;
        const bool wantMobi = kinds == BWEBOOK_KIND_MOBI || kinds == BWEBOOK_KIND_BOTH;
        if ((!wantEpub && !wantMobi) || nativePath(pdfPath).isEmpty() || (wantEpub && nativePath(epubOutput).isEmpty())
            || (wantMobi && nativePath(mobiOutput).isEmpty())) {
            log.line(QStringLiteral("bad call"));
            return 0;
        }
        Progress progress(me->callback, me->user);
        const auto document = bw::pdf::Document::open(nativePath(pdfPath), text(password));
        if (!document) {
            log.line(QStringLiteral("cannot open the PDF %1 (missing, damaged or locked)").arg(nativePath(pdfPath)));
            return 0;
        }
        // The PDF's own title, author and language where it has them, else the book's.
        const BookInfo info = readBookInfo(nativePath(bookFolder));
        QString title = document->title().simplified();
        // Tried in order: the PDF's own title, the book's title when a book folder was given, and
        // at last the PDF's file name without its extension.
        if (title.isEmpty())
            title = nativePath(bookFolder).isEmpty() ? QString() : info.title;
        if (title.trimmed().isEmpty())
            title = QFileInfo(nativePath(pdfPath)).completeBaseName();
        Package package;
        package.author = document->author().simplified();
        if (package.author.isEmpty())
            package.author = info.author;
        package.language = languageTag(document->language()).value_or(info.language);
        QString why;
        // Progress is split by what is still to come. With a MOBI, reading runs to 0.3, writing
        // the EPUB to 0.4 and the converter to 1.0; without one, reading runs to 0.8 and writing
        // to 1.0.
        const double readShare = wantMobi ? 0.3 : 0.8;
        bool noText = false;
        if (!textPackage(*document, title, nativePath(bookFolder), nativePath(epubTemplateFolder), progress, 0,
                         readShare, &package, &noText, &why)) {
            // The result code lets the caller tell a PDF of pictures alone from other failures,
            // which leave it at 0.
            if (noText)
                me->resultCode = BWEBOOK_RESULT_NO_TEXT;
            log.line(why);
            return 0;
        }
        // The MOBI is made of an EPUB: the one asked for, or one in a work folder beside the MOBI.
        std::optional<QTemporaryDir> work;
        QString epub = nativePath(epubOutput);
        if (!wantEpub) {
            const QString folder = QFileInfo(nativePath(mobiOutput)).absolutePath();
            QDir().mkpath(folder);
            // The folder is held by a variable declared outside this block, because the EPUB in it
            // must last until makeMobi() has read it.
            work.emplace(folder + QStringLiteral("/.epub-XXXXXX"));
            if (!work->isValid()) {
                log.line(QStringLiteral("cannot make a work folder beside %1").arg(nativePath(mobiOutput)));
                return 0;
            }
            epub = work->filePath(QStringLiteral("book.epub"));
        }
        const double written = wantMobi ? 0.4 : 1.0;
        // Half of the writing, with a MOBI to follow, reports 0.3 + 0.1 * 0.5 = 0.35.
        if (!bw::ebook::writeEpub(
                package, epub,
                [&](double done) {
                    return progress.report(QStringLiteral("Writing the EPUB"),
                                           readShare + (written - readShare) * done);
                },
                &why)) {
            log.line(QStringLiteral("EPUB: %1").arg(why));
            return 0;
        }
        log.line(QStringLiteral("EPUB: written to %1").arg(epub));
        // When both kinds are asked for, the EPUB is already in its place here and stays there if
        // the MOBI fails, although the answer is then 0.
        if (wantMobi) {
            bool tooLarge = false;
            if (!makeMobi(epub, nativePath(mobiTemplateFolder), nativePath(mobiOutput), progress, written, 1.0, log,
                          &tooLarge))
                return 0;
            log.line(QStringLiteral("MOBI: written to %1").arg(nativePath(mobiOutput)));
        }
        progress.report(QStringLiteral("Done"), 1);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Each conversion copies both values when it starts, so a change made during one counts from the
// next. user is handed back to the callback unchanged.
void epubSetProgressCallback(BWEBookEpubConverter *self, BWEBookProgressFn callback, void *user)
{
    auto *me = static_cast<EpubConverter *>(self);
    me->callback = callback;
    me->user = user;
}

int32_t mobiFixedLayout(BWEBookMobiGenerator *self, int32_t mode, const char *bookFolder, const char *templateFolder,
                        const char *output)
{
    try {
        self->resultCode = 0;
        Log log(QStringLiteral("MOBI: fixed layout of %1 to %2").arg(nativePath(bookFolder), nativePath(output)));
        if (mode != BWEBOOK_FIXED_LAYOUT || nativePath(bookFolder).isEmpty() || nativePath(output).isEmpty()) {
            log.line(QStringLiteral("MOBI: bad call"));
            return 0;
        }
        // The generator's struct carries the callback itself, so no derived type and no cast are
        // needed here, unlike for the EPUB converter.
        Progress progress(self->progressCallback, self->progressUser);
        Package package;
        bool tooLarge = false;
        QString why;
        // The MOBI is made of a fixed-layout EPUB with the MOBI template's page style, written in a
        // work folder beside the output.
        if (!progress.report(QStringLiteral("Reading the book"), 0)
            || !fixedLayoutPackage(nativePath(bookFolder), nativePath(templateFolder), kMaxMobiBytes, &package,
                                   &tooLarge, &why)) {
            // Too large can show at two points: here, when the pictures alone exceed the limit and
            // the converter need not be started, and after makeMobi(), when the finished file
            // does.
            if (tooLarge)
                self->resultCode = BWEBOOK_RESULT_TOO_LARGE;
            log.line(QStringLiteral("MOBI: %1").arg(progress.stopped() ? QStringLiteral("stopped") : why));
            return 0;
        }
        const QString folder = QFileInfo(nativePath(output)).absolutePath();
        if (!QDir().mkpath(folder)) {
            log.line(QStringLiteral("MOBI: cannot make the folder %1").arg(folder));
            return 0;
        }
        // Holds the intermediate EPUB and is removed on every return from here on. makeMobi()
        // makes a second work folder of its own for the MOBI.
        QTemporaryDir work(folder + QStringLiteral("/.epub-XXXXXX"));
        if (!work.isValid()) {
            log.line(QStringLiteral("MOBI: cannot make a work folder in %1").arg(folder));
            return 0;
        }
        const QString epub = work.filePath(QStringLiteral("book.epub"));
        if (!bw::ebook::writeEpub(
                package, epub,
                [&](double done) { return progress.report(QStringLiteral("Writing the pages"), 0.3 * done); }, &why)) {
            log.line(QStringLiteral("MOBI: %1").arg(why));
            return 0;
        }
        // The converter gets the range from 0.3 on, as writing the EPUB has used the part before
        // it.
        if (!makeMobi(epub, nativePath(templateFolder), nativePath(output), progress, 0.3, 1.0, log, &tooLarge)) {
            if (tooLarge)
                self->resultCode = BWEBOOK_RESULT_TOO_LARGE;
            return 0;
        }
        progress.report(QStringLiteral("Done"), 1);
        log.line(QStringLiteral("MOBI: written"));
        return 1;
    } catch (...) {
        return 0;
    }
}

} // namespace

// Running out of memory gives null instead of an exception, which must not pass into a C caller.
// The object belongs to the caller until it is given to deleteMacPlatform().
BWEBOOK_EXPORT BWEBookPlatform *setMacPlatform(void)
{
    auto *platform = new (std::nothrow) Platform;
    if (!platform)
        return nullptr;
    platform->setLogFile = setLogFile;
    platform->setGeneratorLogFile = setGeneratorLogFile;
    return platform;
}

BWEBOOK_EXPORT void deleteMacPlatform(BWEBookPlatform *platform)
{
    // Deleted as the type it was created with, since the plain struct has no virtual destructor.
    // Null is allowed and does nothing.
    delete static_cast<Platform *>(platform);
}

// Switches the conversion log for the whole library. The switch is read when a conversion ends, so
// it also counts for one already running.
BWEBOOK_EXPORT void log_enable(uint8_t enable)
{
    std::lock_guard<std::mutex> lock(library().mutex);
    library().enabled = enable != 0;
}

// The caller owns the converter and returns it through deleteEpub(). Until a callback is set it
// runs without reports.
BWEBOOK_EXPORT BWEBookEpubConverter *createEpub(void)
{
    auto *converter = new (std::nothrow) EpubConverter;
    if (!converter)
        return nullptr;
    converter->convertFixedLayout = epubFixedLayout;
    converter->convertText = epubText;
    converter->setProgressCallback = epubSetProgressCallback;
    converter->resultCode = 0;
    return converter;
}

BWEBOOK_EXPORT void deleteEpub(BWEBookEpubConverter *converter)
{
    delete static_cast<EpubConverter *>(converter);
}

BWEBOOK_EXPORT BWEBookMobiGenerator *createMobi(void)
{
    // The braces zero the fields not set below, so a generator without a callback runs without
    // reports.
    auto *generator = new (std::nothrow) BWEBookMobiGenerator{};
    if (!generator)
        return nullptr;
    generator->convertFixedLayout = mobiFixedLayout;
    return generator;
}

BWEBOOK_EXPORT void deleteMobi(BWEBookMobiGenerator *generator)
{
    // The object was created as this very type, so no cast is needed; null does nothing.
    delete generator;
}
