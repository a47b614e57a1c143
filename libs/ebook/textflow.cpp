#include "textflow.h"

#include <QRegularExpression>
#include <QStringList>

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
constexpr double kBand = 0.2;
constexpr int kBandLines = 3;
// The least gap (points, and share of the larger type's height) that sets a running header or
// footer apart from the text.
constexpr double kMinGap = 4;
constexpr double kGapShare = 0.5;
// A running header whose words change from page to page stands at the same place on this
// many pages at least.
constexpr int kMinPlacePages = 3;
// Type up to this share larger than the body's is body type.
constexpr double kSizeTolerance = 0.15;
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

// A line that stands where running headers (top) and footers (foot) stand.
struct Edge
{
    int index; // on its page
    bool top;
    bool alone; // the page has no other text than the rows on this side of the gap
};

// The lines of one row of a page: side by side, such as a header's left and right parts.
struct Row
{
    std::vector<int> lines;
    double top = 0;
    double bottom = 0;
};

// The page's lines in rows, from the top down.
std::vector<Row> rowsOf(const PageText &page)
{
    std::vector<int> order(page.lines.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return page.lines[std::size_t(a)].bounds.top() < page.lines[std::size_t(b)].bounds.top();
    });
    std::vector<Row> rows;
    for (const int i : order) {
        const TextLine &line = page.lines[std::size_t(i)];
        if (line.text.trimmed().isEmpty())
            continue;
        const QRectF &box = line.bounds;
        // Side by side: the line's middle lies within the row, or the row's within the line.
        const bool beside = !rows.empty()
                            && ((box.center().y() > rows.back().top && box.center().y() < rows.back().bottom)
                                || ((rows.back().top + rows.back().bottom) / 2 > box.top()
                                    && (rows.back().top + rows.back().bottom) / 2 < box.bottom()));
        if (beside) {
            rows.back().lines.push_back(i);
            rows.back().top = std::min(rows.back().top, box.top());
            rows.back().bottom = std::max(rows.back().bottom, box.bottom());
        } else {
            rows.push_back({{i}, box.top(), box.bottom()});
        }
    }
    return rows;
}

// The lines of the few rows at the top and the foot of the page that the first gap from the
// edge sets apart from the text.
std::vector<Edge> edgeLines(const PageText &page)
{
    std::vector<Edge> out;
    const double height = page.pageSize.height();
    if (height <= 0)
        return out;
    const std::vector<Row> rows = rowsOf(page);
    const int n = int(rows.size());
    const auto rowSize = [&](const Row &row) {
        double size = 0;
        for (const int i : row.lines)
            size = std::max(size, page.lines[std::size_t(i)].size);
        return size;
    };
    // The gap that sets row k apart from row k + 1.
    const auto apart = [&](int k) {
        if (k + 1 >= n)
            return true;
        const double gap = rows[std::size_t(k + 1)].top - rows[std::size_t(k)].bottom;
        return gap > std::max(kMinGap,
                              kGapShare * std::max(rowSize(rows[std::size_t(k)]), rowSize(rows[std::size_t(k + 1)])));
    };
    // From the top: the rows down to the first gap, when all lie in the band.
    int topRows = 0;
    for (int k = 0; k < std::min(n, kBandLines) && rows[std::size_t(k)].bottom <= kBand * height; ++k)
        if (apart(k)) {
            topRows = k + 1;
            break;
        }
    // From the foot: the rows up to the first gap, when all lie in the band.
    int footRows = 0;
    for (int k = n - 1; k >= std::max(0, n - kBandLines) && rows[std::size_t(k)].top >= (1 - kBand) * height; --k)
        if (k == 0 || apart(k - 1)) {
            footRows = n - k;
            break;
        }
    // A page of a few lines, all near one edge, with one gap between them: the smaller part
    // stands apart from the text, the larger one is the text.
    if (topRows > 0 && footRows > 0 && topRows + footRows == n) {
        if (topRows > footRows)
            topRows = 0;
        else if (footRows > topRows)
            footRows = 0;
    }
    std::vector<bool> top(std::size_t(n), false), foot(std::size_t(n), false);
    for (int k = 0; k < topRows; ++k)
        top[std::size_t(k)] = true;
    for (int k = n - footRows; k < n; ++k)
        foot[std::size_t(k)] = true;
    const bool alone = topRows == n || footRows == n;
    for (int k = 0; k < n; ++k)
        if (top[std::size_t(k)] || foot[std::size_t(k)])
            for (const int i : rows[std::size_t(k)].lines)
                out.push_back({i, bool(top[std::size_t(k)]), alone});
    return out;
}

// The words of a line as its running header's parts compare: words of two letters or more in
// lower case, and "#" for a number.
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\p{L}{2,}|\\d+"));
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString found = it.next().captured();
        out << (found.front().isDigit() ? QStringLiteral("#") : found.toLower());
    }
    return out;
}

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
    std::vector<std::pair<double, int>> sizes;
    for (const PageText &page : pages)
        for (const TextLine &line : page.lines)
            sizes.push_back({line.size, int(line.text.size())});
    const double bodySize = weightedMode(sizes);

    // The lines that stand where running headers and footers stand.
    std::vector<std::vector<Edge>> edges(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p)
        edges[p] = edgeLines(pages[p]);

    // The words of each of those lines, to compare them with the lines at the same place.
    std::vector<std::vector<QStringList>> edgeWords(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const Edge &edge : edges[p])
            edgeWords[p].push_back(wordsOf(pages[p].lines[std::size_t(edge.index)].text));
    // On which pages each text stands at an edge: as it is, and with any number in it.
    // A line that is all the text of its page shows itself no running header: those that are
    // also found above or below the text of a page are.
    std::map<std::pair<QString, bool>, std::set<int>> byKey, byText;
    std::set<std::pair<QString, bool>> besideText;
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (const Edge &edge : edges[p]) {
            const QString &text = pages[p].lines[std::size_t(edge.index)].text;
            byKey[{repeatKey(text), edge.top}].insert(int(p));
            byText[{text.simplified(), edge.top}].insert(int(p));
            if (!edge.alone)
                besideText.insert({repeatKey(text), edge.top});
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
    // The pages that have a line at the same place as `line` (same edge, same height on the
    // page, type of about its size) with a word in common: a running header or footer of which
    // a part changes, such as the chapter's name or the page's number.
    const auto samePlace = [&](const TextLine &line, const QStringList &words, bool top) {
        std::set<int> on;
        const double tolerance = std::max(2.0, 0.3 * line.size);
        for (std::size_t p = 0; p < pages.size(); ++p)
            for (std::size_t e = 0; e < edges[p].size(); ++e) {
                const Edge &edge = edges[p][e];
                const TextLine &other = pages[p].lines[std::size_t(edge.index)];
                if (!edge.alone && edge.top == top && std::abs(other.bounds.top() - line.bounds.top()) <= tolerance
                    && similarSize(other.size, line.size)
                    && std::any_of(words.begin(), words.end(),
                                   [&](const QString &w) { return edgeWords[p][e].contains(w); })) {
                    on.insert(int(p));
                    break;
                }
            }
        return on;
    };
    std::vector<std::vector<TextLine>> out(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::set<int> dropped;
        for (std::size_t e = 0; e < edges[p].size(); ++e) {
            const Edge &edge = edges[p][e];
            const TextLine &line = pages[p].lines[std::size_t(edge.index)];
            const QString &text = line.text;
            // Headings stand out in larger type than the body's, running headers do not; and the
            // lines of a page that has nothing else are its text.
            const bool bodyType = bodySize <= 0 || line.size <= (1 + kSizeTolerance) * bodySize;
            if (isPageNumber(text)) {
                dropped.insert(edge.index);
            } else if (bodyType && besideText.count({repeatKey(text), edge.top})
                       && (repeats(byKey[{repeatKey(text), edge.top}], false)
                           || repeats(byText[{text.simplified(), edge.top}], true))) {
                dropped.insert(edge.index);
            } else if (bodyType && !edge.alone) {
                const std::set<int> on = samePlace(line, edgeWords[p][e], edge.top);
                if (int(on.size()) >= kMinPlacePages && repeats(on, false))
                    dropped.insert(edge.index);
            }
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
