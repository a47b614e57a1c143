#pragma once
// The running text of a PDF as a reader wants it: what repeats at the top and the foot of the
// pages (running headers, footers, page numbers) left out, lines joined into paragraphs across
// page breaks, and headings where the outline's entries stand on their pages (or, without an
// outline, where the type is larger than the body's).

#include "platform/pdf.h"

#include <QString>

#include <vector>

namespace bw::ebook {

// One entry of the outline, in the outline's order (depth first); level 1 for the top entries.
struct OutlineHead
{
    QString title;
    int page = -1; // -1: leads to no page of the document
    int level = 1;
};

// A paragraph (level 0) or a heading (level 1 and more) of the running text.
struct Block
{
    QString text;
    int level = 0;
    int outlineIndex = -1; // the outline entry a heading stands for, -1 for none
};

// The lines of each page that are not page furniture: page numbers, and lines at the top or the
// foot of the pages, set apart from the text by a gap, in type no larger than the body's, that
// repeat on most pages (or most pages of one side): the same words, the same words but for a
// number, or lines at the same place that share a word while the rest changes (a chapter's
// name in a running header).
std::vector<std::vector<pdf::TextLine>> bodyLines(const std::vector<pdf::PageText> &pages);

// The running text of the pages. With an outline, every entry that leads to a page becomes a
// heading there: on the line that carries its title, else at the top of the page; without one,
// lines in larger type become headings, the largest level 1.
std::vector<Block> textFlow(const std::vector<pdf::PageText> &pages, const std::vector<OutlineHead> &outline);

} // namespace bw::ebook
