/*
 * Turns a project's PDF pages into SWF files through a converter library that is opened at the
 * time of use. The pass walks the pages in book order, and a stale page sends its whole document
 * to be converted, in one call or page by page when the document holds double pages. Both routes
 * hold the library through a ConverterUse and run their call through convertWithPassword(), which
 * repeats it while a password is needed. Passwords that worked are kept for the whole process
 * under one mutex. A converter has to be released before its library is closed.
 */
#include "vectorexport.h"

#include "corvel.h"

#include "model/page.h"
#include "model/project.h"
#include "model/projectconfig.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/pdf.h"
#include "publishing/presenter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <dlfcn.h>

#include <chrono>
#include <future>

namespace {

// The passwords that opened PDF files, by path, for the rest of the program's run.
QMutex passwordMutex;
// Call with passwordMutex held, and keep it until the reference or iterator is no longer used.
QHash<QString, QString> &pdfPasswordRecord()
{
    static QHash<QString, QString> record;
    return record;
}

bw::publish::PresenterSlot<BWPDFPasswordInput> &passwordPresenter()
{
    static bw::publish::PresenterSlot<BWPDFPasswordInput> slot;
    return slot;
}

// The context is the step itself, stored in the delegate by the constructor. The answer 0 tells
// the converter that the run is cancelled, 1 that it may go on.
int32_t progressFromConverter(void *context, int32_t pageNumber)
{
    return static_cast<BWFlashVectorExport *>(context)->convertProgress(pageNumber) ? 1 : 0;
}

QString errorText(const QString &path)
{
    return QStringLiteral("Export PDF vector error %1").arg(path);
}

// The converter of one use, released and the library closed however the use ends (a cancel
// point unwinds through here too).
class ConverterUse
{
public:
    explicit ConverterUse(BWFlashVectorExport &step) : m_step(step), m_converter(step.loadPDFLib()) {}
    ~ConverterUse()
    {
        // The release function lives in the library, so it has to run before the library is
        // closed. The library is closed even when no converter was made, as the handle may still
        // be open then.
        if (m_converter)
            m_converter->release(m_converter);
        m_step.freePDFLib();
    }
    ConverterUse(const ConverterUse &) = delete;
    ConverterUse &operator=(const ConverterUse &) = delete;
    CorvelPDFVectorConvert *operator->() const { return m_converter; }
    explicit operator bool() const { return m_converter != nullptr; }

private:
    BWFlashVectorExport &m_step;
    CorvelPDFVectorConvert *m_converter;
};

// The password as the library takes it: none, or UTF-8.
struct PasswordArg
{
    // The flag keeps "no password" (a null pointer) apart from an empty one (a pointer to an empty
    // string). The pointer is into bytes, so the object must outlive the library call that uses
    // it.
    explicit PasswordArg(const std::optional<QString> &password)
        : has(password.has_value()), bytes(password ? password->toUtf8() : QByteArray())
    {}
    const char *get() const { return has ? bytes.constData() : nullptr; }
    bool has;
    QByteArray bytes;
};

// The page-freshness rule of the pages step: the target is missing or older than the PDF.
bool needsUpdate(const BWPage &page, const QString &target)
{
    const QFileInfo targetInfo(target);
    if (!targetInfo.exists())
        return true;
    // A missing PDF counts as stale, so the page goes on to the conversion instead of being passed
    // over. With equal times the target is kept: only a PDF strictly newer than its SWF asks for a
    // new one.
    const QFileInfo source(page.pdfFilePath());
    if (!source.exists())
        return true;
    return targetInfo.lastModified() < source.lastModified();
}

} // namespace

// ------------------------------------------------------------------ password prompt

int BWPDFPasswordInput::exec()
{
    const Presenter show = passwordPresenter().get();
    if (!show) {
        cancel();
        return windowWillClose();
    }
    // Only the closed flag is reset; the password and the last ret() stay until the window or the
    // caller changes them.
    reopen();
    return show(*this);
}

void BWPDFPasswordInput::ok()
{
    if (m_password.isEmpty()) {
        bw::ui::showAlert(QStringLiteral("Please input password"));
        return;
    }
    m_ret = 1;
    m_closed = true;
}

void BWPDFPasswordInput::cancel()
{
    m_ret = 0;
    m_closed = true;
}

void BWPDFPasswordInput::setPresenter(Presenter show)
{
    passwordPresenter().set(std::move(show));
}

// ------------------------------------------------------------------ the vector pass

BWFlashVectorExport::BWFlashVectorExport(BWProject *project)
    : BWFlashVectorExport(project, quint32(project->pages().size()))
{}

BWFlashVectorExport::BWFlashVectorExport(BWProject *project, quint32 maxStep)
    : BWExport(project, maxStep), m_delegate(std::make_unique<CorvelDelegate>())
{
    // The library gets the delegate as a plain pointer and calls back through it, so both the step
    // and the delegate must outlive any converter made here.
    m_delegate->context = this;
    m_delegate->convertProgress = progressFromConverter;
}

BWFlashVectorExport::~BWFlashVectorExport()
{
    freePDFLib();
}

QString BWFlashVectorExport::pdfLibPath()
{
    return bw::Bundle::resourcePath(QStringLiteral(CORVEL_LIBRARY_FILE));
}

std::optional<QString> BWFlashVectorExport::rememberedPassword(const QString &pdfPath)
{
    // The lock lasts until the password has been copied into the result, so another thread's
    // insert cannot disturb the entry being read.
    QMutexLocker lock(&passwordMutex);
    const auto found = pdfPasswordRecord().constFind(pdfPath);
    if (found == pdfPasswordRecord().constEnd())
        return std::nullopt;
    return *found;
}

void BWFlashVectorExport::rememberPassword(const QString &pdfPath, const QString &password)
{
    QMutexLocker lock(&passwordMutex);
    pdfPasswordRecord().insert(pdfPath, password);
}

CorvelPDFVectorConvert *BWFlashVectorExport::loadPDFLib()
{
    if (!m_pdfLib) {
        m_pdfLib = bw::Bundle::openPlugin(pdfLibPath());
        if (!m_pdfLib)
            return nullptr;
    }
    auto create = reinterpret_cast<CorvelCreatePDFVectorConvertFn>(dlsym(m_pdfLib, CORVEL_CREATE_PDF_VECTOR_CONVERT));
    if (!create) {
        // Without the factory the handle is of no use, so it is dropped and the next call opens
        // the library afresh.
        freePDFLib();
        return nullptr;
    }
    return create(m_delegate.get());
}

void BWFlashVectorExport::freePDFLib()
{
    if (m_pdfLib) {
        dlclose(m_pdfLib);
        m_pdfLib = nullptr;
    }
}

QString BWFlashVectorExport::vectorDestPath(const QString &pdfPath) const
{
    // Only the last extension goes: "guide.v2.pdf" gives the folder "guide.v2".
    return project()->path() + QStringLiteral("/vectorPageOutput/") + QFileInfo(pdfPath).completeBaseName();
}

void BWFlashVectorExport::clearVectorDestPath() const
{
    QDir(project()->path() + QStringLiteral("/vectorPageOutput")).removeRecursively();
}

QString BWFlashVectorExport::vectorFile(const BWPage &page) const
{
    return project()->path() + QStringLiteral("/template/content/vector/") + page.name() + QStringLiteral(".swf");
}

bool BWFlashVectorExport::convertProgress(int pageNumber)
{
    setInfo(
        QStringLiteral("Processing vector graphics %1/%2, please wait...").arg(pageNumber).arg(project()->pageCount()));
    setCurrentStep(currentStep() + 1);
    return !isCancelled();
}

// Converting a document rewrites the files of all its pages, so its later pages normally test as
// fresh. If page 3 of a ten-page PDF is stale, all ten are converted at page 3 and pages 4 to 10
// are then passed over. A cancelled password prompt also comes back as false and fails the step.
bool BWFlashVectorExport::exportVectorPage()
{
    for (const BWPagePtr &page : project()->pages()) {
        if (page->type() == BWPage::PdfPage && page->source()) {
            if (needsUpdate(*page, vectorFile(*page))) {
                const auto document = page->source()->pdfDocument();
                if (!document || !updateVectorPage(document.get()))
                    return fail(errorText(page->pdfFilePath()));
            }
        }
        cancelPoint();
    }
    return true;
}

bool BWFlashVectorExport::updateVectorPage(const bw::pdf::Document *document)
{
    // The pages of the document, in book order; a document cut into halves goes page by page.
    std::vector<BWPagePtr> pages;
    for (const BWPagePtr &page : project()->pages())
        if (page->source() && page->source()->pdfDocument().get() == document)
            pages.push_back(page);
    if (pages.empty())
        return false;
    // One double page is enough to send the whole source down the page-by-page route. This has to
    // be decided before a ConverterUse exists here: that route makes its own on the same step, and
    // the inner one's end would close the library under the outer one.
    for (const BWPagePtr &page : pages)
        if (page->isDoublePage())
            return updateWideVectorPage(page->source().get());

    ConverterUse converter(*this);
    if (!converter) {
        bw::log::write(QStringLiteral("Can't load pdflib"));
        return false;
    }
    const QString pdfPath = pages.front()->pdfFilePath();
    const QString destPath = vectorDestPath(pdfPath);
    const QByteArray pdf = QFile::encodeName(pdfPath);
    const QByteArray dest = QFile::encodeName(destPath);
    const BWProjectConfig &config = *project()->config();
    // May run several times, once for each password tried, so it captures the paths and settings
    // and takes only the password as its argument.
    const auto convert = [&](const std::optional<QString> &password) {
        const PasswordArg pw(password);
        return converter->convert(converter.operator->(), pdf.constData(), dest.constData(), pw.get(),
                                  config.smoothTextAndLineArt() ? 1 : 0, config.imageQuality(), config.pdfDPI(),
                                  m_delegate.get());
    };

    const std::optional<int32_t> converted = convertWithPassword(pdfPath, convert);
    if (!converted)
        return false;
    const int32_t answer = *converted;
    // Comes before the answer is looked at, so that a conversion stopped by the user ends as a
    // cancel and is not logged as a failure.
    cancelPoint();
    if (answer == CORVEL_FAILED) {
        bw::log::write(errorText(pdfPath));
        return false;
    }

    for (const BWPagePtr &page : pages) {
        const QString target = vectorFile(*page);
        QDir().mkpath(QFileInfo(target).absolutePath());
        const QString pageFile = QFile::decodeName(converter->pageFile(converter.operator->(), page->pdfPageNumber()));
        QString why;
        // A stale SWF may already be in place, so the copy replaces it. On failure the reason in
        // why goes to the log, and the pages copied before it stay.
        if (!bw::files::copyFile(pageFile, target, &why, {.target = bw::files::CopyTarget::Replacing})) {
            bw::log::write(errorText(why));
            return false;
        }
    }
    // Has to follow the loop, since the converter's output is copied from there. It removes the
    // output folder of every PDF, not just this one.
    clearVectorDestPath();
    return true;
}

bool BWFlashVectorExport::updateWideVectorPage(const BWDocSource *source)
{
    const auto &pages = project()->pages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const BWPagePtr &page = pages[i];
        if (page->source().get() == source) {
            // The step is counted here because convertOnePage() is not passed the delegate.
            setCurrentStep(currentStep() + 1);
            setInfo(
                QStringLiteral("Processing vector page %1/%2, please wait...").arg(i + 1).arg(project()->pageCount()));
            if (!createWideVectorPage(*page))
                return false;
        }
        cancelPoint();
    }
    return true;
}

bool BWFlashVectorExport::createWideVectorPage(const BWPage &page)
{
    const QString target = vectorFile(page);
    QDir().mkpath(QFileInfo(target).absolutePath());
    ConverterUse converter(*this);
    if (!converter) {
        bw::log::write(QStringLiteral("Can't open pdflib"));
        return false;
    }
    const QString pdfPath = page.pdfFilePath();
    const QRectF bounds = page.bounds();
    const float w = float(bounds.width());
    const float h = float(bounds.height());
    // The cut is given by its edges: left, top, right, bottom. For bounds of 1000 by 700 a left
    // page gets 0, 0, 500, 700 and a right page 500, 0, 1000, 700; a page that is not double keeps
    // the full area.
    float rect[4] = {0, 0, w, h};
    if (page.isDoublePage()) {
        if (page.isLeftPage()) {
            rect[2] = w / 2;
        } else {
            rect[0] = w / 2;
        }
    }
    const QByteArray pdf = QFile::encodeName(pdfPath);
    const QByteArray dest = QFile::encodeName(target);
    const BWProjectConfig &config = *project()->config();
    const auto convert = [&](const std::optional<QString> &password) {
        const PasswordArg pw(password);
        // The page number is passed counted from one, so pdfPageNumber() 4 goes in as 5. The
        // result is written straight to the target, with no copy afterwards.
        return converter->convertOnePage(converter.operator->(), pdf.constData(), dest.constData(), pw.get(),
                                         page.pdfPageNumber() + 1, config.smoothTextAndLineArt() ? 1 : 0,
                                         config.imageQuality(), config.pdfDPI(), rect);
    };

    const std::optional<int32_t> converted = convertWithPassword(pdfPath, convert);
    if (!converted)
        return false;
    const int32_t answer = *converted;
    if (answer == CORVEL_FAILED) {
        bw::log::write(errorText(pdfPath));
        return false;
    }
    return answer == CORVEL_DONE;
}

// The first try uses the remembered password, or none. With nothing remembered, a wrong entry and
// then the right one make three conversions and two prompts, and only the last entry is kept.
// Later pages of the same PDF then convert without a prompt.
std::optional<int32_t> BWFlashVectorExport::convertWithPassword(
    const QString &pdfPath, const std::function<int32_t(const std::optional<QString> &)> &convert)
{
    int32_t answer = convert(rememberedPassword(pdfPath));
    bool prompted = false;
    std::optional<QString> typed;
    while (answer == CORVEL_NEED_PASSWORD) {
        typed = askPassword(pdfPath);
        if (!typed)
            return std::nullopt;
        prompted = true;
        answer = convert(typed);
    }
    // A typed password is kept only after CORVEL_DONE, replacing any older one for that path. The
    // prompted flag also guarantees that typed holds a value here.
    if (prompted && answer == CORVEL_DONE)
        rememberPassword(pdfPath, *typed);
    return answer;
}

std::optional<QString> BWFlashVectorExport::askPassword(const QString &pdfPath)
{
    // The window lives as long as either side needs it: a run cancelled while it is open
    // leaves it to the main thread, which throws the late answer away.
    struct Prompt
    {
        BWPDFPasswordInput input;
        std::promise<int> answer;
    };
    auto prompt = std::make_shared<Prompt>();
    prompt->input.setPassword(QString());
    prompt->input.setPdfFile(QFileInfo(pdfPath).fileName());
    std::future<int> answered = prompt->answer.get_future();
    // The promise must be fulfilled on every path, or the worker would go on waiting; an exception
    // from the window therefore counts as a cancel.
    const auto show = [prompt]() {
        int code = 0;
        try {
            code = bw::ui::current().runModal(prompt->input);
        } catch (...) {
            code = 0;
        }
        prompt->answer.set_value(code);
    };

    QCoreApplication *app = QCoreApplication::instance();
    // On the main thread the window runs directly: a queued call could not start while this same
    // thread waited for its answer.
    if (!app || QThread::currentThread() == app->thread()) {
        show();
    } else {
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
        // Waits in slices of 20 ms so that a cancelled run is noticed while the window is still
        // open. The queued call holds its own share of the prompt, so unwinding from here leaves
        // it intact.
        while (answered.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            cancelPoint();
    }
    if (answered.get() != 1)
        return std::nullopt;
    // Read only after the future is ready, when the main thread has finished with the prompt.
    return prompt->input.password();
}

// ------------------------------------------------------------------ SWF frame size

QSizeF SWFUtility::getSWFSize(const QString &swfPath)
{
    // Uses a handle of its own, apart from any a running step holds, and closes it on every path
    // once opened.
    void *lib = bw::Bundle::openPlugin(BWFlashVectorExport::pdfLibPath());
    if (!lib)
        return QSizeF(0, 0);
    auto create = reinterpret_cast<CorvelCreateSWFDumpFn>(dlsym(lib, CORVEL_CREATE_SWF_DUMP));
    if (!create) {
        dlclose(lib);
        return QSizeF(0, 0);
    }
    // Starting from 0 gives the 0 x 0 answer when no dump object can be made.
    float width = 0, height = 0;
    if (CorvelSWFDump *dump = create()) {
        const QByteArray path = QFile::encodeName(swfPath);
        dump->swfSize(dump, path.constData(), &width, &height);
        dump->release(dump);
    }
    dlclose(lib);
    return QSizeF(width, height);
}
