#pragma once

#include "publishing/export.h"

#include "model/records.h"

class QXmlStreamWriter;

// Writes data/bookmarks.xml: one element per bookmark with its page, title and colour.
class BWFlashBookmarkExport : public BWExport
{
    Q_OBJECT
public:
    explicit BWFlashBookmarkExport(BWProject *project) : BWExport(project, 1) {}
    bool doExport() override;
};

// Writes data/contents.xml: the table of contents as nested elements.
class BWFlashContentExport : public BWExport
{
    Q_OBJECT
public:
    explicit BWFlashContentExport(BWProject *project) : BWExport(project, 1) {}
    bool doExport() override;
    // Appends the node's element, then its children's inside it.
    static void writeContent(QXmlStreamWriter &xml, const BWContent &node, int depth = 0);
};
