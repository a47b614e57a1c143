#pragma once

#include "model/docsource.h"
#include "model/page.h"
#include "model/records.h"
#include "model/storedpaths.h"

#include "platform/notifications.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

// The book project: imported sources, pages in book order, page objects, bookmarks,
// contents, title and book settings, and the project folder that holds the copies
// of imported files and the working folders of publishing.
//
// Lists are handed out by reference; callers that change them directly announce
// the change with listChanged() when views must follow.
class BWProject : public QObject
{
    Q_OBJECT
public:
    // Which list changed, for listAboutToChange/listChanged.
    enum class List { Docs, Pages, Links, Buttons, Videos, Audios, Gallerys, Bookmarks, Contents, PageCount };
    Q_ENUM(List)

    BWProject();
    ~BWProject() override;

    // The untitled project folder of the running program's branding.
    static QString pathForUntitleProject();

    std::vector<BWDocSourcePtr> &docs() { return m_docs; }
    std::vector<BWPagePtr> &pages() { return m_pages; }
    std::vector<BWLinkPtr> &links() { return m_links; }
    std::vector<BWButtonPtr> &buttons() { return m_buttons; }
    std::vector<BWVideoPtr> &videos() { return m_videos; }
    std::vector<BWAudioPtr> &audios() { return m_audios; }
    std::vector<BWGalleryPtr> &gallerys() { return m_gallerys; }
    std::vector<BWBookmarkPtr> &bookmarks() { return m_bookmarks; }
    std::vector<BWContentPtr> &contents() { return m_contents; }
    const std::vector<BWPagePtr> &pages() const { return m_pages; }

    // The project folder (absolute path).
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    QString title() const { return m_title; }
    // Announces a change with titleChanged.
    void setTitle(const QString &title);
    int pageCount() const { return m_pageCount; }
    void setPageCount(int count);
    bool isChanged() const { return m_isChanged; }
    // Announces a change with isChangedChanged.
    void setIsChanged(bool changed);
    bool isSinglePackage() const { return m_isSinglePackage; }
    void setIsSinglePackage(bool package) { m_isSinglePackage = package; }

    // The page at a 0-based index, or nullptr.
    BWPagePtr pageAt(int index) const;
    // The 0-based index of a page in the book, or -1.
    int indexOfPage(const BWPage *page) const;
    // The first page of a document whose PDF page index is 0, or nullptr.
    BWPagePtr firstPage(const BWDocSource *source) const;

    // Adds a file as pages, chosen by its extension in any case: "pdf" a PDF, "swf" and
    // "flv" a movie, anything else a picture. False, with *error set, when nothing was added.
    bool addDoc(const QString &path, QString *error = nullptr);
    // One picture page; the picture is copied into the assets folder.
    bool addImage(const QString &path, QString *error = nullptr);
    // One movie page, shown as a picture rendered from the movie into the assets folder.
    bool addFlash(const QString &path, QString *error = nullptr);
    // One page per PDF page (a wide later page as two halves), its links and outline.
    bool addPDF(const QString &path, QString *error = nullptr);
    // Replaces the book's PDF (and, when asked, its links and contents) by another.
    void switchPDF(const QString &path, bool importLinks, bool importContent);
    // Imports the link annotations of a PDF page as links (when the settings ask for it).
    void parsePageElement(const BWPagePtr &page);
    // The first page made from that page of that document, or nullptr.
    BWPagePtr findPageBy(const bw::pdf::Document *document, int pageIndex) const;

    // Appends a page object to the list of its kind; sets isChanged.
    void addEntity(const BWEntityPtr &entity);

    // Removes a page and every page object, bookmark and contents node bound to it.
    void removePage(const BWPagePtr &page);
    // Removes from the node's direct children every child bound to the page.
    static void removeContent(BWContent &node, const BWPage *page);

    // Binds every page object, bookmark and contents node to its page; posts "BeginUpdatePageOrder".
    void beginUpdatePageOrder();
    // Renumbers pages and everything bound to them; posts "EndUpdatePageOrder"; clears the template.
    void endUpdatePageOrder();

    // Deletes <path>/template and makes sure <path>/assets exists.
    void clearTemplate();
    // Deletes <path>/assets and creates it again, empty.
    void clearAssets();
    // Deletes every file below <path>/assets that no record names; nothing after a read
    // that failed, since then the records do not account for the files.
    void clearNotUsingAssets();
    // Whether a file of that name is named by any record.
    bool isAssetsUsing(const QString &file) const;
    static bool isAssetsUsing(const QString &file, const BWEntity &entity);

    // The book settings (never null).
    std::shared_ptr<BWProjectConfig> config() const { return m_config; }
    void setConfig(std::shared_ptr<BWProjectConfig> config);
    // The global settings file: "<Application Support>/<product>/project.config" (folder created).
    static QString pathForConfig();
    // Writes the settings as the root object of a binary keyed archive at the path; false,
    // with the system's reason in *error (when given) and the file as it was, on failure.
    bool saveConfigWithFile(const QString &path, QString *error = nullptr) const;
    // Reads the settings from the path; falls back to the bundle's "Default.bwcfg", then to built-in defaults.
    void loadConfigWithFile(const QString &path);
    // Writes the global file and, when path is set, "<path>/project.config"; false, with the
    // reason of the first that could not be written in *error (when given), when either failed.
    bool saveConfig(QString *error = nullptr) const;
    // saveConfig(), telling the user through the ui when the settings could not be written.
    bool saveConfigOrAlert() const;
    // Reads the global file (with the fall-backs).
    void loadConfig();

    // Writes the project archive (XML keyed archive) at the path, to a temporary file
    // synced and then renamed, and then the settings to "<path>/project.config". False,
    // with the system's reason in *error (when given), when either could not be written;
    // the project then stays changed and a file that could not be written is as it was.
    bool writeToURL(const QString &archivePath, QString *error = nullptr);
    // Reads the project archive at the path into this project, which must be the
    // current one. The project folder becomes the archive's path without extension.
    // A missing or damaged archive, or one that cannot be read whole (a record of no
    // known class, a reference to nothing, a value of another form), leaves the project
    // empty and answers false; for the last, *lost (when given) says what was not read.
    bool readFromURL(const QString &archivePath, QString *lost = nullptr);
    // Opens a saved book: a package folder "<Name>.bwp" (archive and project folder
    // inside) or an older archive beside its project folder.
    bool openDocument(const QString &documentPath);
    // Saves the book as a package folder or as an archive beside its project folder;
    // a new place gets a copy of the current project folder first.
    bool saveDocument(const QString &documentPath, bool package);
    // Hands out every file path the documents, pages and page objects hold, for
    // reading or changing.
    void forEachFile(const bw::stored::FileVisitor &visit);
    // Every file the book names that it cannot read: missing, or in the project folder but
    // leading out of it through a link. Each once, in the order of forEachFile.
    QStringList missingFiles();
    // Every page object: links, buttons, videos, sounds, galleries, in this order.
    std::vector<BWEntityPtr> allEntities() const;
    // The record classes a project archive holds.
    static const bw::archive::ClassRegistry &archiveClasses();

    // Empties every list; title becomes empty. Folders, path, settings and flags stay.
    void clear();

    // "<current project>/assets/<last path component of stored>": where a record
    // read from an archive finds its copy. Null when there is no current project or
    // the stored name cannot be a file name ("", ".", "..", NUL).
    static QString currentAssetsPath(const QString &storedPath);
    // NSString-style last path component ("a/b/" gives "b").
    static QString lastPathComponent(const QString &path);

signals:
    void listAboutToChange(BWProject::List list);
    void listChanged(BWProject::List list);
    void titleChanged(const QString &title);
    void isChangedChanged(bool changed);

private:
    // Appends a document source (announcing the change of the list).
    void appendDoc(const BWDocSourcePtr &source);
    // Appends a picture or movie page of that pixel size for the source; the title
    // comes from the file when the book had no page yet.
    void appendSinglePage(const BWDocSourcePtr &source, BWPage::Type type, const QString &fileName, const QSize &size);
    // Copies a PDF into the assets folder and records it as a document source;
    // `document` becomes the copy's when that opens. Nullptr, with *error, when the copy
    // failed: nothing is recorded then.
    BWDocSourcePtr appendPdfSource(const QString &path, bw::pdf::DocumentPtr &document, QString *error = nullptr);
    // Appends a page for PDF page `index` of the source and answers it.
    BWPagePtr appendPdfPage(const BWDocSourcePtr &source, int index);

    std::vector<BWDocSourcePtr> m_docs;
    std::vector<BWPagePtr> m_pages;
    std::vector<BWBookmarkPtr> m_bookmarks;
    std::vector<BWContentPtr> m_contents;
    std::vector<BWLinkPtr> m_links;
    std::vector<BWButtonPtr> m_buttons;
    std::vector<BWVideoPtr> m_videos;
    std::vector<BWAudioPtr> m_audios;
    QString m_path;
    int m_pageCount = 0;
    QString m_title;
    QString m_fileName;
    bool m_isChanged = false;
    bool m_isSinglePackage = true;
    // Whether the records in memory name every file of the book's assets: false after a
    // read that failed, until a read succeeds or the assets folder is emptied.
    bool m_assetsAccountedFor = true;
    std::vector<BWGalleryPtr> m_gallerys;
    std::shared_ptr<BWProjectConfig> m_config;
    // The opened PDF documents of this run's imports (never stored).
    std::vector<bw::pdf::DocumentPtr> m_pdfDocs;
    bw::ObserverGuard m_observers;
};
