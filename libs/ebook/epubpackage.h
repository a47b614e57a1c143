#pragma once
// An EPUB 3 publication written as a zip: the mimetype entry first and stored, the container,
// the package document, the navigation document (and an NCX for older readers), then the
// content documents and pictures. Written to a hidden file beside the output, renamed over it
// only when complete.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace bw::ebook {

// One entry of the navigation: a label, the content document it opens (relative to the
// package folder, with an optional fragment) and the entries below it.
struct NavPoint
{
    QString title;
    QString href;
    std::vector<NavPoint> children;
};

// One file of the publication, inside the package folder.
struct Item
{
    QString href;            // "pages/page0001.xhtml", "images/page0001.jpg"
    QString mediaType;       // "application/xhtml+xml", "image/jpeg", "text/css"
    QString properties;      // manifest properties ("cover-image"), may be empty
    QByteArray bytes;        // the content, or
    QString file;            // a file on disk copied in as it is (pictures; not held in memory)
    bool inSpine = false;    // a content document in reading order
    QString spineProperties; // "page-spread-left", "page-spread-right", may be empty
};

struct Package
{
    QString identifier; // "urn:uuid:..."
    QString title;
    QString author;
    QString language = QStringLiteral("und");
    bool fixedLayout = false;
    bool rightToLeft = false;
    QString coverHref; // the cover picture's href, when there is one
    std::vector<Item> items;
    std::vector<NavPoint> navigation;
};

// Text made safe for XML content and attribute values: markup characters escaped, characters
// that XML 1.0 does not allow dropped.
QString escape(const QString &text);

// Answers false to stop.
using Progress = std::function<bool(double done)>;

// Writes the publication to output (its folder made when missing). done runs from 0 to 1 while
// the archive is written. False with a sentence in *why; nothing is then left at output but
// what was there before.
bool writeEpub(const Package &package, const QString &output, const Progress &progress, QString *why);

} // namespace bw::ebook
