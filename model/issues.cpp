/*
 * Reads and writes two kinds of settings records: a tree of issue nodes and a flat advertising
 * banner. A node's children are nodes of the same class, so archiving the root carries the whole
 * tree with it. Decoding overwrites each field, so constructor defaults do not survive it.
 */
#include "model/issues.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"

#include <limits>

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;

BWIssuesItem::BWIssuesItem() : m_title(QStringLiteral("issues title")), m_pageURL(QStringLiteral("issues URL"))
{}

void BWIssuesItem::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("title"), m_title);
    coder.encodeString(QStringLiteral("pageURL"), m_pageURL);
    coder.encodeList(QStringLiteral("children"), m_children);
}

void BWIssuesItem::initWithCoder(KeyedUnarchiver &coder)
{
    m_title = coder.decodeString(QStringLiteral("title"));
    m_pageURL = coder.decodeString(QStringLiteral("pageURL"));
    // A node without this key becomes a leaf with an empty list, so callers need not tell missing
    // from empty.
    m_children = coder.decodeList<BWIssuesItem>(QStringLiteral("children")).value_or(std::vector<BWIssuesItemPtr>{});
}

void BWIssuesItem::registerArchiveClass(bw::archive::ClassRegistry &registry)
{
    registry.add<BWIssuesItem>(QStringLiteral("BWIssuesItem"));
}

BWAdBanner::BWAdBanner() : m_imageFile(QStringLiteral("")), m_url(QStringLiteral(""))
{}

BWAdBannerPtr BWAdBanner::copy() const
{
    // The copy shares nothing that can be changed through it: Qt strings detach on write and the
    // duration is a plain number.
    return std::make_shared<BWAdBanner>(*this);
}

void BWAdBanner::encodeWithCoder(KeyedArchiver &coder) const
{
    coder.encodeString(QStringLiteral("imageFile"), m_imageFile);
    coder.encodeString(QStringLiteral("url"), m_url);
    coder.encodeInt(QStringLiteral("duration"), m_duration);
}

void BWAdBanner::initWithCoder(KeyedUnarchiver &coder)
{
    m_imageFile = coder.decodeString(QStringLiteral("imageFile"));
    m_url = coder.decodeString(QStringLiteral("url"));
    // Stored as a plain integer; a value no unsigned 32-bit field can hold counts as missing.
    const qint64 seconds = coder.decodeInt64(QStringLiteral("duration"), 0);
    // The range is tested in 64 bits before narrowing, which would otherwise wrap: 4294967295 is
    // kept, while 4294967296 and -1 both become 0.
    m_duration = (seconds < 0 || seconds > qint64(std::numeric_limits<quint32>::max())) ? 0 : quint32(seconds);
}

void BWAdBanner::registerArchiveClass(bw::archive::ClassRegistry &registry)
{
    registry.add<BWAdBanner>(QStringLiteral("BWAdBanner"));
}
