#include "pdf.h"

#include <poppler-qt6.h>

// Poppler's own interface: page pictures are drawn with its renderer directly.
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>
#include <splash/SplashFont.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>

#include <cstring>
#include <mutex>

namespace bw::pdf {

namespace {

// Outlines nest; a damaged or hostile file can nest them without end, or loop back.
constexpr int kMaxOutlineDepth = 64;
constexpr int kMaxOutlineEntries = 100000;
// Largest picture render() draws: each side of the whole page, and the pixels of the part.
constexpr int kMaxRenderSide = 65536;
constexpr qint64 kMaxRenderPixels = qint64(100) * 1000 * 1000;

// A destination's page as an index into this document, -1 when it leads nowhere in it.
int pageIndexOf(const Poppler::LinkDestination &destination, int pageCount)
{
    const int number = destination.pageNumber(); // 1-based, 0 when unresolved
    return number >= 1 && number <= pageCount ? number - 1 : -1;
}

OutlineEntry outlineEntry(const Poppler::OutlineItem &item, int pageCount, int depth, int &budget)
{
    --budget;
    OutlineEntry entry;
    entry.title = item.name();
    // An entry that opens another file does not lead to a page of this one.
    if (item.externalFileName().isEmpty()) {
        if (const auto destination = item.destination())
            entry.pageIndex = pageIndexOf(*destination, pageCount);
    }
    if (depth < kMaxOutlineDepth && budget > 0 && item.hasChildren()) {
        const QVector<Poppler::OutlineItem> children = item.children();
        for (const Poppler::OutlineItem &child : children) {
            if (budget <= 0)
                break;
            entry.children.push_back(outlineEntry(child, pageCount, depth + 1, budget));
        }
    }
    return entry;
}

// Poppler answers a link's area as fractions of the page as it is displayed (rotation applied),
// origin top left. Turns it back into PDF units of the unrotated page, origin bottom left of
// the crop box. cropSize is the unrotated crop box's size.
QRectF pageRectFromDisplayed(const QRectF &normalized, const QSizeF &cropSize, int rotation)
{
    const QRectF n = normalized.normalized();
    const double cw = cropSize.width();
    const double ch = cropSize.height();
    switch (rotation) {
    case 90: // displayed (dx, dy) = (uy, ux): displayed size ch x cw
        return QRectF(n.top() * cw, n.left() * ch, n.height() * cw, n.width() * ch);
    case 180: // displayed (dx, dy) = (cw - ux, uy)
        return QRectF((1.0 - n.right()) * cw, n.top() * ch, n.width() * cw, n.height() * ch);
    case 270: // displayed (dx, dy) = (ch - uy, cw - ux)
        return QRectF((1.0 - n.bottom()) * cw, (1.0 - n.right()) * ch, n.height() * cw, n.width() * ch);
    default: // displayed (dx, dy) = (ux, ch - uy)
        return QRectF(n.left() * cw, (1.0 - n.bottom()) * ch, n.width() * cw, n.height() * ch);
    }
}

int degrees(Poppler::Page::Orientation orientation)
{
    switch (orientation) {
    case Poppler::Page::Landscape:
        return 90;
    case Poppler::Page::UpsideDown:
        return 180;
    case Poppler::Page::Seascape:
        return 270;
    default:
        return 0;
    }
}

// Poppler reports every flaw of a damaged file. Those reports are not the program's log:
// they go to a category that is off unless asked for
// (QT_LOGGING_RULES="bramwick.pdf.poppler.debug=true").
Q_LOGGING_CATEGORY(lcPoppler, "bramwick.pdf.poppler", QtInfoMsg)

void popplerMessage(const QString &message, const QVariant &)
{
    qCDebug(lcPoppler).noquote() << message;
}

void quietPoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction(popplerMessage, QVariant()); });
}

void popplerCoreMessage(ErrorCategory, Goffset, const char *message)
{
    qCDebug(lcPoppler).noquote() << QString::fromUtf8(message);
}

// Poppler keeps the glyphs of a font it drew in a cache of 8 to 256 of them, the fewer the
// larger the font's glyph box: the text faces of most books get 8 or 16, so nearly every
// glyph of a page of text is drawn again by FreeType. A font's cache is widened here to hold
// the glyphs of a page (within about a megabyte per font), the same glyphs drawn once.
class GlyphCache : public SplashFont
{
public:
    // A cache entry as poppler keeps it (its layout has not changed since the cache exists).
    struct Tag
    {
        int c;
        short xFrac, yFrac;
        int mru; // valid bit (0x80000000) and the entry's rank in its set
        int x, y, w, h;
    };
    static_assert(sizeof(Tag) == 28);

    static constexpr int kWantedEntries = 512;
    static constexpr qint64 kMostBytes = 1 << 20;

    static void widen(SplashFont *font)
    {
        int &sets = font->*(&GlyphCache::cacheSets);
        const int assoc = font->*(&GlyphCache::cacheAssoc);
        const int size = font->*(&GlyphCache::glyphSize);
        if (assoc != 8 || size <= 0 || sets * assoc >= kWantedEntries)
            return;
        int wider = sets;
        while (wider * 2 * assoc <= kWantedEntries && qint64(wider) * 2 * assoc * size <= kMostBytes)
            wider *= 2;
        if (wider == sets)
            return;
        auto *glyphs = static_cast<unsigned char *>(gmallocn_checkoverflow(wider * assoc, size));
        auto *tags = static_cast<Tag *>(gmallocn_checkoverflow(wider * assoc, int(sizeof(Tag))));
        if (!glyphs || !tags) {
            gfree(glyphs);
            gfree(tags);
            return;
        }
        for (int i = 0; i < wider * assoc; ++i)
            tags[i] = Tag{0, 0, 0, i & (assoc - 1), 0, 0, 0, 0};
        unsigned char *&cache = font->*(&GlyphCache::cache);
        SplashFontCacheTag *&cacheTags = font->*(&GlyphCache::cacheTags);
        gfree(cache);
        gfree(cacheTags);
        cache = glyphs;
        cacheTags = reinterpret_cast<SplashFontCacheTag *>(tags);
        sets = wider;
    }
};

// Draws straight onto opaque paper. Poppler's renderer otherwise draws on a see-through
// page and lays it on its paper at the end, one more pass over every pixel; drawn on the
// paper itself a page takes about a seventh less time (text pages), and its picture is
// the same within two steps of rounding where shapes are see-through or antialiased.
// With onPaper off it draws poppler's own way.
//
// One device serves every page of its document: its font engine keeps the fonts it loaded
// and the glyphs it drew from page to page, and the page bitmap is drawn into again when
// the next page has the same size.
class PaperOutput : public SplashOutputDev
{
public:
    explicit PaperOutput(SplashColorPtr paper) : SplashOutputDev(splashModeXBGR8, 4, false, paper) {}

    // How the next page is drawn; also forgets whether a page was blended.
    void setOnPaper(bool onPaper)
    {
        m_onPaper = onPaper;
        m_blended = false;
    }

    // Whether a mark was blended in a mode other than normal: such a mode mixes a mark
    // with what lies under it, where the see-through page has nothing but the paper has
    // white, so the page is to be drawn poppler's way.
    bool blended() const { return m_blended; }

    void startPage(int pageNumber, GfxState *state, XRef *xref) override
    {
        SplashOutputDev::startPage(pageNumber, state, xref);
        // The page is cleared to the paper's colour but see-through: it is made opaque.
        SplashBitmap *bitmap = getBitmap();
        if (m_onPaper && bitmap && bitmap->getAlphaPtr())
            std::memset(bitmap->getAlphaPtr(), 255, size_t(bitmap->getWidth()) * size_t(bitmap->getHeight()));
    }

    // Drawn on the paper, nothing is left to lay on it.
    void endPage() override
    {
        if (!m_onPaper)
            SplashOutputDev::endPage();
    }

    void drawChar(GfxState *state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode *u, int uLen) override
    {
        SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        // The font is chosen on the first glyph drawn with it.
        if (SplashFont *font = getCurrentFont())
            GlyphCache::widen(font);
    }

    void updateBlendMode(GfxState *state) override
    {
        SplashOutputDev::updateBlendMode(state);
        if (state->getBlendMode() != gfxBlendNormal)
            m_blended = true;
    }

private:
    bool m_onPaper = true;
    bool m_blended = false;
};

// The page bitmap under a picture handed out. The device draws into that bitmap again
// once the picture is gone; a page drawn while the picture still lives takes the bitmap
// away from the device first and leaves it to the picture, which frees it when it goes.
struct PictureLease
{
    std::mutex mutex;
    bool released = false;                // the picture is gone
    std::unique_ptr<SplashBitmap> bitmap; // the bitmap, once left to the picture
};

void releasePicture(void *info)
{
    auto *lease = static_cast<std::shared_ptr<PictureLease> *>(info);
    {
        std::lock_guard<std::mutex> lock((*lease)->mutex);
        (*lease)->released = true;
        (*lease)->bitmap.reset();
    }
    delete lease;
}

// Pictures larger than this many pixels keep no bitmap in the device after they are drawn:
// a document that once drew a huge part does not hold its memory.
constexpr qint64 kKeptBitmapPixels = qint64(32) * 1024 * 1024;

} // namespace

struct Document::Private
{
    QString path;
    QString password;
    std::unique_ptr<Poppler::Document> doc;
    // The same file opened through poppler's own interface for drawing, on the first
    // picture asked for; null when it cannot be (the Qt interface then draws).
    std::unique_ptr<GlobalParamsIniter> coreParams;
    std::unique_ptr<PDFDoc> core;
    bool coreTried = false;
    // The drawing device, made with the first picture, its antialiasing as `outputSmooth`.
    std::unique_ptr<PaperOutput> output;
    bool outputSmooth = true;
    // The last picture handed out, while its bitmap may still be the device's.
    std::shared_ptr<PictureLease> lease;
    // Poppler documents are not safe for concurrent use: every call below holds this. Pages
    // rendered in parallel need one Document per thread (separate documents share nothing).
    mutable QMutex mutex;

    ~Private()
    {
        reclaimBitmap();
        output.reset();
    }

    // The device may draw into its bitmap again: a picture still living keeps the bitmap.
    void reclaimBitmap()
    {
        if (!lease)
            return;
        {
            std::lock_guard<std::mutex> lock(lease->mutex);
            if (!lease->released && output)
                lease->bitmap.reset(output->takeBitmap());
        }
        lease.reset();
    }

    // The part `area` of page `number` (from 1) drawn at the resolution given, on white
    // paper (poppler's own way with onPaper off); a null image when poppler answers a
    // picture of another size. *blended tells whether a mark was blended in a mode other
    // than normal. The picture lies in the device's bitmap (see PictureLease).
    QImage draw(PDFDoc *core, int number, double xres, double yres, const QRect &area, bool smooth, bool onPaper,
                bool *blended)
    {
        reclaimBitmap();
        if (!output || outputSmooth != smooth) {
            output.reset();
            SplashColor paper = {255, 255, 255, 255};
            output = std::make_unique<PaperOutput>(paper);
            // The font engine takes its antialiasing when the document starts.
            output->setFontAntialias(smooth);
            output->setVectorAntialias(smooth);
            output->startDoc(core);
            outputSmooth = smooth;
        }
        output->setOnPaper(onPaper);
        // Poppler turns the page by its own rotation; only the part asked for is drawn.
        core->displayPageSlice(output.get(), number, xres, yres, 0, false, true, false, area.x(), area.y(),
                               area.width(), area.height(), nullptr, nullptr, nullptr, nullptr, true);
        if (blended)
            *blended = output->blended();
        SplashBitmap *bitmap = output->getBitmap();
        if (!bitmap || bitmap->getWidth() != area.width() || bitmap->getHeight() != area.height()
            || bitmap->getRowSize() < area.width() * 4 || !bitmap->getDataPtr())
            return {};
        lease = std::make_shared<PictureLease>();
        // Blue, green, red and an opaque byte: Qt's 32-bit RGB on a little-endian machine.
        QImage picture(bitmap->getDataPtr(), area.width(), area.height(), bitmap->getRowSize(), QImage::Format_RGB32,
                       releasePicture, new std::shared_ptr<PictureLease>(lease));
        if (qint64(area.width()) * area.height() > kKeptBitmapPixels)
            reclaimBitmap();
        return picture;
    }

    PDFDoc *coreDocument()
    {
        if (!coreTried) {
            coreTried = true;
            coreParams = std::make_unique<GlobalParamsIniter>(popplerCoreMessage);
            const QByteArray pw = password.toUtf8();
            std::optional<GooString> secret;
            if (!pw.isEmpty())
                secret.emplace(pw.constData(), pw.size());
            auto opened = std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(path).constData()),
                                                   secret, secret);
            if (opened->isOk() && opened->getNumPages() == doc->numPages())
                core = std::move(opened);
        }
        return core.get();
    }

    std::unique_ptr<Poppler::Page> page(int index) const
    {
        if (index < 0 || index >= doc->numPages())
            return nullptr;
        return doc->page(index);
    }
};

Document::Document() : d(std::make_unique<Private>())
{}

Document::~Document() = default;

std::shared_ptr<Document> Document::open(const QString &path, const QString &password)
{
    return open(path, password, nullptr);
}

std::shared_ptr<Document> Document::open(const QString &path, const QString &password, OpenError *error)
{
    const auto failed = [error](OpenError why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (error)
        *error = OpenError::None;
    quietPoppler();
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return failed(OpenError::CannotRead);
    const QByteArray pw = password.toUtf8();
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path, pw, pw);
    if (!doc)
        return failed(OpenError::Damaged);
    if (doc->isLocked())
        return failed(OpenError::PasswordNeeded);
    std::shared_ptr<Document> out(new Document);
    out->d->path = path;
    out->d->password = password;
    out->d->doc = std::move(doc);
    return out;
}

QString Document::path() const
{
    return d->path;
}

QString Document::password() const
{
    return d->password;
}

int Document::pageCount() const
{
    QMutexLocker lock(&d->mutex);
    return d->doc->numPages();
}

QRectF Document::cropBox(int index) const
{
    QMutexLocker lock(&d->mutex);
    const auto page = d->page(index);
    if (!page)
        return {};
    // Poppler answers the crop box's size as displayed, that is with the rotation applied;
    // turn it back for pages on their side.
    const QSizeF size = page->pageSizeF();
    const bool turned =
        page->orientation() == Poppler::Page::Landscape || page->orientation() == Poppler::Page::Seascape;
    return QRectF(0, 0, turned ? size.height() : size.width(), turned ? size.width() : size.height());
}

int Document::rotation(int index) const
{
    QMutexLocker lock(&d->mutex);
    const auto page = d->page(index);
    return page ? degrees(page->orientation()) : 0;
}

QString Document::text(int index) const
{
    QMutexLocker lock(&d->mutex);
    const auto page = d->page(index);
    return page ? page->text(QRectF()) : QString();
}

PageText Document::textLines(int index) const
{
    QMutexLocker lock(&d->mutex);
    PageText out;
    const auto page = d->page(index);
    if (!page)
        return out;
    out.pageSize = page->pageSizeF();
    // Poppler gives the words in reading order; a word's next word is the one after it on its line.
    const std::vector<std::unique_ptr<Poppler::TextBox>> words = page->textList();
    const Poppler::TextBox *previous = nullptr;
    for (const auto &word : words) {
        const QRectF box = word->boundingBox().normalized();
        if (!previous || previous->nextWord() != word.get()) {
            out.lines.push_back({word->text(), box, box.height()});
        } else {
            TextLine &line = out.lines.back();
            if (previous->hasSpaceAfter())
                line.text += QLatin1Char(' ');
            line.text += word->text();
            line.bounds |= box;
            line.size = std::max(line.size, box.height());
        }
        previous = word.get();
    }
    return out;
}

QString Document::author() const
{
    QMutexLocker lock(&d->mutex);
    return d->doc->author();
}

QString Document::language() const
{
    QMutexLocker lock(&d->mutex);
    PDFDoc *core = d->coreDocument();
    if (!core || !core->getXRef())
        return {};
    const Object catalog = core->getXRef()->getCatalog();
    if (!catalog.isDict())
        return {};
    const Object lang = catalog.getDict()->lookup("Lang");
    if (!lang.isString())
        return {};
    // A text string: UTF-16 after a byte order mark, else one byte a character.
    const std::string &bytes = lang.getString()->toStr();
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xfe
        && static_cast<unsigned char>(bytes[1]) == 0xff) {
        QString text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text +=
                QChar(char16_t((static_cast<unsigned char>(bytes[i]) << 8) | static_cast<unsigned char>(bytes[i + 1])));
        return text.trimmed();
    }
    return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())).trimmed();
}

QString Document::title() const
{
    QMutexLocker lock(&d->mutex);
    return d->doc->title();
}

std::vector<OutlineEntry> Document::outline() const
{
    QMutexLocker lock(&d->mutex);
    const int pageCount = d->doc->numPages();
    const QVector<Poppler::OutlineItem> items = d->doc->outline();
    std::vector<OutlineEntry> out;
    int budget = kMaxOutlineEntries;
    for (const Poppler::OutlineItem &item : items) {
        if (budget <= 0)
            break;
        out.push_back(outlineEntry(item, pageCount, 0, budget));
    }
    return out;
}

std::vector<Link> Document::links(int index) const
{
    QMutexLocker lock(&d->mutex);
    const auto page = d->page(index);
    if (!page)
        return {};
    const int pageCount = d->doc->numPages();
    const int turn = degrees(page->orientation());
    const QSizeF shown = page->pageSizeF();
    const QSizeF crop = turn == 90 || turn == 270 ? shown.transposed() : shown;

    std::vector<Link> out;
    for (const std::unique_ptr<Poppler::Link> &link : page->links()) {
        if (!link)
            continue;
        Link entry;
        entry.bounds = pageRectFromDisplayed(link->linkArea(), crop, turn);
        switch (link->linkType()) {
        case Poppler::Link::Goto: {
            const auto *go = static_cast<const Poppler::LinkGoto *>(link.get());
            // A go-to into another file has no page here.
            if (!go->isExternal())
                entry.pageIndex = pageIndexOf(go->destination(), pageCount);
            break;
        }
        case Poppler::Link::Browse:
            entry.uri = static_cast<const Poppler::LinkBrowse *>(link.get())->url();
            break;
        default:
            break;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

namespace {

// Whether every pixel of a 32-bit picture with alpha is fully opaque.
bool isOpaque(const QImage &image)
{
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        quint32 all = 0xFFFFFFFFu;
        for (int x = 0; x < width; ++x)
            all &= line[x];
        if ((all >> 24) != 0xFFu)
            return false;
    }
    return true;
}

} // namespace

QImage Document::render(int index, const QSize &size, const QRect &part, bool smooth) const
{
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxRenderSide || size.height() > kMaxRenderSide)
        return {};
    const QRect whole(QPoint(0, 0), size);
    const QRect area = part.isEmpty() ? whole : part.intersected(whole);
    if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxRenderPixels)
        return {};

    QImage drawn;
    {
        QMutexLocker lock(&d->mutex);
        auto page = d->page(index);
        if (!page)
            return {};
        const QSizeF points = page->pageSizeF(); // as displayed: the rotation is applied
        if (!(points.width() > 0) || !(points.height() > 0))
            return {};
        const double xres = size.width() * 72.0 / points.width();
        const double yres = size.height() * 72.0 / points.height();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        if (PDFDoc *core = d->coreDocument()) {
            bool blended = false;
            QImage image = d->draw(core, index + 1, xres, yres, area, smooth, true, &blended);
            if (blended) {
                // Dropped first, so that the page is drawn again into the same bitmap.
                image = QImage();
                image = d->draw(core, index + 1, xres, yres, area, smooth, false, nullptr);
            }
            if (!image.isNull())
                return image;
        }
#endif
        d->doc->setPaperColor(Qt::white);
        d->doc->setRenderHint(Poppler::Document::IgnorePaperColor, false);
        d->doc->setRenderHint(Poppler::Document::Antialiasing, smooth);
        d->doc->setRenderHint(Poppler::Document::TextAntialiasing, smooth);
        // Poppler turns the page by its own rotation; only the part asked for is drawn.
        drawn = page->renderToImage(xres, yres, area.x(), area.y(), area.width(), area.height());
        page.reset();
    }
    if (drawn.isNull())
        return {};
    if (drawn.size() == area.size() && !drawn.hasAlphaChannel())
        return drawn.format() == QImage::Format_RGB32 ? drawn : drawn.convertToFormat(QImage::Format_RGB32);
    // A page drawn on its paper is opaque though its picture has an alpha channel: on white
    // it would come out the same, so it is taken as it is.
    if (drawn.size() == area.size() && isOpaque(drawn) && drawn.reinterpretAsFormat(QImage::Format_RGB32))
        return drawn;

    // Anything see-through ends up on white paper, at exactly the size asked for.
    QImage out(area.size(), QImage::Format_RGB32);
    if (out.isNull())
        return {};
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(QPoint(0, 0), drawn);
    painter.end();
    return out;
}

} // namespace bw::pdf
