#pragma once

#include "publishing/pagepictures.h"
#include "publishing/vectorexport.h"

#include <array>
#include <vector>

class BWPage;

// Describes the pages to the viewer (pages.xml), makes their pictures at three
// sizes when missing or older than their source, copies movie pages, has the
// vector pages made when asked (the vector pass it inherits), and writes the pages' text for search (search.xml).
// Pictures are made on a pool of threads, each page drawn once for its three sizes, and
// the threads read the pages' texts from the PDFs they hold open; files, counts and texts
// follow page order. Each page's pictures made in a run are announced to the run's sinks
// (pagePictures) as soon as they are made, and again in page order.
class BWFlashPagesExport : public BWFlashVectorExport
{
    Q_OBJECT
public:
    explicit BWFlashPagesExport(BWProject *project);
    bool doExport() override;
    void sourceFiles(std::vector<BWSourceFile> &files) const override;

    bool exportPageInfo();
    bool exportImage();
    bool exportSearchInfo();
    // Whether a picture of the page is missing or older than the page's source file.
    static bool isPageNeedUpdate(const BWPage &page, const QString &picture);
    // The file a page's pictures are made from.
    static QString sourceFileOf(const BWPage &page);

    // Threads used for the pictures (0: one per core).
    void setThreadCount(int threads) { m_threads = threads; }
    // Yes: the pictures this step makes are announced to the run's sinks.
    bool makesPagePictures() const override;

private:
    QString templateFolder() const;
    // The pictures of a page just made (by detail; empty: not made), as the sinks are told them.
    std::vector<bw::publish::PagePicture> madePictures(const std::array<QString, 3> &pictures) const;
    int m_threads = 0;
};
