#pragma once

#include "platform/files.h"
#include "platform/zip.h"
#include "publishing/bookfolder.h"
#include "publishing/export.h"

#include <QStringList>

#include <memory>

namespace bw::publish {
class MadeFolders;
class PagePictureSink;
class PagePictureSinks;

// A copy of the project's prepared folder begun while the run makes the pictures: each picture
// is copied into it as it is made (see bw::files::EarlyCopies), so that the copy step has only
// the rest to copy.
class EarlyFolderCopy
{
public:
    ~EarlyFolderCopy();
    // Begins when step's run makes page pictures: a hidden folder in stagingFolder (made with
    // its parents when missing; they go again after the run when left empty), into which the
    // run's pictures are copied as they are made, the medium ones only when withMedium. how
    // says how the copies are made.
    void begin(const BWExport *step, const QString &stagingFolder, bool withMedium,
               bw::files::FileCopies how = bw::files::FileCopies::Separate);
    // The early copies for the copy step (null when none were begun); no more pictures go
    // into them.
    std::shared_ptr<bw::files::EarlyCopies> take();
    // Drops the early copies (when left unused, their hidden folder goes).
    void drop();

private:
    std::shared_ptr<bw::files::EarlyCopies> m_early;
    std::shared_ptr<PagePictureSink> m_sink; // holding m_early too, while registered
    PagePictureSinks *m_sinks = nullptr;
    std::shared_ptr<MadeFolders> m_madeFolders;
};
} // namespace bw::publish

// Copies the project's prepared viewer folder to the published book folder
// "<destination>/<book>" and drops what only the editor's preview needs.
class BWPublishTemplateExport : public BWExport
{
    Q_OBJECT
public:
    BWPublishTemplateExport(BWProject *project, const QString &bookName, const QString &destPath, bool mobileSupport);
    static std::unique_ptr<BWPublishTemplateExport> publishTemplateExportWith(BWProject *project,
                                                                              const QString &bookName,
                                                                              const QString &destPath,
                                                                              bool mobileSupport);
    bool doExport() override;

    QString destPath() const { return m_destPath; }
    bool mobileSupport() const { return m_mobileSupport; }
    // The book folder: a run with this step builds it beside the earlier one.
    QString madeBookFolder() const override { return m_destPath; }
    bool madeBookFolderHasMediumPictures() const override { return m_mobileSupport; }
    // For a project whose working folder is thrown away after the run (the command line's
    // scratch project): the book folder's files are hard links to the working files where the
    // file systems allow, so that the pictures cost no second write. Set before the run.
    void setLinksWorkingFiles(bool link) { m_links = link; }

    // When the run makes page pictures: begins the book folder's copy of the prepared folder
    // in a hidden folder in the destination folder, into which the pictures are copied as
    // they are made.
    void beforeRun(const std::vector<std::unique_ptr<BWExport>> &steps) override;
    // Drops the early copies when they are left unused.
    void afterRun() override;

private:
    bw::files::FileCopies copies() const
    {
        return m_links ? bw::files::FileCopies::Linked : bw::files::FileCopies::Separate;
    }

    QString m_bookName;
    QString m_destPath; // the book folder
    bool m_mobileSupport;
    bool m_links = false;
    bw::publish::EarlyFolderCopy m_early;
};

// Packs the published book folder into offline/<book>.zip and, when asked, makes the
// self-running Windows book offline/<book>.exe: the player, the zip, and the player's
// length as ten zero-padded ASCII digits.
class BWPublishOfflineExport : public BWExport
{
    Q_OBJECT
public:
    BWPublishOfflineExport(BWProject *project, const QString &bookName, const QString &destPath,
                           bool createSelfExecute);
    static std::unique_ptr<BWPublishOfflineExport> publishOfflineExportWith(BWProject *project, const QString &bookName,
                                                                            const QString &destPath,
                                                                            bool createSelfExecute);
    bool doExport() override;

    // The bundle's Windows player of the running branding.
    static QString playerPath();
    // The ten-digit trailer for a player of that many bytes ("%010d").
    static QByteArray trailer(qint64 playerLength);
    // The self-running book at output as the zip's carrier: player + zip + trailer, written
    // with the zip. False with a sentence in *error when the player is missing or no program.
    static bool selfRunningCarrier(const QString &player, const QString &output, bw::zip::Carrier *carrier,
                                   QString *error);

    // When the run makes page pictures and makes afresh the book folder this step packs:
    // opens the zip's early entries (hidden files in the destination folder, which outlives
    // the book folder's replacement), into which the pictures that go into the book folder
    // are packed, in page order, as they are made, and so into the Windows book.
    void beforeRun(const std::vector<std::unique_ptr<BWExport>> &steps) override;
    // Drops the early entries when they are left unused.
    void afterRun() override;

private:
    QString bookFolder() const; // where the book folder is written
    QString zipPath() const;
    QString exePath() const;
    // The Windows book as the zip's carrier; false with *why when it cannot be made.
    bool carrier(bw::zip::Carrier *carrier, QString *why) const;

    // Unregisters the early entries' sink: no more pictures go into them.
    void stopEarlyEntries();

    QString m_bookName;
    QString m_destPath; // the destination folder, without the book name
    bool m_createSelfExecute;
    std::shared_ptr<bw::zip::EarlyEntries> m_early;
    std::shared_ptr<bw::publish::PagePictureSink> m_sink; // holding m_early too, while registered
    std::shared_ptr<bw::publish::MadeFolders> m_madeFolders;
};

// Makes offline/<book>.app: a copy of the book player application with the project's
// whole prepared viewer folder in Contents/Resources/template.
class BWPublishAppExport : public BWExport
{
    Q_OBJECT
public:
    BWPublishAppExport(BWProject *project, const QString &bookName, const QString &destPath);
    static std::unique_ptr<BWPublishAppExport> publishAppExport(BWProject *project, const QString &bookName,
                                                                const QString &destPath);
    bool doExport() override;

    // When the run makes the page pictures before this step: begins the application's copy
    // of the prepared folder in a hidden folder in the destination folder and hands it to the
    // pages step, so that the pictures are copied as they are made.
    void beforeRun(const std::vector<std::unique_ptr<BWExport>> &steps) override;
    // Drops the early copies when they are left unused.
    void afterRun() override;

private:
    QString m_bookName;
    QString m_destPath; // the destination folder, without the book name
    bw::publish::EarlyFolderCopy m_early;
};

// Writes WebSearch/page%04d.html for every page and WebSearch/summary.html into the
// published book folder: copies of index.html one folder deeper that open the viewer
// at their page and carry its text for search engines.
class BWPublishWebSearchExport : public BWExport
{
    Q_OBJECT
public:
    BWPublishWebSearchExport(BWProject *project, const QString &bookName, const QString &destPath);
    static std::unique_ptr<BWPublishWebSearchExport> publishWebSearchExport(BWProject *project, const QString &bookName,
                                                                            const QString &destPath);
    bool doExport() override;

    // The web search page of page n from the text of index.html.
    static QString pageText(const QString &index, int pageNumber, int startPage, const QString &pageContent);
    // The summary page linking the pages numbered in pageNumbers.
    static QString summaryText(const QString &bookName, const std::vector<int> &pageNumbers);

private:
    QString m_bookName;
    QString m_destPath; // the book folder
};
