#pragma once

#include "publishing/vectorexport.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class BWPage;

namespace bw::zip {
class EarlyEntries;
}
namespace bw::files {
class EarlyCopies;
}

// Describes the pages to the viewer (pages.xml), makes their pictures at three
// sizes when missing or older than their source, copies movie pages, has the
// vector pages made when asked (the vector pass it inherits), and writes the pages' text for search (search.xml).
// Pictures are made on a pool of threads, each page drawn once for its three sizes, and
// the threads read the pages' texts from the PDFs they hold open; files, counts and texts
// follow page order.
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
    // The offline zip's early entries: the pictures this run makes go into them as their
    // pages are done, in page order, under their names in the book ("content/pages/..."),
    // the medium ones only when withMedium. Null: none.
    void setEarlyZip(std::shared_ptr<bw::zip::EarlyEntries> early, bool withMedium);
    // Early copies of the prepared folder (the book folder's, the book application's): the
    // pictures this run makes are copied into them as soon as their page is done, the medium
    // ones only when withMedium. removeEarlyCopies drops them again.
    void addEarlyCopies(std::shared_ptr<bw::files::EarlyCopies> early, bool withMedium);
    void removeEarlyCopies(const bw::files::EarlyCopies *early);

private:
    QString templateFolder() const;
    // Adds the pictures of a page just made (by detail; empty: not made) to the early entries.
    void addToEarlyZip(const std::array<QString, 3> &pictures);
    // Copies the pictures of a page just made into the early copies (from a picture thread).
    void addToEarlyCopies(const std::array<QString, 3> &pictures) const;
    int m_threads = 0;
    std::shared_ptr<bw::zip::EarlyEntries> m_earlyZip;
    bool m_earlyZipMedium = false;
    std::vector<std::pair<std::shared_ptr<bw::files::EarlyCopies>, bool>> m_earlyCopies;
};
