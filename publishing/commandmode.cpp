#include "commandmode.h"

#include "model/project.h"
#include "model/projectconfig.h"
#include "model/share.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "publishing/bookfolder.h"
#include "publishing/bookstaging.h"
#include "publishing/publishview.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

// ---- the command line -----------------------------------------------------------------

namespace {

bool isOption(const QString &argument, const char *option)
{
    return argument.compare(QLatin1String(option), Qt::CaseInsensitive) == 0;
}

} // namespace

BWCommandLine BWCommandLine::scan(const QStringList &arguments, const QList<QByteArray> &native)
{
    const auto nativeOf = [&](qsizetype i) { return i < native.size() ? native[i] : QFile::encodeName(arguments[i]); };
    BWCommandLine line;
    const bool batchCall =
        std::any_of(arguments.begin(), arguments.end(), [](const QString &a) { return isOption(a, "-o"); });
    // A lone argument is not scanned, unless it is -o: a batch call without its folder.
    if (arguments.size() < 2 && !batchCall)
        return line;
    bw::log::write(QStringLiteral("(%1)").arg(arguments.join(QStringLiteral(", "))));
    const auto stop = [&](const QString &message) {
        line.messages << message;
        bw::log::write(message);
        line.outcome = batchCall ? Outcome::Bad : Outcome::NormalStart;
        return line;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("-NSDocumentRevisionsDebugMode"))
            return BWCommandLine{};
        if (isOption(argument, "-o")) {
            if (i + 1 >= arguments.size())
                return stop(QStringLiteral("output folder not found"));
            line.output = arguments[++i];
            line.nativeOutput = nativeOf(i);
        } else if (isOption(argument, "-t")) {
            if (i + 1 >= arguments.size())
                return stop(QStringLiteral("title not found"));
            line.title = arguments[++i];
        } else {
            line.sources << argument;
            line.nativeSources << nativeOf(i);
            const QFileInfo info(argument);
            if (!bw::paths::existsNative(nativeOf(i)))
                return stop(QStringLiteral("source file %1 is not exist!").arg(argument));
            static const QStringList accepted{QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("bmp"),
                                              QStringLiteral("png")};
            if (!accepted.contains(info.suffix(), Qt::CaseInsensitive))
                return stop(QStringLiteral("source file %1 is not PDF!").arg(argument));
        }
    }
    if (line.output.isEmpty()) {
        line.messages << QStringLiteral("output folder not found");
        bw::log::write(line.messages.last());
        line.outcome = Outcome::Bad;
        return line;
    }
    line.outcome = Outcome::Batch;
    return line;
}

// ---- batch mode -------------------------------------------------------------------------

BWCommandMode::BWCommandMode() : m_project(std::make_shared<BWProject>()), m_manager(std::make_unique<BWExportManage>())
{
    BWShare::setProject(m_project);
}

BWCommandMode::~BWCommandMode()
{
    // The worker uses the project as the current one until it has ended.
    m_run.stop();
    if (BWShare::project() == m_project)
        BWShare::setProject(nullptr);
}

namespace {

// "/x/My Book/" names the book "My Book" in "/x".
QString bookFolderOf(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The same for a folder as the system names it; a name that is not text is only made absolute.
QByteArray nativeBookFolderOf(const QByteArray &path)
{
    if (bw::paths::isDecodable(path))
        return QFile::encodeName(bookFolderOf(QFile::decodeName(path)));
    QByteArray folder = bw::paths::absoluteNative(path);
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

bool checkBookFolder(const QByteArray &folder, QStringList keep, QString *error)
{
    keep << bw::paths::documentsFolderPath(BWShare::productName());
    return bw::publish::checkBookName(QFile::decodeName(folder.mid(folder.lastIndexOf('/') + 1)), error)
           && bw::publish::mayReplaceNativeBookFolder(folder, keep, error);
}

} // namespace

bool BWCommandMode::checkCommandLine(const QStringList &sources, const QByteArray &destPath, QString *error)
{
    return checkBookFolder(nativeBookFolderOf(destPath), sources, error);
}

void BWCommandMode::setDestPath(const QString &path)
{
    m_destPath = bookFolderOf(path);
    m_nativeBookFolder.clear();
}

void BWCommandMode::setNativeDestPath(const QByteArray &path, const QString &linkFolder)
{
    const QByteArray folder = nativeBookFolderOf(path);
    if (bw::paths::isDecodable(folder)) {
        setDestPath(QFile::decodeName(folder));
        return;
    }
    const qsizetype slash = folder.lastIndexOf('/');
    const QByteArray parent = slash > 0 ? folder.left(slash) : QByteArray("/");
    const QByteArray name = folder.mid(slash + 1);
    const QString reachable = bw::paths::openablePath(parent, linkFolder + QStringLiteral("/parent"));
    m_destPath =
        (reachable.isEmpty() ? QFile::decodeName(parent) : reachable) + QLatin1Char('/') + QFile::decodeName(name);
    m_nativeBookFolder = folder;
}

QByteArray BWCommandMode::nativeBookFolder() const
{
    return m_nativeBookFolder.isEmpty() ? QFile::encodeName(m_destPath) : m_nativeBookFolder;
}

QString BWCommandMode::bookName() const
{
    return QFileInfo(m_destPath).fileName();
}

QString BWCommandMode::destination() const
{
    return QFileInfo(m_destPath).absolutePath();
}

bool BWCommandMode::checkOutput(QString *error) const
{
    return checkBookFolder(nativeBookFolder(), QStringList(m_srcFiles) << m_project->path(), error);
}

int BWCommandMode::exportBook()
{
    if (!checkOutput(&m_error)) {
        bw::log::write(m_error);
        return 2;
    }
    const QString name = bookName();
    const QString destination = this->destination();

    emit progressChanged(QStringLiteral("Adding pages"), 0);
    for (const QString &source : std::as_const(m_srcFiles)) {
        QString why;
        if (!m_project->addDoc(QFileInfo(source).absoluteFilePath(), &why)) {
            bw::log::write(QStringLiteral("load page error %1").arg(why));
            emit sourceSkipped(QStringLiteral("Skipped %1").arg(why.isEmpty() ? source : why));
        }
    }
    if (m_project->pages().empty()) {
        m_error = QStringLiteral("No page could be added from the source files.");
        bw::log::write(m_error);
        return 1;
    }
    if (m_title)
        m_project->config()->setBookTitle(*m_title);
    if (m_manager->isCancelled()) {
        m_error = QStringLiteral("Cancelled");
        return 1;
    }
    // The panel's steps, with the fixed choices of the command line: mobile support, web
    // search pages whatever the book setting, the offline zip with the Windows book, and the
    // book application; no e-books. The project is thrown away after the run: the book folder
    // takes its working files themselves rather than copies, where they lie on the book's
    // file system.
    const BWPublishChoices choices{.bookName = name,
                                   .path = destination,
                                   .mobileSupport = true,
                                   .createSelfExecuteZip = true,
                                   .createApp = true,
                                   .enableSearch = true,
                                   .linksWorkingFiles = true};
    BWPublishView::addPublishExports(*m_manager, m_project.get(), choices);
    // The book is built beside the earlier one, which it replaces only once every step
    // succeeded: a failure, a cancel or a kill leaves the earlier book as it was.
    auto staging = std::make_shared<bw::publish::BookStaging>(m_destPath, nativeBookFolder());
    staging->setKeep(QStringList(m_srcFiles)
                         << m_project->path() << bw::paths::documentsFolderPath(BWShare::productName()),
                     QString());
    m_manager->setBookStaging(std::move(staging));
    // Whatever the end of the run, the working folder it fills and the copies of the sources
    // go with it: nothing uses them later, and the book's files stay the only names of the
    // pictures.
    const auto clearWorkingFolders = qScopeGuard([this] { clearScratchFolders(); });

    const auto report = [this] { emit progressChanged(m_manager->info(), m_manager->progress()); };
    const auto info = connect(m_manager.get(), &BWExportManage::infoChanged, this, report, Qt::DirectConnection);
    const BWExportManage::Result result = m_manager->run();
    disconnect(info);
    m_error = result == BWExportManage::Result::Cancelled ? QStringLiteral("Cancelled") : m_manager->error();
    if (result != BWExportManage::Result::Succeeded)
        return 1;
    emit progressChanged(QStringLiteral("Done"), 100);
    return 0;
}

void BWCommandMode::clearScratchFolders()
{
    // Only the folders of the program's own untitled project: never a folder the project
    // was pointed at.
    if (m_project->path() == BWProject::pathForUntitleProject()) {
        m_project->clearTemplate();
        m_project->clearAssets();
    }
}

void BWCommandMode::start()
{
    m_run.start<int>(
        this, [this] { return exportBook(); }, [this](int status) { emit finished(status); });
}
