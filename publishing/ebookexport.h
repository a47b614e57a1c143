#pragma once
// E-books of the published book: fixed-layout EPUB and MOBI made from the published book
// folder, and text EPUB and MOBI made from the book's last PDF, through the e-book library
// that is loaded from the bundle folder for each step.

#include "publishing/export.h"

#include <QString>

#include <functional>

struct BWEBookPlatform;
struct BWEBookEpubConverter;
struct BWEBookMobiGenerator;

// The e-book library, opened when made and closed when destroyed. Every operation does
// nothing, or answers nullptr, when the library or the function it needs is missing.
class BWEBookWrap
{
public:
    BWEBookWrap();
    ~BWEBookWrap();
    BWEBookWrap(const BWEBookWrap &) = delete;
    BWEBookWrap &operator=(const BWEBookWrap &) = delete;

    bool isLoaded() const { return m_lib != nullptr; }
    // Switches the library's logging.
    void log_enable(bool enable);
    // A new EPUB converter or MOBI generator; released with releaseEPub / releaseMobi.
    BWEBookEpubConverter *getEPub();
    BWEBookMobiGenerator *getMobi();
    void releaseEPub(BWEBookEpubConverter *converter);
    void releaseMobi(BWEBookMobiGenerator *generator);
    // The library's platform object (its log files), made once per wrapper and released with it.
    BWEBookPlatform *getMacPlatform() const { return m_platform; }

    // The bundle folder's "BWEBookExportLib.dylib".
    static QString libraryPath();

    // Whether the Control key is held down: it switches the library's logging on for a step.
    // Replaced in tests; an empty function restores the keyboard's own state.
    using KeyProbe = std::function<bool()>;
    static void setControlKeyProbe(KeyProbe probe);
    static bool isControlKeyDown();

private:
    void *symbol(const char *name) const;

    void *m_lib = nullptr;
    BWEBookPlatform *m_platform = nullptr;
};

// Shared by the three e-book steps: the book, where it is published, and the library's log files.
class BWEBookExport : public BWExport
{
    Q_OBJECT
public:
    BWEBookExport(BWProject *project, const QString &bookName, const QString &destPath, quint32 maxStep);

    QString bookName() const { return m_bookName; }
    QString destPath() const { return m_destPath; }
    // "<destination>/<book>", absolute.
    QString bookFolder() const;
    // "<destination>/<book>/ebook/<book><suffix>".
    QString ebookFile(const QString &suffix) const;
    // "<bundle>/<name>": the templates epubTemplate and mobiTemplate.
    static QString templateFolder(const QString &name);
    // "<Documents>/<branding>/<name>": the library's log files.
    static QString logFile(const QString &name);

protected:
    // Switches the library's logging on when the Control key is held, and sets its log files.
    void setUpLogging(BWEBookWrap &wrap, const QString &logName, const QString &generatorLogName) const;

private:
    QString m_bookName;
    QString m_destPath; // the destination folder, without the book name
};

// Shared by the fixed-layout steps: a range of twice the book's pages, followed by the library's news.
class BWFixedLayoutEBookExport : public BWEBookExport
{
    Q_OBJECT
public:
    BWFixedLayoutEBookExport(BWProject *project, const QString &bookName, const QString &destPath);

    // The library's progress: page count + page count x fraction, cut towards zero. False once
    // the run is cancelled.
    bool progress(float fraction);

protected:
    // What a fixed-layout step writes: its progress text, its template folder, the suffix of
    // its file, the library's log files ("" for no generator log) and its failure text.
    struct Output
    {
        QString info;
        QString templateName;
        QString suffix;
        QString logName;
        QString generatorLogName;
        QString failure;
    };
    // Makes the e-book with the library's converter of type Converter (the EPUB converter or
    // the MOBI generator).
    template<class Converter>
    bool exportWith(const Output &output);
};

// The fixed-layout EPUB "<destination>/<book>/ebook/<book>_Fixed.epub": one page per book page.
class BWPublishEPubExport : public BWFixedLayoutEBookExport
{
    Q_OBJECT
public:
    using BWFixedLayoutEBookExport::BWFixedLayoutEBookExport;
    static std::unique_ptr<BWPublishEPubExport> publishEPubExport(BWProject *project, const QString &bookName,
                                                                  const QString &destPath);
    bool doExport() override;
};

// The fixed-layout MOBI "<destination>/<book>/ebook/<book>_Fixed.mobi".
class BWPublishMOBIExport : public BWFixedLayoutEBookExport
{
    Q_OBJECT
public:
    using BWFixedLayoutEBookExport::BWFixedLayoutEBookExport;
    static std::unique_ptr<BWPublishMOBIExport> publishMOBIExport(BWProject *project, const QString &bookName,
                                                                  const QString &destPath);
    bool doExport() override;
};

// The text e-books "<destination>/<book>/ebook/<book>.epub" and/or "<book>.mobi" made from the
// book's last source document when it is a PDF. A PDF without text (a scanned one) makes none,
// and the step says so in a notice.
class BWPublishTextBaseEBook : public BWEBookExport
{
    Q_OBJECT
public:
    BWPublishTextBaseEBook(BWProject *project, const QString &bookName, const QString &destPath);
    static std::unique_ptr<BWPublishTextBaseEBook> publishTextBaseEBook(BWProject *project, const QString &bookName,
                                                                        const QString &destPath);
    bool doExport() override;

    bool enableEpub() const { return m_enableEpub; }
    void setEnableEpub(bool on) { m_enableEpub = on; }
    bool enableMobi() const { return m_enableMobi; }
    void setEnableMobi(bool on) { m_enableMobi = on; }
    // 3 both, 2 EPUB only, otherwise 1 (MOBI only).
    int kinds() const;
    // A cancelled run stops the conversion.
    bool progress() const { return !isCancelled(); }
    // What the user is told when the PDF has no text (its pages are pictures only): the step
    // succeeds without a text e-book and leaves this notice.
    QString noTextNotice(const QString &pdfName) const;

private:
    bool m_enableEpub = false;
    bool m_enableMobi = false;
};
