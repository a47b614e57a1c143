#include "textflow.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace bw::ebook {

namespace {

using pdf::PageText;
using pdf::TextLine;

// How far from the top and the foot of a page a running header or footer may stand, as a
// share of the page's height, and how many lines there it may be.
constexpr double kBand = 0.15;
constexpr int kBandLines = 3;
// The least gap (points) that sets a running header or footer apart from the text.
constexpr double kMinGap = 4;
// Type this much larger than the body's makes a heading when there is no outline.
constexpr double kHeadingScale = 1.2;
constexpr int kMaxHeadingChars = 200;

// "Page 3", "- 12 -", "3 / 40", "Page 3 of 40", "iv": a line that is nothing but a page number.
bool isPageNumber(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[-\\x{2013}\\x{2014}\\s\\[\\(]*(page|p\\.)?\\s*(\\d{1,5}|(?=[ivxlcdm])m{0,3}(cm|cd|d?c{0,3})("
                       "xc|xl|l?x{0,3})(ix|iv|v?i{0,3}))"
                       "(\\s*(of|/|de|von)\\s*\\d{1,5})?[-\\x{2013}\\x{2014}\\s\\]\\)]*$"),
        QRegularExpression::CaseInsensitiveOption);
    return number.match(text.trimmed()).hasMatch();
}

// A line's text as it repeats from page to page: numbers stand for any number.
QString repeatKey(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return text.simplified().toLower().replace(digits, QStringLiteral("#"));
}

// A title as it compares with the text of a page: letters and digits only, in lower case.
QString titleKey(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// The value most lines have, weighted by their characters, at a resolution of half a point.
double weightedMode(const std::vector<std::pair<double, int>> &values)
{
    std::map<long, long> weight;
    for (const auto &[value, count] : values)
        weight[std::lround(value * 2)] += count;
    long best = 0, bestWeight = -1;
    for (const auto &[key, w] : weight)
        if (w > bestWeight) {
            best = key;
            bestWeight = w;
        }
    return bestWeight < 0 ? 0 : best / 2.0;
}

bool endsSentence(const QString &text)
{
    static const QRegularExpression end(QStringLiteral("[.!?:;\\x{2026}][\"'\\x{201D}\\x{2019})\\]]*$"));
    return end.match(text.trimmed()).hasMatch();
}

bool similarSize(double a, double b)
{
    return std::abs(a - b) <= 0.15 * std::max(a, b);
}

// The body's measures on one page: where its lines start and end.
struct Column
{
    double left = 0;
    double right = 0;
    bool known = false;
};

struct Placed
{
    const TextLine *line;
    int page;
};

class Flow
{
public:
    Flow(const std::vector<PageText> &pages, const std::vector<OutlineHead> &outline)
        : m_outline(outline), m_body(bodyLines(pages))
    {
        measure();
    }

    std::vector<Block> run()
    {
        const std::size_t pageCount = m_body.size();
        // Per page: the headings to put before each line, and the lines a heading took.
        std::vector<std::map<int, std::vector<Block>>> before(pageCount);
        std::vector<std::set<int>> taken(pageCount);
        if (hasOutline())
            placeOutline(before, taken);
        else
            placeLargerType(before, taken);

        const Placed *previous = nullptr;
        Placed last{};
        for (std::size_t p = 0; p < pageCount; ++p) {
            const auto &lines = m_body[p];
            for (int i = 0; i <= int(lines.size()); ++i) {
                if (const auto it = before[p].find(i); it != before[p].end()) {
                    flush();
                    previous = nullptr;
                    for (const Block &heading : it->second)
                        m_blocks.push_back(heading);
                }
                if (i == int(lines.size()) || taken[p].count(i))
                    continue;
                const Placed current{&lines[std::size_t(i)], int(p)};
                if (!previous || startsParagraph(*previous, current))
                    flush();
                append(current.line->text);
                last = current;
                previous = &last;
            }
        }
        flush();
        return std::move(m_blocks);
    }

private:
    bool hasOutline() const
    {
        return std::any_of(m_outline.begin(), m_outline.end(),
                           [&](const OutlineHead &h) { return h.page >= 0 && h.page < int(m_body.size()); });
    }

    // The body's type size and line pitch over the whole document, and each page's column.
    void measure()
    {
        std::vector<std::pair<double, int>> sizes;
        for (const auto &lines : m_body)
            for (const TextLine &line : lines)
                sizes.push_back({line.size, int(line.text.size())});
        m_bodySize = weightedMode(sizes);
        std::vector<std::pair<double, int>> pitches;
        m_columns.resize(m_body.size());
        for (std::size_t p = 0; p < m_body.size(); ++p) {
            const auto &lines = m_body[p];
            Column &column = m_columns[p];
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const TextLine &line = lines[i];
                if (!similarSize(line.size, m_bodySize))
                    continue;
                if (!column.known) {
                    column = {line.bounds.left(), line.bounds.right(), true};
                } else {
                    column.left = std::min(column.left, line.bounds.left());
                    column.right = std::max(column.right, line.bounds.right());
                }
                if (i > 0 && similarSize(lines[i - 1].size, m_bodySize)) {
                    const double pitch = line.bounds.top() - lines[i - 1].bounds.top();
                    if (pitch > 0 && pitch < 3 * m_bodySize)
                        pitches.push_back({pitch, 1});
                }
            }
        }
        m_pitch = weightedMode(pitches);
    }

    // Whether `current` begins a new paragraph after `previous`.
    bool startsParagraph(const Placed &previous, const Placed &current) const
    {
        const TextLine &a = *previous.line;
        const TextLine &b = *current.line;
        if (!similarSize(a.size, b.size))
            return true;
        const double size = std::max(1.0, b.size);
        const Column &column = m_columns[std::size_t(current.page)];
        if (previous.page == current.page) {
            const double pitch = b.bounds.top() - a.bounds.top();
            const double usual = m_pitch > 0 ? m_pitch : 1.2 * size;
            // A wider gap than between the lines of a paragraph.
            if (pitch > usual * 1.3 + 1)
                return true;
            // A first line set in.
            const double indent = b.bounds.left() - a.bounds.left();
            if (pitch > 0 && indent > 0.5 * size && indent < 8 * size)
                return true;
        } else if (column.known) {
            const double indent = b.bounds.left() - column.left;
            if (indent > 0.5 * size && indent < 8 * size)
                return true;
        }
        // A short line that ends a sentence ends its paragraph.
        const Column &before = m_columns[std::size_t(previous.page)];
        if (before.known && endsSentence(a.text)) {
            const double width = before.right - before.left;
            if (width > 0 && a.bounds.right() < before.right - 0.2 * width)
                return true;
        }
        return false;
    }

    void append(const QString &text)
    {
        const QString line = text.simplified();
        if (line.isEmpty())
            return;
        if (m_paragraph.isEmpty()) {
            m_paragraph = line;
            return;
        }
        // A word cut at the end of a line is joined again.
        const QChar last = m_paragraph.back();
        const bool cut = (last == QLatin1Char('-') || last == QChar(0x00AD)) && m_paragraph.size() >= 2
                         && m_paragraph.at(m_paragraph.size() - 2).isLower() && line.front().isLower();
        if (cut) {
            m_paragraph.chop(1);
        } else if (last == QChar(0x00AD)) {
            m_paragraph.chop(1);
            m_paragraph += QLatin1Char(' ');
        } else {
            m_paragraph += QLatin1Char(' ');
        }
        m_paragraph += line;
    }

    void flush()
    {
        if (!m_paragraph.isEmpty())
            m_blocks.push_back({m_paragraph, 0, -1});
        m_paragraph.clear();
    }

    // Every outline entry that leads to a page becomes a heading on the line(s) that carry its
    // title, else at the top of its page.
    void placeOutline(std::vector<std::map<int, std::vector<Block>>> &before, std::vector<std::set<int>> &taken) const
    {
        for (std::size_t h = 0; h < m_outline.size(); ++h) {
            const OutlineHead &head = m_outline[h];
            if (head.page < 0 || head.page >= int(m_body.size()))
                continue;
            const auto &lines = m_body[std::size_t(head.page)];
            auto &used = taken[std::size_t(head.page)];
            const QString key = titleKey(head.title);
            int at = 0;
            int count = 0;
            for (int i = 0; i < int(lines.size()) && !count && !key.isEmpty(); ++i) {
                QString text;
                for (int k = 0; k < 3 && i + k < int(lines.size()) && !used.count(i + k); ++k) {
                    text += titleKey(lines[std::size_t(i + k)].text);
                    // "1.2 Evening Tides" carries the title "Evening Tides".
                    if (text.endsWith(key)
                        && std::all_of(text.begin(), text.end() - key.size(), [](QChar c) { return c.isDigit(); })) {
                        at = i;
                        count = k + 1;
                        break;
                    }
                    if (text.size() >= key.size())
                        break;
                }
            }
            for (int k = 0; k < count; ++k)
                used.insert(at + k);
            const int level = std::clamp(head.level, 1, 6);
            before[std::size_t(head.page)][at].push_back({head.title.simplified(), level, int(h)});
        }
    }

    // Lines in larger type than the body's become headings; the larger, the higher.
    void placeLargerType(std::vector<std::map<int, std::vector<Block>>> &before,
                         std::vector<std::set<int>> &taken) const
    {
        if (m_bodySize <= 0)
            return;
        const auto isHeading = [&](const TextLine &line) {
            return line.size >= kHeadingScale * m_bodySize && line.text.simplified().size() <= kMaxHeadingChars
                   && !titleKey(line.text).isEmpty();
        };
        std::set<long> sizes;
        for (const auto &lines : m_body)
            for (const TextLine &line : lines)
                if (isHeading(line))
                    sizes.insert(-std::lround(line.size * 2));
        // Sizes within a point of each other share a level.
        std::vector<double> levels;
        for (const long s : sizes) {
            const double size = -s / 2.0;
            if (levels.empty() || levels.back() - size > 1.0)
                levels.push_back(size);
        }
        const auto levelOf = [&](double size) {
            int level = 1;
            for (std::size_t i = 0; i < levels.size(); ++i)
                if (size <= levels[i] + 1.0)
                    level = int(i) + 1;
            return std::min(level, 6);
        };
        for (std::size_t p = 0; p < m_body.size(); ++p) {
            const auto &lines = m_body[p];
            for (int i = 0; i < int(lines.size()); ++i) {
                if (!isHeading(lines[std::size_t(i)]))
                    continue;
                // A heading set on several lines is one heading.
                const int level = levelOf(lines[std::size_t(i)].size);
                QString text = lines[std::size_t(i)].text.simplified();
                const int first = i;
                taken[p].insert(i);
                while (i + 1 < int(lines.size()) && isHeading(lines[std::size_t(i + 1)])
                       && levelOf(lines[std::size_t(i + 1)].size) == level
                       && lines[std::size_t(i + 1)].bounds.top() - lines[std::size_t(i)].bounds.bottom()
                              < lines[std::size_t(i)].size) {
                    ++i;
                    text += QLatin1Char(' ') + lines[std::size_t(i)].text.simplified();
                    taken[p].insert(i);
                }
                before[p][first].push_back({text, level, -1});
            }
        }
    }

    const std::vector<OutlineHead> &m_outline;
    std::vector<std::vector<TextLine>> m_body;
    std::vector<Column> m_columns;
    double m_bodySize = 0;
    double m_pitch = 0;
    std::vector<Block> m_blocks;
    QString m_paragraph;
};

} // namespace

std::vector<std::vector<TextLine>> bodyLines(const std::vector<PageText> &pages)
{
    const int pageCount = int(pages.size());
    // The lines that stand where running headers and footers stand: near the top or the foot,
    // among the first or last few lines of the page. Their index on the page, by band.
    std::vector<std::vector<std::pair<int, bool>>> edges(pages.size()); // (line, at the top)
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const PageText &page = pages[p];
        const double height = page.pageSize.height();
        std::vector<int> order(page.lines.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return page.lines[std::size_t(a)].bounds.top() < page.lines[std::size_t(b)].bounds.top();
        });
        const int n = int(order.size());
        const auto lineAt = [&](int k) -> const TextLine & { return page.lines[std::size_t(order[std::size_t(k)])]; };
        for (int k = 0; k < n; ++k) {
            const QRectF &box = lineAt(k).bounds;
            // Set apart from the text below (or above) it by more than a line's height.
            const double gap = std::max(kMinGap, lineAt(k).size);
            const bool top = k < kBandLines && height > 0 && box.bottom() <= kBand * height
                             && (k + 1 == n || lineAt(k + 1).bounds.top() - box.bottom() > gap);
            const bool foot = k >= n - kBandLines && height > 0 && box.top() >= (1 - kBand) * height
                              && (k == 0 || box.top() - lineAt(k - 1).bounds.bottom() > gap);
            if (top || foot)
                edges[p].push_back({order[std::size_t(k)], top});
        }
    }
    // On how many pages (and on which sides of the book) each text stands there.
    struct Seen
    {
        std::set<int> pages;
    };
    std::map<std::pair<QString, bool>, Seen> byKey, byText;
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const auto &[index, top] : edges[p]) {
            const QString &text = pages[p].lines[std::size_t(index)].text;
            byKey[{repeatKey(text), top}].pages.insert(int(p));
            byText[{text.simplified(), top}].pages.insert(int(p));
        }
    const auto repeats = [&](const std::set<int> &on, bool exact) {
        const int count = int(on.size());
        if (count < 2)
            return false;
        // On most pages, or on most pages of one side (left or right) of the book.
        if (2 * count >= pageCount)
            return true;
        const bool oneSide = std::all_of(on.begin(), on.end(), [&](int p) { return p % 2 == *on.begin() % 2; });
        const int sidePages = (pageCount + (*on.begin() % 2 == 0 ? 1 : 0)) / 2;
        if (oneSide && 2 * count >= sidePages)
            return true;
        // The same words at the same edge of three pages: a chapter's running header.
        return exact && count >= 3;
    };
    std::vector<std::vector<TextLine>> out(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::set<int> dropped;
        for (const auto &[index, top] : edges[p]) {
            const QString &text = pages[p].lines[std::size_t(index)].text;
            if (isPageNumber(text) || repeats(byKey[{repeatKey(text), top}].pages, false)
                || repeats(byText[{text.simplified(), top}].pages, true))
                dropped.insert(index);
        }
        for (std::size_t i = 0; i < pages[p].lines.size(); ++i)
            if (!dropped.count(int(i)) && !pages[p].lines[i].text.trimmed().isEmpty())
                out[p].push_back(pages[p].lines[i]);
    }
    return out;
}

std::vector<Block> textFlow(const std::vector<PageText> &pages, const std::vector<OutlineHead> &outline)
{
    return Flow(pages, outline).run();
}

} // namespace bw::ebook
