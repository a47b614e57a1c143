#pragma once
// Two small records kept inside the book settings: a node of the issues library
// (other editions of the publication, offered by the viewer's issues button) and one
// picture of the top or right advertising bar.

#include "platform/archive/coding.h"

#include <QString>

#include <memory>
#include <vector>

class BWIssuesItem;
using BWIssuesItemPtr = std::shared_ptr<BWIssuesItem>;

// A node of the issues library: a title, the address of that issue and sub-issues.
class BWIssuesItem : public bw::archive::Coding
{
public:
    // A new node: "issues title", "issues URL", no children.
    BWIssuesItem();

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString pageURL() const { return m_pageURL; }
    void setPageURL(const QString &pageURL) { m_pageURL = pageURL; }
    // The sub-issues in order; the node owns them and hands out the list itself.
    std::vector<BWIssuesItemPtr> &children() { return m_children; }
    const std::vector<BWIssuesItemPtr> &children() const { return m_children; }
    void setChildren(std::vector<BWIssuesItemPtr> children) { m_children = std::move(children); }

    QString archiveClassName() const override { return QStringLiteral("BWIssuesItem"); }
    // Writes "title", "pageURL", "children", all as objects.
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    // Reads the three keys; a missing title or address is nil, missing children an empty list.
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

    static void registerArchiveClass(bw::archive::ClassRegistry &registry);

private:
    QString m_title;
    QString m_pageURL;
    std::vector<BWIssuesItemPtr> m_children;
};

class BWAdBanner;
using BWAdBannerPtr = std::shared_ptr<BWAdBanner>;

// One picture of an advertising bar: the picture file, the address it opens and how
// many seconds it stays in a slide show.
class BWAdBanner : public bw::archive::Coding
{
public:
    // A new banner: no picture, no address (both empty), 5 seconds.
    BWAdBanner();

    QString imageFile() const { return m_imageFile; }
    void setImageFile(const QString &imageFile) { m_imageFile = imageFile; }
    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    quint32 duration() const { return m_duration; }
    void setDuration(quint32 duration) { m_duration = duration; }

    // A separate banner with the same three values.
    BWAdBannerPtr copy() const;

    QString archiveClassName() const override { return QStringLiteral("BWAdBanner"); }
    // Writes "imageFile" and "url" as objects and "duration" as an integer.
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    // Reads the three keys without the new banner's values: nil, nil and 0 when missing.
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

    static void registerArchiveClass(bw::archive::ClassRegistry &registry);

private:
    QString m_imageFile;
    QString m_url;
    quint32 m_duration = 5;
};
