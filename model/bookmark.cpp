/*
 * Writes bookmarks and contents nodes to a keyed archive, reads them back, and builds a contents
 * tree from a PDF outline. Values are found by key, so both sides of a class must use the same key
 * strings. The page pointers are not archived; a page number stands for the page.
 */
#include "bookmark.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;

// ---- BWBookmark ------------------------------------------------------------

BWBookmarkPtr BWBookmark::copy() const
{
    auto bookmark = std::make_shared<BWBookmark>();
    bookmark->m_color = m_color;
    return bookmark;
}

void BWBookmark::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeColor(QStringLiteral("color"), m_color);
    coder.encodeString(QStringLiteral("title"), m_title);
    coder.encodeInt(QStringLiteral("pageNumber"), m_pageNumber);
}

void BWBookmark::initWithCoder(KeyedUnarchiver &coder)
{
    m_color = coder.decodeColor(QStringLiteral("color"));
    m_title = coder.decodeString(QStringLiteral("title"));
    m_pageNumber = coder.decodeInt32(QStringLiteral("pageNumber"), 0);
}

// ---- BWContent -------------------------------------------------------------

BWContentPtr BWContent::withOutline(const BWOutlineEntry &entry, int basePageNumber)
{
    auto node = std::make_shared<BWContent>();
    node->m_label = entry.label;
    // Turns a 0-based index in the PDF into a 1-based book page: with 10 pages already in the
    // book, index 0 gives 10 + 0 + 1 = 11.
    node->m_pageNumber = entry.hasDestination ? basePageNumber + entry.destinationPageIndex + 1 : 1;
    node->m_children.reserve(entry.children.size());
    for (const BWOutlineEntry &child : entry.children)
        node->m_children.push_back(withOutline(child, basePageNumber));
    return node;
}

void BWContent::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeList(QStringLiteral("children"), m_children);
    coder.encodeInt(QStringLiteral("pageNumber"), m_pageNumber);
    coder.encodeString(QStringLiteral("label"), m_label);
}

void BWContent::initWithCoder(KeyedUnarchiver &coder)
{
    // When no list can be decoded the node gets an empty one, so children read earlier do not
    // survive.
    m_children = coder.decodeList<BWContent>(QStringLiteral("children")).value_or(std::vector<BWContentPtr>{});
    m_pageNumber = coder.decodeInt32(QStringLiteral("pageNumber"), 0);
    m_label = coder.decodeString(QStringLiteral("label"));
}
