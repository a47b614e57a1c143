#pragma once

#include "model/page.h"
#include "model/records.h"

#include "platform/archive/coding.h"
#include "platform/color.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// A coloured tab at the edge of the book that jumps to a page.
class BWBookmark : public bw::archive::Coding
{
public:
    BWBookmark() = default;
    BWBookmark(const BWBookmark &) = delete;
    BWBookmark &operator=(const BWBookmark &) = delete;

    // A new bookmark with the defaults and this bookmark's colour; the title and
    // the page number are not copied.
    BWBookmarkPtr copy() const;

    // The tab's colour; nullopt is none.
    std::optional<bw::Color> color() const { return m_color; }
    void setColor(const std::optional<bw::Color> &color) { m_color = color; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    // 1-based number of the page.
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int number) { m_pageNumber = number; }
    // The bookmark's page, held only while the project changes its page order.
    BWPagePtr page() const { return m_page.lock(); }
    void setPage(const BWPagePtr &page) { m_page = page; }

    QString archiveClassName() const override { return QStringLiteral("BWBookmark"); }
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

private:
    std::optional<bw::Color> m_color = bw::Color::calibratedRGB(1.0, 1.0, 0.0);
    QString m_title = QStringLiteral("test");
    int m_pageNumber = 1;
    std::weak_ptr<BWPage> m_page;
};

// One entry of a PDF outline, as the contents are built from it.
struct BWOutlineEntry
{
    QString label;
    // Whether the entry has a destination at all.
    bool hasDestination = false;
    // The 0-based index of the destination's page in the entry's own document,
    // -1 when none of its pages matches.
    int destinationPageIndex = -1;
    std::vector<BWOutlineEntry> children;
};

// A node of the table of contents: a label that jumps to a page, with child nodes.
class BWContent : public bw::archive::Coding
{
public:
    BWContent() = default;
    BWContent(const BWContent &) = delete;
    BWContent &operator=(const BWContent &) = delete;

    // A node made from an outline entry and its descendants, in order. `base` is
    // the number of pages the book had before the PDF was added: the node points at
    // base + index + 1, counting PDF pages; an entry without a destination points
    // at page 1.
    static BWContentPtr withOutline(const BWOutlineEntry &entry, int basePageNumber);

    // The child nodes, in order.
    std::vector<BWContentPtr> &children() { return m_children; }
    const std::vector<BWContentPtr> &children() const { return m_children; }
    void setChildren(std::vector<BWContentPtr> children) { m_children = std::move(children); }
    // 1-based number of the page.
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int number) { m_pageNumber = number; }
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    // The node's page, held only while the project changes its page order.
    BWPagePtr page() const { return m_page.lock(); }
    void setPage(const BWPagePtr &page) { m_page = page; }

    QString archiveClassName() const override { return QStringLiteral("BWContent"); }
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

private:
    std::vector<BWContentPtr> m_children;
    int m_pageNumber = 1;
    QString m_label = QStringLiteral("New content");
    std::weak_ptr<BWPage> m_page;
};
