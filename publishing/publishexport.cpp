#include "publishexport.h"

#include "model/page.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/zip.h"
#include "publishing/bookstaging.h"
#include "publishing/configexport.h"
#include "publishing/initexport.h"
#include "publishing/pagepictures.h"
#include "publishing/xmlwriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentMap>

#include <QMutex>

#include <atomic>
#include <map>
#include <optional>
#include <numeric>

namespace bw::publish {

// The folders a run made so that work could begin in its destination folder before the
// steps that write there: they go again, once every step that uses them has let go, when
// nothing was put into them. The steps of one run share them.
class MadeFolders
{
public:
    ~MadeFolders()
    {
        for (const QString &folder : std::as_const(m_made))
            QDir().rmdir(folder); // only when empty
    }

    // The record for folder, made with its missing parents unless some step of the run has
    // made it already; null when it cannot be made.
    static std::shared_ptr<MadeFolders> make(const QString &folder)
    {
        static QMutex lock;
        static std::map<QString, std::weak_ptr<MadeFolders>> runs;
        const QString path = QDir::cleanPath(folder);
        QMutexLocker locker(&lock);
        std::erase_if(runs, [](const auto &run) { return run.second.expired(); });
        if (auto known = runs[path].lock())
            return known;
        auto made = std::make_shared<MadeFolders>();
        for (QString parent = path; !QFileInfo::exists(parent) && !parent.isEmpty() && parent != QStringLiteral("/");
             parent = QFileInfo(parent).absolutePath())
            made->m_made << parent;
        // Recorded first: folders made before mkpath fails go again too.
        if (!QDir().mkpath(path))
            return nullptr;
        runs[path] = made;
        return made;
    }

private:
    QStringList m_made; // the deepest first
};

namespace {

// Copies each picture that goes into the folder into its early copies as soon as it is made.
class EarlyCopiesSink : public PagePictureSink
{
public:
    EarlyCopiesSink(std::shared_ptr<bw::files::EarlyCopies> early, bool withMedium)
        : PagePictureSink(Timing::AsMade), m_early(std::move(early)), m_withMedium(withMedium)
    {}
    void take(const PagePicture &picture) override
    {
        if (picture.detail == BWPage::Medium && !m_withMedium)
            return;
        // One that fails is copied with the rest of the folder.
        QString why;
        if (!m_early->add(picture.name, &why))
            bw::log::write(why);
    }

private:
    std::shared_ptr<bw::files::EarlyCopies> m_early;
    bool m_withMedium;
};

// Packs each picture that goes into the zip into its early entries, in page order, so that the
// zip lists them in the same order on every run.
class EarlyEntriesSink : public PagePictureSink
{
public:
    EarlyEntriesSink(std::shared_ptr<bw::zip::EarlyEntries> early, bool withMedium)
        : PagePictureSink(Timing::InPageOrder), m_early(std::move(early)), m_withMedium(withMedium)
    {}
    void take(const PagePicture &picture) override
    {
        if (m_failed || (picture.detail == BWPage::Medium && !m_withMedium))
            return;
        QString why;
        if (!m_early->add(picture.name, picture.file, &why)) {
            // The zip's own step packs every picture then.
            bw::log::write(why);
            m_failed = true;
        }
    }

private:
    std::shared_ptr<bw::zip::EarlyEntries> m_early;
    bool m_withMedium;
    bool m_failed = false;
};

} // namespace

EarlyFolderCopy::~EarlyFolderCopy()
{
    drop();
}

void EarlyFolderCopy::begin(const BWExport *step, const QString &stagingFolder, bool withMedium,
                            bw::files::FileCopies how)
{
    drop();
    PagePictureSinks *sinks = step->pagePictures();
    if (!sinks)
        return;
    auto made = MadeFolders::make(stagingFolder);
    if (!made)
        return;
    auto early = std::make_shared<bw::files::EarlyCopies>(step->project()->path() + QStringLiteral("/template"),
                                                          stagingFolder, how);
    QString why;
    if (!early->open(&why)) {
        // The copy step copies every picture itself then.
        bw::log::write(why);
        return;
    }
    m_madeFolders = std::move(made);
    m_early = std::move(early);
    m_sink = std::make_shared<EarlyCopiesSink>(m_early, withMedium);
    m_sinks = sinks;
    m_sinks->add(m_sink);
}

std::shared_ptr<bw::files::EarlyCopies> EarlyFolderCopy::take()
{
    if (m_sinks)
        m_sinks->remove(m_sink.get());
    m_sinks = nullptr;
    m_sink.reset();
    return std::exchange(m_early, nullptr);
}

void EarlyFolderCopy::drop()
{
    take();
    m_madeFolders.reset();
}

} // namespace bw::publish

namespace {

QString bookFolderOf(const QString &destPath, const QString &bookName)
{
    return destPath + QLatin1Char('/') + bookName;
}

} // namespace

// ---- template copy ----------------------------------------------------------------

BWPublishTemplateExport::BWPublishTemplateExport(BWProject *project, const QString &bookName, const QString &destPath,
                                                 bool mobileSupport)
    : BWExport(project, 1), m_bookName(bookName), m_destPath(destPath + QLatin1Char('/') + bookName),
      m_mobileSupport(mobileSupport)
{}

std::unique_ptr<BWPublishTemplateExport> BWPublishTemplateExport::publishTemplateExportWith(BWProject *project,
                                                                                            const QString &bookName,
                                                                                            const QString &destPath,
                                                                                            bool mobileSupport)
{
    return std::make_unique<BWPublishTemplateExport>(project, bookName, destPath, mobileSupport);
}

void BWPublishTemplateExport::beforeRun(const std::vector<std::unique_ptr<BWExport>> &)
{
    // Without mobile support the medium pictures leave the book folder.
    m_early.begin(this, workFolder(m_destPath, QFileInfo(m_destPath).absolutePath()), m_mobileSupport, copies());
}

void BWPublishTemplateExport::afterRun()
{
    m_early.drop();
}

bool BWPublishTemplateExport::doExport()
{
    setInfo(QStringLiteral("Copy template files"));
    const QString source = project()->path() + QStringLiteral("/template");
    QString why;
    if (!bw::publish::checkBookName(m_bookName, &why))
        return fail(why);
    // Run on its own, the step builds the book beside the earlier one itself.
    std::optional<bw::publish::BookStaging> own;
    QString target = writtenFolder(m_destPath);
    if (target == m_destPath) {
        own.emplace(m_destPath);
        own->setKeep({project()->path()}, source);
        if (!own->open(&why))
            return fail(why);
        target = own->bookFolder();
    }
    // The pictures copied while they were made are not copied again.
    const std::shared_ptr<bw::files::EarlyCopies> early = m_early.take();
    if (!BWFlashInitExport::copyFolder(source, target, &why, early.get(), copies())) {
        bw::log::write(QStringLiteral("publish copy tempalte error %1").arg(why));
        return fail(QStringLiteral("Error copying template %1 to %2: %3").arg(source, m_destPath, why));
    }
    const auto remove = [&target](const char *relative) {
        bw::publish::removeEntry(target + QLatin1Char('/') + QLatin1String(relative));
    };
    if (!m_mobileSupport)
        for (const char *relative : {"content/medium", "html5.html", "html5.js", "zoom.html"})
            remove(relative);
    for (const char *relative : {"fmain.swf", "index.htmlbak", "smain.swf"})
        remove(relative);
    if (own && !own->commit(&why))
        return fail(why);
    setCurrentStep(1);
    return true;
}

// ---- offline zip and self-running book ----------------------------------------------

BWPublishOfflineExport::BWPublishOfflineExport(BWProject *project, const QString &bookName, const QString &destPath,
                                               bool createSelfExecute)
    : BWExport(project, 1), m_bookName(bookName), m_destPath(destPath), m_createSelfExecute(createSelfExecute)
{}

std::unique_ptr<BWPublishOfflineExport> BWPublishOfflineExport::publishOfflineExportWith(BWProject *project,
                                                                                         const QString &bookName,
                                                                                         const QString &destPath,
                                                                                         bool createSelfExecute)
{
    return std::make_unique<BWPublishOfflineExport>(project, bookName, destPath, createSelfExecute);
}

QString BWPublishOfflineExport::playerPath()
{
    return bw::Bundle::resourcePath(BWShare::isBramwick() ? QStringLiteral("Rastelon.exe")
                                                          : QStringLiteral("OstrelPlayer.exe"));
}

QByteArray BWPublishOfflineExport::trailer(qint64 playerLength)
{
    return QString::number(playerLength).rightJustified(10, QLatin1Char('0')).toLatin1();
}

bool BWPublishOfflineExport::selfRunningCarrier(const QString &player, const QString &output, bw::zip::Carrier *carrier,
                                                QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo playerInfo(player);
    if (!playerInfo.isFile() || !playerInfo.isReadable())
        return failed(QStringLiteral("The Windows player %1 is missing.").arg(QDir::toNativeSeparators(player)));
    if (playerInfo.size() <= 0 || playerInfo.size() > 9999999999LL)
        return failed(QStringLiteral("The Windows player %1 is not a program.").arg(QDir::toNativeSeparators(player)));
    carrier->path = output;
    carrier->head = player;
    carrier->headSize = playerInfo.size();
    carrier->tail = trailer(playerInfo.size());
    return true;
}

QString BWPublishOfflineExport::bookFolder() const
{
    return writtenFolder(bookFolderOf(m_destPath, m_bookName));
}

QString BWPublishOfflineExport::zipPath() const
{
    return bookFolder() + QStringLiteral("/offline/") + m_bookName + QStringLiteral(".zip");
}

QString BWPublishOfflineExport::exePath() const
{
    return bookFolder() + QStringLiteral("/offline/") + m_bookName + QStringLiteral(".exe");
}

bool BWPublishOfflineExport::carrier(bw::zip::Carrier *carrier, QString *why) const
{
    return m_createSelfExecute && selfRunningCarrier(playerPath(), exePath(), carrier, why);
}

void BWPublishOfflineExport::beforeRun(const std::vector<std::unique_ptr<BWExport>> &steps)
{
    afterRun();
    bw::publish::PagePictureSinks *sinks = pagePictures();
    if (!sinks)
        return;
    // The zip packs the book folder: early only when the run makes it afresh, and with the
    // pictures that go into it (without mobile support the medium ones leave it).
    const QString packed = QDir::cleanPath(QFileInfo(bookFolderOf(m_destPath, m_bookName)).absoluteFilePath());
    const BWExport *bookFolder = nullptr;
    for (const auto &step : steps)
        if (const QString made = step->madeBookFolder();
            !made.isEmpty() && QDir::cleanPath(QFileInfo(made).absoluteFilePath()) == packed)
            bookFolder = step.get();
    if (!bookFolder)
        return;
    // The destination is made now rather than with the book folder; made here, it goes
    // again after the run when nothing was put into it.
    m_madeFolders = bw::publish::MadeFolders::make(m_destPath);
    if (!m_madeFolders)
        return;
    QString why;
    bw::zip::Carrier exe;
    const bool carried = carrier(&exe, &why);
    auto early = std::make_shared<bw::zip::EarlyEntries>(zipPath(), carried ? &exe : nullptr,
                                                         workFolder(bookFolderOf(m_destPath, m_bookName), m_destPath));
    if (!early->open(&why)) {
        // The zip's step packs every picture itself then.
        bw::log::write(why);
        return;
    }
    m_early = std::move(early);
    m_sink = std::make_shared<bw::publish::EarlyEntriesSink>(m_early, bookFolder->madeBookFolderHasMediumPictures());
    sinks->add(m_sink);
}

void BWPublishOfflineExport::stopEarlyEntries()
{
    if (m_sink && pagePictures())
        pagePictures()->remove(m_sink.get());
    m_sink.reset();
}

void BWPublishOfflineExport::afterRun()
{
    stopEarlyEntries();
    m_early.reset();
    m_madeFolders.reset();
}

bool BWPublishOfflineExport::doExport()
{
    setInfo(QStringLiteral("Create zip"));
    const QString offline = bookFolder() + QStringLiteral("/offline");
    QString madeWhy;
    if (!bw::publish::makeFolder(offline, &madeWhy))
        return fail(QStringLiteral("Cannot create the folder %1: %2").arg(offline, madeWhy));
    const QString zipPath = this->zipPath();
    const QString exePath = this->exePath();
    // The zip holds the book and an empty offline folder: earlier packages go first.
    bw::publish::removeEntry(zipPath);
    bw::publish::removeEntry(exePath);
    // The self-running book is written with the zip; a player that is missing or wrong
    // leaves the zip made and fails the step afterwards.
    QString why;
    bw::zip::Carrier carrier;
    const bool carried = this->carrier(&carrier, &why);
    QString zipWhy;
    // The pictures the pages step put into the zip early are not written again.
    stopEarlyEntries();
    const std::shared_ptr<bw::zip::EarlyEntries> early = std::exchange(m_early, nullptr);
    if (!bw::zip::create(
            zipPath, bookFolder(), &zipWhy, [this](double) { return !isCancelled(); }, carried ? &carrier : nullptr,
            early.get())) {
        cancelPoint();
        // A zip made in full whose carrier alone failed is not a zip error.
        if (carried && QFileInfo(zipPath).isFile())
            return fail(zipWhy);
        const QString message = QStringLiteral("create zip file error %1").arg(zipWhy);
        bw::log::write(message);
        return fail(message);
    }
    if (m_createSelfExecute && !carried)
        return fail(why);
    setCurrentStep(1);
    return true;
}

// ---- book application -----------------------------------------------------------------

BWPublishAppExport::BWPublishAppExport(BWProject *project, const QString &bookName, const QString &destPath)
    : BWExport(project, 1), m_bookName(bookName), m_destPath(destPath)
{}

std::unique_ptr<BWPublishAppExport> BWPublishAppExport::publishAppExport(BWProject *project, const QString &bookName,
                                                                         const QString &destPath)
{
    return std::make_unique<BWPublishAppExport>(project, bookName, destPath);
}

void BWPublishAppExport::beforeRun(const std::vector<std::unique_ptr<BWExport>> &)
{
    // The application carries the whole prepared folder, medium pictures included.
    m_early.begin(this, workFolder(bookFolderOf(m_destPath, m_bookName), m_destPath), true);
}

void BWPublishAppExport::afterRun()
{
    m_early.drop();
}

bool BWPublishAppExport::doExport()
{
    setInfo(QStringLiteral("Create app..."));
    const QString offline = writtenFolder(bookFolderOf(m_destPath, m_bookName)) + QStringLiteral("/offline");
    const QString appPath = offline + QLatin1Char('/') + m_bookName + QStringLiteral(".app");
    QString madeWhy;
    if (!bw::publish::makeFolder(offline, &madeWhy))
        return fail(QStringLiteral("Can not create app directory %1: %2").arg(offline, madeWhy));
    QString why;
    if (BWShare::appVersion() == BWShare::StoreEdition) {
        bw::publish::removeEntry(appPath);
        // Unpacked into a hidden folder of its own first, so that nothing of the archive
        // lands beside the book's other offline files.
        const QString staging =
            offline + QStringLiteral("/.player-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString archive = bw::Bundle::resourcePath(QStringLiteral("BramwickPlayer.app.zip"));
        if (!bw::zip::extract(archive, staging, &why)) {
            bw::log::write(QStringLiteral("unzip template failed!"));
            bw::log::write(why);
            return fail(QStringLiteral("unzip template failed!"));
        }
        QDir().rename(staging + QStringLiteral("/BramwickPlayer.app"), appPath);
        QDir(staging).removeRecursively();
    } else {
        const QString player = bw::Bundle::resourcePath(BWShare::isBramwick() ? QStringLiteral("BramwickPlayer.app")
                                                                              : QStringLiteral("KestrovaPlayer.app"));
        bw::publish::removeEntry(appPath);
        if (!BWFlashInitExport::copyFolder(player, appPath, &why)) {
            bw::log::write(why);
            return fail(QStringLiteral("Error copying app %1: %2").arg(player, why));
        }
    }
    const QString source = project()->path() + QStringLiteral("/template");
    const QString target = appPath + QStringLiteral("/Contents/Resources/template");
    bw::publish::removeEntry(target);
    if (!bw::publish::makeFolder(QFileInfo(target).absolutePath(), &why))
        return fail(QStringLiteral("Error copying template %1: %2").arg(source, why));
    // The pictures copied while they were made are not copied again.
    const std::shared_ptr<bw::files::EarlyCopies> early = m_early.take();
    if (!BWFlashInitExport::copyFolder(source, target, &why, early.get())) {
        bw::log::write(why);
        return fail(QStringLiteral("Error copying template %1: %2").arg(source, why));
    }
    setCurrentStep(1);
    return true;
}

// ---- web search pages ---------------------------------------------------------------------

BWPublishWebSearchExport::BWPublishWebSearchExport(BWProject *project, const QString &bookName, const QString &destPath)
    : BWExport(project, 1), m_bookName(bookName), m_destPath(destPath + QLatin1Char('/') + bookName)
{}

std::unique_ptr<BWPublishWebSearchExport> BWPublishWebSearchExport::publishWebSearchExport(BWProject *project,
                                                                                           const QString &bookName,
                                                                                           const QString &destPath)
{
    return std::make_unique<BWPublishWebSearchExport>(project, bookName, destPath);
}

QString BWPublishWebSearchExport::pageText(const QString &index, int pageNumber, int startPage,
                                           const QString &pageContent)
{
    QString text = index;
    text.replace(QStringLiteral("src\", \"main?page=%1").arg(startPage),
                 QStringLiteral("src\", \"../main?page=%1").arg(pageNumber));
    text.replace(QStringLiteral("history/history.css"), QStringLiteral("../history/history.css"));
    text.replace(QStringLiteral("AC_OETags.js"), QStringLiteral("../AC_OETags.js"));
    text.replace(QStringLiteral("history/history.js"), QStringLiteral("../history/history.js"));
    text.replace(QStringLiteral("<param name=\"movie\" value=\"main.swf\" />"),
                 QStringLiteral("<param name=\"movie\" value=\"../main.swf?page=%1\" />").arg(pageNumber));
    text.replace(QStringLiteral("html5.html?page=%1").arg(startPage - 1),
                 QStringLiteral("../html5.html?page=%1").arg(pageNumber - 1));
    // The page's text goes in last, so that no replacement above can touch it.
    text.replace(QStringLiteral("</body>"),
                 QStringLiteral("<noscript> %1 </noscript> \r\n </body>").arg(pageContent.toHtmlEscaped()));
    return text;
}

QString BWPublishWebSearchExport::summaryText(const QString &bookName, const std::vector<int> &pageNumbers)
{
    const QString name = bookName.toHtmlEscaped();
    QString text = QStringLiteral("     <!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"     "
                                  "\"http://www.w3.org/TR/html4/loose.dtd\">     <html>     <head>      "
                                  "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
    text += QStringLiteral("<title>%1 - Summary</title>").arg(name);
    text += QStringLiteral("</head>      <body> ");
    for (const int n : pageNumbers)
        text += QStringLiteral("<a href=\"page%1.html\">%2 - Page %3</a><br/>")
                    .arg(n, 4, 10, QLatin1Char('0'))
                    .arg(name)
                    .arg(n);
    text += QStringLiteral("</body>      </html>");
    return text;
}

bool BWPublishWebSearchExport::doExport()
{
    setInfo(QStringLiteral("Create web search files"));
    const QString book = writtenFolder(m_destPath);
    const QString folder = book + QStringLiteral("/WebSearch");
    bw::publish::removeEntry(folder);
    if (QString why; !bw::publish::makeFolder(folder, &why))
        return fail(QStringLiteral("Can not create web search path %1: %2").arg(folder, why));
    const int start = BWFlashConfigExport::startPage(*project());
    const QString indexPath = book + QStringLiteral("/index.html");
    const auto &pages = project()->pages();
    std::vector<int> numbers;
    for (const auto &page : pages)
        numbers.push_back(page->pageNumber());
    // index.html is read once (a book without pages never needs it).
    QString index;
    if (!pages.empty()) {
        cancelPoint();
        QFile in(indexPath);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Loading page index error %1").arg(indexPath));
        index = QString::fromUtf8(in.readAll());
    }
    // The pages' files are written several at a time; a failure names the first page, in
    // book order, whose file could not be written.
    const auto fileOf = [&folder](int n) {
        return folder + QStringLiteral("/page%1.html").arg(n, 4, 10, QLatin1Char('0'));
    };
    std::vector<size_t> order(pages.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<char> failed(pages.size(), 0);
    std::vector<QString> reasons(pages.size());
    std::atomic<bool> stop{false};
    QtConcurrent::blockingMap(order, [&](size_t i) {
        if (stop || isCancelled())
            return;
        const int n = numbers[i];
        if (!bw::xml::writeFileAtomically(fileOf(n), pageText(index, n, start, pages[i]->pdfContentString()).toUtf8(),
                                          &reasons[i])) {
            failed[i] = 1;
            stop = true;
        }
    });
    cancelPoint();
    for (size_t i = 0; i < failed.size(); ++i)
        if (failed[i])
            return fail(QStringLiteral("Save page index error %1").arg(fileOf(numbers[i])), reasons[i]);
    const QString summary = folder + QStringLiteral("/summary.html");
    QString why;
    if (!bw::xml::writeFileAtomically(summary, summaryText(m_bookName, numbers).toUtf8(), &why))
        return fail(QStringLiteral("Save summary error %1").arg(summary), why);
    setCurrentStep(1);
    return true;
}
