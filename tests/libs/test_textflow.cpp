// The running text of PDF pages: what repeats at the top and the foot of the pages is left out,
// paragraphs go on across page breaks, words cut at a line's end are joined again.
#include "textflow.h"

#include <gtest/gtest.h>

#include <functional>

using namespace bw;

namespace {

constexpr double kWidth = 600, kHeight = 800, kSize = 12, kPitch = 14;

// A line of body text on the n-th line of the body (from 100 points down), full width unless
// `right` says where it ends.
pdf::TextLine bodyLine(const QString &text, int n, double right = 540, double left = 60)
{
    return {text, QRectF(QPointF(left, 100 + n * kPitch), QPointF(right, 100 + n * kPitch + kSize)), kSize};
}

pdf::TextLine headerLine(const QString &text)
{
    return {text, QRectF(60, 30, 200, 9), 9};
}
pdf::TextLine footerLine(const QString &text)
{
    return {text, QRectF(280, 760, 40, 9), 9};
}

pdf::PageText page(std::vector<pdf::TextLine> lines)
{
    return {QSizeF(kWidth, kHeight), std::move(lines)};
}

QStringList texts(const std::vector<std::vector<pdf::TextLine>> &pages)
{
    QStringList out;
    for (const auto &lines : pages)
        for (const auto &line : lines)
            out << line.text;
    return out;
}

} // namespace

TEST(TextFlow, RunningHeadersFootersAndPageNumbersAreLeftOut)
{
    struct Case
    {
        const char *name;
        std::vector<QString> headers; // per page, "" for none
        std::vector<QString> footers;
        QStringList kept; // of the headers and footers
    };
    const Case cases[] = {
        {"page numbers in words", {"", "", "", ""}, {"Page 1", "Page 2", "Page 3", "Page 4"}, {}},
        {"dashed numbers and a title", {"Tides", "Tides", "Tides", "Tides"}, {"-1-", "-2-", "-3-", "-4-"}, {}},
        {"left and right headers",
         {"Tides", "Chapter", "Tides", "Chapter", "Tides", "Chapter"},
         {"", "", "", "", "", ""},
         {}},
        {"a lone page number", {""}, {"- 7 -"}, {}},
        {"words that differ from page to page",
         {"Once upon", "a time", "there was"},
         {"mild", "", ""},
         {"Once upon", "a time", "there was", "mild"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pdf::PageText> pages;
        for (std::size_t p = 0; p < c.headers.size(); ++p) {
            std::vector<pdf::TextLine> lines;
            if (!c.headers[p].isEmpty())
                lines.push_back(headerLine(c.headers[p]));
            // The body's first line (close under the top: only its gap to the header sets it apart).
            lines.push_back(bodyLine(QStringLiteral("Body %1").arg(p), 0));
            lines.push_back(bodyLine(QStringLiteral("and more words."), 1));
            if (!c.footers[p].isEmpty())
                lines.push_back(footerLine(c.footers[p]));
            pages.push_back(page(lines));
        }
        QStringList expected;
        for (std::size_t p = 0; p < c.headers.size(); ++p) {
            if (c.kept.contains(c.headers[p]))
                expected << c.headers[p];
            expected << QStringLiteral("Body %1").arg(p) << QStringLiteral("and more words.");
            if (c.kept.contains(c.footers[p]))
                expected << c.footers[p];
        }
        EXPECT_EQ(texts(ebook::bodyLines(pages)), expected);
    }
}

TEST(TextFlow, ParagraphsGoOnAcrossPagesAndCutWordsAreJoined)
{
    const std::vector<pdf::PageText> pages{
        page({headerLine(QStringLiteral("Tides")),
              bodyLine(QStringLiteral("The first paragraph has a word cut at the exam-"), 0),
              bodyLine(QStringLiteral("ple here and ends."), 1, 300),
              // A wider gap: a new paragraph, which the page break cuts.
              bodyLine(QStringLiteral("The second paragraph goes on"), 3), footerLine(QStringLiteral("1"))}),
        page({headerLine(QStringLiteral("Tides")), bodyLine(QStringLiteral("over the page and ends short."), 0, 300),
              // A first line set in after a short last line.
              bodyLine(QStringLiteral("The third paragraph."), 1, 300, 84), footerLine(QStringLiteral("2"))}),
    };
    const std::vector<ebook::Block> blocks = ebook::textFlow(pages, {});
    QStringList paragraphs;
    for (const auto &block : blocks) {
        EXPECT_EQ(block.level, 0);
        paragraphs << block.text;
    }
    EXPECT_EQ(paragraphs,
              QStringList({QStringLiteral("The first paragraph has a word cut at the example here and ends."),
                           QStringLiteral("The second paragraph goes on over the page and ends short."),
                           QStringLiteral("The third paragraph.")}));
}

TEST(TextFlow, OutlineEntriesBecomeHeadingsOnTheLineThatCarriesTheirTitle)
{
    // A chapter and its section on one page; the section's title carries its number.
    const std::vector<pdf::PageText> pages{page({
        {QStringLiteral("Harbour Lights"), QRectF(60, 80, 300, 20), 20},
        bodyLine(QStringLiteral("Opening words."), 1, 200),
        {QStringLiteral("1.2 Morning Tides"), QRectF(60, 140, 300, 16), 16},
        bodyLine(QStringLiteral("Section words."), 4, 200),
    })};
    const std::vector<ebook::OutlineHead> outline{{QStringLiteral("Harbour Lights"), 0, 1},
                                                  {QStringLiteral("Morning Tides"), 0, 2},
                                                  {QStringLiteral("Nowhere"), -1, 1}};
    QStringList out;
    for (const auto &block : ebook::textFlow(pages, outline))
        out << QStringLiteral("%1|%2|%3").arg(block.level).arg(block.outlineIndex).arg(block.text);
    EXPECT_EQ(out, QStringList({QStringLiteral("1|0|Harbour Lights"), QStringLiteral("0|-1|Opening words."),
                                QStringLiteral("2|1|Morning Tides"), QStringLiteral("0|-1|Section words.")}));
}

TEST(TextFlow, RunningHeadersWhosePartsChangeAreLeftOutAndTextAtOnePlaceStays)
{
    // A line at (left, top) of that type size.
    const auto at = [](const QString &text, double left, double top, double size, double right = 0) {
        return pdf::TextLine{text, QRectF(QPointF(left, top), QPointF(right > 0 ? right : left + 150, top + size)),
                             size};
    };
    struct Case
    {
        const char *name;
        // Per page, the lines before the body's two lines (headers, or the text at one place)
        // and after them (footers).
        std::function<std::vector<pdf::TextLine>(int page)> above, below;
        bool kept; // whether those lines stay in the text
    };
    const Case cases[] = {
        // The left part stays, the right part names the chapter; on one row, as LaTeX sets them.
        {"a header in two parts, the chapter's name changing",
         [&](int p) {
             return std::vector{at(QStringLiteral("The Copper Notes - running head"), 60, 40, 9),
                                at(QStringLiteral("%1 CHAPTER %1").arg(p / 2 + 1), 450, 40, 9, 540)};
         },
         [&](int p) { return std::vector{at(QStringLiteral("Page %1").arg(p + 1), 280, 760, 9)}; }, false},
        // Less than a line's height above the text, its chapter's name changing.
        {"a header close above the text",
         [&](int p) {
             return std::vector{at(QStringLiteral("The Orchard Papers Chapter %1: %2")
                                       .arg(p / 2 + 1)
                                       .arg(p < 2 ? QStringLiteral("The Old Trees") : QStringLiteral("Blossom")),
                                   60, 80, 13)};
         },
         [&](int) { return std::vector<pdf::TextLine>(); }, false},
        // Headings stand out in larger type at the top of each page: they are text.
        {"a heading at the top of every page",
         [&](int p) { return std::vector{at(QStringLiteral("Chapter %1").arg(p + 1), 60, 40, 20)}; },
         [&](int) { return std::vector<pdf::TextLine>(); }, true},
        // Lines at one place that share no word are text.
        {"words that differ at one place",
         [&](int p) {
             const QString words[] = {QStringLiteral("Once upon"), QStringLiteral("a time"),
                                      QStringLiteral("there was"), QStringLiteral("a lantern")};
             return std::vector{at(words[p], 60, 40, 12)};
         },
         [&](int) { return std::vector<pdf::TextLine>(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<pdf::PageText> pages;
        QStringList expected;
        for (int p = 0; p < 4; ++p) {
            std::vector<pdf::TextLine> lines = c.above(p);
            for (const auto &line : lines)
                if (c.kept)
                    expected << line.text;
            lines.push_back(bodyLine(QStringLiteral("Body %1 words").arg(p), 0));
            lines.push_back(bodyLine(QStringLiteral("and more words."), 1));
            expected << QStringLiteral("Body %1 words").arg(p) << QStringLiteral("and more words.");
            for (const auto &line : c.below(p)) {
                lines.push_back(line);
                if (c.kept)
                    expected << line.text;
            }
            pages.push_back(page(lines));
        }
        EXPECT_EQ(texts(ebook::bodyLines(pages)), expected);
    }
    // Pages of one line each, at one place and sharing words: each page's text...
    std::vector<pdf::PageText> pages;
    const QStringList lines{QStringLiteral("Wide spread words across two pages."),
                            QStringLiteral("Chapter two begins with tides."),
                            QStringLiteral("Section words for the summer.")};
    for (const QString &text : lines)
        pages.push_back(page({bodyLine(text, 0)}));
    // ... and a page with nothing but its number, which is left out.
    pages.push_back(page({footerLine(QStringLiteral("- 4 -"))}));
    EXPECT_EQ(texts(ebook::bodyLines(pages)), lines);
    // Pages that all read the same line, and nothing else: their text.
    const std::vector<pdf::PageText> same(3, page({bodyLine(QStringLiteral("Words of the book."), 0)}));
    EXPECT_EQ(texts(ebook::bodyLines(same)), QStringList(3, QStringLiteral("Words of the book.")));
}

TEST(TextFlow, AWordHyphenatedAcrossAPageBreakUnderARunningHeaderIsJoined)
{
    const auto header = [](int p) {
        return std::vector{pdf::TextLine{QStringLiteral("Notes"), QRectF(60, 40, 100, 9), 9},
                           pdf::TextLine{QStringLiteral("%1 CHAPTER 1").arg(p), QRectF(440, 40, 100, 9), 9}};
    };
    std::vector<pdf::TextLine> first = header(1), second = header(2), third = header(3);
    first.push_back(bodyLine(QStringLiteral("The paragraph goes on to the garden cop-"), 0));
    second.push_back(bodyLine(QStringLiteral("per forest and ends here."), 0, 300));
    second.push_back(bodyLine(QStringLiteral("The next one starts set in."), 1, 540, 84));
    third.push_back(bodyLine(QStringLiteral("And it ends."), 0, 200));
    QStringList paragraphs;
    for (const auto &block : ebook::textFlow({page(first), page(second), page(third)}, {}))
        paragraphs << block.text;
    EXPECT_EQ(paragraphs,
              QStringList({QStringLiteral("The paragraph goes on to the garden copper forest and ends here."),
                           QStringLiteral("The next one starts set in. And it ends.")}));
}
