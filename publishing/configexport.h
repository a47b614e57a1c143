#pragma once
// The book-settings step: the last viewer-data step. It turns the book settings and the
// current theme into the files the viewer reads at start (bookinfo.xml, issues.xml,
// languages.xml, copyright.xml), picks the viewer movie main.swf, makes index.html from
// the template's index.htmlbak and copies the theme's pictures into the book.

#include "publishing/export.h"

#include <QString>

#include <memory>

class BWIssuesItem;
class BWProjectConfig;
class QXmlStreamWriter;

// Helpers the viewer-data writers share.
class BWFlashExportUtility
{
public:
    // The book password as bookinfo.xml carries it: each character taken as one 8-bit
    // byte (the low byte of its code unit), XORed with a key stream seeded by
    // width x height, then standard Base64 with padding. The viewer undoes it with
    // the page size it reads from the same file. Keeps the length; "" stays "".
    static QString makePassword(const QString &text, qint32 width, qint32 height);
    // Creates the folder with its parents when missing; a failure is ignored.
    static void createPath(const QString &folder);
};

// Writes bookinfo.xml and the other settings files into "<project>/template".
class BWFlashConfigExport : public BWExport
{
    Q_OBJECT
public:
    // Takes the project's book settings as they are now.
    explicit BWFlashConfigExport(BWProject *project);
    static std::unique_ptr<BWFlashConfigExport> flashConfigExport(BWProject *project);

    // The file name (without extension) of the offline zip and program that the
    // download links name; the book title when none is set.
    void setDownloadName(const QString &name) { m_downloadName = name; }
    QString downloadName() const;

    // bookinfo.xml, issues.xml, languages.xml, main.swf, index.html, then a fresh copy
    // of the theme's pictures and copyright.xml; stops at the first failure.
    bool doExport() override;
    // Reads the theme registry before any step runs.
    void beforeRun(const std::vector<std::unique_ptr<BWExport>> &steps) override;

    // "<project>/template/data/bookinfo.xml" from the settings and the current theme.
    bool writeBookInfo();
    // "<project>/template/data/issues.xml": the issues library as nested issue elements.
    bool writeIssues();
    // "<project>/template/data/languages/languages.xml": the viewer's languages.
    bool writeLanguage();
    // "<project>/template/main.swf": a copy of smain.swf (presentation view) or fmain.swf.
    bool setViewType();
    // "<project>/template/index.html" from index.htmlbak with its placeholders filled in.
    bool writeIndexPage();
    // "<project>/template/content/images/theme": a copy of the current theme's folder.
    bool writeTheme();
    // "<project>/template/data/copyright.xml": the book's description as CDATA.
    bool writeCopyright();
    // Repeats every XML file below the data folder as a script variable in data.js, so
    // that the viewer opened from disk can read them. A failed write is only logged.
    static bool writeDataJS(const QString &dataFolder);

    const std::shared_ptr<BWProjectConfig> &config() const { return m_config; }
    QString templateFolder() const;

    // The share-by-e-mail service the viewer posts to.
    static QString shareGateway();
    // The reader-help page of Bramwick (true) or Kestrova (false).
    static QString readerHelpPage(bool bramwick);
    // The book title with every character but ASCII letters and digits replaced by "_".
    static QString bookId(const QString &title);
    // The page the book opens at: the settings' start page kept within 1..page count
    // (1 for a book without pages). index.html and the web search pages share it.
    static qint32 startPage(const BWProject &project);
    // The redirect script index.html gets with mobile support on.
    static QString mobileRedirectScript();

    // Writes a child element with one boolean attribute and leaves it open for more.
    static void addBoolNode(QXmlStreamWriter &xml, const QString &nodeName, const QString &attrName, bool value);
    // Writes "true" or "false".
    static void addBoolAttribute(QXmlStreamWriter &xml, const QString &attrName, bool value);

private:
    void writeIssuesItem(QXmlStreamWriter &xml, const BWIssuesItem &issue);
    std::shared_ptr<BWProjectConfig> m_config;
    QString m_downloadName;
};
