/*
 * Makes the e-books of a published book by driving a library that is opened at the start of a step
 * and closed at its end. A step's doExport() creates a BWEBookWrap, takes a converter from it,
 * sets the callback and the log files, and then makes a single conversion call with encoded file
 * paths. During that call the library reports through the callbacks, which lead back into the step
 * and answer 0 once the run is cancelled. The outcome is judged afterwards: success, a failure
 * text, or a notice when a PDF has no text.
 */
#include "ebookexport.h"

#include "bwebook.h"

#include "model/docsource.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/pdf.h"
#include "publishing/vectorexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>

#include <dlfcn.h>

namespace {

const QString kEpubFailure = QStringLiteral("An erro occurred while save the epub file");
const QString kMobiFailure = QStringLiteral("An erro occurred while save the mobi file");
const QString kMobiTooLarge = QStringLiteral(
    "The maximum book size we support is 650 MB. Please reduce the DPI and Image Quality from Settings dialog.");
const QString kTextFailure = QStringLiteral("An error occurred while save the epub file");

// Has to be held for every use of keyProbe(), since a step may read the probe on one thread while
// another thread replaces it.
QMutex probeMutex;
BWEBookWrap::KeyProbe &keyProbe()
{
    static BWEBookWrap::KeyProbe probe;
    return probe;
}

// The library's callback takes a plain function, so the step travels as `user` and is cast back
// here.
int32_t fixedLayoutProgress(void *user, const char *, float fraction)
{
    return static_cast<BWFixedLayoutEBookExport *>(user)->progress(fraction) ? 1 : 0;
}

// The fraction is not used: a text step has a range of 1, which is counted only when the
// conversion is over.
int32_t textProgress(void *user, const char *, float)
{
    return static_cast<BWPublishTextBaseEBook *>(user)->progress() ? 1 : 0;
}

// The count of a fixed-layout step: the first half of its range at the first news, the second
// half as the library goes on.
quint32 fixedLayoutCount(quint32 pageCount, float fraction)
{
    const float pages = float(pageCount);
    // For 10 pages a fraction of 0 gives 10, 0.55 gives 15 and 1 gives 20. A negative sum is cut
    // to 0 first, because converting a negative float to an unsigned number is undefined.
    const float count = pages + pages * fraction;
    return count <= 0 ? 0u : quint32(count);
}

// A converter of the library, released however the step ends (a cancel point unwinds through here too).
template<class T, void (BWEBookWrap::*Release)(T *)>
class Held
{
public:
    // Takes over `object`, which may be null when the library or its create function is missing.
    // The wrapper is kept by reference and must outlive this object, because the release function
    // is looked up through it.
    Held(BWEBookWrap &wrap, T *object) : m_wrap(wrap), m_object(object) {}
    ~Held()
    {
        if (m_object)
            (m_wrap.*Release)(m_object);
    }
    // A copy would release the same converter a second time.
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    T *get() const { return m_object; }

private:
    BWEBookWrap &m_wrap;
    T *m_object;
};

using HeldEpub = Held<BWEBookEpubConverter, &BWEBookWrap::releaseEPub>;
using HeldMobi = Held<BWEBookMobiGenerator, &BWEBookWrap::releaseMobi>;

// The two converters of a fixed-layout step: how each is made, told where to send its news,
// and why it did not write its file.
template<class Converter>
struct FixedLayoutConverter;

// The EPUB converter takes its callback through a function of its own, and its failures all get
// the step's general text.
template<>
struct FixedLayoutConverter<BWEBookEpubConverter>
{
    using Held = HeldEpub;
    static BWEBookEpubConverter *make(BWEBookWrap &wrap) { return wrap.getEPub(); }
    static void listen(BWEBookEpubConverter *converter, BWEBookProgressFn news, void *user)
    {
        converter->setProgressCallback(converter, news, user);
    }
    static QString failure(const BWEBookEpubConverter *, const QString &generic) { return generic; }
};

// The MOBI generator takes its callback through two plain fields, and its result code picks out a
// book that is too large, which gets a message of its own.
template<>
struct FixedLayoutConverter<BWEBookMobiGenerator>
{
    using Held = HeldMobi;
    static BWEBookMobiGenerator *make(BWEBookWrap &wrap) { return wrap.getMobi(); }
    static void listen(BWEBookMobiGenerator *generator, BWEBookProgressFn news, void *user)
    {
        generator->progressCallback = news;
        generator->progressUser = user;
    }
    static QString failure(const BWEBookMobiGenerator *generator, const QString &generic)
    {
        return generator->resultCode == BWEBOOK_RESULT_TOO_LARGE ? kMobiTooLarge : generic;
    }
};

} // namespace

// ------------------------------------------------------------------ the library

BWEBookWrap::BWEBookWrap()
{
    m_lib = bw::Bundle::openPlugin(libraryPath());
    if (!m_lib) {
        // dlerror() describes the latest failure of the loader, so it is read before any other
        // loader call. Both members stay null after this return, and symbol() then answers null
        // for every name.
        bw::log::write(QStringLiteral("Can't load the e-book library: %1").arg(QString::fromLocal8Bit(dlerror())));
        return;
    }
    // When the library lacks this function the platform object stays null, and the steps refuse to
    // convert just as they do without a library.
    if (auto make = reinterpret_cast<BWEBookSetMacPlatformFn>(symbol(BWEBOOK_SET_MAC_PLATFORM)))
        m_platform = make();
}

BWEBookWrap::~BWEBookWrap()
{
    // The platform object goes before the library: its release function is code inside the
    // library, which dlclose() may unload.
    if (m_platform)
        if (auto release = reinterpret_cast<BWEBookDeleteMacPlatformFn>(symbol(BWEBOOK_DELETE_MAC_PLATFORM)))
            release(m_platform);
    if (m_lib)
        dlclose(m_lib);
}

QString BWEBookWrap::libraryPath()
{
    return bw::Bundle::resourcePath(QStringLiteral(BWEBOOK_LIBRARY_FILE));
}

void *BWEBookWrap::symbol(const char *name) const
{
    return m_lib ? dlsym(m_lib, name) : nullptr;
}

void BWEBookWrap::log_enable(bool enable)
{
    if (auto set = reinterpret_cast<BWEBookLogEnableFn>(symbol(BWEBOOK_LOG_ENABLE)))
        set(enable ? 1 : 0);
}

BWEBookEpubConverter *BWEBookWrap::getEPub()
{
    auto create = reinterpret_cast<BWEBookCreateEpubFn>(symbol(BWEBOOK_CREATE_EPUB));
    return create ? create() : nullptr;
}

BWEBookMobiGenerator *BWEBookWrap::getMobi()
{
    auto create = reinterpret_cast<BWEBookCreateMobiFn>(symbol(BWEBOOK_CREATE_MOBI));
    return create ? create() : nullptr;
}

// The object was allocated inside the library, so the library's own function has to free it; a
// delete here could use a different allocator.
void BWEBookWrap::releaseEPub(BWEBookEpubConverter *converter)
{
    if (auto release = reinterpret_cast<BWEBookDeleteEpubFn>(symbol(BWEBOOK_DELETE_EPUB)); release && converter)
        release(converter);
}

void BWEBookWrap::releaseMobi(BWEBookMobiGenerator *generator)
{
    if (auto release = reinterpret_cast<BWEBookDeleteMobiFn>(symbol(BWEBOOK_DELETE_MOBI)); release && generator)
        release(generator);
}

void BWEBookWrap::setControlKeyProbe(KeyProbe probe)
{
    QMutexLocker lock(&probeMutex);
    keyProbe() = std::move(probe);
}

bool BWEBookWrap::isControlKeyDown()
{
    // The probe is copied under the lock and called after it. QMutex is not recursive, so a probe
    // that called setControlKeyProbe() with the lock held would deadlock.
    KeyProbe probe;
    {
        QMutexLocker lock(&probeMutex);
        probe = keyProbe();
    }
    if (probe)
        return probe();
    // The modifier state the application last saw; no application of windows, no keyboard.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

// ------------------------------------------------------------------ shared by the steps

BWEBookExport::BWEBookExport(BWProject *project, const QString &bookName, const QString &destPath, quint32 maxStep)
    : BWExport(project, maxStep), m_bookName(bookName), m_destPath(destPath)
{}

// Absolute, as every path handed to the library and the tools it runs.
QString BWEBookExport::bookFolder() const
{
    return writtenFolder(QFileInfo(m_destPath + QLatin1Char('/') + m_bookName).absoluteFilePath());
}

QString BWEBookExport::ebookFile(const QString &suffix) const
{
    // The suffix keeps the kinds apart in one folder: for a book "Atlas" the fixed-layout step
    // writes "Atlas_Fixed.epub" and the text step "Atlas.epub".
    return bookFolder() + QStringLiteral("/ebook/") + m_bookName + suffix;
}

QString BWEBookExport::templateFolder(const QString &name)
{
    return bw::Bundle::resourcePath(name);
}

QString BWEBookExport::logFile(const QString &name)
{
    return BWShare::documentsFolder() + QLatin1Char('/') + name;
}

void BWEBookExport::setUpLogging(BWEBookWrap &wrap, const QString &logName, const QString &generatorLogName) const
{
    // Logging is on exactly while the key is held: the library may still be loaded from an earlier step.
    wrap.log_enable(BWEBookWrap::isControlKeyDown());
    BWEBookPlatform *platform = wrap.getMacPlatform();
    // The log files are set through the platform object, so without one only the switch above
    // takes effect.
    if (!platform)
        return;
    // The encoded path is a temporary, so its pointer is good only until this call returns.
    platform->setLogFile(platform, QFile::encodeName(logFile(logName)).constData());
    if (!generatorLogName.isEmpty())
        platform->setGeneratorLogFile(platform, QFile::encodeName(logFile(generatorLogName)).constData());
}

// ------------------------------------------------------------------ fixed-layout EPUB and MOBI

BWFixedLayoutEBookExport::BWFixedLayoutEBookExport(BWProject *project, const QString &bookName, const QString &destPath)
    : BWEBookExport(project, bookName, destPath, quint32(2 * project->pageCount()))
{}

bool BWFixedLayoutEBookExport::progress(float fraction)
{
    // Held to the step's range: with 10 pages a fraction of 1.2 would count 22 and is cut to 20.
    // The counter is then set only when it changes, as many reports in a row can give the same
    // count.
    const quint32 count = std::min(maxStep(), fixedLayoutCount(quint32(project()->pageCount()), fraction));
    if (count != currentStep())
        setCurrentStep(count);
    return !isCancelled();
}

template<class Converter>
bool BWFixedLayoutEBookExport::exportWith(const Output &output)
{
    using Kind = FixedLayoutConverter<Converter>;
    setInfo(output.info);
    const QString file = ebookFile(output.suffix);
    // Done before the conversion because the library is handed a full file path. mkpath() also
    // succeeds when the folder is already there.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The wrapper has to be declared before the converter: locals are destroyed in reverse order,
    // so the converter is released while the library is still open.
    BWEBookWrap wrap;
    typename Kind::Held converter(wrap, Kind::make(wrap));
    if (!converter.get() || !wrap.getMacPlatform())
        return fail(output.failure);
    // fixedLayoutProgress() casts the void pointer back to exactly this type, so the two casts
    // must be changed together.
    Kind::listen(converter.get(), fixedLayoutProgress, static_cast<BWFixedLayoutEBookExport *>(this));
    setUpLogging(wrap, output.logName, output.generatorLogName);

    // The conversion gets bare pointers into these arrays, so they must stay alive and unchanged
    // until it returns.
    const QByteArray book = QFile::encodeName(bookFolder());
    const QByteArray templates = QFile::encodeName(templateFolder(output.templateName));
    const QByteArray target = QFile::encodeName(file);
    const bool made = converter.get()->convertFixedLayout(converter.get(), BWEBOOK_FIXED_LAYOUT, book.constData(),
                                                          templates.constData(), target.constData())
                      != 0;
    // Comes before the result is looked at, so that a conversion stopped by a cancel ends as a
    // cancel and not with a failure text. It leaves by unwinding, which still releases the
    // converter and closes the library.
    cancelPoint();
    // The reason is read from the converter itself, so this has to happen while it is still held.
    if (!made)
        return fail(Kind::failure(converter.get(), output.failure));
    return true;
}

std::unique_ptr<BWPublishEPubExport> BWPublishEPubExport::publishEPubExport(BWProject *project, const QString &bookName,
                                                                            const QString &destPath)
{
    return std::make_unique<BWPublishEPubExport>(project, bookName, destPath);
}

bool BWPublishEPubExport::doExport()
{
    // Output is filled by position: progress text, template, suffix, log, generator log, failure
    // text. All six are strings, so two swapped ones would still compile. The empty fifth one
    // means no generator log.
    return exportWith<BWEBookEpubConverter>({QStringLiteral("Generating epub file..."), QStringLiteral("epubTemplate"),
                                             QStringLiteral("_Fixed.epub"), QStringLiteral("epubLog.txt"), QString(),
                                             kEpubFailure});
}

std::unique_ptr<BWPublishMOBIExport> BWPublishMOBIExport::publishMOBIExport(BWProject *project, const QString &bookName,
                                                                            const QString &destPath)
{
    return std::make_unique<BWPublishMOBIExport>(project, bookName, destPath);
}

bool BWPublishMOBIExport::doExport()
{
    // Same positions as in the EPUB step, but with a generator log. The last text is only the
    // general one, which gives way when the generator reports a book that is too large.
    return exportWith<BWEBookMobiGenerator>({QStringLiteral("Generating mobi file..."), QStringLiteral("mobiTemplate"),
                                             QStringLiteral("_Fixed.mobi"), QStringLiteral("mobiLog.txt"),
                                             QStringLiteral("mobiGenLog.txt"), kMobiFailure});
}

// ------------------------------------------------------------------ text e-books

BWPublishTextBaseEBook::BWPublishTextBaseEBook(BWProject *project, const QString &bookName, const QString &destPath)
    : BWEBookExport(project, bookName, destPath, 1)
{}

std::unique_ptr<BWPublishTextBaseEBook> BWPublishTextBaseEBook::publishTextBaseEBook(BWProject *project,
                                                                                     const QString &bookName,
                                                                                     const QString &destPath)
{
    return std::make_unique<BWPublishTextBaseEBook>(project, bookName, destPath);
}

// With neither switch set the answer is the MOBI kind too, and doExport() does not test for that
// case, so whether the step runs at all has to be settled before it starts.
int BWPublishTextBaseEBook::kinds() const
{
    if (m_enableEpub && m_enableMobi)
        return BWEBOOK_KIND_BOTH;
    if (m_enableEpub)
        return BWEBOOK_KIND_EPUB;
    return BWEBOOK_KIND_MOBI;
}

bool BWPublishTextBaseEBook::doExport()
{
    setInfo(QStringLiteral("Generating text base eBook..."));
    BWEBookWrap wrap;
    HeldEpub converter(wrap, wrap.getEPub());
    // A missing converter is no failure yet: a book without a PDF has nothing to convert and
    // succeeds even when the library cannot be loaded. The check that fails the step therefore
    // comes after the one for the document.
    if (converter.get())
        converter.get()->setProgressCallback(converter.get(), textProgress, this);
    const QString epubOutput = ebookFile(QStringLiteral(".epub"));
    const QString mobiOutput = ebookFile(QStringLiteral(".mobi"));
    // Both files go into the same "ebook" folder, so making it for one path serves the other as
    // well.
    QDir().mkpath(QFileInfo(mobiOutput).absolutePath());
    setUpLogging(wrap, QStringLiteral("EBookLog.txt"), QStringLiteral("mobiGenLog.txt"));

    // The book's last source document; a picture or movie source makes no text e-book.
    const auto &docs = project()->docs();
    // back() must not be called on an empty list. A book without documents goes on with a null
    // source, which gives a null document and ends the step just below.
    const BWDocSourcePtr source = docs.empty() ? nullptr : docs.back();
    const bw::pdf::DocumentPtr document = source ? source->pdfDocument() : nullptr;
    if (!document) {
        // The step's whole range is 1, so every successful way out sets it; the failing ones leave
        // the counter alone.
        setCurrentStep(1);
        return true;
    }
    if (!converter.get() || !wrap.getMacPlatform())
        return fail(kTextFailure);

    // The password typed for this PDF during the run, else the one the book's copy was opened with.
    const QByteArray password =
        BWFlashVectorExport::rememberedPassword(document->path()).value_or(document->password()).toUtf8();
    const QByteArray pdf =
        QFile::encodeName(source->assetsFileName().isEmpty() ? document->path() : source->assetsFileName());
    const QByteArray book = QFile::encodeName(bookFolder());
    const QByteArray epubTemplate = QFile::encodeName(templateFolder(QStringLiteral("epubTemplate")));
    const QByteArray mobiTemplate = QFile::encodeName(templateFolder(QStringLiteral("mobiTemplate")));
    const QByteArray epub = QFile::encodeName(epubOutput);
    const QByteArray mobi = QFile::encodeName(mobiOutput);
    // Both templates and both output paths are passed whatever is switched on; kinds() is what
    // tells the library which of the files are wanted.
    const bool made = converter.get()->convertText(converter.get(), pdf.constData(), password.constData(),
                                                   book.constData(), epubTemplate.constData(), mobiTemplate.constData(),
                                                   epub.constData(), mobi.constData(), kinds())
                      != 0;
    // As in the fixed-layout steps, a cancel is dealt with first; otherwise a stopped conversion
    // could be taken for a failure.
    cancelPoint();
    // The result code separates a PDF without text from a real failure. The notice takes its file
    // name from the path that was handed to the library, decoded again.
    if (!made && converter.get()->resultCode == BWEBOOK_RESULT_NO_TEXT) {
        // Not a failure of the publish: the book and the other e-books are there.
        addNotice(noTextNotice(QFileInfo(QFile::decodeName(pdf)).fileName()));
        setCurrentStep(1);
        return true;
    }
    if (!made)
        return fail(kTextFailure);
    setCurrentStep(1);
    return true;
}

QString BWPublishTextBaseEBook::noTextNotice(const QString &pdfName) const
{
    // Tests the switches in the same order as kinds(), so the notice names the same files that the
    // library was asked for.
    const QString files = m_enableEpub && m_enableMobi ? QStringLiteral("no text EPUB or MOBI was made")
                          : m_enableEpub               ? QStringLiteral("no text EPUB was made")
                                                       : QStringLiteral("no text MOBI was made");
    // Both values go into one arg() call, which fills the places in a single pass. With two
    // chained calls, a PDF named "a%2.pdf" would have its own "%2" replaced by the second text.
    return QStringLiteral("The PDF \"%1\" has no text for the text e-book (its pages are pictures only, as in a "
                          "scanned document): %2.")
        .arg(pdfName, files);
}
