#include "videoimport.h"

#include "import/videofiles.h"
#include "model/project.h"
#include "model/share.h"
#include "platform/log.h"
#include "platform/workthreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <mutex>

BWVideoImportDelegate::~BWVideoImportDelegate() = default;

// One running import: a copy of what it needs, so that it outlives its importer.
struct BWVideoImport::Run : FFVideoConvertDelegate
{
    QString source;
    QString dest;
    bool convert = false;
    QString size;
    float duration = 0; // the source's, as probed
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
    std::mutex lock;
    BWVideoImport *owner = nullptr; // guarded by lock; cleared on the main thread
    QString error;                  // guarded by lock
    QString warning;                // guarded by lock

    void beginConvert() override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (owner)
            owner->beginConvert();
    }
    void reportProgress(float seconds) override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (owner)
            owner->reportProgress(seconds);
    }
    void endConvert() override
    {
        std::lock_guard<std::mutex> hold(lock);
        if (owner)
            owner->endConvert();
    }

    void fail(const QString &why)
    {
        std::lock_guard<std::mutex> hold(lock);
        error = why;
    }

    void work();
    // On the main thread: tells the delegate of the end 0.2 seconds later.
    static void reportEnd(const std::shared_ptr<Run> &run, bool succeeded);
};

namespace {

// The destinations that running imports are writing: their files appear only once
// complete, so a second import of that name must not settle on the same one.
class Reservations
{
public:
    // Settles on a free destination and holds it until release().
    QString reserve(const QString &source, const QString &dest, bool convert)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const QString settled = bw::video::freeDestination(
            source, dest, convert, [this](const QString &candidate) { return m_held.contains(candidate); });
        m_held.insert(settled);
        return settled;
    }
    void release(const QString &dest)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_held.remove(dest);
    }

private:
    std::mutex m_lock;
    QSet<QString> m_held;
};

Reservations &reservations()
{
    static Reservations held;
    return held;
}

} // namespace

void BWVideoImport::Run::work()
{
    const bw::converter::CancelTest stopped = [this] { return cancelled.load(); };
    // Stopped before it began (the window closed at once): nothing is written.
    if (stopped())
        return;
    const QString folder = QFileInfo(dest).absolutePath();
    if (!QDir().mkpath(folder)) {
        fail(QStringLiteral("cannot create the folder %1").arg(folder));
        return;
    }
    QString why;
    // The poster's failure costs only the poster.
    if (bw::video::makePoster(source, posterPathFor(dest), stopped, &why) == bw::converter::Cancelled)
        return;
    why.clear();
    if (convert) {
        const int status = bw::video::convertToMp4(this, source, size, dest, stopped, &why);
        if (status == bw::converter::Cancelled)
            return;
        if (status != bw::converter::Succeeded) {
            fail(why);
            return;
        }
        // A source damaged past its header converts to what could be read of it.
        const QString shorter = bw::video::shortnessWarning(source, duration, bw::video::durationOf(dest));
        if (!shorter.isEmpty()) {
            bw::log::write(shorter);
            std::lock_guard<std::mutex> hold(lock);
            warning = shorter;
        }
    } else if (!bw::video::copyInPlace(source, dest, &why)) {
        fail(why);
    }
}

void BWVideoImport::Run::reportEnd(const std::shared_ptr<Run> &run, bool succeeded)
{
    if (run->cancelled)
        return;
    QTimer::singleShot(200, QCoreApplication::instance(), [run, succeeded] {
        BWVideoImport *owner = nullptr;
        QString error;
        QString warning;
        {
            std::lock_guard<std::mutex> hold(run->lock);
            owner = run->owner;
            error = run->error;
            warning = run->warning;
        }
        if (!owner || run->cancelled)
            return;
        owner->storeError(error);
        owner->m_warning = warning;
        if (owner->m_delegate)
            owner->m_delegate->importEnd(succeeded);
    });
}

BWVideoImport::BWVideoImport() = default;

BWVideoImport::~BWVideoImport()
{
    if (m_run) {
        std::lock_guard<std::mutex> hold(m_run->lock);
        m_run->owner = nullptr;
    }
}

void BWVideoImport::setSource(const QString &source)
{
    BWImport::setSource(source);
    update();
}

void BWVideoImport::update()
{
    m_needConvert = false;
    m_width = m_height = 0;
    m_encoderName = QStringLiteral("");
    m_duration = 0;
    const bw::video::Probe probe = bw::video::probe(source());
    m_problem = probe.hasVideo ? QString() : bw::video::refusal(source(), probe.problem);
    if (!probe.hasVideo)
        return;
    m_encoderName = probe.containerName;
    m_width = probe.width;
    m_height = probe.height;
    // The media library has no container named "mp4": every readable video is converted.
    m_needConvert = m_encoderName != QLatin1String("mp4");
    m_duration = probe.duration;
}

bool BWVideoImport::doImport()
{
    if (isRunning())
        return false;
    storeError(QString());
    m_warning.clear();
    storeProgress(0);
    if (dest().isEmpty() || source().isEmpty()) {
        storeError(QStringLiteral("no source or destination"));
        return false;
    }
    // Nothing that cannot be played goes into the assets, converted or copied.
    if (!m_problem.isEmpty()) {
        storeError(m_problem);
        return false;
    }
    setDest(reservations().reserve(source(), dest(), m_needConvert));

    m_run = std::make_shared<Run>();
    m_run->source = source();
    m_run->dest = dest();
    m_run->convert = m_needConvert;
    m_run->size = QStringLiteral("%1x%2").arg(m_width).arg(m_height);
    m_run->duration = m_duration;
    m_run->owner = this;
    std::shared_ptr<Run> run = m_run;
    // The run outlives its importer; imports still running when the application ends are
    // stopped and waited for then.
    bw::WorkThreads::process().start<bool>(
        nullptr,
        [run] {
            run->work();
            reservations().release(run->dest);
            bool failed;
            {
                std::lock_guard<std::mutex> hold(run->lock);
                failed = !run->error.isEmpty();
            }
            run->done = true;
            return !failed;
        },
        [run](bool succeeded) { Run::reportEnd(run, succeeded); }, [run] { run->cancelled = true; });
    return true;
}

void BWVideoImport::stop()
{
    if (!m_run)
        return;
    m_run->cancelled = true;
    {
        std::lock_guard<std::mutex> hold(m_run->lock);
        m_run->owner = nullptr;
    }
    m_run.reset();
}

bool BWVideoImport::isRunning() const
{
    return m_run && !m_run->done;
}

void BWVideoImport::beginConvert()
{
    storeReportedProgress(0);
}

void BWVideoImport::reportProgress(float seconds)
{
    float q = m_duration > 0 ? seconds / m_duration : 0;
    // The converter reports 1e10 while it knows no output time yet.
    if (!(q <= 101))
        q = 0;
    storeReportedProgress(std::clamp(q, 0.0f, 1.0f));
}

void BWVideoImport::endConvert()
{
    storeReportedProgress(1.0f);
}

void BWVideoImport::storeReportedProgress(float progress)
{
    storeProgress(progress);
    emit progressReported(progress);
}

QString BWVideoImport::destPathForVideo(const QString &videoPath)
{
    const auto project = BWShare::project();
    return bw::video::posterPath(
        QStringLiteral("%1/assets/videos/%2")
            .arg(project ? project->path() : QString(), BWProject::lastPathComponent(videoPath)));
}

QString BWVideoImport::posterPathFor(const QString &dest)
{
    return bw::video::posterPath(dest);
}

bool BWFlashVideoImport::doImport()
{
    const QString poster = BWVideoImport::posterPathFor(dest());
    const QString folder = QFileInfo(poster).absolutePath();
    if (dest().isEmpty() || !QDir().mkpath(folder)) {
        storeError(QStringLiteral("cannot create the folder %1").arg(folder));
        return false;
    }
    QString why;
    if (bw::video::makePoster(source(), poster, {}, &why) != bw::converter::Succeeded) {
        storeError(why);
        return false;
    }
    return true;
}
