/*
 * Runs publishing as an ordered list of steps and puts the finished book in place only at the end.
 * BWExportManage::run calls doExport, which checks the source files, opens the staging folder,
 * lets runSteps call the steps in turn and then commits. The steps get the manager's cancel mark,
 * staging and picture sinks through shared pointers and report back through signals, which the
 * manager adds up into one progress value. BWExport holds what a step needs for this: status,
 * failure text, notices, cancel points, redirected folders and copying by age.
 */
#include "export.h"

#include "model/project.h"
#include "publishing/bookstaging.h"
#include "publishing/configexport.h"
#include "publishing/initexport.h"
#include "publishing/linksexport.h"
#include "publishing/mediaexport.h"
#include "publishing/navigationexport.h"
#include "publishing/pagepictures.h"
#include "publishing/pagesexport.h"
#include "publishing/viewerdatafiles.h"
#include "model/project.h"
#include "model/storedpaths.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/log.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

BWExport::BWExport(BWProject *project, quint32 maxStep) : m_project(project), m_maxStep(maxStep)
{}

BWExport::~BWExport() = default;

bool BWExport::doExport()
{
    return false;
}

void BWExport::beforeRun(const std::vector<std::unique_ptr<BWExport>> &)
{}

void BWExport::afterRun()
{}

QString BWExport::madeBookFolder() const
{
    return QString();
}

QString BWExport::workingDataFile(bw::publish::DataFile file) const
{
    return bw::publish::dataFilePath(m_project->path() + QStringLiteral("/template"), file);
}

// The match is on the cleaned absolute path, so /books/tmp/../out/ still counts as /books/out.
// With no open staging, or for another folder, the path comes back unchanged.
QString BWExport::writtenFolder(const QString &folder) const
{
    if (m_staging && m_staging->isOpen()
        && QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) == m_staging->finalFolder())
        return m_staging->bookFolder();
    return folder;
}

QString BWExport::workFolder(const QString &folder, const QString &otherwise) const
{
    if (m_staging && m_staging->isOpen()
        && QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) == m_staging->finalFolder())
        return m_staging->workFolder();
    return otherwise;
}

void BWExport::sourceFiles(std::vector<BWSourceFile> &) const
{}

bool BWExport::makesPagePictures() const
{
    return false;
}

// step is the absolute count of units done, not an increment. The manager adds the difference
// between old and new, so repeating a count adds nothing.
void BWExport::setCurrentStep(quint32 step)
{
    const quint32 old = m_currentStep;
    m_currentStep = step;
    emit currentStepChanged(old, step);
}

void BWExport::setInfo(const QString &info)
{
    m_info = info;
    emit infoChanged();
}

void BWExport::cancelPoint() const
{
    if (isCancelled())
        throw BWExportCancelled{};
}

bool BWExport::fail(const QString &message)
{
    setInfo(message);
    m_error = message;
    bw::log::write(message);
    return false;
}

bool BWExport::fail(const QString &message, const QString &reason)
{
    return fail(bw::withReason(message, reason));
}

void BWExport::addNotice(const QString &notice)
{
    m_notices << notice;
    // A warning: it reaches standard error even where the log keeps plain news to itself.
    qWarning().noquote() << notice;
}

// Only a strictly older destination is out of date: equal times answer false, which lets a copy
// that kept its source's time be skipped next time. A missing source answers true, so the caller
// has to check for it first, as copyFileIfNeed does.
bool BWExport::isFileNeedUpdate(const QString &source, const QString &dest)
{
    const QFileInfo destInfo(dest);
    if (!destInfo.exists())
        return true;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return true;
    return destInfo.lastModified() < sourceInfo.lastModified();
}

bool BWExport::copyFileIfNeed(const QString &source, const QString &dest, QString *error)
{
    // A missing source never costs the destination.
    if (source.isEmpty() || dest.isEmpty() || !QFileInfo(source).isFile() || !isFileNeedUpdate(source, dest))
        return true;
    QDir().mkpath(QFileInfo(dest).absolutePath());
    // Renamed over the destination in one step: there is never a moment without it. The copy
    // carries its source's time, so that the next run sees it as up to date.
    return bw::files::copyFile(source, dest, error, {.target = bw::files::CopyTarget::Replacing, .keepModified = true});
}

BWExportManage::BWExportManage() = default;

BWExportManage::~BWExportManage() = default;

// The total takes maxStep as it is now; a later setMaxStep on the step does not reach it. Sharing
// the manager's own cancel mark lets one cancel() reach the whole list.
void BWExportManage::addExport(std::unique_ptr<BWExport> step)
{
    m_maxStep += int(step->maxStep());
    step->setCancel(m_cancel);
    m_steps.push_back(std::move(step));
}

// The init step goes first because it provides the project's template folder, where later steps
// put their data files and media.
void BWExportManage::addAllFlashExport(BWProject *project, const QString &downloadName)
{
    addExport(std::make_unique<BWFlashInitExport>(project));
    addExport(std::make_unique<BWFlashPagesExport>(project));
    addExport(std::make_unique<BWFlashBookmarkExport>(project));
    addExport(std::make_unique<BWFlashContentExport>(project));
    addExport(std::make_unique<BWFlashWeblinkExport>(project));
    addExport(std::make_unique<BWFlashButtonExport>(project));
    addExport(std::make_unique<BWFlashVideoExport>(project));
    addExport(std::make_unique<BWFlashAudioExport>(project));
    addExport(std::make_unique<BWFlashGalleryExport>(project));
    // The book settings files come last: they repeat what the steps before wrote.
    auto config = BWFlashConfigExport::flashConfigExport(project);
    config->setDownloadName(downloadName);
    addExport(std::move(config));
}

bool BWExportManage::checkSourceFiles()
{
    for (const auto &step : m_steps) {
        std::vector<BWSourceFile> files;
        step->sourceFiles(files);
        // A file of the project folder that leads out of it through a link is not the
        // project's: it counts as missing, so that nothing from outside reaches the book.
        const QString folder = step->project() ? step->project()->path() : QString();
        for (const BWSourceFile &file : files) {
            // An empty path passes, so a step may list a file that was never chosen. Any other
            // path must lead to a file and pass staysInProject; the first that does not ends the
            // check.
            if (file.path.isEmpty() || (QFileInfo(file.path).isFile() && bw::stored::staysInProject(file.path, folder)))
                continue;
            m_error = QStringLiteral("%1 names the file %2, which is missing: nothing was published.")
                          .arg(file.owner, QDir::toNativeSeparators(file.path));
            bw::log::write(m_error);
            return false;
        }
    }
    return true;
}

bool BWExportManage::doExport()
{
    m_currentStep = 0;
    emit currentStepChanged();
    if (!checkSourceFiles())
        return false;
    // The new book is built beside the earlier one, which stays as it is unless every step
    // succeeds.
    const auto abandon = qScopeGuard([this] {
        // Tested at scope exit, so staging created further down is covered too. It runs on each
        // way out from here: a failure, an exception from a cancel point, and also the return
        // after commit.
        if (m_staging)
            m_staging->abandon();
    });
    // The first step that names a book folder decides the staging for the whole run. It stays set
    // afterwards, so a second doExport uses the same object again.
    if (!m_staging) {
        for (const auto &step : m_steps) {
            if (const QString folder = step->madeBookFolder(); !folder.isEmpty()) {
                m_staging = std::make_shared<bw::publish::BookStaging>(folder);
                const QString project = step->project() ? step->project()->path() : QString();
                m_staging->setKeep({project}, project.isEmpty() ? QString() : project + QStringLiteral("/template"));
                break;
            }
        }
    }
    if (m_staging && !m_staging->open(&m_error))
        return false;
    if (!runSteps())
        return false;
    // A cancelled run answers true without a commit; run() then reads the cancel mark and reports
    // Cancelled instead of Failed.
    if (isCancelled() || !m_staging)
        return true;
    return m_staging->commit(&m_error);
}

bool BWExportManage::runSteps()
{
    // The pictures are told to whoever takes them, wherever the steps stand in the list.
    std::shared_ptr<bw::publish::PagePictureSinks> pictures;
    if (std::any_of(m_steps.begin(), m_steps.end(), [](const auto &step) { return step->makesPagePictures(); }))
        pictures = std::make_shared<bw::publish::PagePictureSinks>();
    for (const auto &step : m_steps) {
        step->setStaging(m_staging);
        step->setPagePictures(pictures);
    }
    for (const auto &step : m_steps)
        step->beforeRun(m_steps);
    // afterRun is called on the whole list however the loop below ends, even on steps that never
    // got their turn.
    const auto ended = qScopeGuard([this] {
        for (const auto &step : m_steps)
            step->afterRun();
    });
    for (const auto &step : m_steps) {
        // Direct connections run the handler inside the step's emit, on the thread doing the work.
        // An automatic one would be queued when this manager belongs to another thread, and the
        // counts would lag behind the run.
        const auto counted = connect(
            step.get(), &BWExport::currentStepChanged, this,
            [this](quint32 oldValue, quint32 newValue) {
                // The signed 64-bit difference lets a step go back: from 3 to 1 gives -2, where
                // unsigned 32-bit arithmetic would give 4294967294.
                m_currentStep += int(qint64(newValue) - qint64(oldValue));
                emit currentStepChanged();
                if (m_maxStep > 0) {
                    m_progress = int(float(m_currentStep) / float(m_maxStep) * 100.0f);
                    emit progressChanged();
                }
            },
            Qt::DirectConnection);
        const auto told = connect(
            step.get(), &BWExport::infoChanged, this,
            [this, s = step.get()] {
                m_info = s->info();
                emit infoChanged();
            },
            Qt::DirectConnection);
        bw::log::write(QStringLiteral("Start exporter %1").arg(QString::fromLatin1(step->metaObject()->className())));
        bool ok = false;
        try {
            ok = step->doExport();
        } catch (...) {
            // The steps stay in the list after a run, so a connection left behind would count
            // their units twice in the next one.
            disconnect(counted);
            disconnect(told);
            throw;
        }
        disconnect(counted);
        disconnect(told);
        if (!ok) {
            m_error = step->error();
            return false;
        }
        if (isCancelled())
            return true;
    }
    return true;
}

BWExportManage::Result BWExportManage::run()
{
    try {
        const bool ok = doExport();
        if (!ok)
            return Result::Failed;
        return isCancelled() ? Result::Cancelled : Result::Succeeded;
    } catch (const BWExportCancelled &) {
        return Result::Cancelled;
    }
}

QStringList BWExportManage::notices() const
{
    QStringList all;
    for (const auto &step : m_steps)
        all += step->notices();
    return all;
}
