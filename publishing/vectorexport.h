#pragma once
// Vector pages: PDF pages made into SWF pages (content/vector/<page name>.swf) by the
// vector-page library, which is loaded from the bundle folder at the time of use; the
// password prompt for protected PDF files; and the frame size of SWF movies.

#include "publishing/export.h"

#include "platform/ui.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct CorvelPDFVectorConvert;
struct CorvelDelegate;
namespace bw::pdf {
class Document;
}

// The password prompt of a protected PDF: the typed password and the PDF's file name.
// The window itself comes from the user interface; it calls ok() and cancel() for its
// buttons and closes when isClosed() turns true.
class BWPDFPasswordInput : public bw::ui::ModalWindow
{
public:
    BWPDFPasswordInput() = default;

    QString windowName() const override { return QStringLiteral("BWPDFPasswordInput"); }
    // Shows the window through the installed presenter and answers ret() (1 OK, 0 cancel);
    // 0 at once when no presenter is installed.
    int exec() override;

    // With a password: ret 1 and closed. Without: the alert "Please input password", still open.
    void ok();
    // ret 0 and closed.
    void cancel();
    // Ends the modal run: its answer is ret().
    int windowWillClose() const { return m_ret; }

    int ret() const { return m_ret; }
    bool isClosed() const { return m_closed; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString pdfFile() const { return m_pdfFile; }
    void setPdfFile(const QString &file) { m_pdfFile = file; }
    // Opens the window again for another showing.
    void reopen() { m_closed = false; }

    // The window the user interface shows for the prompt (installed by its front end); it
    // answers the modal code. Cleared with an empty function.
    using Presenter = std::function<int(BWPDFPasswordInput &)>;
    static void setPresenter(Presenter presenter);

private:
    int m_ret = 0;
    bool m_closed = false;
    QString m_password;
    QString m_pdfFile;
};

// The vector pass of the pages step: for each PDF page whose vector file is missing or older
// than its PDF, the page's whole document is converted (or, for a document cut into page
// halves, each page alone). Runs on the export worker; only the password prompt goes to the
// main thread, while the worker waits.
class BWFlashVectorExport : public BWExport
{
    Q_OBJECT
public:
    // A step of one unit per page of the project.
    explicit BWFlashVectorExport(BWProject *project);
    BWFlashVectorExport(BWProject *project, quint32 maxStep);
    ~BWFlashVectorExport() override;

    // The vector pass alone.
    bool doExport() override { return exportVectorPage(); }

    // The vector pass over the project's pages; false with the step's failure set.
    bool exportVectorPage();
    // Converts the whole document the page's PDF comes from.
    bool updateVectorPage(const bw::pdf::Document *document);
    // Converts, one by one, the pages of a source cut into page halves.
    bool updateWideVectorPage(const BWDocSource *source);
    // Converts one page, cut to its half of a wide page.
    bool createWideVectorPage(const BWPage &page);

    // Loads the library (when no handle is held) and makes a converter; nullptr when the
    // library or its factory is missing.
    CorvelPDFVectorConvert *loadPDFLib();
    // Closes the library when it is loaded.
    void freePDFLib();
    bool isPDFLibLoaded() const { return m_pdfLib != nullptr; }

    // "<project>/vectorPageOutput/<PDF file name without extension>".
    QString vectorDestPath(const QString &pdfPath) const;
    // Deletes "<project>/vectorPageOutput" (a failure is ignored).
    void clearVectorDestPath() const;
    // "<project>/template/content/vector/<page name>.swf".
    QString vectorFile(const BWPage &page) const;

    // The converter's progress: one unit and the status text; false when the run is cancelled.
    bool convertProgress(int pageNumber);

    // Where the library is loaded from: the bundle folder's "Corvel.dylib".
    static QString pdfLibPath();
    // The password that opened a PDF during this program's run, if any.
    static std::optional<QString> rememberedPassword(const QString &pdfPath);
    static void rememberPassword(const QString &pdfPath, const QString &password);

protected:
    // Asks the user for the PDF's password on the main thread and waits for the answer;
    // nullopt when cancelled. A run cancelled meanwhile ends here (cancel point).
    virtual std::optional<QString> askPassword(const QString &pdfPath);
    // Runs a conversion with the password remembered for the PDF, asking again while the
    // library answers that one is needed; remembers a password that worked. Nothing when
    // the user cancelled the prompt.
    std::optional<int32_t> convertWithPassword(const QString &pdfPath,
                                               const std::function<int32_t(const std::optional<QString> &)> &convert);

private:
    void *m_pdfLib = nullptr;
    std::unique_ptr<CorvelDelegate> m_delegate;
};

// The frame size of SWF movies, measured by the vector-page library.
class SWFUtility
{
public:
    // Width and height in pixels; 0 x 0 when the library or its factory is missing or the
    // file is no movie.
    static QSizeF getSWFSize(const QString &swfPath);
};
